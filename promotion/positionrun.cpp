#include "promotion/positionrun.h"

#include "frame/proxysettings.h"
#include "frame/reporttemplate.h"
#include "frame/toolcontext.h"
#include "platform/apppaths.h"
#include "platform/dialogservice.h"
#include "platform/httpcontrol.h"
#include "platform/textcodec.h"
#include "promotion/positioncounter.h"
#include "promotion/positionflags.h"
#include "promotion/resultpagedefs.h"

#include <QTimer>

#include <cmath>
#include <tuple>

namespace {

const QString DEFINITIONS_FILE = QStringLiteral("pos.dat");
const QString TEMPORARY_REPORT = QStringLiteral("tmp_position_analysis.html");
const QString PLEASE_WAIT = QStringLiteral("Please wait...");

} // namespace

PositionRun::PositionRun(ToolContext &context, PositionFlags &flags, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_flags(flags)
    , m_http(new HttpControl(this))
    , m_watchdog(new QTimer(this))
{
    m_http->setObjectName(QStringLiteral("HTTP3"));
    m_watchdog->setObjectName(QStringLiteral("Timeout"));
    m_watchdog->setInterval(DefaultWatchdogInterval);
    connect(m_http, &HttpControl::DataArrived, this, &PositionRun::onData);
    connect(m_watchdog, &QTimer::timeout, this, &PositionRun::onWatchdog);
}

PositionRun::~PositionRun() = default;

void PositionRun::setWatchdogInterval(int milliseconds)
{
    m_watchdog->setInterval(milliseconds);
}

int PositionRun::watchdogInterval() const
{
    return m_watchdog->interval();
}

void PositionRun::start(Input input)
{
    if (m_running || (m_task.isStarted() && !m_task.isDone()))
        return;
    m_task = run(std::move(input));
    m_task.start();
}

Task<PositionRun::Outcome> PositionRun::run(Input input)
{
    if (m_running || m_context.shutdown.requested())
        co_return Outcome::NotStarted;
    DialogService &dialogs = m_context.services.dialogs;
    // Checks before the run: their boxes may wait here.
    if (input.urls.isEmpty() || input.terms.isEmpty()) {
        dialogs.message(QStringLiteral("You must add both URLs and Keywords to proceed with a Position Analysis."),
                        MsgButtons::Ok, MsgIcon::Information);
        Q_EMIT finished(Outcome::NotStarted);
        co_return Outcome::NotStarted;
    }
    int ticked = 0;
    for (const Engine &engine : input.engines)
        ticked += engine.ticked ? 1 : 0;
    if (ticked == 0) {
        dialogs.message(QStringLiteral("You must select at least one search engine."), MsgButtons::Ok,
                        MsgIcon::Information);
        Q_EMIT finished(Outcome::NotStarted);
        co_return Outcome::NotStarted;
    }

    m_running = true;
    m_input = std::move(input);

    // The tool names its report itself: a cancelled dialog sends it to the
    // temporary file.
    CommonDialog &dialog = m_context.commonDialog;
    dialog.filter = QStringLiteral("HTML files (*.htm; *.html)|*.htm; *.html");
    dialog.dialogTitle = QStringLiteral("Save analysis results as...");
    dialog.fileName = QStringLiteral("PosAn.html");
    const std::optional<QString> chosen = co_await dialogs.askSave(dialog);
    if (chosen)
        dialog.fileName = *chosen;
    m_reportPath = chosen ? *chosen : m_context.services.paths.resourceFile(TEMPORARY_REPORT);

    ReportTemplate report(m_context.services);
    m_report = &report;
    report.BeginReport(m_reportPath, QStringLiteral("Analysis Report"));
    report.WriteReportHeading(PositionReport::heading());
    for (const QString &line : PositionReport::headingLines(m_input.urls, m_input.depthText))
        report.line(line);
    report.WriteReportDate();

    m_flags.CancelPosition = false;
    m_flags.EngineTimedOut = false;
    m_progress = 0;
    m_progressMaximum = ticked * int(m_input.urls.size()) * int(m_input.terms.size());
    Q_EMIT progressRange(m_progressMaximum);
    Q_EMIT stepText(QStringLiteral("Preparing Analysis"));
    Q_EMIT busyChanged(true);

    Outcome outcome = Outcome::Finished;
    for (int u = 0; u < m_input.urls.size() && outcome == Outcome::Finished; ++u) {
        Q_EMIT urlSelected(u);
        for (int t = 0; t < m_input.terms.size() && outcome == Outcome::Finished; ++t) {
            Q_EMIT termSelected(t);
            for (const QString &line : PositionReport::tableHead(report.style(), m_input.urls.at(u), m_input.terms.at(t)))
                report.line(line);
            Search search;
            search.url = m_input.urls.at(u);
            search.term = m_input.terms.at(t);
            search.severalWords = PositionCounter::severalWords(PositionCounter::searchedTerm(search.term));
            for (int e = 0; e < m_input.engines.size(); ++e) {
                if (!m_input.engines.at(e).ticked)
                    continue;
                const EngineEnd end = co_await searchEngine(e, m_input.engines.at(e).name, search);
                if (end == EngineEnd::CancelledRequest) {
                    outcome = Outcome::Cancelled;
                    break;
                }
                if (end == EngineEnd::CancelledReading) {
                    outcome = Outcome::Abandoned;
                    break;
                }
            }
            if (outcome == Outcome::Finished)
                report.line(PositionReport::tableEnd());
        }
    }

    // The program closing gives the report up: the file at its path stays
    // as it was.
    if (m_context.shutdown.requested())
        outcome = Outcome::Abandoned;
    // A cancel while the definitions were read leaves no report; after a
    // request the rows so far get their footer and are shown.
    if (outcome != Outcome::Abandoned) {
        const ReportError written = report.EndReport();
        if (written) {
            // An earlier file at this path is not this run's report.
            co_await dialogs.ask(QStringLiteral("The report could not be written to ") + m_reportPath
                                     + QStringLiteral(": ") + written.description,
                                 MsgButtons::Ok, MsgIcon::Exclamation);
        } else {
            ReportTemplate::ShowReport(m_context.services.shell, m_reportPath, m_input.view, m_input.print);
        }
    }
    m_report = nullptr;
    co_return finish(outcome);
}

Task<PositionRun::EngineEnd> PositionRun::searchEngine(int index, QString engine, Search search)
{
    // Every engine is read into an empty record, so an engine that the
    // definitions lack, or a key its block lacks, never borrows the values
    // of the engine searched before it.
    ResultPageDef def;
    ResultPageDefs::Hooks hooks;
    hooks.blockOpened = [this, index, &engine] {
        Q_EMIT stepText(QStringLiteral("Analyzing ") + engine);
        Q_EMIT engineSelected(index);
    };
    hooks.stop = [this] { return m_flags.CancelPosition; };
    const ResultPageDefs::Result read
        = ResultPageDefs::read(m_context.services.paths.resourceFile(DEFINITIONS_FILE), engine, search.severalWords,
                               def, ResultPageDefs::Reader::Position, hooks);
    if (read.stopped) {
        m_flags.CancelPosition = false;
        co_return EngineEnd::CancelledReading;
    }
    Q_EMIT statusText(PLEASE_WAIT);

    PositionReport::RowValues row;
    row.engine = engine;
    row.depthText = m_input.depthText;
    if (!read.blockFound || def.SearchUrl.isEmpty()) {
        row.row = PositionReport::Row::NoDefinitions;
        writeRow(row);
        if (advanceProgress())
            co_await nextTurn();
        co_return EngineEnd::Next;
    }

    const bool multi = search.severalWords && !def.MultiResultMarker.isEmpty();
    QString marker = multi ? def.MultiResultMarker : def.ResultMarker;
    const int correction = multi ? def.MultiPositionCorrection : def.PositionCorrection;
    const std::optional<int> depth = PositionCounter::depthNumber(m_input.depthText);
    QString url = PositionCounter::searchUrl(def.SearchUrl, search.term);
    int resultCount = 0;

    for (;;) {
        const Fetched page = co_await fetch(url);
        if (m_flags.CancelPosition) {
            m_flags.CancelPosition = false;
            co_return EngineEnd::CancelledRequest;
        }
        Q_EMIT statusText(PLEASE_WAIT);
        if (m_flags.EngineTimedOut) {
            // The user gave up waiting: the engine gets no row.
            m_flags.EngineTimedOut = false;
            break;
        }
        co_await nextTurn();
        row.pageUrl = m_http->URL();

        if (page.error != 0 && page.error != HttpControl::ErrInterrupted) {
            row.row = PositionReport::Row::RequestFailed;
            row.failure = page.description;
            writeRow(row);
            break;
        }

        PositionCounter::Page counted;
        counted.text = page.text;
        counted.url = search.url;
        counted.marker = marker;
        counted.noResultsText = def.NoResultsText;
        counted.correction = correction;
        counted.resultCount = resultCount;
        counted.depth = depth;
        const PositionCounter::Outcome outcome = PositionCounter::countPage(counted);
        resultCount = outcome.resultCount;
        row.resultCount = resultCount;

        using Verdict = PositionCounter::Verdict;
        Verdict verdict = outcome.verdict;
        // Without a template for further pages the engine offers no more.
        if (verdict == Verdict::NextPage && def.FurtherUrl.isEmpty())
            verdict = Verdict::EndOfResults;
        if (verdict == Verdict::NextPage) {
            if (!def.FurtherResultMarker.isEmpty())
                marker = def.FurtherResultMarker;
            url = PositionCounter::searchUrl(def.FurtherUrl, search.term, resultCount + def.StartAddend);
            continue;
        }
        switch (verdict) {
        case Verdict::Position: row.row = PositionReport::Row::Position; break;
        case Verdict::NoResults: row.row = PositionReport::Row::NoResults; break;
        case Verdict::Inconsistent: row.row = PositionReport::Row::Inconsistent; break;
        case Verdict::ChangedLayout: row.row = PositionReport::Row::ChangedLayout; break;
        case Verdict::NotFound: row.row = PositionReport::Row::NotFound; break;
        case Verdict::EndOfResults:
        case Verdict::NextPage: row.row = PositionReport::Row::EndOfResults; break;
        }
        writeRow(row);
        break;
    }
    if (advanceProgress())
        co_await nextTurn();
    co_return EngineEnd::Next;
}

Task<PositionRun::Fetched> PositionRun::fetch(QString url)
{
    HttpControl &http = *m_http;
    http.setURL(url);
    http.setURLScheme(QStringLiteral("http"));
    m_page.clear();
    // A port that is no number leaves the proxy as it was; the request goes on.
    std::ignore = ProxySettings::apply(http, m_context.services.appSettings);
    http.setOtherHeaders(QStringLiteral("Host: ") + http.URLHost() + QStringLiteral("\r\n"));
    http.setNetLoaded(true);
    m_context.prepareHttp(http);

    // The watchdog measures the time since the request started or since its
    // last chunk, so a server that never answers is asked about too. It
    // stops the moment the request ends: an engine that has answered is
    // never asked about, and a question still open goes away.
    m_requesting = true;
    m_watchdog->start();
    const HttpError error = co_await http.perform(HttpControl::ActionGet);
    m_watchdog->stop();
    m_requesting = false;
    closeQuestion();

    Fetched fetched;
    fetched.error = error.number;
    fetched.description = error.description;
    fetched.text = TextCodec::decodePage(m_page, http.responseContentType());
    co_return fetched;
}

void PositionRun::writeRow(PositionReport::RowValues values)
{
    m_report->line(PositionReport::row(m_report->style(), values));
}

bool PositionRun::advanceProgress()
{
    if (m_progress >= m_progressMaximum)
        return false;
    ++m_progress;
    // nearbyint rounds halves to the even number.
    const int percent = int(std::nearbyint(m_progress * 100.0 / m_progressMaximum));
    Q_EMIT progressValue(m_progress, QString::number(percent) + QStringLiteral("%"));
    return true;
}

void PositionRun::onData(qint64 bytesSoFar, const QByteArray &chunk)
{
    m_watchdog->stop();
    // The engine is sending: a question about its silence no longer holds.
    closeQuestion();
    Q_EMIT statusText(QString::number(bytesSoFar) + QStringLiteral(" Bytes"));
    m_page.append(chunk);
    if (m_requesting)
        m_watchdog->start();
}

void PositionRun::onWatchdog()
{
    m_watchdog->stop();
    if (m_context.shutdown.requested() || !m_requesting || asking())
        return;
    m_question = askAboutEngine();
    m_question.start();
}

Task<> PositionRun::askAboutEngine()
{
    const QString seconds = QString::number(m_watchdog->interval() / 1000);
    DialogService &dialogs = m_context.services.dialogs;
    const MsgAnswer answer = co_await dialogs.ask(
        QStringLiteral("This engine has not responded for ") + seconds
            + QStringLiteral(" seconds. Would you like to wait another ") + seconds + QStringLiteral(" seconds?"),
        MsgButtons::YesNo, MsgIcon::None);
    if (!m_requesting)
        co_return;
    if (answer == MsgAnswer::Yes) {
        m_watchdog->start();
        co_return;
    }
    m_flags.EngineTimedOut = true;
    std::ignore = m_http->setAction(HttpControl::ActionCancel); // the awaiting run gets the end, 20302
}

void PositionRun::closeQuestion()
{
    // Ending the question's coroutine closes its box unanswered.
    if (asking())
        m_question.reset();
}

void PositionRun::cancel()
{
    std::ignore = m_http->setAction(HttpControl::ActionCancel); // the awaiting run gets the end, 20302
    m_flags.CancelPosition = true;
}

void PositionRun::stopForShutdown()
{
    m_watchdog->stop();
    closeQuestion();
    cancel();
    if (!m_running || !m_task.isStarted() || m_task.isDone())
        return;
    // Ending the run's coroutine ends what it waits for (the request, the
    // save dialog); its report goes unwritten and the earlier file stays.
    m_task.reset();
    m_report = nullptr;
    m_flags.CancelPosition = false;
    finish(Outcome::Abandoned);
}

PositionRun::Outcome PositionRun::finish(Outcome outcome)
{
    m_watchdog->stop();
    closeQuestion();
    m_flags.EngineTimedOut = false;
    m_running = false;
    Q_EMIT busyChanged(false);
    Q_EMIT finished(outcome);
    return outcome;
}
