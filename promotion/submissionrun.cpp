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
#include <QUrl>

const QString SubmissionRun::USER_AGENT = QStringLiteral("Mozilla/4.0 (compatible; MSIE 4.01; Windows 98; DURO008)");

namespace {

const QString NOTHING_TO_DO = QStringLiteral("You must select at least one engine, and add at least one URL.");
const QString CANCELLED = QStringLiteral("Submission cancelled...");
const QString IDLE = QStringLiteral("Idle");
const QString PRODUCT = QStringLiteral("Tarnwick");
const QString CANCELLED_EARLY = QStringLiteral("Cancelled before the engine answered.");
// The shell's "normal, not activated" window of the original.
constexpr int SHOW_NO_ACTIVATE = 4;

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
        if (m_cutByData)
            return;
        m_cutByData = true;
        m_http->setAction(HttpControl::ActionCancel);
    });
}

SubmissionRun::~SubmissionRun() = default;

void SubmissionRun::cancel()
{
    m_cancel = true;
    m_context.setCaption(QStringLiteral("Tarnwick - Aborting this submission"));
    m_http->setAction(HttpControl::ActionCancel);
}

void SubmissionRun::stopForShutdown()
{
    m_cancel = true;
    m_http->setAction(HttpControl::ActionCancel);
    m_smtp->setAction(SmtpControl::ActionCancel);
}

void SubmissionRun::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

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

SubmissionResult SubmissionRun::run(const SubmissionInput &input)
{
    SubmissionResult result;
    if (m_running) {
        result.end = SubmissionResult::End::Busy;
        return result;
    }
    m_http->setAction(HttpControl::ActionReset);

    Services &services = m_context.services;
    if (input.engines.isEmpty() || input.urls.isEmpty()) {
        services.dialogs.message(NOTHING_TO_DO, MsgButtons::Ok, MsgIcon::Information);
        return result;
    }

    // A Cancel pressed while no run was active must not end this one.
    m_cancel = false;
    m_running = true;
    const QPointer<SubmissionRun> alive(this);
    m_total = int(qMin<qsizetype>(qsizetype(input.engines.size()) * input.urls.size(), INT_MAX));
    m_done = 0;
    Q_EMIT progressChanged(0, m_total, QStringLiteral("0%"));
    Q_EMIT statusChanged(QStringLiteral("Preparing Submission"));
    Q_EMIT animationChanged(true);

    QString path = input.reportFile;
    if (path.isEmpty()) {
        const QString temporary = services.paths.resourceFile(QStringLiteral("tmp_submission.html"));
        path = ReportTemplate::ChooseReportFile(services.dialogs, m_context.commonDialog,
                                                QStringLiteral("Submission.html"), temporary);
        if (path != temporary)
            Q_EMIT reportFileChosen(path);
    }
    result.reportPath = path;

    SubmissionReport report(services);
    m_report = &report;
    report.begin(path);

    bool cancelled = false;
    for (const QString &name : input.engines) {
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
        Step step = Step::Go;
        switch (engine.submissionMethod()) {
        case EngineEntry::Method::Post:
            step = postOrGet(engine, true, input, result);
            break;
        case EngineEntry::Method::Get:
            step = postOrGet(engine, false, input, result);
            break;
        case EngineEntry::Method::Email:
            step = mail(engine, input, result);
            break;
        case EngineEntry::Method::Www:
            web(engine);
            break;
        case EngineEntry::Method::None:
            break;
        }
        if (!alive)
            return result;
        if (step == Step::Cancel) {
            cancelled = true;
            break;
        }
    }

    m_report = nullptr;
    if (m_context.shutdown.requested()) {
        // The report is given up (the file at its path stays as it was).
        m_cancel = false;
        m_running = false;
        setBusy(false);
        result.end = SubmissionResult::End::Cancelled;
        return result;
    }
    if (cancelled) {
        m_cancel = false;
        services.dialogs.message(CANCELLED, MsgButtons::Ok, MsgIcon::Information);
        resetDisplay();
        report.cancelled();
        result.reportError = report.end();
        result.end = SubmissionResult::End::Cancelled;
    } else {
        resetDisplay();
        result.reportError = report.end();
        result.end = SubmissionResult::End::Normal;
    }
    m_running = false;

    if (result.reportError) {
        services.dialogs.message(QStringLiteral("The Submission Report could not be written to %1: %2")
                                     .arg(path, result.reportError.description),
                                 MsgButtons::Ok, MsgIcon::Exclamation);
    } else if (!cancelled) {
        ReportTemplate::ShowReport(services.shell, path, input.view, input.print);
    }
    return result;
}

SubmissionOutcome SubmissionRun::request(int action)
{
    m_cutByData = false;
    const HttpError error = m_http->setAction(action);
    if (error && !m_cutByData) {
        if (error.number == HttpControl::ErrInterrupted)
            return SubmissionOutcome::failed(CANCELLED_EARLY);
        return SubmissionOutcome::failed(error.description);
    }
    const int status = m_http->statusCode();
    if (status >= 200 && status < 300)
        return SubmissionOutcome::success();
    QString line = m_http->statusLine().section(u' ', 1);
    if (line.isEmpty())
        line = QString::number(status);
    return SubmissionOutcome::failed(line);
}

