// The whole Compare run in one file, over 600 lines: its phases share the
// rows, the harvested links, the controls and the requests started ahead
// of their turn, and read best in the order they run (own page, engines,
// competing pages, report), followed by the requests, the watchdog and the
// measurement they await.
#include "optimizer/optimizerrun.h"

#include "frame/proxysettings.h"
#include "frame/reporttemplate.h"
#include "frame/toolcontext.h"
#include "optimizer/optimizationreport.h"
#include "optimizer/resultharvester.h"
#include "optimizer/searchterm.h"
#include "platform/apppaths.h"
#include "platform/dialogservice.h"
#include "platform/httpcontrol.h"
#include "platform/textcodec.h"
#include "platform/textfile.h"
#include "promotion/positioncounter.h"
#include "promotion/positionflags.h"
#include "promotion/resultpagedefs.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QScopeGuard>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <utility>
#include <tuple>

namespace {

const QString DEFINITIONS_FILE = QStringLiteral("pos.dat");
const QString TEMPORARY_REPORT = QStringLiteral("tmp_analysis.html");
const QString PLEASE_WAIT = QStringLiteral("Please wait...");
const QString PROGRAM = QStringLiteral("Tarnwick");
const QString ENGINE_KEY = QStringLiteral("engine=");
const QString FILE_NOT_FOUND = QStringLiteral(
    "Cannot find the file you specified. If this file is to be retrieved off the web, then please type http:// "
    "prior to your URL.");
const QString PAGE_MISSING = QStringLiteral("The page you have entered does not exist on this server. Please try again.");

const QString NO_ANSWER = QStringLiteral("Search failed: the engine did not answer");
constexpr qsizetype CAPTION_LENGTH = 35;

QString shortened(const QString &url)
{
    return url.size() <= CAPTION_LENGTH ? url : url.left(CAPTION_LENGTH) + QStringLiteral("...");
}

bool isWebLocation(const QString &location)
{
    return location.contains(QLatin1String("http://"), Qt::CaseInsensitive)
           || location.contains(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The definitions as the engine's reader sees them: a block opens only at
// the engine's whole name, so "Alpha" does not read the block of "Alpha
// Two"; every other "engine=" line closes the block.
QStringList linesFor(const QStringList &lines, const QString &engine)
{
    QStringList out = lines;
    for (QString &line : out) {
        const qsizetype at = line.indexOf(ENGINE_KEY, 0, Qt::CaseInsensitive);
        if (at >= 0 && line.mid(at + ENGINE_KEY.size()).trimmed() != engine)
            line = ENGINE_KEY;
    }
    return out;
}

} // namespace

// A competing page on its way: its probe, then (once the probe has passed)
// its GET. Both go on by themselves; the walk takes the outcome when it
// comes to the page.
struct OptimizerRun::PageJob
{
    QString request;
    std::unique_ptr<PageFetch> probe;
    std::unique_ptr<PageFetch> page;
    HttpError probed;
    bool probeDone = false;
};

OptimizerRun::OptimizerRun(ToolContext &context, PositionFlags &flags, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_flags(&flags)
    , m_watchdog(new QTimer(this))
{
    // One control of each kind is there from the start; more are added
    // when requests overlap, and kept, so that the connections they hold
    // serve the next requests to the same hosts.
    m_pages.append(new HttpControl(this));
    m_pages.first()->setObjectName(QStringLiteral("HTTP6"));
    m_probes.append(new HttpControl(this));
    m_probes.first()->setObjectName(QStringLiteral("HTTP9"));
    m_watchdog->setObjectName(QStringLiteral("Timeout2"));
    m_watchdog->setInterval(DefaultWatchdogInterval);
    connect(m_watchdog, &QTimer::timeout, this, &OptimizerRun::onWatchdog);
}

OptimizerRun::~OptimizerRun()
{
    // The run, its question and its requests end while the controls they
    // use are still here.
    m_task.reset();
    m_question.reset();
    dropRequests();
}

void OptimizerRun::setFlags(PositionFlags &flags)
{
    if (!m_running)
        m_flags = &flags;
}

void OptimizerRun::setWatchdogInterval(int milliseconds)
{
    m_watchdogInterval = milliseconds;
    m_watchdog->setInterval(milliseconds);
}

int OptimizerRun::watchdogInterval() const
{
    return m_watchdogInterval;
}

bool OptimizerRun::start(const Input &input)
{
    if (m_running || m_context.shutdown.requested() || !SearchTerm::hasWord(input.termBox))
        return false;
    m_running = true;
    m_stop = false;
    m_quiet = false;
    m_input = input;
    m_term = input.termBox.toLower().trimmed();
    m_entries = SearchTerm::entries(m_term);
    m_rows.clear();
    m_resultUrls.clear();
    m_blockRows.clear();
    m_measured.clear();
    m_reportPath.clear();
    Q_EMIT rowsCleared();
    m_flags->CancelPosition = false;
    Q_EMIT busyChanged(true);

    m_task = run();
    // Called once the run's coroutine is over for good, so a handler of
    // finished() may start the next run.
    m_task.start([this] { finishRun(m_outcome); });
    return true;
}

Task<> OptimizerRun::run()
{
    Phase phase = co_await ownPage();
    if (phase == Phase::Continue)
        phase = co_await engines();
    if (phase == Phase::Continue)
        co_await competingPages();
    const bool report = phase != Phase::End;
    if (report)
        co_await writeReport();
    m_report.reset();
    m_outcome = m_stop ? Outcome::Stopped : report ? Outcome::Finished : Outcome::Failed;
}

Task<OptimizerRun::Phase> OptimizerRun::ownPage()
{
    const QString location = m_input.pageLocation;
    QString text;
    if (isWebLocation(location)) {
        setCaption(QStringLiteral("Tarnwick - Retrieving ") + location.left(CAPTION_LENGTH) + QStringLiteral("..."));
        Q_EMIT statusText(PLEASE_WAIT);
        const std::unique_ptr<PageFetch> request = startFetch(location);
        const Fetched page = co_await awaitFetch(request.get());
        Q_EMIT statusText(QString());
        if (page.stopped)
            co_return Phase::End;
        if (page.error == HttpControl::ErrStatus && page.description.contains(QLatin1String("404"))) {
            co_await message(PAGE_MISSING);
            co_return Phase::End;
        }
        // An error page is not the user's page: measuring it would compare
        // the competitors with a server's message.
        if (page.error != 0) {
            co_await message(QString::number(page.error) + QStringLiteral(": ") + page.description);
            co_return Phase::End;
        }
        text = TextCodec::decodePage(page.body, page.contentType);
    } else {
        QFile file(location);
        if (!file.open(QIODevice::ReadOnly)) {
            co_await message(FILE_NOT_FOUND);
            co_return Phase::End;
        }
        text = TextCodec::decodePage(file.readAll());
    }

    // The save question comes once the page is in hand.
    m_reportPath = co_await chooseReportFile();
    if (m_stop)
        co_return Phase::End;
    const Services &services = m_context.services;
    m_report = std::make_unique<ReportTemplate>(services);
    // The head may tell of a picture it could not copy, in a box of its own.
    m_inReportFile = true;
    ReportError error = m_report->BeginReport(m_reportPath, QStringLiteral("Analysis Report"));
    if (!error)
        error = m_report->WriteReportHeading(OptimizationReport::heading(location));
    if (!error)
        error = m_report->WriteReportDate();
    m_inReportFile = false;
    if (error) {
        // Made before the co_await: g++ 12 miscompiles a temporary made by
        // a conditional inside an awaited call's arguments.
        const QString text = error.number == ReportFailure::FileNotFound
            ? FILE_NOT_FOUND
            : QString::number(error.number) + QStringLiteral(": ") + error.description;
        co_await message(text);
        co_return Phase::End;
    }

    const QList<TermCounts> counts = co_await measure(std::move(text), QStringLiteral("Reading: "));
    ResultRow row;
    row.kind = ResultRow::Kind::OwnPage;
    row.page = location;
    row.engine = QString::fromLatin1(OwnEngine);
    row.engineName = row.engine;
    for (qsizetype k = 0; k < m_entries.size(); ++k) {
        row.term = m_entries.at(k);
        row.counts = counts.value(k);
        addRow(row);
    }
    Q_EMIT statusText(QString());
    co_return m_stop ? Phase::Report : Phase::Continue;
}

Task<QString> OptimizerRun::chooseReportFile()
{
    // The save question and the save dialog, asked so that they hold no
    // other run; a cancelled dialog asks the question again.
    DialogService &dialogs = m_context.services.dialogs;
    for (;;) {
        const MsgAnswer answer = co_await dialogs.ask(QStringLiteral("Do you wish to save this report?"),
                                                      MsgButtons::YesNo, MsgIcon::None, QStringLiteral("Save Report?"));
        if (answer != MsgAnswer::Yes || m_stop)
            co_return m_context.services.paths.resourceFile(TEMPORARY_REPORT);
        CommonDialog &common = m_context.commonDialog;
        common.fileName.clear();
        common.filter = QStringLiteral("HTML files (*.html, *.htm)|*.html;*.htm");
        common.dialogTitle = QStringLiteral("Save report as....");
        const std::optional<QString> chosen = co_await dialogs.askSave(common);
        if (chosen && !chosen->isEmpty()) {
            common.fileName = *chosen;
            co_return *chosen;
        }
    }
}

Task<OptimizerRun::Phase> OptimizerRun::engines()
{
    // The engines are asked together; each answer is taken in the list's
    // order, as if they had been asked one after another.
    planEngines();
    Phase phase = Phase::Continue;
    for (int i = 0; i < m_input.engines.size() && phase == Phase::Continue; ++i) {
        Q_EMIT statusText(PLEASE_WAIT);
        if (!m_input.engines.at(i).ticked)
            continue;
        prefetchEngines(i);
        phase = co_await engine(i, m_input.engines.at(i).name);
        if (phase == Phase::Continue && m_stop)
            phase = Phase::Report;
    }
    // Answers of engines that are not taken (the Position Analyzer's
    // Cancel, a stop) are not waited for.
    m_engineFetches.clear();
    co_return phase;
}

void OptimizerRun::planEngines()
{
    // Each ticked engine's search as its definitions give it, so that it
    // can be asked before its turn. Its turn reads the definitions again as
    // ever (the window shows the engine, the Position Analyzer's Cancel is
    // heeded) and asks anew should the search differ.
    m_engineUrls = QStringList(m_input.engines.size());
    m_engineFetches.clear();
    if (m_flags->CancelPosition || m_stop)
        return;
    QStringList lines;
    if (!TextFile::readLines(m_context.services.paths.resourceFile(DEFINITIONS_FILE), lines))
        return;
    const bool severalWords = PositionCounter::severalWords(PositionCounter::searchedTerm(m_term));
    for (int i = 0; i < m_input.engines.size(); ++i) {
        const Engine &engine = m_input.engines.at(i);
        if (!engine.ticked)
            continue;
        ResultPageDef def;
        const ResultPageDefs::Result read = ResultPageDefs::readLines(
            linesFor(lines, engine.name), engine.name, severalWords, def, ResultPageDefs::Reader::Optimizer, {});
        if (read.blockFound && !def.SearchUrl.trimmed().isEmpty())
            m_engineUrls[i] = PositionCounter::searchUrl(def.SearchUrl.trimmed(), m_term);
    }
}

void OptimizerRun::prefetchEngines(int from)
{
    for (int j = from; j < m_engineUrls.size() && int(m_engineFetches.size()) < MaxRequests && !m_stop; ++j) {
        if (!m_engineUrls.at(j).isEmpty() && m_engineFetches.count(j) == 0)
            m_engineFetches.emplace(j, startFetch(m_engineUrls.at(j)));
    }
}

Task<OptimizerRun::Phase> OptimizerRun::engine(int index, QString name)
{
    Q_EMIT engineSelected(index);
    // Lets the window show the engine chosen before its definitions are read.
    co_await nextTurn();
    setCaption(QStringLiteral("Tarnwick - Checking ") + name);

    QStringList lines;
    if (!TextFile::readLines(m_context.services.paths.resourceFile(DEFINITIONS_FILE), lines)) {
        co_await message(FILE_NOT_FOUND);
        co_return Phase::End;
    }
    // Every engine starts from empty values: an engine that the
    // definitions lack never borrows the values of the one before it.
    ResultPageDef def;
    ResultPageDefs::Hooks hooks;
    hooks.blockOpened = [this, index] { Q_EMIT engineSelected(index); };
    hooks.stop = [this] { return m_flags->CancelPosition || m_stop; };
    const bool severalWords = PositionCounter::severalWords(PositionCounter::searchedTerm(m_term));
    const ResultPageDefs::Result read = ResultPageDefs::readLines(linesFor(lines, name), name, severalWords, def,
                                                                  ResultPageDefs::Reader::Optimizer, hooks);
    if (read.stopped)
        co_return Phase::Report;

    ResultRow tail;
    tail.engineName = name;
    if (!read.blockFound || def.SearchUrl.trimmed().isEmpty()) {
        tail.kind = ResultRow::Kind::NoResults;
        tail.term = QStringLiteral("---");
        tail.page = QStringLiteral("No results");
        tail.engine = name;
        addRow(tail);
        co_return Phase::Continue;
    }

    const QString url = PositionCounter::searchUrl(def.SearchUrl.trimmed(), m_term);
    Q_EMIT statusText(PLEASE_WAIT);
    std::unique_ptr<PageFetch> request;
    if (const auto ahead = m_engineFetches.find(index); ahead != m_engineFetches.end()) {
        if (m_engineUrls.value(index) == url)
            request = std::move(ahead->second);
        m_engineFetches.erase(ahead);
    }
    if (!request)
        request = startFetch(url);
    const Fetched page = co_await awaitFetch(request.get());
    Q_EMIT statusText(PLEASE_WAIT);
    if (page.stopped)
        co_return Phase::Report;
    if (m_flags->EngineTimedOut) {
        // The Position Analyzer's watchdog gave up on this request.
        m_flags->EngineTimedOut = false;
        co_return Phase::Continue;
    }
    // An engine that could not be asked, or that never answered, says so
    // in the table and the report: without it the report would read as if
    // only the other engines had been asked.
    tail.kind = ResultRow::Kind::EngineFailed;
    tail.term = QStringLiteral("---");
    tail.engine = name;
    if (page.error != 0) {
        // One engine that cannot be asked leaves the others to ask.
        const QString reason = QString::number(page.error) + QStringLiteral(": ") + page.description;
        co_await message(reason);
        tail.page = QStringLiteral("Search failed: ") + reason;
        addRow(tail);
        co_return Phase::Continue;
    }
    if (page.gaveUp && page.body.isEmpty()) {
        tail.page = NO_ANSWER;
        addRow(tail);
        co_return Phase::Continue;
    }

    const ResultHarvester::Harvest harvest
        = ResultHarvester::harvest(TextCodec::decodePage(page.body, page.contentType), def, severalWords);
    for (int n = 0; n < harvest.urls.size(); ++n) {
        const int block = int(m_resultUrls.size());
        m_resultUrls.append(harvest.urls.at(n));
        QList<int> rows;
        ResultRow row;
        row.kind = ResultRow::Kind::Result;
        row.page = harvest.urls.at(n);
        row.engine = name + QStringLiteral(" - Position ") + QString::number(n + 1);
        row.engineName = name;
        row.position = n + 1;
        row.block = block;
        for (const QString &entry : std::as_const(m_entries)) {
            row.term = entry;
            rows.append(int(m_rows.size()));
            addRow(row);
        }
        m_blockRows.append(rows);
    }
    switch (harvest.tail) {
    case ResultHarvester::Tail::None: break;
    case ResultHarvester::Tail::NoResults:
        tail.kind = ResultRow::Kind::NoResults;
        tail.term = QStringLiteral("---");
        tail.page = QStringLiteral("No results");
        tail.engine = name;
        addRow(tail);
        break;
    case ResultHarvester::Tail::MarkerMissing:
        tail.kind = ResultRow::Kind::MarkerMissing;
        tail.term = name;
        tail.page = url;
        tail.engine = QStringLiteral("No results");
        addRow(tail);
        break;
    }
    co_return Phase::Continue;
}

Task<> OptimizerRun::competingPages()
{
    // A page harvested twice, or the user's own page, is measured once:
    // its later blocks are marked instead. The pages to measure are known
    // before the walk, so they are probed and fetched ahead of it; the walk
    // takes each in its turn.
    m_toFetch.clear();
    m_nextJob = 0;
    m_jobs.clear();
    QSet<QString> seen{m_input.pageLocation};
    for (int k = 0; k < m_resultUrls.size(); ++k) {
        const QString &url = m_resultUrls.at(k);
        if (!url.isEmpty() && !seen.contains(url)) {
            seen.insert(url);
            m_toFetch.append(k);
        }
    }
    prefetchPages();

    seen = {m_input.pageLocation};
    for (int k = 0; k < m_resultUrls.size() && !m_stop; ++k) {
        const QString url = m_resultUrls.at(k);
        if (url.isEmpty())
            continue;
        if (seen.contains(url)) {
            for (int r : m_blockRows.at(k)) {
                ResultRow &row = m_rows[r];
                row.duplicate = true;
                row.term += QStringLiteral(" - duplicate");
                row.engine += QStringLiteral(" - duplicate");
                Q_EMIT rowChanged(r, row);
            }
            continue;
        }
        seen.insert(url);
        Q_EMIT progressVisible(true);
        co_await competingPage(k);
        m_jobs.erase(k);
        prefetchPages();
    }
    m_jobs.clear();
    Q_EMIT progressVisible(false);
    Q_EMIT progressValue(0);
    Q_EMIT statusText(QString());
    setCaption(PROGRAM);
}

Task<> OptimizerRun::competingPage(int block)
{
    const QString url = m_resultUrls.at(block);
    setCaption(QStringLiteral("Tarnwick - Retrieving ") + shortened(url));
    if (m_jobs.count(block) == 0)
        prefetchPages();
    const auto found = m_jobs.find(block);
    if (found == m_jobs.end())
        co_return; // stopped before the page was asked for
    PageJob *job = found->second.get();
    const QString request = job->request;
    while (!job->probeDone) {
        if (!co_await signalOf(job->probe.get(), &PageFetch::ended))
            break;
    }
    if (m_stop || !job->probeDone)
        co_return;
    const HttpError probed = job->probed;
    if (probed) {
        m_fetchErrorLog += OptimizationReport::errorEntry(request, probed.number, probed.description);
        co_await message(request
                         + QStringLiteral(" was not processed.\r\nWhen retrieving the page, the server produced error  ")
                         + probed.description);
        co_return;
    }
    Q_EMIT progressValue(0);
    Q_EMIT statusText(PLEASE_WAIT);
    if (!job->page)
        co_return; // stopped as the probe ended
    const Fetched page = co_await awaitFetch(job->page.get());
    Q_EMIT statusText(PLEASE_WAIT);
    if (page.stopped)
        co_return;
    // An error status after a good probe gives the page up; any other
    // failure is listed with those of the probe.
    if (page.error == HttpControl::ErrStatus)
        co_return;
    if (page.error != 0) {
        m_fetchErrorLog += OptimizationReport::errorEntry(request, page.error, page.description);
        co_return;
    }
    setCaption(QStringLiteral("Tarnwick - Processing ") + shortened(url));
    const QList<TermCounts> counts
        = co_await measure(TextCodec::decodePage(page.body, page.contentType), QStringLiteral("Analyzing: "));
    measureInto(counts, block);
    Q_EMIT statusText(QString());
}

Task<QList<TermCounts>> OptimizerRun::measure(QString text, QString progressLabel)
{
    // A page of many megabytes takes a while to take apart: that is done
    // on a worker, and the run resumes when it is over. A run ended
    // meanwhile leaves the worker to finish on its own; nothing of the run
    // is touched by it.
    using Counts = QList<TermCounts>;
    const auto promise = std::make_shared<QPromise<Counts>>();
    QFutureWatcher<Counts> watcher;
    connect(&watcher, &QFutureWatcherBase::progressValueChanged, this, [this, progressLabel](int percent) {
        Q_EMIT statusText(progressLabel + QString::number(percent) + u'%');
        Q_EMIT progressValue(percent);
    });
    watcher.setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, text = std::move(text), entries = m_entries]() mutable {
        promise->setProgressRange(0, 100);
        MeasureProgress progress;
        progress.reading = [&promise](int percent) { promise->setProgressValue(percent); };
        Counts counts = PageMeasurer::measure(std::move(text), entries, progress);
        promise->addResult(std::move(counts));
        promise->finish();
    });
    co_await signalOf(&watcher, &QFutureWatcherBase::finished);
    const QFuture<Counts> future = watcher.future();
    co_return future.resultCount() > 0 ? future.result() : Counts(m_entries.size());
}

void OptimizerRun::measureInto(const QList<TermCounts> &counts, int block)
{
    m_measured.insert(block);
    const QList<int> &rows = m_blockRows.at(block);
    for (qsizetype j = 0; j < rows.size() && j < counts.size(); ++j) {
        ResultRow &row = m_rows[rows.at(j)];
        row.counts = counts.at(j);
        Q_EMIT rowChanged(rows.at(j), row);
    }
}

void OptimizerRun::markUnmeasured()
{
    // A result page that was not measured (it could not be had, or the run
    // ended first) is marked so: its empty cells would read as a page
    // without the term.
    for (int r = 0; r < m_rows.size(); ++r) {
        ResultRow &row = m_rows[r];
        if (row.kind == ResultRow::Kind::Result && !row.duplicate && !m_measured.contains(row.block)) {
            row.notMeasured = true;
            Q_EMIT rowChanged(r, row);
        }
    }
}

Task<> OptimizerRun::writeReport()
{
    // A run ended by the program's close leaves the earlier report as it was.
    if (!m_report || m_quiet)
        co_return;
    markUnmeasured();
    for (const QString &line : OptimizationReport::tables(m_report->style(), m_rows, m_fetchErrorLog, m_stop))
        m_report->line(line);
    if (const ReportError error = m_report->EndReport()) {
        co_await message(QStringLiteral("The report could not be written to ") + m_reportPath + QStringLiteral(": ")
                         + error.description);
        co_return;
    }
    m_fetchErrorLog.clear();
    ReportTemplate::ShowReport(m_context.services.shell, m_reportPath, m_input.view, m_input.print);
}

void OptimizerRun::finishRun(Outcome outcome)
{
    if (!m_running)
        return;
    m_watchdog->stop();
    m_watchdog->setInterval(m_watchdogInterval);
    m_current = nullptr;
    m_question.reset();
    dropRequests();
    m_report.reset();
    m_running = false;
    m_outcome = outcome;
    Q_EMIT progressVisible(false);
    Q_EMIT progressValue(0);
    Q_EMIT statusText(QString());
    Q_EMIT busyChanged(false);
    Q_EMIT finished(outcome);
}

void OptimizerRun::prefetchPages()
{
    while (!m_stop && m_nextJob < m_toFetch.size() && int(m_jobs.size()) < MaxRequests) {
        const int block = m_toFetch.at(m_nextJob++);
        auto job = std::make_unique<PageJob>();
        job->request = ResultHarvester::requestUrl(m_resultUrls.at(block));
        job->probe = startProbe(job->request);
        PageJob *started = job.get();
        m_jobs.emplace(block, std::move(job));
        if (started->probe->isDone())
            onProbeEnded(started);
        else
            connect(started->probe.get(), &PageFetch::ended, this, [this, started] { onProbeEnded(started); });
    }
}

void OptimizerRun::onProbeEnded(PageJob *job)
{
    // The GET follows its own probe only, so a server sees the two in the
    // order of one page at a time.
    job->probed = job->probe->error();
    job->probeDone = true;
    if (!m_stop && !job->probed)
        job->page = startFetch(job->request);
}

void OptimizerRun::dropRequests()
{
    m_jobs.clear();
    m_engineFetches.clear();
    m_toFetch.clear();
    m_nextJob = 0;
}

HttpControl &OptimizerRun::freeControl(QList<HttpControl *> &pool, const char *name)
{
    for (HttpControl *control : std::as_const(pool)) {
        if (!m_holders.contains(control) && !control->busy())
            return *control;
    }
    auto *control = new HttpControl(this);
    control->setObjectName(QString::fromLatin1(name));
    pool.append(control);
    return *control;
}

void OptimizerRun::hold(HttpControl &control, PageFetch *fetch)
{
    // The control is the request's until it has ended (or gone): only then
    // has it handed over all that it answered.
    HttpControl *held = &control;
    m_holders.insert(held, fetch);
    const auto release = [this, held, fetch] {
        if (m_holders.value(held) == fetch)
            m_holders.remove(held);
    };
    connect(fetch, &PageFetch::ended, this, release);
    connect(fetch, &QObject::destroyed, this, release);
}

std::unique_ptr<PageFetch> OptimizerRun::startFetch(const QString &url)
{
    return startRequest(url, PageFetch::Kind::Get);
}

std::unique_ptr<PageFetch> OptimizerRun::startProbe(const QString &url)
{
    return startRequest(url, PageFetch::Kind::Probe);
}

std::unique_ptr<PageFetch> OptimizerRun::startRequest(const QString &url, PageFetch::Kind kind)
{
    const bool probe = kind == PageFetch::Kind::Probe;
    HttpControl &http = probe ? freeControl(m_probes, "HTTP9") : freeControl(m_pages, "HTTP6");
    auto fetch = std::make_unique<PageFetch>(http, kind, probe ? m_probeLimit : 0);
    http.setURL(url);
    http.setURLScheme(QStringLiteral("http"));
    if (const HttpError proxy = ProxySettings::apply(http, m_context.services.appSettings)) {
        fetch->fail(proxy);
        return fetch;
    }
    http.setOtherHeaders(QStringLiteral("Host: ") + http.URLHost() + QStringLiteral("\r\n"));
    http.setNetLoaded(true);
    m_context.prepareHttp(http);
    hold(http, fetch.get());
    fetch->start();
    return fetch;
}

Task<OptimizerRun::Fetched> OptimizerRun::awaitFetch(PageFetch *request)
{
    const QPointer<PageFetch> fetch(request);
    if (!fetch->isDone()) {
        // The watchdog counts the page's silence from the start of its
        // request or its last chunk, also while the run was busy with the
        // pages before it, and stops when the transfer ends.
        m_current = fetch;
        const QMetaObject::Connection data = connect(fetch, &PageFetch::dataArrived, this, &OptimizerRun::onPageData);
        const QMetaObject::Connection over = connect(fetch, &PageFetch::ended, this, [this] {
            m_watchdog->stop();
            closeQuestion();
        });
        // Also when the run ends here from outside.
        const auto done = qScopeGuard([this, data, over] {
            disconnect(data);
            disconnect(over);
            m_current = nullptr;
            m_watchdog->stop();
        });
        if (fetch->bytes() > 0)
            Q_EMIT statusText(QString::number(fetch->bytes()) + QStringLiteral(" Bytes"));
        armWatchdog(int(qMax<qint64>(0, m_watchdogInterval - fetch->quietMs())));
        while (fetch && !fetch->isDone()) {
            if (!co_await signalOf(fetch.data(), &PageFetch::ended))
                break;
        }
    }
    closeQuestion();

    Fetched fetched;
    if (!fetch || m_stop) {
        fetched.stopped = true;
        co_return fetched;
    }
    fetched.body = fetch->takeBody();
    fetched.contentType = fetch->contentType();
    const HttpError error = fetch->error();
    // "No" to the watchdog: the run goes on with what has arrived.
    if (error.number == HttpControl::ErrInterrupted && fetch->gaveUp()) {
        fetched.gaveUp = true;
        co_return fetched;
    }
    fetched.error = error.number;
    fetched.description = error.description;
    co_return fetched;
}

void OptimizerRun::addRow(const ResultRow &row)
{
    m_rows.append(row);
    Q_EMIT rowAdded(row);
}

void OptimizerRun::setCaption(const QString &text)
{
    if (m_context.setCaption)
        m_context.setCaption(text);
}

Task<> OptimizerRun::message(QString text)
{
    if (m_quiet)
        co_return;
    DialogService &dialogs = m_context.services.dialogs;
    co_await dialogs.ask(text, MsgButtons::Ok, MsgIcon::Information);
}

void OptimizerRun::onPageData(qint64 bytesSoFar)
{
    // The page answers: a question about its silence is moot, and its
    // silence counts anew.
    m_watchdog->stop();
    Q_EMIT statusText(QString::number(bytesSoFar) + QStringLiteral(" Bytes"));
    closeQuestion();
    armWatchdog(m_watchdogInterval);
}

void OptimizerRun::armWatchdog(int milliseconds)
{
    if (m_current && !m_current->isDone())
        m_watchdog->start(milliseconds);
}

void OptimizerRun::onWatchdog()
{
    // The question never stacks: the watchdog rests while it is asked.
    m_watchdog->stop();
    if (!m_current || m_current->isDone() || (m_question.isStarted() && !m_question.isDone()))
        return;
    m_question = watchdogQuestion();
    m_question.start();
}

Task<> OptimizerRun::watchdogQuestion()
{
    const QString seconds = QString::number(m_watchdogInterval / 1000);
    DialogService &dialogs = m_context.services.dialogs;
    const MsgAnswer answer = co_await dialogs.ask(
        QStringLiteral("This page has not responded for ") + seconds
            + QStringLiteral(" seconds. Would you like to wait another ") + seconds + QStringLiteral(" seconds?"),
        MsgButtons::YesNo, MsgIcon::None);
    if (!m_current || m_current->isDone() || m_stop)
        co_return;
    if (answer == MsgAnswer::Yes) {
        armWatchdog(m_watchdogInterval);
        co_return;
    }
    m_current->cancel(true);
}

void OptimizerRun::closeQuestion()
{
    // Ending the question's coroutine closes its box unanswered.
    if (m_question.isStarted() && !m_question.isDone())
        m_question.reset();
}

void OptimizerRun::stop()
{
    if (!m_running)
        return;
    m_stop = true;
    closeQuestion();
    cancelAll();
}

void OptimizerRun::shutdown()
{
    m_quiet = true;
    if (!m_running)
        return;
    m_stop = true;
    closeQuestion();
    cancelAll();
    // The report's head may have a box of its own open, with the run on
    // the stack beneath it: that run ends by its flags once the box is
    // gone. Anywhere else the run waits off the stack and ends here, with
    // its transfer, box or measurement.
    if (m_inReportFile)
        return;
    m_task.reset();
    finishRun(Outcome::Stopped);
}

void OptimizerRun::cancelAll()
{
    // Every request of the run ends, the one it waits for and those ahead.
    for (HttpControl *control : std::as_const(m_pages))
        std::ignore = control->setAction(HttpControl::ActionCancel); // the awaiting run gets the end, 20302
    for (HttpControl *control : std::as_const(m_probes))
        std::ignore = control->setAction(HttpControl::ActionCancel); // the awaiting run gets the end, 20302
}
