#pragma once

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
// Report. run() returns when the analysis is over; meanwhile the event loop
// runs (during every request and between engines), so cancel() and the
// watchdog work while it searches.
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

    Outcome run(const Input &input);
    // Ends the request under way and asks the run to stop.
    void cancel();
    // The program closes: as cancel(), and the run unwinds without report,
    // message or browser.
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
    void finished();

private:
    enum class EngineEnd { Next, CancelledRequest, CancelledReading };

    struct Search
    {
        QString url;
        QString term;
        bool severalWords = false;
    };

    EngineEnd searchEngine(int index, const QString &engine, const Search &search);
    // One GET of the result page into m_page; the page as text.
    struct Fetched
    {
        QString text;
        int error = 0;
        QString description;
    };
    Fetched fetch(const QString &url);
    void writeRow(PositionReport::RowValues values);
    void advanceProgress();
    void onData(qint64 bytesSoFar, const QByteArray &chunk);
    void onWatchdog();
    void finish();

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
};
