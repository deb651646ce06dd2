/*
 * Works through the chosen engines one at a time, submits the URLs in the way each engine's
 * catalogue entry asks for, and reports what became of them. start launches the coroutine run,
 * which hands each entry to postOrGet, mail or web. The first two write to the report through
 * m_report and collect records in m_result. cancel sets m_cancel, which the loops test between
 * steps, and aborts the HTTP request in flight so that the waiting coroutine wakes.
 * stopForShutdown destroys a waiting coroutine instead, and the finished signal then comes from
 * there.
 */
#include "promotion/submissionrun.h"

#include "frame/proxysettings.h"
#include "frame/toolcontext.h"
#include "platform/apppaths.h"
#include "platform/appsettings.h"
#include "platform/registry.h"
#include "platform/shellservice.h"
#include "platform/smtpcontrol.h"
#include "promotion/enginecatalogue.h"
#include "promotion/submissionform.h"

#include <QPointer>
#include <QScopeGuard>
#include <QUrl>
#include <tuple>

const QString SubmissionRun::USER_AGENT = QStringLiteral("Mozilla/4.0 (compatible; MSIE 4.01; Windows 98; DURO008)");

namespace {

const QString NOTHING_TO_DO = QStringLiteral("You must select at least one engine, and add at least one URL.");
const QString CANCELLED = QStringLiteral("Submission cancelled...");
const QString IDLE = QStringLiteral("Idle");
const QString PRODUCT = QStringLiteral("Tarnwick");
const QString CANCELLED_EARLY = QStringLiteral("Cancelled before the engine answered.");
// The show mode of a window that opens without taking the focus: an
// engine's own submit page opens behind the program, which goes on.
constexpr int SHOW_NO_ACTIVATE = 4;

// Accepts only a valid http or https URL with a host. A bare host name fails for lack of a scheme,
// and so does a path to a local file. Blanks around the text do not count.
bool isWebAddress(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

SubmissionRun::SubmissionRun(ToolContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_http(new HttpControl(this))
    , m_smtp(new SmtpControl(this))
{
    m_http->setObjectName(QStringLiteral("HTTP5"));
    m_smtp->setObjectName(QStringLiteral("SMTP1"));
    context.prepareHttp(*m_http);
    m_smtp->setTimeouts(context.services.endpoints.connectTimeout(), context.services.endpoints.stallTimeout());
    // The answer is never read: its first data says the engine has taken
    // the request, and the status line has come with it.
    connect(m_http, &HttpControl::DataArrived, this, [this] {
        // Data can arrive in several portions, and only the first one may cut the request.
        // request() later reads the flag to tell this cut from a Cancel by the user.
        if (m_cutByData)
            return;
        m_cutByData = true;
        std::ignore = m_http->setAction(HttpControl::ActionCancel); // the awaiting run gets the end, 20302
    });
}

SubmissionRun::~SubmissionRun() = default;

// Does nothing while a run is under way. m_running is already false when end() emits finished, but
// the coroutine has not returned yet; the test on the task keeps a listener that calls start at
// that moment from destroying it.
void SubmissionRun::start(SubmissionInput input)
{
    if (m_running || (m_task.isStarted() && !m_task.isDone()))
        return;
    m_task = run(std::move(input));
    m_task.start();
}

// Only asks for the end: run notices the flag at its next test, then shows the notice and closes
// the report. The mail control is not touched, so a mail already being sent runs on.
void SubmissionRun::cancel()
{
    m_cancel = true;
    m_context.setCaption(QStringLiteral("Tarnwick - Aborting this submission"));
    std::ignore = m_http->setAction(HttpControl::ActionCancel); // the awaiting run gets the end, 20302
}

void SubmissionRun::stopForShutdown()
{
    m_cancel = true;
    std::ignore = m_http->setAction(HttpControl::ActionCancel); // the awaiting run gets the end, 20302
    std::ignore = m_smtp->setAction(SmtpControl::ActionCancel); // the awaiting run gets the end, 20302
    // With no run left to end, finished must not be emitted from here.
    if (!m_running || !m_task.isStarted() || m_task.isDone())
        return;
    // Ending the run's coroutine ends what it waits for: the request, the
    // mail, a box. Its report goes unwritten, the earlier file stays.
    m_task.reset();
    // The report object lived in the coroutine's frame, so the pointer to it is stale once the
    // task is reset.
    m_report = nullptr;
    m_running = false;
    m_cancel = false;
    setBusy(false);
    // The records gathered so far go out with the result. The signal comes last, when the members
    // already describe an idle object.
    SubmissionResult result = std::move(m_result);
    result.end = SubmissionResult::End::Cancelled;
    Q_EMIT finished(result);
}

// Emits only on a real change, so callers may switch it off without knowing whether it was on, as
// resetDisplay does.
void SubmissionRun::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

// The share is rounded to a whole percent: 3 steps of 7 give 42.86 and show "43%". A share that
// rounds to 0, such as 1 of 250, shows the sign alone. The test on m_total avoids a division by
// zero.
void SubmissionRun::progressStep()
{
    ++m_done;
    const int percent = m_total > 0 ? qRound(m_done * (100.0 / m_total)) : 0;
    Q_EMIT progressChanged(m_done, m_total, (percent == 0 ? QString() : QString::number(percent)) + u'%');
}

void SubmissionRun::resetDisplay()
{
    setBusy(false);
    Q_EMIT animationChanged(false);
    m_done = 0;
    Q_EMIT progressChanged(0, m_total, QStringLiteral("0%"));
    Q_EMIT statusChanged(IDLE);
    m_context.setCaption(PRODUCT);
}

// The one place where run reports its end. m_running is cleared before the signal, so listeners
// find the run over.
SubmissionResult SubmissionRun::end(SubmissionResult result)
{
    m_running = false;
    m_report = nullptr;
    Q_EMIT finished(result);
    return result;
}

Task<QString> SubmissionRun::chooseReportFile(QString presetName, QString temporaryPath)
{
    // The report question and the save dialog, asked so that they hold no
    // other run; cancelling the dialog asks the question again.
    DialogService &dialogs = m_context.services.dialogs;
    CommonDialog &common = m_context.commonDialog;
    for (;;) {
        const MsgAnswer answer = co_await dialogs.ask(QStringLiteral("Do you wish to save this report?"),
                                                      MsgButtons::YesNo, MsgIcon::None, QStringLiteral("Save Report?"));
        // Any answer but Yes picks the temporary path, so run always has a file to write to.
        if (answer != MsgAnswer::Yes)
            co_return temporaryPath;
        common.fileName = presetName;
        common.filter = QStringLiteral("HTML files (*.html, *.htm)|*.html;*.htm");
        common.dialogTitle = QStringLiteral("Save report as....");
        const std::optional<QString> chosen = co_await dialogs.askSave(common);
        if (chosen && !chosen->isEmpty()) {
            // The chosen path stays in the context's dialog record as well as being returned.
            common.fileName = *chosen;
            co_return *chosen;
        }
    }
}

// Takes the input by value, because the coroutine can be suspended long after the caller's own
// record is gone. A run passes through fixed stages: check the input, settle the report file, work
// through the engines, close the report, then show it or tell why it could not be written.
Task<SubmissionResult> SubmissionRun::run(SubmissionInput input)
{
    // A second run is turned away before it touches any member, and without a finished signal,
    // since the first one still uses them.
    if (m_running) {
        SubmissionResult busy;
        busy.end = SubmissionResult::End::Busy;
        co_return busy;
    }
    m_result = SubmissionResult();
    std::ignore = m_http->setAction(HttpControl::ActionReset); // a reset cannot fail

    Services &services = m_context.services;
    if (input.engines.isEmpty() || input.urls.isEmpty()) {
        // A check before the run: the box may wait here.
        services.dialogs.message(NOTHING_TO_DO, MsgButtons::Ok, MsgIcon::Information);
        co_return end(m_result);
    }

    // A Cancel pressed while no run was active must not end this one.
    m_cancel = false;
    m_running = true;
    m_input = std::move(input);
    // One step per engine and URL, so 3 engines and 4 URLs give 12. The product is formed in the
    // wider type and capped, or a huge input could overflow the int.
    m_total = int(qMin<qsizetype>(qsizetype(m_input.engines.size()) * m_input.urls.size(), INT_MAX));
    m_done = 0;
    Q_EMIT progressChanged(0, m_total, QStringLiteral("0%"));
    Q_EMIT statusChanged(QStringLiteral("Preparing Submission"));
    Q_EMIT animationChanged(true);

    QString path = m_input.reportFile;
    if (path.isEmpty()) {
        const QString temporary = services.paths.resourceFile(QStringLiteral("tmp_submission.html"));
        path = co_await chooseReportFile(QStringLiteral("Submission.html"), temporary);
        // The temporary file is no choice of the user's, so it is not announced as one.
        if (path != temporary)
            Q_EMIT reportFileChosen(path);
    }
    m_result.reportPath = path;

    SubmissionReport report(services);
    // The report belongs to this frame; postOrGet and mail reach it through the member, which
    // therefore must not outlive the loop.
    m_report = &report;
    report.begin(path);

    bool cancelled = false;
    for (const QString &name : std::as_const(m_input.engines)) {
        // Catches a Cancel from the report question or from the engine before. The second test,
        // below, catches one that came while the status was announced or the entry read; without
        // it that engine would still be started.
        if (m_cancel) {
            cancelled = true;
            break;
        }
        Q_EMIT statusChanged(QStringLiteral("Submitting to ") + name);
        EngineCatalogue catalogue(services.paths.resourceFile(QStringLiteral("se.dat")));
        const EngineEntry engine = catalogue.readEntry(name);
        if (m_cancel) {
            cancelled = true;
            break;
        }
        // Stays Go for a web engine and for one without a method, so neither can end the loop. An
        // engine without a method leaves no trace in the report.
        Step step = Step::Go;
        switch (engine.submissionMethod()) {
        case EngineEntry::Method::Post:
            step = co_await postOrGet(engine, true);
            break;
        case EngineEntry::Method::Get:
            step = co_await postOrGet(engine, false);
            break;
        case EngineEntry::Method::Email:
            step = co_await mail(engine);
            break;
        case EngineEntry::Method::Www:
            co_await web(engine);
            break;
        case EngineEntry::Method::None:
            break;
        }
        if (step == Step::Cancel) {
            cancelled = true;
            break;
        }
    }

    m_report = nullptr;
    // Tested before anything is shown, because a box would hold up the program's end. Leaving here
    // skips report.end(), and with it the writing of the file.
    if (m_context.shutdown.requested()) {
        // The report is given up (the file at its path stays as it was).
        m_cancel = false;
        setBusy(false);
        m_result.end = SubmissionResult::End::Cancelled;
        co_return end(m_result);
    }
    if (cancelled) {
        // Cleared before the box opens, so the flag is spent once the run has recognised the
        // cancel. The report is still completed afterwards: the engines done so far stay in it,
        // with the notice below them.
        m_cancel = false;
        co_await services.dialogs.ask(CANCELLED, MsgButtons::Ok, MsgIcon::Information);
        resetDisplay();
        report.cancelled();
        m_result.reportError = report.end();
        m_result.end = SubmissionResult::End::Cancelled;
    } else {
        resetDisplay();
        m_result.reportError = report.end();
        m_result.end = SubmissionResult::End::Normal;
    }

    // A report that could not be written is announced after a cancelled run too, but only a run
    // that went through opens the report.
    if (m_result.reportError) {
        co_await services.dialogs.ask(QStringLiteral("The Submission Report could not be written to %1: %2")
                                          .arg(path, m_result.reportError.description),
                                      MsgButtons::Ok, MsgIcon::Exclamation);
    } else if (!cancelled) {
        ReportTemplate::ShowReport(services.shell, path, m_input.view, m_input.print);
    }
    co_return end(m_result);
}

// Sends what the HTTP control has been set up with and judges the answer by its status alone. An
// answer of 200 whose first data triggers the cut comes back as an error, yet counts as answered
// and succeeds; a 404 cut the same way counts as answered and fails with its status line.
Task<SubmissionOutcome> SubmissionRun::request(int action)
{
    // Must be cleared for each request, or a cut from the one before would make a connection
    // failure look like an answer.
    m_cutByData = false;
    const HttpError error = co_await m_http->perform(action);
    const int status = m_http->statusCode();
    const bool success = status >= 200 && status < 300;
    // The engine's answer is never read, so a body announced as larger
    // than a page may be does not undo the engine's success status.
    const bool answered = m_cutByData || (error.number == HttpControl::ErrPageTooLarge && success);
    if (error && !answered) {
        // An interruption without any data was not the cut made on arrival, so it is told as a
        // cancel.
        if (error.number == HttpControl::ErrInterrupted)
            co_return SubmissionOutcome::failed(CANCELLED_EARLY);
        co_return SubmissionOutcome::failed(error.description);
    }
    if (success)
        co_return SubmissionOutcome::success();
    // Drops the protocol part: "HTTP/1.1 404 Not Found" becomes "404 Not Found". With nothing
    // left, the bare number has to do.
    QString line = m_http->statusLine().section(u' ', 1);
    if (line.isEmpty())
        line = QString::number(status);
    co_return SubmissionOutcome::failed(line);
}

// Sends one request per URL and writes one table for the engine. A return of Cancel leaves that
// table open; SubmissionReport::cancelled closes it.
Task<SubmissionRun::Step> SubmissionRun::postOrGet(EngineEntry engine, bool post)
{
    Services &services = m_context.services;
    m_http->setNetLoaded(true);
    // A POST goes to the same address for every URL, so it is set once. A GET carries the data in
    // its address, which the loop sets anew each time.
    if (post) {
        m_http->setURL(engine.submitAction);
        m_http->setContentType(QStringLiteral("application/x-www-form-urlencoded"));
    }
    m_report->beginEngine(engine.name);

    for (const QString &url : std::as_const(m_input.urls)) {
        // Tested before a URL is begun, so a request that was cut short still gets its row and its
        // record.
        if (m_cancel)
            co_return Step::Cancel;
        m_context.setCaption(QStringLiteral("Tarnwick - Submitting ") + url);
        const QByteArray body = SubmissionForm::body(engine, m_input.details, url);
        if (!post)
            m_http->setURL(SubmissionForm::getUrl(engine, m_input.details, url));
        // Set for every engine, empty included: a Referer naming another
        // engine must not travel on to this one.
        m_http->setReferer(engine.referer);
        SubmissionOutcome outcome;
        const HttpError proxy = ProxySettings::apply(*m_http, services.appSettings);
        // Built from the control's current URL, so it has to come after setURL.
        m_http->setOtherHeaders(QStringLiteral("Host: ") + m_http->URLHost() + QStringLiteral("\r\n"));
        if (post)
            m_http->setPostData(body);
        m_http->setUserAgent(USER_AGENT);
        if (proxy) {
            // The proxy settings cannot be applied; sending past the proxy
            // the user asked for is no way out.
            outcome = SubmissionOutcome::failed(QStringLiteral("The proxy settings are not valid (%1).").arg(proxy.description));
        } else {
            setBusy(true);
            outcome = co_await request(post ? HttpControl::ActionPost : HttpControl::ActionGet);
            setBusy(false);
        }
        // A URL held back by the proxy settings counts as a step and gets a row like one that was
        // sent.
        progressStep();
        m_report->urlRow(url, engine.name, engine.resubmit, outcome);
        m_result.records.append({engine.name, url, outcome});
    }
    m_report->endEngine(engine.notes);
    co_return Step::Go;
}

// Sends one message with all URLs, one to a line, so they share a single outcome. The server and
// the sender's address come from the saved settings or are asked for and then saved. Giving no
// answer to either question cancels the whole run, not just this engine; no table is open at that
// point.
Task<SubmissionRun::Step> SubmissionRun::mail(EngineEntry engine)
{
    Services &services = m_context.services;
    DialogService &dialogs = services.dialogs;
    m_smtp->setNetLoaded(true);
    m_context.setCaption(QStringLiteral("Tarnwick - Sending URLs"));

    QString server = services.registry.setting(QStringLiteral("Server"));
    std::ignore = m_smtp->setAction(SmtpControl::ActionReset); // a reset cannot fail
    if (server.trimmed().isEmpty()) {
        const std::optional<QString> answer
            = co_await dialogs.askInput(QStringLiteral("Please enter your outgoing mail server name."));
        if (!answer || answer->trimmed().isEmpty())
            co_return Step::Cancel;
        server = answer->trimmed();
        services.registry.saveSetting(QStringLiteral("Server"), server);
    }
    m_smtp->setMailServer(server);

    QString from = services.registry.setting(QStringLiteral("email"));
    if (from.trimmed().isEmpty()) {
        const std::optional<QString> answer
            = co_await dialogs.askInput(QStringLiteral("Please enter your email address below."));
        from = answer ? answer->trimmed() : QString();
        if (from.isEmpty())
            co_return Step::Cancel;
        services.registry.saveSetting(QStringLiteral("email"), from);
    }
    m_smtp->setFrom(from);

    m_report->beginEngine(engine.name);
    m_smtp->setSendTo(engine.submitAction);
    m_smtp->setSubject(QString());
    QString text;
    for (const QString &url : std::as_const(m_input.urls))
        text += url + QStringLiteral("\r\n");
    m_smtp->setMessageText(text);

    setBusy(true);
    // The last chance to stop before the mail goes out. The table is open and the busy state on by
    // now; run's cancel path closes the one and resets the other.
    if (m_cancel)
        co_return Step::Cancel;
    const SmtpError error = co_await m_smtp->perform(SmtpControl::ActionSend);
    const SubmissionOutcome outcome = error ? SubmissionOutcome::failed(error.description) : SubmissionOutcome::success();
    progressStep();
    // The rows follow the sending, so that they tell what became of it.
    for (const QString &url : std::as_const(m_input.urls)) {
        m_report->urlRow(url, engine.name, engine.resubmit, outcome);
        m_result.records.append({engine.name, url, outcome});
    }
    m_report->endEngine(engine.notes);
    setBusy(false);
    std::ignore = m_smtp->setAction(SmtpControl::ActionDisconnect); // each mail closes its own connection: nothing to report
    m_smtp->setNetLoaded(false);
    co_return Step::Go;
}

// Offers to open the engine's own page and leaves no row or record, since the result of a
// submission made by hand is not known here. Declining moves on to the next engine and does not
// cancel the run.
Task<> SubmissionRun::web(EngineEntry engine)
{
    DialogService &dialogs = m_context.services.dialogs;
    const MsgAnswer answer = co_await dialogs.ask(QStringLiteral("It is only possible to submit to ") + engine.name
                                                      + QStringLiteral(" via the Web. Would you like to launch your browser now?"),
                                                  MsgButtons::YesNo, MsgIcon::None);
    if (answer != MsgAnswer::Yes)
        co_return;
    if (!isWebAddress(engine.submitAction)) {
        co_await dialogs.ask(QStringLiteral("The submission page of %1 is not a web address and was not opened: %2")
                                 .arg(engine.name, engine.submitAction),
                             MsgButtons::Ok, MsgIcon::Exclamation);
        co_return;
    }
    // Trimmed in the same way as in isWebAddress, so the text opened is the text that was tested.
    m_context.services.shell.OpenWithShell(engine.submitAction.trimmed(), SHOW_NO_ACTIVATE, {}, {}, {});
}
