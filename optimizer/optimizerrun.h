#pragma once

#include "optimizer/resultrow.h"
#include "platform/task.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class HttpControl;
class QTimer;
class ReportTemplate;
struct HttpError;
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
// The page control is "HTTP6" with its watchdog "Timeout2"; the probe's
// control is "HTTP9". Pages are measured on a worker thread.
class OptimizerRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptimizerRun)

public:
    static constexpr int DefaultWatchdogInterval = 30000;
    // The probe waits no longer than this for the first byte of a page.
    static constexpr int DefaultProbeLimit = 30000;
    static constexpr const char *OwnEngine = "------";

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

    Task<Fetched> fetch(QString url);
    Task<HttpError> probe(QString url);
    Task<QList<TermCounts>> measure(QString text, QString progressLabel);
    void measureInto(const QList<TermCounts> &counts, int block);
    void addRow(const ResultRow &row);
    void setCaption(const QString &text);
    Task<> message(QString text);
    void onPageData(qint64 bytesSoFar, const QByteArray &chunk);
    void onPageFinished();
    void onWatchdog();
    Task<> watchdogQuestion();
    void closeQuestion();

    ToolContext &m_context;
    PositionFlags *m_flags = nullptr;
    HttpControl *m_page = nullptr;  // HTTP6
    HttpControl *m_probe = nullptr; // HTTP9
    QTimer *m_watchdog = nullptr;   // Timeout2
    int m_probeLimit = DefaultProbeLimit;

    bool m_running = false;
    bool m_stop = false;
    bool m_quiet = false;
    bool m_requesting = false; // a request of HTTP6 is under way
    bool m_gaveUp = false;
    bool m_inReportFile = false; // the report's head is being written (it may show a box)
    Outcome m_outcome = Outcome::NotStarted;

    Input m_input;
    QString m_term;
    QStringList m_entries;
    QList<ResultRow> m_rows;
    QStringList m_resultUrls;
    QList<QList<int>> m_blockRows; // the rows of each harvested link
    QSet<int> m_measured;          // the harvested links whose page was measured
    QByteArray m_received;
    std::unique_ptr<ReportTemplate> m_report;
    QString m_reportPath;
    QString m_fetchErrorLog;

    // Last: each ends before the state it uses goes.
    Task<> m_question; // the watchdog's question, while it is open
    Task<> m_task;     // the run
};
