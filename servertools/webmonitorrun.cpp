#include "servertools/webmonitorrun.h"

#include "frame/reporttemplate.h"
#include "platform/dialogservice.h"
#include "platform/services.h"
#include "servertools/webmonitorrates.h"

#include <limits>
#include <tuple>

namespace {

QString clockText(const QTime &time)
{
    return time.toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

WebMonitorRun::WebMonitorRun(Services &services, CommonDialog &commonDialog, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_commonDialog(commonDialog)
{
    m_pauseTimer.setSingleShot(true);
    m_pauseTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_pauseTimer, &QTimer::timeout, this, &WebMonitorRun::pauseEnded);
    // The data event counts the bytes; the page itself is kept nowhere.
    connect(&m_http, &HttpControl::Received, this, [this](qint64 bytesSoFar) {
        if (!m_inRequest || m_rows.isEmpty())
            return;
        m_rows.last().bytes = WebMonitorRates::groupedCount(bytesSoFar);
        Q_EMIT bytesArrived(int(m_rows.size() - 1));
    });
    // The end of a check is when its transfer ended, not when the run next
    // gets its turn: another tab's work in between is no time of this
    // server's.
    connect(&m_http, &HttpControl::finished, this, [this](const HttpError &, quint64) {
        if (!m_inRequest)
            return;
        // The control's tick count for the request, from when it went to
        // libcurl to its end (finished() comes only after that end):
        // setting up the handle before it is no time of the server's.
        // Reading the clock's time of day comes after it.
        m_endElapsedUs = m_http.requestTime();
        m_endClock = QTime::currentTime();
    });
}

WebMonitorRun::~WebMonitorRun()
{
    // The task goes first (it is the last member), and with it the wait
    // under way; nothing is reported from here.
    m_task.reset();
}

void WebMonitorRun::start(const QString &url, qint64 pauseMs)
{
    if (m_running)
        return;
    m_running = true;
    m_stopped = false;
    m_cancelled = false;
    m_rows.clear();
    m_pauseMs = qMax<qint64>(0, pauseMs);
    m_http.setNetLoaded(true);
    m_http.setURL(url);
    m_task = loop();
    m_task.start();
}

void WebMonitorRun::stop()
{
    if (!m_running || m_stopped)
        return;
    m_stopped = true;
    m_pauseTimer.stop();
    Q_EMIT pauseEnded();
    // A slow or silent server would hold the Stop for as long as it likes.
    if (m_inRequest && m_http.busy())
        std::ignore = m_http.setAction(HttpControl::ActionCancel); // the awaiting run gets the end, 20302
}

void WebMonitorRun::cancel()
{
    if (!m_running || m_cancelled)
        return;
    m_cancelled = true;
    m_stopped = true;
    m_pauseTimer.stop();
    if (m_http.busy())
        std::ignore = m_http.setAction(HttpControl::ActionCancel); // the awaiting run gets the end, 20302
    // Ended from the event loop, never inside one of the run's own signals
    // (the run may be on the stack below the caller); a box the run has
    // open goes with its task, unanswered.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_running)
                return;
            m_task.reset();
            m_inRequest = false;
            finish({Outcome::Cancelled, {}});
        },
        Qt::QueuedConnection);
}

void WebMonitorRun::finish(const Result &result)
{
    if (!m_running)
        return;
    m_running = false;
    Q_EMIT finished(result);
}

Task<> WebMonitorRun::loop()
{
    while (!m_stopped) {
        const bool checked = co_await check();
        if (m_cancelled)
            co_return;
        if (checked)
            co_await pause();
        if (m_cancelled)
            co_return;
    }
    Q_EMIT checksOver();
    if (m_cancelled)
        co_return;
    const QString report = co_await writeReport();
    if (m_cancelled)
        co_return;
    finish({Outcome::Stopped, report});
}

