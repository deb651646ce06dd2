#include "analyzer/analyzerrun.h"

#include <utility>

#include <QFileInfo>
#include <QThread>

#include "analyzer/pageanalysis.h"
#include "analyzer/pagedecoder.h"
#include "analyzer/wordtable.h"
#include "frame/proxysettings.h"
#include "frame/reporttemplate.h"
#include "platform/httpcontrol.h"
#include "platform/services.h"

namespace {

// A local file above this size is analysed only after the user agrees.
constexpr qint64 LARGE_FILE_BYTES = 35840;

const QString MSG_DOMAIN_INCORRECT = QStringLiteral("The domain you entered is incorrect. Please try again.");
const QString MSG_URL_INCORRECT = QStringLiteral("The URL you entered is incorrect. Please try again.");
const QString MSG_PAGE_MISSING =
    QStringLiteral("The page you have entered does not exist on this server. Please try again.");
const QString MSG_LARGE_FILE = QStringLiteral(
    "The file you are about to analyze is quite large. This analasis may take quite a while, and Tarnwick may "
    "appear to 'hang'. Do you wish to continue?");
const QString MSG_SAVE = QStringLiteral("Do you wish to save this report?");
const QString TITLE_SAVE = QStringLiteral("Save Report?");

bool isWebPage(const QString &page)
{
    // An https address is a web page as well.
    return page.contains(QLatin1String("http://"), Qt::CaseInsensitive)
           || page.contains(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Both for a request's HttpError and for the AnalyzerError a run failed
// with, which carries the control's numbers.
template<typename Error>
bool isMissingPage(const Error &e)
{
    return e.number == HttpControl::ErrStatus && e.description.contains(QLatin1String("404"));
}

// A 26002 that says nothing about the address the user typed: the
// control refused the server's certificate or its secure connection, or a
// redirect to a scheme it does not speak. "The domain (URL) you entered is
// incorrect" would send the user looking for a typing error; the control's
// own reason says what happened, so such a failure is shown as any other.
template<typename Error>
bool refusedByTheControl(const Error &e)
{
    if (e.number != HttpControl::ErrCannotConnect)
        return false;
    const QString &why = e.description;
    for (const char *sign : {"certificate", "TLS", "SSL", "Only http and https"}) {
        if (why.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The host could not be reached at the address given.
template<typename Error>
bool isBadAddress(const Error &e)
{
    return e.number == HttpControl::ErrCannotConnect && !refusedByTheControl(e);
}

// Fails a run as a transfer would: the numbers of the HTTP control.
AnalyzerError fromHttp(const HttpError &e)
{
    return {e.number, e.description};
}

} // namespace

// Stands in for the dialog service while the report is begun: the
// report's own message (a picture that could not be copied) is noted
// and shown afterwards through ask(), so no box opens with a nested loop.
class NotedMessages final : public DialogService
{
public:
    struct Noted
    {
        QString text;
        MsgIcon icon;
    };

    QList<Noted> take() { return std::exchange(m_noted, {}); }

    MsgAnswer message(const QString &text, MsgButtons, MsgIcon icon, const QString &) override
    {
        m_noted.append({text, icon});
        return MsgAnswer::Ok;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &) override { return {}; }
    bool showSave(CommonDialog &) override { return false; }
    bool showOpen(CommonDialog &) override { return false; }
    bool showColor(CommonDialog &) override { return false; }

private:
    QList<Noted> m_noted;
};

AnalyzerRun::AnalyzerRun(const Services &services, CommonDialog &commonDialog, HttpControl &http, WordTable &table,
                         QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_commonDialog(commonDialog)
    , m_http(http)
    , m_table(table)
    , m_noted(std::make_unique<NotedMessages>())
    , m_reportServices(std::make_unique<Services>(Services{services.paths, services.registry, services.appSettings,
                                                           services.endpoints, *m_noted, services.shell}))
{
    connect(&m_http, &HttpControl::DataArrived, this, [this](qint64 bytesSoFar, const QByteArray &chunk) {
        if (!m_running)
            return;
        m_pageBytes += chunk;
        Q_EMIT statusChanged(QString::number(bytesSoFar) + QStringLiteral(" Bytes Transferred"));
    });
}

AnalyzerRun::~AnalyzerRun()
{
    // A worker still counting ends at its next piece; the coroutine and
    // what it holds go only after it.
    m_stop = true;
    if (m_worker)
        m_worker->wait();
}

void AnalyzerRun::start(AnalyzerRunJob job)
{
    if (m_running)
        return;
    m_running = true;
    ++m_runNumber;
    m_stop = false;
    m_viewReport = job.viewReport;
    m_printReport = job.printReport;
    m_reportPath.clear();
    m_result = {};
    m_task = run(std::move(job));
    m_task.start([this] {
        m_running = false;
        const AnalyzerRunResult result = m_result;
        Q_EMIT finished(result);
    });
}

void AnalyzerRun::stop()
{
    if (!m_running)
        return;
    m_stop = true;
    // A worker ends at its next piece, and the run with it. Any other wait
    // (a transfer, a box) is ended from the event loop, never under the
    // caller's feet; by then this run may have ended by itself, and
    // another begun, which is not to be touched.
    if (!m_worker) {
        QMetaObject::invokeMethod(
            this, [this, number = m_runNumber] { abandon(number); }, Qt::QueuedConnection);
    }
}

void AnalyzerRun::abandon(quint64 runNumber)
{
    if (!m_running || m_worker || runNumber != m_runNumber)
        return;
    // Ends the coroutine where it waits: a transfer is cancelled, a box
    // closed unanswered.
    m_task.reset();
    m_running = false;
    m_result = {AnalyzerRunResult::Outcome::Stopped, analysisStopped(), {}};
    const AnalyzerRunResult result = m_result;
    Q_EMIT finished(result);
}

void AnalyzerRun::setReportChoice(bool view, bool print)
{
    m_viewReport = view;
    m_printReport = print;
}

void AnalyzerRun::end(AnalyzerRunResult::Outcome outcome, const AnalyzerError &error)
{
    if (m_stop)
        outcome = AnalyzerRunResult::Outcome::Stopped;
    m_result.outcome = outcome;
    m_result.error = outcome == AnalyzerRunResult::Outcome::Stopped ? analysisStopped() : error;
    m_result.reportPath = outcome == AnalyzerRunResult::Outcome::Done ? m_reportPath : QString();
}

Task<> AnalyzerRun::tell(QString text, MsgIcon icon)
{
    if (m_stop)
        co_return;
    DialogService &dialogs = m_services.dialogs;
    co_await dialogs.ask(text, MsgButtons::Ok, icon);
}

Task<HttpError> AnalyzerRun::request(int action, QString page)
{
    m_http.setNetLoaded(true);
    m_http.setURL(page);
    m_pageBytes.clear();
    if (const HttpError e = ProxySettings::apply(m_http, m_services.appSettings))
        co_return e;
    m_http.setOtherHeaders(QStringLiteral("Host: ") + m_http.URLHost() + QStringLiteral("\r\n"));
    co_return co_await m_http.perform(action);
}

Task<AnalyzerError> AnalyzerRun::onWorker(std::function<AnalyzerError()> work)
{
    auto outcome = std::make_shared<AnalyzerError>();
    m_worker.reset(QThread::create([work, outcome] { *outcome = work(); }));
    QThread *worker = m_worker.get();
    // Started from the event loop, once this coroutine waits for its end.
    QMetaObject::invokeMethod(worker, [worker] { worker->start(); }, Qt::QueuedConnection);
    co_await signalOf(worker, &QThread::finished);
    // finished() comes just before the thread's very end.
    m_worker->wait();
    m_worker.reset();
    co_return *outcome;
}

Task<QString> AnalyzerRun::chooseReportFile(QString temporaryPath)
{
    // The report frame's save question, asked without a nested loop: Yes
    // opens the save dialog, whose Cancel asks again; No takes the
    // temporary report.
    DialogService &dialogs = m_services.dialogs;
    for (;;) {
        const MsgAnswer answer = co_await dialogs.ask(MSG_SAVE, MsgButtons::YesNo, MsgIcon::None, TITLE_SAVE);
        if (m_stop || answer != MsgAnswer::Yes)
            co_return temporaryPath;
        m_commonDialog.fileName.clear();
        m_commonDialog.filter = QStringLiteral("HTML files (*.html, *.htm)|*.html;*.htm");
        m_commonDialog.dialogTitle = QStringLiteral("Save report as....");
        const std::optional<QString> chosen = co_await dialogs.askSave(m_commonDialog);
        if (m_stop)
            co_return temporaryPath;
        if (chosen && !chosen->isEmpty()) {
            m_commonDialog.fileName = *chosen;
            co_return *chosen;
        }
    }
}

Task<> AnalyzerRun::run(AnalyzerRunJob job)
{
    using Outcome = AnalyzerRunResult::Outcome;
    const bool web = isWebPage(job.page);

    // The Analyze command's check that a web page can be reached.
    if (web) {
        const HttpError e = co_await request(HttpControl::ActionHead, job.page);
        if (m_stop) {
            end(Outcome::Stopped);
            co_return;
        }
        QString message;
        MsgIcon icon = MsgIcon::Information;
        if (isBadAddress(e)) {
            message = MSG_DOMAIN_INCORRECT;
        } else if (isMissingPage(e)) {
            message = MSG_PAGE_MISSING;
        } else if (e && e.number != HttpControl::ErrStatus && e.number != HttpControl::ErrInterrupted) {
            message = e.description;
            icon = MsgIcon::None;
        }
        if (!message.isEmpty()) {
            co_await tell(message, icon);
            end(Outcome::NotStarted, fromHttp(e));
            co_return;
        }
    }

    if (!web) {
        const QFileInfo file(job.page);
        if (!file.isFile()) {
            const AnalyzerError e = ReportFailure::fileNotFound();
            const QString message = QString::number(e.number) + QStringLiteral(", ") + e.description;
            co_await tell(message, MsgIcon::None);
            end(Outcome::Failed, e);
            co_return;
        }
        if (file.size() > LARGE_FILE_BYTES) {
            DialogService &dialogs = m_services.dialogs;
            const MsgAnswer answer = co_await dialogs.ask(MSG_LARGE_FILE, MsgButtons::YesNo, MsgIcon::None);
            if (m_stop || answer != MsgAnswer::Yes) {
                end(Outcome::NotStarted);
                co_return;
            }
        }
    }

    AnalyzerError e = co_await runOnce(job);
    bool restarted = false;
    if (!m_stop && e.number == ReportFailure::PathNotFound) {
        // A report folder that is not there: ask for the report file once
        // more, from the busy state on.
        restarted = true;
        e = co_await runOnce(job);
    }
    if (m_stop) {
        end(Outcome::Stopped);
        co_return;
    }
    if (!e) {
        end(Outcome::Done);
        co_return;
    }

    // The failure's message, as the run's table of failures gives it (a
    // failure after the restart as the Analyze command shows it).
    QString message;
    MsgIcon icon = MsgIcon::Information;
    if (isBadAddress(e)) {
        message = restarted ? MSG_DOMAIN_INCORRECT : MSG_URL_INCORRECT;
    } else if (isMissingPage(e)) {
        message = MSG_PAGE_MISSING;
    } else {
        message = restarted ? e.description : QString::number(e.number) + QStringLiteral(", ") + e.description;
        icon = MsgIcon::None;
    }
    co_await tell(message, icon);
    end(Outcome::Failed, e);
}

Task<AnalyzerError> AnalyzerRun::runOnce(AnalyzerRunJob job)
{
    const bool web = isWebPage(job.page);
    m_table.clearRows();
    Q_EMIT busyStarted();

    PageAnalysis analysis(*m_reportServices, m_table);
    if (m_clock)
        analysis.setClock(m_clock);
    PageAnalysisJob pageJob;
    pageJob.pageName = job.page;
    pageJob.reportPath = co_await chooseReportFile(analysis.temporaryReportPath());
    if (m_stop)
        co_return analysisStopped();
    pageJob.sections = job.sections;
    pageJob.tagPairs = job.tagPairs;
    pageJob.body = job.body;

    QString contentType;
    if (web) {
        const HttpError e = co_await request(HttpControl::ActionGet, job.page);
        Q_EMIT statusChanged(QString());
        if (m_stop)
            co_return analysisStopped();
        // An error page is analysed with what it sent.
        if (e && e.number != HttpControl::ErrInterrupted && (e.number != HttpControl::ErrStatus || isMissingPage(e)))
            co_return fromHttp(e);
        contentType = m_http.responseContentType();
    }

    // The page read (a local one) and decoded, off the window's thread.
    m_pageText.clear();
    QByteArray fetched = std::exchange(m_pageBytes, {});
    const QString localPath = web ? QString() : job.page;
    // The work is a named function, not a lambda written into the
    // co_await: g++ 12 destroys such a lambda's captures twice.
    std::function<AnalyzerError()> reading = [this, &fetched, localPath, contentType]() -> AnalyzerError {
        if (!localPath.isEmpty()) {
            if (const AnalyzerError e = PageDecoder::readFile(localPath, fetched, [this] { return m_stop.load(); }))
                return e;
        }
        m_pageText = PageDecoder::decode(fetched, contentType, {});
        fetched = {};
        return AnalyzerError{};
    };
    const AnalyzerError read = co_await onWorker(std::move(reading));
    if (m_stop)
        co_return analysisStopped();
    if (read)
        co_return read;

    const AnalyzerError began = analysis.begin(pageJob);
    const QList<NotedMessages::Noted> noted = m_noted->take();
    for (const NotedMessages::Noted &message : noted)
        co_await tell(message.text, message.icon);
    if (m_stop)
        co_return analysisStopped();
    if (began)
        co_return began;

    AnalyzerProgress progress;
    progress.status = [this](const QString &text) { Q_EMIT statusChanged(text); };
    progress.bar = [this](int value) { Q_EMIT progressChanged(qBound(0, value, 100)); };
    progress.barVisible = [this](bool visible) { Q_EMIT progressVisible(visible); };
    progress.stopped = [this] { return m_stop.load(); };
    std::function<AnalyzerError()> counting = [this, &analysis, &pageJob, &progress] {
        return analysis.count(m_pageText, pageJob, progress);
    };
    const AnalyzerError counted = co_await onWorker(std::move(counting));
    if (m_stop)
        co_return analysisStopped();
    Q_EMIT tableCounted();
    if (counted)
        co_return counted;

    if (const AnalyzerError e = analysis.end())
        co_return e;
    m_reportPath = pageJob.reportPath;
    ReportTemplate::ShowReport(m_services.shell, pageJob.reportPath, m_viewReport, m_printReport);
    co_return AnalyzerError{};
}