SubmissionRun::Step SubmissionRun::postOrGet(const EngineEntry &engine, bool post, const SubmissionInput &input,
                                             SubmissionResult &result)
{
    Services &services = m_context.services;
    m_http->setNetLoaded(true);
    if (post) {
        m_http->setURL(engine.submitAction);
        m_http->setContentType(QStringLiteral("application/x-www-form-urlencoded"));
    }
    m_report->beginEngine(engine.name);

    for (const QString &url : input.urls) {
        if (m_cancel)
            return Step::Cancel;
        m_context.setCaption(QStringLiteral("Tarnwick - Submitting ") + url);
        const QByteArray body = SubmissionForm::body(engine, input.details, url);
        if (!post)
            m_http->setURL(SubmissionForm::getUrl(engine, input.details, url));
        // Set for every engine, empty included: a Referer naming another
        // engine must not travel on to this one.
        m_http->setReferer(engine.referer);
        SubmissionOutcome outcome;
        const HttpError proxy = ProxySettings::apply(*m_http, services.appSettings);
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
            const QPointer<SubmissionRun> alive(this);
            outcome = request(post ? HttpControl::ActionPost : HttpControl::ActionGet);
            if (!alive)
                return Step::Cancel;
            setBusy(false);
        }
        progressStep();
        m_report->urlRow(url, engine.name, engine.resubmit, outcome);
        result.records.append({engine.name, url, outcome});
    }
    m_report->endEngine(engine.notes);
    return Step::Go;
}

SubmissionRun::Step SubmissionRun::mail(const EngineEntry &engine, const SubmissionInput &input,
                                        SubmissionResult &result)
{
    Services &services = m_context.services;
    DialogService &dialogs = services.dialogs;
    m_smtp->setNetLoaded(true);
    m_context.setCaption(QStringLiteral("Tarnwick - Sending URLs"));

    QString server = services.registry.setting(QStringLiteral("Server"));
    m_smtp->setAction(SmtpControl::ActionReset);
    if (server.trimmed().isEmpty()) {
        const std::optional<QString> answer = dialogs.inputBox(QStringLiteral("Please enter your outgoing mail server name."));
        if (!answer || answer->trimmed().isEmpty())
            return Step::Cancel;
        server = answer->trimmed();
        services.registry.saveSetting(QStringLiteral("Server"), server);
    }
    m_smtp->setMailServer(server);

    QString from = services.registry.setting(QStringLiteral("email"));
    if (from.trimmed().isEmpty()) {
        const std::optional<QString> answer = dialogs.inputBox(QStringLiteral("Please enter your email address below."));
        from = answer ? answer->trimmed() : QString();
        if (from.isEmpty())
            return Step::Cancel;
        services.registry.saveSetting(QStringLiteral("email"), from);
    }
    m_smtp->setFrom(from);

    m_report->beginEngine(engine.name);
    m_smtp->setSendTo(engine.submitAction);
    m_smtp->setSubject(QString());
    QString text;
    for (const QString &url : input.urls)
        text += url + QStringLiteral("\r\n");
    m_smtp->setMessageText(text);

    setBusy(true);
    if (m_cancel)
        return Step::Cancel;
    const QPointer<SubmissionRun> alive(this);
    const SmtpError error = m_smtp->setAction(SmtpControl::ActionSend);
    if (!alive)
        return Step::Cancel;
    const SubmissionOutcome outcome = error ? SubmissionOutcome::failed(error.description) : SubmissionOutcome::success();
    progressStep();
    // The rows follow the sending, so that they tell what became of it.
    for (const QString &url : input.urls) {
        m_report->urlRow(url, engine.name, engine.resubmit, outcome);
        result.records.append({engine.name, url, outcome});
    }
    m_report->endEngine(engine.notes);
    setBusy(false);
    m_smtp->setAction(SmtpControl::ActionDisconnect);
    m_smtp->setNetLoaded(false);
    return Step::Go;
}

void SubmissionRun::web(const EngineEntry &engine)
{
    DialogService &dialogs = m_context.services.dialogs;
    const MsgAnswer answer = dialogs.message(QStringLiteral("It is only possible to submit to ") + engine.name
                                                 + QStringLiteral(" via the Web. Would you like to launch your browser now?"),
                                             MsgButtons::YesNo, MsgIcon::None);
    if (answer != MsgAnswer::Yes)
        return;
    if (!isWebAddress(engine.submitAction)) {
        dialogs.message(QStringLiteral("The submission page of %1 is not a web address and was not opened: %2")
                            .arg(engine.name, engine.submitAction),
                        MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    m_context.services.shell.OpenWithShell(engine.submitAction.trimmed(), SHOW_NO_ACTIVATE, {}, {}, {});
}
