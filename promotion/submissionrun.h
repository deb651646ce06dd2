#pragma once

#include "platform/task.h"
#include "promotion/submissionreport.h"
#include "promotion/submissionsetup.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class HttpControl;
class SmtpControl;
struct EngineEntry;
struct ToolContext;

// What a run takes from the Submission tab.
struct SubmissionInput
{
    QStringList engines; // the ticked engines, in list order
    SubmissionDetails details;
    QStringList urls; // every row's URL, in row order
    QString reportFile; // Text21; empty asks
    bool view = false;
    bool print = false;
};

// One URL submitted to one engine by POST, GET or mail.
struct SubmissionRecord
{
    QString engine;
    QString url;
    SubmissionOutcome outcome;
};

struct SubmissionResult
{
    enum class End { NothingToDo, Busy, Normal, Cancelled };
    End end = End::NothingToDo;
    QString reportPath;
    ReportError reportError;
    QList<SubmissionRecord> records;
};

// The submission run: for every ticked engine the catalogue block is read
// afresh and every URL is submitted as the block's method says; the
// Submission Report records each outcome. start() begins it and finished()
// ends it; every request and every mail is awaited, so the window and the
// other tabs' runs go on meanwhile and cancel() (the click of "Cancel") is
// heard at once.
//
// An answer is never read: a request is cut short at the first data of
// the answer, once its status is known. A URL counts as submitted only
// when the engine answered with a success status (whatever the size of the
// body it announced), or the mail server took the mail; anything else is
// reported with what went wrong.
class SubmissionRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubmissionRun)

public:
    explicit SubmissionRun(ToolContext &context, QObject *parent = nullptr);
    ~SubmissionRun() override;

    // Starts the run; finished() tells its end. Starts nothing while a run
    // works.
    void start(SubmissionInput input);
    // The run's steps, for a caller that awaits them (start() does); ends
    // at once with End::Busy while a run works. Every other end emits
    // finished() too.
    Task<SubmissionResult> run(SubmissionInput input);
    // Ends the request under way; the run stops at its next test. A mail
    // being sent is not interrupted.
    void cancel();
    // The program closes: the request or mail under way and any box the run
    // shows end at once, and the run ends without report, message or
    // browser.
    void stopForShutdown();
    bool running() const { return m_running; }

    HttpControl &http() const { return *m_http; }
    SmtpControl &smtp() const { return *m_smtp; }

    static const QString USER_AGENT;

Q_SIGNALS:
    void statusChanged(const QString &status);
    void progressChanged(int value, int maximum, const QString &percent);
    // The hourglass while a request or mail is under way.
    void busyChanged(bool busy);
    void animationChanged(bool playing);
    // The report file chosen in the save dialog, for the report-file box.
    void reportFileChosen(const QString &path);
    // Once per run that was not refused as busy.
    void finished(const SubmissionResult &result);

private:
    enum class Step { Go, Cancel };

    Task<QString> chooseReportFile(QString presetName, QString temporaryPath);
    Task<Step> postOrGet(EngineEntry engine, bool post);
    Task<Step> mail(EngineEntry engine);
    Task<> web(EngineEntry engine);
    Task<SubmissionOutcome> request(int action);
    void progressStep();
    void resetDisplay();
    void setBusy(bool busy);
    SubmissionResult end(SubmissionResult result);

    ToolContext &m_context;
    HttpControl *m_http = nullptr;
    SmtpControl *m_smtp = nullptr;
    SubmissionReport *m_report = nullptr; // while a run writes
    SubmissionInput m_input;
    SubmissionResult m_result;
    bool m_running = false;
    bool m_cancel = false;
    bool m_cutByData = false;
    bool m_busy = false;
    int m_total = 0;
    int m_done = 0;
    Task<SubmissionResult> m_task; // last: ends before the controls it awaits
};
