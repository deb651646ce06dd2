#pragma once

#include "optimizer/pagefetch.h"
#include "optimizer/resultrow.h"
#include "platform/task.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class HttpControl;
class QTimer;
class ReportTemplate;
struct ErrorCode;
using HttpError = ErrorCode; // as in platform/httpcontrol.h
struct PositionFlags;
struct ToolContext;

// One Compare run of the Page optimizer: the user's page is read or
// fetched and measured, every ticked engine is asked for the term and up
// to five of its result links are taken, each of those pages is probed,
// fetched and measured, and the Optimization Report is written from the
// rows. start() returns at once; the run goes on from the event loop,
// resumed as each request, question and measurement ends, and ends with
// exactly one finished(). Nothing of it waits on the stack, so other tabs'
// runs go on beside it and its Stop works at any time.
//
// The requests overlap: the engines are asked together, and the competing
// pages are probed and fetched together (each page's probe before its
// GET), up to MaxRequests at once. Their outcomes are taken in the run's
// order (engines in list order, pages in the order harvested), so the
// rows, the boxes, the error list and the report are those of one request
// after another; only the waiting is shared.
//
// The page controls are "HTTP6" with their watchdog "Timeout2"; the probe
// controls are "HTTP9". Pages are measured on a worker thread.
class OptimizerRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptimizerRun)

public:
    static constexpr int DefaultWatchdogInterval = 30000;
    // The probe waits no longer than this for the first byte of a page.
    static constexpr int DefaultProbeLimit = 30000;
    static constexpr const char *OwnEngine = "------";
    // Requests in flight at once (engine pages, probes and GETs alike).
    static constexpr int MaxRequests = 25;

    struct Engine
    {
        QString name;
        bool ticked = false;
    };

    struct Input
    {
        QList<Engine> engines; // every entry of the engine list, in list order
        QString termBox;       // the term box's text (the tab lowers it in the box)
        QString pageLocation;  // the page box's text as typed
        bool view = false;
        bool print = false;
    };

    enum class Outcome {
        NotStarted, // no run yet
        Finished,   // the report is written
        Stopped,    // ended by Stop (the report, marked so, is written once a page was in hand) or the close
        Failed,     // ended with a message, no report
    };

    OptimizerRun(ToolContext &context, PositionFlags &flags, QObject *parent = nullptr);
    ~OptimizerRun() override;

    // Starts a run; false, and nothing happens, while one works, once the
    // program closes, or for a term without a word.
    bool start(const Input &input);
    // The Stop button: ends the request under way; the run then writes the
    // report of what it has measured, marked as stopped.
    void stop();
    // The window closes: the run ends here and now, wherever it waits; no
    // report is written or shown and no box is left open.
    void shutdown();
    bool isRunning() const { return m_running; }
    // How the last run ended.
    Outcome outcome() const { return m_outcome; }
    // The Position Analyzer's flags; not while a run works.
    void setFlags(PositionFlags &flags);

    const QList<ResultRow> &rows() const { return m_rows; }
    QString reportPath() const { return m_reportPath; }
    // Pages that failed their probe, as HTML; the next report prints and
    // empties it.
    const QString &fetchErrorLog() const { return m_fetchErrorLog; }

    void setWatchdogInterval(int milliseconds);
    int watchdogInterval() const;
    void setProbeLimit(int milliseconds) { m_probeLimit = milliseconds; }

Q_SIGNALS:
    void busyChanged(bool busy);
    void rowAdded(const ResultRow &row);
    void rowChanged(int index, const ResultRow &row);
    void rowsCleared();
    void statusText(const QString &text);
    void progressVisible(bool visible);
    void progressValue(int value);
    void engineSelected(int index);
    void finished(OptimizerRun::Outcome outcome);

private:
    struct Fetched
    {
        QByteArray body;
        QString contentType;
        int error = 0;
        QString description;
        bool stopped = false;
        bool gaveUp = false; // "No" to the watchdog
    };
    enum class Phase { Continue, Report, End };
    struct PageJob; // a competing page's probe and GET

    Task<> run();
    Task<Phase> ownPage();
    Task<Phase> engines();
    Task<Phase> engine(int index, QString name);
    Task<> competingPages();
    Task<> competingPage(int block);
    Task<QString> chooseReportFile();
    Task<> writeReport();
    void markUnmeasured();
    void finishRun(Outcome outcome);

    std::unique_ptr<PageFetch> startFetch(const QString &url);
    std::unique_ptr<PageFetch> startProbe(const QString &url);
    std::unique_ptr<PageFetch> startRequest(const QString &url, PageFetch::Kind kind);
    HttpControl &freeControl(QList<HttpControl *> &pool, const char *name);
    void hold(HttpControl &control, PageFetch *fetch);
    Task<Fetched> awaitFetch(PageFetch *fetch);
    void planEngines();
    void prefetchEngines(int from);
    void prefetchPages();
    void onProbeEnded(PageJob *job);
    void dropRequests();
    void cancelAll();
    Task<QList<TermCounts>> measure(QString text, QString progressLabel);
    void measureInto(const QList<TermCounts> &counts, int block);
    void addRow(const ResultRow &row);
    void setCaption(const QString &text);
    Task<> message(QString text);
    void onPageData(qint64 bytesSoFar);
    void armWatchdog(int milliseconds);
    void onWatchdog();
    Task<> watchdogQuestion();
    void closeQuestion();

    ToolContext &m_context;
    PositionFlags *m_flags = nullptr;
    QList<HttpControl *> m_pages;  // HTTP6: every GET of the run
    QList<HttpControl *> m_probes; // HTTP9
    QHash<HttpControl *, PageFetch *> m_holders; // the request each control is busy with
    QTimer *m_watchdog = nullptr;  // Timeout2
    int m_watchdogInterval = DefaultWatchdogInterval;
    int m_probeLimit = DefaultProbeLimit;

    bool m_running = false;
    bool m_stop = false;
    bool m_quiet = false;
    bool m_inReportFile = false; // the report's head is being written (it may show a box)
    Outcome m_outcome = Outcome::NotStarted;
    PageFetch *m_current = nullptr; // the request the run waits for

    Input m_input;
    QString m_term;
    QStringList m_entries;
    QList<ResultRow> m_rows;
    QStringList m_resultUrls;
    QList<QList<int>> m_blockRows; // the rows of each harvested link
    QSet<int> m_measured;          // the harvested links whose page was measured
    std::unique_ptr<ReportTemplate> m_report;
    QString m_reportPath;
    QString m_fetchErrorLog;
    QStringList m_engineUrls; // each engine's search, as far as the definitions tell before it is asked
    std::map<int, std::unique_ptr<PageFetch>> m_engineFetches; // by engine, started ahead
    QList<int> m_toFetch; // the harvested links to probe and fetch, in the walk's order
    qsizetype m_nextJob = 0; // the next of them to start
    std::map<int, std::unique_ptr<PageJob>> m_jobs; // by harvested link, started ahead

    // Last: each ends before the state it uses goes.
    Task<> m_question; // the watchdog's question, while it is open
    Task<> m_task;     // the run
};
