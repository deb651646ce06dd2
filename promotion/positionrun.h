#pragma once

#include "platform/task.h"
#include "promotion/positionreport.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class HttpControl;
class QTimer;
class ReportTemplate;
struct PositionFlags;
struct ResultPageDef;
struct ToolContext;

// The position analysis: for every URL, every term and every ticked
// engine, the engine's result pages are fetched and counted down to the
// depth asked for, and each finding becomes a row of the Position Analysis
// Report. start() begins it and finished() ends it; every request, box and
// yield is awaited, so the window, cancel(), the watchdog and the other
// tabs' runs go on while it searches.
//
// The watchdog measures how long the engine has been silent: it runs from
// the request's start or its last chunk until the request ends. Its
// question is asked without holding anything, and goes away by itself
// when the engine answers meanwhile.
class PositionRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PositionRun)

public:
    static constexpr int DefaultWatchdogInterval = 30000;

    struct Engine
    {
        QString name;
        bool ticked = false;
    };

    // What the tab holds when "Go" is pressed.
    struct Input
    {
        QList<Engine> engines; // every item of the engine list, in list order
        QStringList urls;
        QStringList terms;
        QString depthText;
        bool view = true;
        bool print = false;
    };

    enum class Outcome {
        NotStarted, // a check failed, or a run was under way
        Finished,   // every URL searched, report shown
        Cancelled,  // cancelled after a request: the report so far is shown
        Abandoned,  // cancelled while the definitions were read: no report
    };

    PositionRun(ToolContext &context, PositionFlags &flags, QObject *parent = nullptr);
    ~PositionRun() override;

    // Starts the run; finished() tells its end. Starts nothing while a run
    // works.
    void start(Input input);
    // The run's steps, for a caller that awaits them (start() does); ends
    // at once with NotStarted while a run works. Every other end emits
    // finished() too.
    Task<Outcome> run(Input input);
    // Ends the request under way and asks the run to stop.
    void cancel();
    // The program closes: as cancel(), and the run ends at once (also in a
    // box) without report, message or browser.
    void stopForShutdown();
    bool isRunning() const { return m_running; }

    void setWatchdogInterval(int milliseconds);
    int watchdogInterval() const;

    // The report file of the last run.
    QString reportPath() const { return m_reportPath; }

Q_SIGNALS:
    void busyChanged(bool busy);
    void stepText(const QString &text);   // "Preparing Analysis", "Analyzing ..."
    void statusText(const QString &text); // "Please wait...", byte counts
    void progressRange(int maximum);
    void progressValue(int value, const QString &percent);
    void engineSelected(int index);
    void urlSelected(int index);
    void termSelected(int index);
    void finished(PositionRun::Outcome outcome);

private:
    enum class EngineEnd { Next, CancelledRequest, CancelledReading };

    struct Search
    {
        QString url;
        QString term;
        bool severalWords = false;
    };

    Task<EngineEnd> searchEngine(int index, QString engine, Search search);
    // One GET of the result page into m_page; the page as text.
    struct Fetched
    {
        QString text;
        int error = 0;
        QString description;
    };
    Task<Fetched> fetch(QString url);
    void writeRow(PositionReport::RowValues values);
    // True when the progress moved (the run then yields once).
    bool advanceProgress();
    void onData(qint64 bytesSoFar, const QByteArray &chunk);
    void onWatchdog();
    Task<> askAboutEngine();
    bool asking() const { return m_question.isStarted() && !m_question.isDone(); }
    void closeQuestion();
    Outcome finish(Outcome outcome);

    ToolContext &m_context;
    PositionFlags &m_flags;
    HttpControl *m_http = nullptr;
    QTimer *m_watchdog = nullptr;
    bool m_running = false;
    bool m_requesting = false;

    Input m_input;
    ReportTemplate *m_report = nullptr;
    QString m_reportPath;
    QByteArray m_page;
    int m_progress = 0;
    int m_progressMaximum = 0;
    Task<> m_question; // the watchdog's question while it is open
    Task<Outcome> m_task; // last: ends before what it awaits
};
