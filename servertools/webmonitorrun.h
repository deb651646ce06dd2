#pragma once

#include "frame/reporttemplate.h"
#include "platform/httpcontrol.h"
#include "platform/task.h"
#include "servertools/webmonitorreport.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>

struct CommonDialog;
struct Services;

// One Web Monitor run: a GET of one URL, its row, the pause, again, until
// Stop; a stopped run ends in the Web Monitor Report. The run waits for
// the transfer, the pause and the boxes it shows without holding anything
// else, so other tabs' runs go on beside it and each check starts on time
// whatever they do.
//
// Each check's times are its request's own: the start clock and the tick
// count are read just before the request, the end clock and the time taken
// when the control's finished arrives (not when the run next gets its turn,
// which another tab's work may put off).
class WebMonitorRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebMonitorRun)

public:
    enum class Outcome {
        Stopped,   // ended by stop(): the report was written (or failed)
        Cancelled, // ended by cancel(): no report
    };
    struct Result
    {
        Outcome outcome = Outcome::Cancelled;
        // The report's file, empty when none was written.
        QString reportPath;
    };
    // What the report is written with, read when it is written: the URL
    // box and the view and print boxes are the user's again after Stop.
    struct ReportSetup
    {
        QString url;
        bool view = false;
        bool print = false;
    };

    WebMonitorRun(Services &services, CommonDialog &commonDialog, QObject *parent = nullptr);
    ~WebMonitorRun() override;

    HttpControl &http() { return m_http; }
    void setReportSetup(const ReportSetup &setup) { m_report = setup; }
    void setReportClock(ReportTemplate::Clock clock) { m_reportClock = std::move(clock); }

    // Starts checking url with pauseMs between the end of one check and
    // the start of the next; nothing while a run works.
    void start(const QString &url, qint64 pauseMs);
    // The user's Stop: a transfer under way is cut short, a pause ends at
    // once, and the run ends with its report.
    void stop();
    // The run ends at once, without a report and without a word (the
    // program's end); finished() follows from the event loop.
    void cancel();

    bool running() const { return m_running; }
    bool stopping() const { return m_stopped; }
    // How long the request under way has run, in ms; -1 between requests.
    qint64 requestMs() const { return m_inRequest ? m_checkClock.elapsed() : -1; }
    // The rows of this run so far; the last is the one being checked.
    const QList<WebMonitorRow> &rows() const { return m_rows; }

Q_SIGNALS:
    // A check begins: rows()[row] has its start time.
    void checkStarted(int row);
    // Bytes so far of the current check, in rows()[row].bytes.
    void bytesArrived(int row);
    // A check is over: every cell of rows()[row] is written.
    void checkEnded(int row);
    void pauseStarted();
    // The pause is over: its time has passed, or Stop ended it.
    void pauseEnded();
    // The checks are over after a Stop; the report follows.
    void checksOver();
    void finished(const WebMonitorRun::Result &result);

private:
    Task<> loop();
    Task<bool> check();
    Task<> pause();
    Task<QString> writeReport();
    void finish(const Result &result);

    Services &m_services;
    CommonDialog &m_commonDialog;
    HttpControl m_http;
    QTimer m_pauseTimer;
    ReportSetup m_report;
    ReportTemplate::Clock m_reportClock;
    QList<WebMonitorRow> m_rows;
    qint64 m_pauseMs = 0;
    bool m_running = false;
    bool m_stopped = false;
    bool m_cancelled = false;
    bool m_inRequest = false;
    // When the control's finished arrived for the check under way.
    QTime m_endClock;
    qint64 m_endElapsedUs = 0;
    QElapsedTimer m_checkClock;
    Task<> m_task; // last: ends before what it uses
};