Task<bool> WebMonitorRun::check()
{
    WebMonitorRow row;
    row.start = clockText(QTime::currentTime());
    m_rows.append(row);
    const int index = int(m_rows.size() - 1);
    // The body as it is stored, as curl and a download fetch it: a server
    // that compresses on the fly would otherwise add its own work to every
    // time, and the bytes would not be those that crossed the network.
    m_http.setOtherHeaders(QStringLiteral("Host: ") + m_http.URLHost() + QStringLiteral("\r\n")
                           + QStringLiteral("Accept-Encoding: identity\r\n"));
    Q_EMIT checkStarted(index);
    if (m_cancelled)
        co_return false;

    m_endClock = QTime();
    m_checkClock.start();
    m_inRequest = true;
    const HttpError error = co_await m_http.perform(HttpControl::ActionGet);
    m_inRequest = false;
    if (m_cancelled)
        co_return false;
    // A request refused before it began has no finished(): its end is now.
    if (!m_endClock.isValid()) {
        m_endElapsedUs = m_checkClock.nsecsElapsed() / 1000;
        m_endClock = QTime::currentTime();
    }
    // The time taken is the wait for the request, from when it went to
    // libcurl to its end, in microseconds (a millisecond tick would give
    // most loopback checks a time of 0 and no rate at all).
    const qint64 elapsed = m_endElapsedUs;
    WebMonitorRow &done = m_rows[index];
    done.end = clockText(m_endClock);
    done.taken = WebMonitorRates::secondsText(elapsed);

    // An outage is what a monitor is for: the check keeps its row with the
    // reason, and the run goes on with the next check after the pause.
    if (error.number == HttpControl::ErrCannotConnect) {
        done.rate = QStringLiteral("cannot connect: ") + error.description;
        Q_EMIT checkEnded(index);
        co_return true;
    }
    // A transfer ended by Stop is no failure of the server, but its figures
    // are those of a part of the page: no rate is made of them.
    if (error.number == HttpControl::ErrInterrupted && m_stopped) {
        done.rate = QStringLiteral("stopped during the transfer");
        Q_EMIT checkEnded(index);
        co_return true;
    }
    if (error) {
        // The box holds this run until it is closed, and nothing else.
        co_await m_services.dialogs.ask(done.end + QStringLiteral(" = server exception: ") + error.description,
                                        MsgButtons::Ok, MsgIcon::Critical);
        if (m_cancelled)
            co_return false;
    }
    WebMonitorRow &rated = m_rows[index];
    const double seconds = WebMonitorRates::secondsOf(rated.taken);
    const qint64 bytes = WebMonitorRates::bytesOf(rated.bytes);
    const qint64 rate = WebMonitorRates::rate(bytes, seconds);
    rated.rate = WebMonitorRates::rateText(rate);
    rated.bits = WebMonitorRates::bitsText(rate);
    Q_EMIT checkEnded(index);
    co_return true;
}

Task<> WebMonitorRun::pause()
{
    Q_EMIT pauseStarted();
    if (m_stopped)
        co_return;
    if (m_pauseMs <= 0) {
        // No wait, but Stop still gets its turn.
        co_await nextTurn();
        co_return;
    }
    m_pauseTimer.start(int(qMin<qint64>(m_pauseMs, std::numeric_limits<int>::max())));
    co_await signalOf(this, &WebMonitorRun::pauseEnded);
    m_pauseTimer.stop();
}

Task<QString> WebMonitorRun::writeReport()
{
    const ReportSetup setup = m_report;
    const QString temporary = WebMonitorReport::temporaryPath(m_services);
    QString path = temporary;
    if (setup.view || setup.print)
        path = co_await ReportTemplate::askReportFile(&m_services.dialogs, &m_commonDialog, {}, temporary);
    if (m_cancelled)
        co_return QString();
    // The URL box as it reads when the report is written.
    const ReportSetup now = m_report;
    // A report that could not be written is given up without a word; the
    // run itself is over already.
    if (WebMonitorReport::write(m_services, path, now.url, m_rows, m_reportClock))
        co_return QString();
    ReportTemplate::ShowReport(m_services.shell, path, now.view, now.print);
    co_return path;
}
