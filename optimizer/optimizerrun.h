#pragma once

#include "optimizer/resultrow.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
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
// rows. run() returns when the run is over; meanwhile the event loop runs
// (during every request and while pages are measured), so stop(), the
// watchdog and the rest of the window work.
//
// The page control is "HTTP6" with its watchdog "Timeout2"; the probe's
// control is "HTTP9".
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
        NotStarted, // a run was under way
        Finished,   // the report is written (also after Stop or a Cancel)
        Failed,     // ended with a message, no report
    };

    OptimizerRun(ToolContext &context, PositionFlags &flags, QObject *parent = nullptr);
    ~OptimizerRun() override;

    Outcome run(const Input &input);
    // The Stop button: ends the request under way; the run then writes the
    // report of what it has measured.
    void stop();
    // The window closes: as stop(), and the report is neither shown nor
    // printed, no message is shown.
    void shutdown();
    bool isRunning() const { return m_running; }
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
    // Closes the watchdog's question when its request has ended without
    // an answer (the window's part: it knows the box).
    void setQuestionCloser(std::function<void()> closer) { m_closeQuestion = std::move(closer); }

Q_SIGNALS:
    void busyChanged(bool busy);
    void rowAdded(const ResultRow &row);
    void rowChanged(int index, const ResultRow &row);
    void rowsCleared();
    void statusText(const QString &text);
    void progressVisible(bool visible);
    void progressValue(int value);
    void engineSelected(int index);
    void finished();

private:
    struct Fetched
    {
        QByteArray body;
        QString contentType;
        int error = 0;
        QString description;
        bool stopped = false;
    };
    enum class Phase { Continue, Report, End };

    Phase ownPage();
    Phase engines();
    Phase engine(int index, const QString &name);
    void competingPages();
    void competingPage(int block);
    void writeReport();
    void end();

    Fetched fetch(const QString &url);
    HttpError probe(const QString &url);
    void measureInto(const QString &text, int block);
    void addRow(const ResultRow &row);
    void setCaption(const QString &text);
    void message(const QString &text);
    void onPageData(qint64 bytesSoFar, const QByteArray &chunk);
    void onWatchdog();
    void yieldNow();

    ToolContext &m_context;
    PositionFlags *m_flags = nullptr;
    HttpControl *m_page = nullptr;  // HTTP6
    HttpControl *m_probe = nullptr; // HTTP9
    QTimer *m_watchdog = nullptr;   // Timeout2
    int m_probeLimit = DefaultProbeLimit;
    std::function<void()> m_closeQuestion;

    bool m_running = false;
    bool m_stop = false;
    bool m_quiet = false;
    bool m_requesting = false;
    bool m_gaveUp = false;
    bool m_asking = false;

    Input m_input;
    QString m_term;
    QStringList m_entries;
    QList<ResultRow> m_rows;
    QStringList m_resultUrls;
    QList<QList<int>> m_blockRows; // the rows of each harvested link
    QByteArray m_received;
    std::unique_ptr<ReportTemplate> m_report;
    QString m_reportPath;
    QString m_fetchErrorLog;
};
