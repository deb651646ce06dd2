#pragma once

#include "analyzer/analyzererror.h"
#include "analyzer/bodycounter.h"
#include "analyzer/sectionextractor.h"
#include "platform/dialogservice.h"
#include "platform/task.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class HttpControl;
class NotedMessages;
class PageAnalysis;
class QThread;
class WordTable;
struct ErrorCode;
using HttpError = ErrorCode; // as in platform/httpcontrol.h
struct Services;

// What one analysis is asked to do, as the tab's controls stood when
// Analyze was clicked.
struct AnalyzerRunJob
{
    QString page; // the page box's text: a local path or a web address
    SectionChoice sections;
    QList<TagPair> tagPairs;
    BodyCounter::Options body;
    bool viewReport = false;
    bool printReport = false;
};

// How an analysis ended.
struct AnalyzerRunResult
{
    enum class Outcome {
        Done,       // the report written (and shown or printed as asked)
        NotStarted, // the page check failed, or No to the large-file question
        Failed,     // a step failed; the user was told
        Stopped,    // stop(): nothing written, opened or shown after it
    };

    Outcome outcome = Outcome::Done;
    AnalyzerError error; // of a failed run
    QString reportPath;  // of a run that wrote its report
};

// One analysis run of the Analyzer, from the Analyze command's page check
// to the shown report: the HEAD check of a web page, the large-file and
// save questions, the page fetched or read, the sections and the body
// counted into the word table, the report written, viewed and printed,
// and the messages of every failure.
//
// Nothing of it waits on the stack: the requests are awaited through the
// HTTP control, the questions through DialogService::ask, and the
// counting (decoding, sections, word list, body count, report tables),
// which takes seconds on a large page, is done on a worker thread whose
// end is awaited. So the window and every other tab's run go on
// meanwhile. The word table belongs to the worker while it counts;
// tableCounted() says when it may be read again.
//
// stop() ends the run at once: a transfer is cancelled, an open box
// closed unanswered, a worker ends at its next piece; after it the run
// writes no report, opens nothing and shows no box, and ends with
// Outcome::Stopped.
class AnalyzerRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AnalyzerRun)

public:
    // The control and the table are the tab's (HTTP8 and the word table,
    // whose custom columns live from run to run); both outlive the run.
    AnalyzerRun(const Services &services, CommonDialog &commonDialog, HttpControl &http, WordTable &table,
                QObject *parent = nullptr);
    ~AnalyzerRun() override;

    // Starts one analysis; nothing while one runs.
    void start(AnalyzerRunJob job);
    void stop();
    bool isRunning() const { return m_running; }

    // The view and print boxes count as they stand when the report is
    // done.
    void setReportChoice(bool view, bool print);
    // Fixes the report's date line (tests).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The page of the last analysis as the section steps left it.
    const QString &pageText() const { return m_pageText; }

Q_SIGNALS:
    // The busy state: the word table has been emptied.
    void busyStarted();
    void statusChanged(const QString &text);
    void progressChanged(int percent);
    void progressVisible(bool visible);
    // The word table holds what this run counted and may be shown.
    void tableCounted();
    // Once per start(), whatever the outcome.
    void finished(const AnalyzerRunResult &result);

private:
    Task<> run(AnalyzerRunJob job);
    Task<AnalyzerError> runOnce(AnalyzerRunJob job);
    Task<HttpError> request(int action, QString page);
    Task<QString> chooseReportFile(QString temporaryPath);
    Task<> tell(QString text, MsgIcon icon);
    Task<AnalyzerError> onWorker(std::function<AnalyzerError()> work);
    void abandon(quint64 runNumber);
    void end(AnalyzerRunResult::Outcome outcome, const AnalyzerError &error = {});

    const Services &m_services;
    CommonDialog &m_commonDialog;
    HttpControl &m_http;
    WordTable &m_table;
    std::unique_ptr<NotedMessages> m_noted;
    std::unique_ptr<Services> m_reportServices; // the services, with the report's messages noted
    std::function<QDateTime()> m_clock;

    bool m_running = false;
    quint64 m_runNumber = 0;
    bool m_viewReport = false;
    bool m_printReport = false;
    std::atomic<bool> m_stop = false;
    QByteArray m_pageBytes;
    QString m_pageText;
    QString m_reportPath;
    AnalyzerRunResult m_result;
    std::unique_ptr<QThread> m_worker;
    Task<> m_task; // last: ends first, before what it uses
};
