#pragma once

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
// Submission Report records each outcome. It runs inside the click of
// "Submit": every request and every mail runs the event loop, so the
// window repaints and cancel() (the click of "Cancel") is heard.
//
// An answer is never read: a request is cut short at the first data of
// the answer, once its status is known. A URL counts as submitted only
// when the engine answered with a success status, or the mail server took
// the mail; anything else is reported with what went wrong.
class SubmissionRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubmissionRun)

public:
    explicit SubmissionRun(ToolContext &context, QObject *parent = nullptr);
    ~SubmissionRun() override;

    // Starts no second run while one works (returns End::Busy then).
    SubmissionResult run(const SubmissionInput &input);
    // Ends the request under way; the run stops at its next test. A mail
    // being sent is not interrupted.
    void cancel();
    // The program closes: the request or mail under way ends at once, and
    // the run unwinds without report, message or browser.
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

private:
    enum class Step { Go, Cancel };

    Step postOrGet(const EngineEntry &engine, bool post, const SubmissionInput &input, SubmissionResult &result);
    Step mail(const EngineEntry &engine, const SubmissionInput &input, SubmissionResult &result);
    void web(const EngineEntry &engine);
    SubmissionOutcome request(int action);
    void progressStep();
    void resetDisplay();
    void setBusy(bool busy);

    ToolContext &m_context;
    HttpControl *m_http = nullptr;
    SmtpControl *m_smtp = nullptr;
    SubmissionReport *m_report = nullptr; // while a run writes
    bool m_running = false;
    bool m_cancel = false;
    bool m_cutByData = false;
    bool m_busy = false;
    int m_total = 0;
    int m_done = 0;
};
