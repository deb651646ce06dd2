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

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QTimer>

#include <utility>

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

// How long the watchdog's question waits between looks at its request.
constexpr int QUESTION_CHECK_MS = 250;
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

OptimizerRun::OptimizerRun(ToolContext &context, PositionFlags &flags, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_flags(&flags)
    , m_page(new HttpControl(this))
    , m_probe(new HttpControl(this))
    , m_watchdog(new QTimer(this))
{
    m_page->setObjectName(QStringLiteral("HTTP6"));
    m_probe->setObjectName(QStringLiteral("HTTP9"));
    m_watchdog->setObjectName(QStringLiteral("Timeout2"));
    m_watchdog->setInterval(DefaultWatchdogInterval);
    connect(m_page, &HttpControl::DataArrived, this, &OptimizerRun::onPageData);
    connect(m_watchdog, &QTimer::timeout, this, &OptimizerRun::onWatchdog);
}

OptimizerRun::~OptimizerRun() = default;

void OptimizerRun::setFlags(PositionFlags &flags)
{
    if (!m_running)
        m_flags = &flags;
}

void OptimizerRun::setWatchdogInterval(int milliseconds)
{
    m_watchdog->setInterval(milliseconds);
}

int OptimizerRun::watchdogInterval() const
{
    return m_watchdog->interval();
}

OptimizerRun::Outcome OptimizerRun::run(const Input &input)
{
    if (m_running || m_context.shutdown.requested())
        return Outcome::NotStarted;
    m_running = true;
    m_stop = false;
    m_quiet = false;
    m_input = input;
    m_term = input.termBox.toLower().trimmed();
    m_entries = SearchTerm::entries(m_term);
    m_rows.clear();
    m_resultUrls.clear();
    m_blockRows.clear();
    Q_EMIT rowsCleared();
    m_flags->CancelPosition = false;
    Q_EMIT busyChanged(true);

    Phase phase = ownPage();
    if (phase == Phase::Continue)
        phase = engines();
    if (phase == Phase::Continue)
        competingPages();
    const bool report = phase != Phase::End;
    if (report)
        writeReport();
    m_report.reset();
    end();
    return report ? Outcome::Finished : Outcome::Failed;
}

OptimizerRun::Phase OptimizerRun::ownPage()
{
    const QString &location = m_input.pageLocation;
    QString text;
    if (isWebLocation(location)) {
        setCaption(QStringLiteral("Tarnwick - Retrieving ") + location.left(CAPTION_LENGTH) + QStringLiteral("..."));
        Q_EMIT statusText(PLEASE_WAIT);
        const Fetched page = fetch(location);
        Q_EMIT statusText(QString());
        if (page.stopped)
            return Phase::End;
        if (page.error == HttpControl::ErrStatus && page.description.contains(QLatin1String("404"))) {
            message(PAGE_MISSING);
            return Phase::End;
        }
        // An error page is not the user's page: measuring it would compare
        // the competitors with a server's message.
        if (page.error != 0) {
            message(QString::number(page.error) + QStringLiteral(": ") + page.description);
            return Phase::End;
        }
        text = TextCodec::decodePage(page.body, page.contentType);
    } else {
        QFile file(location);
        if (!file.open(QIODevice::ReadOnly)) {
            message(FILE_NOT_FOUND);
            return Phase::End;
        }
        text = TextCodec::decodePage(file.readAll());
    }

    // The save question comes once the page is in hand.
    const Services &services = m_context.services;
    m_reportPath = ReportTemplate::ChooseReportFile(services.dialogs, m_context.commonDialog, {},
                                                    services.paths.resourceFile(TEMPORARY_REPORT));
    m_report = std::make_unique<ReportTemplate>(services);
    ReportError error = m_report->BeginReport(m_reportPath, QStringLiteral("Analysis Report"));
    if (!error)
        error = m_report->WriteReportHeading(OptimizationReport::heading(location));
    if (!error)
        error = m_report->WriteReportDate();
    if (error) {
        message(error.number == ReportError::FileNotFound
                    ? FILE_NOT_FOUND
                    : QString::number(error.number) + QStringLiteral(": ") + error.description);
        return Phase::End;
    }

    ResultRow row;
    row.kind = ResultRow::Kind::OwnPage;
    row.page = location;
    row.engine = QString::fromLatin1(OwnEngine);
    row.engineName = row.engine;
    const QList<TermCounts> counts = PageMeasurer::measure(text, m_entries, {
        [this](int percent) {
            Q_EMIT statusText(QStringLiteral("Reading: ") + QString::number(percent) + u'%');
            Q_EMIT progressValue(percent);
        },
        [this] { yieldNow(); },
    });
    for (qsizetype k = 0; k < m_entries.size(); ++k) {
        row.term = m_entries.at(k);
        row.counts = counts.at(k);
        addRow(row);
    }
    Q_EMIT statusText(QString());
    return m_stop ? Phase::Report : Phase::Continue;
}

OptimizerRun::Phase OptimizerRun::engines()
{
    for (int i = 0; i < m_input.engines.size(); ++i) {
        Q_EMIT statusText(PLEASE_WAIT);
        if (!m_input.engines.at(i).ticked)
            continue;
        const Phase phase = engine(i, m_input.engines.at(i).name);
        if (phase != Phase::Continue)
            return phase;
        if (m_stop)
            return Phase::Report;
    }
    return Phase::Continue;
}

OptimizerRun::Phase OptimizerRun::engine(int index, const QString &name)
{
    Q_EMIT engineSelected(index);
    yieldNow();
    setCaption(QStringLiteral("Tarnwick - Checking ") + name);

    QStringList lines;
    if (!TextFile::readLines(m_context.services.paths.resourceFile(DEFINITIONS_FILE), lines)) {
        message(FILE_NOT_FOUND);
        return Phase::End;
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
        return Phase::Report;

    ResultRow tail;
    tail.engineName = name;
    if (!read.blockFound || def.SearchUrl.trimmed().isEmpty()) {
        tail.kind = ResultRow::Kind::NoResults;
        tail.term = QStringLiteral("---");
        tail.page = QStringLiteral("No results");
        tail.engine = name;
        addRow(tail);
        return Phase::Continue;
    }

    const QString url = PositionCounter::searchUrl(def.SearchUrl.trimmed(), m_term);
    Q_EMIT statusText(PLEASE_WAIT);
    const Fetched page = fetch(url);
    Q_EMIT statusText(PLEASE_WAIT);
    if (page.stopped)
        return Phase::Report;
    if (m_flags->EngineTimedOut) {
        // The Position Analyzer's watchdog gave up on this request.
        m_flags->EngineTimedOut = false;
        return Phase::Continue;
    }
    if (page.error != 0) {
        // One engine that cannot be asked leaves the others to ask.
        message(QString::number(page.error) + QStringLiteral(": ") + page.description);
        return Phase::Continue;
    }
    yieldNow();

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
        for (const QString &entry : m_entries) {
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
    return Phase::Continue;
}

void OptimizerRun::competingPages()
{
    // A page harvested twice, or the user's own page, is measured once:
    // its later blocks are marked instead.
    QSet<QString> seen{m_input.pageLocation};
    for (int k = 0; k < m_resultUrls.size() && !m_stop; ++k) {
        const QString &url = m_resultUrls.at(k);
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
        competingPage(k);
    }
    Q_EMIT progressVisible(false);
    Q_EMIT progressValue(0);
    Q_EMIT statusText(QString());
    setCaption(PROGRAM);
}

void OptimizerRun::competingPage(int block)
{
    const QString &url = m_resultUrls.at(block);
    setCaption(QStringLiteral("Tarnwick - Retrieving ") + shortened(url));
    const QString request = ResultHarvester::requestUrl(url);
    const HttpError probed = probe(request);
    if (m_stop)
        return;
    if (probed) {
        m_fetchErrorLog += OptimizationReport::errorEntry(request, probed.number, probed.description);
        message(request + QStringLiteral(" was not processed.\r\nWhen retrieving the page, the server produced error  ")
                + probed.description);
        yieldNow();
        return;
    }
    Q_EMIT progressValue(0);
    Q_EMIT statusText(PLEASE_WAIT);
    const Fetched page = fetch(request);
    Q_EMIT statusText(PLEASE_WAIT);
    if (page.stopped)
        return;
    // An error status after a good probe gives the page up; any other
    // failure is listed with those of the probe.
    if (page.error == HttpControl::ErrStatus)
        return;
    if (page.error != 0) {
        m_fetchErrorLog += OptimizationReport::errorEntry(request, page.error, page.description);
        return;
    }
    setCaption(QStringLiteral("Tarnwick - Processing ") + shortened(url));
    measureInto(TextCodec::decodePage(page.body, page.contentType), block);
    Q_EMIT statusText(QString());
}

void OptimizerRun::measureInto(const QString &text, int block)
{
    const QList<TermCounts> counts = PageMeasurer::measure(text, m_entries, {
        [this](int percent) {
            Q_EMIT statusText(QStringLiteral("Analyzing: ") + QString::number(percent) + u'%');
            Q_EMIT progressValue(percent);
        },
        [this] { yieldNow(); },
    });
    const QList<int> &rows = m_blockRows.at(block);
    for (qsizetype j = 0; j < rows.size() && j < counts.size(); ++j) {
        ResultRow &row = m_rows[rows.at(j)];
        row.counts = counts.at(j);
        Q_EMIT rowChanged(rows.at(j), row);
    }
}

void OptimizerRun::writeReport()
{
    // A run ended by the program's close leaves the earlier report as it was.
    if (!m_report || m_quiet)
        return;
    for (const QString &line : OptimizationReport::tables(m_report->style(), m_rows, m_fetchErrorLog))
        m_report->line(line);
    if (const ReportError error = m_report->EndReport()) {
        message(QStringLiteral("The report could not be written to ") + m_reportPath + QStringLiteral(": ")
                + error.description);
        return;
    }
    m_fetchErrorLog.clear();
    ReportTemplate::ShowReport(m_context.services.shell, m_reportPath, m_input.view, m_input.print);
}

void OptimizerRun::end()
{
    m_watchdog->stop();
    m_running = false;
    Q_EMIT progressVisible(false);
    Q_EMIT progressValue(0);
    Q_EMIT statusText(QString());
    Q_EMIT busyChanged(false);
    Q_EMIT finished();
}

OptimizerRun::Fetched OptimizerRun::fetch(const QString &url)
{
    Fetched fetched;
    HttpControl &http = *m_page;
    m_received.clear();
    http.setURL(url);
    http.setURLScheme(QStringLiteral("http"));
    if (const HttpError proxy = ProxySettings::apply(http, m_context.services.appSettings)) {
        fetched.error = proxy.number;
        fetched.description = proxy.description;
        return fetched;
    }
    http.setOtherHeaders(QStringLiteral("Host: ") + http.URLHost() + QStringLiteral("\r\n"));
    http.setNetLoaded(true);
    m_context.prepareHttp(http);

    // The watchdog counts from the start of the request and from every
    // chunk, so a server that never answers is asked about too.
    m_gaveUp = false;
    m_requesting = true;
    m_watchdog->start();
    const HttpError error = http.setAction(HttpControl::ActionGet);
    m_watchdog->stop();
    m_requesting = false;

    fetched.body = std::exchange(m_received, {});
    fetched.contentType = http.responseContentType();
    if (m_stop) {
        fetched.stopped = true;
        return fetched;
    }
    // "No" to the watchdog: the run goes on with what has arrived.
    if (error.number == HttpControl::ErrInterrupted && m_gaveUp)
        return fetched;
    fetched.error = error.number;
    fetched.description = error.description;
    return fetched;
}

HttpError OptimizerRun::probe(const QString &url)
{
    HttpControl &http = *m_probe;
    http.setURL(url);
    http.setURLScheme(QStringLiteral("http"));
    if (const HttpError proxy = ProxySettings::apply(http, m_context.services.appSettings))
        return proxy;
    http.setOtherHeaders(QStringLiteral("Host: ") + http.URLHost() + QStringLiteral("\r\n"));
    http.setNetLoaded(true);
    m_context.prepareHttp(http);

    // The first chunk shows that the page can be had; the rest is not
    // waited for.
    bool answered = false;
    bool timedOut = false;
    const QMetaObject::Connection data = connect(&http, &HttpControl::DataArrived, this, [&http, &answered] {
        answered = true;
        http.setAction(HttpControl::ActionCancel);
    });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, this, [&http, &timedOut] {
        timedOut = true;
        http.setAction(HttpControl::ActionCancel);
    });
    limit.start(m_probeLimit);
    const HttpError error = http.setAction(HttpControl::ActionGet);
    limit.stop();
    disconnect(data);

    if (m_stop)
        return {};
    if (timedOut && !answered)
        return {HttpControl::ErrCannotConnect, QStringLiteral("The server did not answer in time.")};
    if (http.statusCode() >= 400) {
        QString status = http.statusLine().section(u' ', 1);
        if (status.isEmpty())
            status = QString::number(http.statusCode());
        return {HttpControl::ErrStatus, status};
    }
    if (error.number == HttpControl::ErrInterrupted && answered)
        return {};
    return error;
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

void OptimizerRun::message(const QString &text)
{
    if (!m_quiet)
        m_context.services.dialogs.message(text, MsgButtons::Ok, MsgIcon::Information);
}

void OptimizerRun::onPageData(qint64 bytesSoFar, const QByteArray &chunk)
{
    m_watchdog->stop();
    m_received.append(chunk);
    Q_EMIT statusText(QString::number(bytesSoFar) + QStringLiteral(" Bytes"));
    if (m_requesting && !m_asking)
        m_watchdog->start();
}

void OptimizerRun::onWatchdog()
{
    // The question never stacks: the watchdog rests while it is asked.
    m_watchdog->stop();
    if (!m_requesting || m_asking)
        return;
    m_asking = true;
    // A request that ends while the question is open takes the question
    // with it.
    QTimer check;
    check.setInterval(QUESTION_CHECK_MS);
    connect(&check, &QTimer::timeout, this, [this] {
        if ((!m_page->busy() || m_stop) && m_closeQuestion)
            m_closeQuestion();
    });
    check.start();
    const QString seconds = QString::number(m_watchdog->interval() / 1000);
    const MsgAnswer answer = m_context.services.dialogs.message(
        QStringLiteral("This page has not responded for ") + seconds
            + QStringLiteral(" seconds. Would you like to wait another ") + seconds + QStringLiteral(" seconds?"),
        MsgButtons::YesNo, MsgIcon::None);
    check.stop();
    m_asking = false;
    if (!m_requesting || !m_page->busy() || m_stop)
        return;
    if (answer == MsgAnswer::Yes) {
        m_watchdog->start();
        return;
    }
    m_gaveUp = true;
    m_page->setAction(HttpControl::ActionCancel);
}

void OptimizerRun::stop()
{
    if (!m_running)
        return;
    m_stop = true;
    m_page->setAction(HttpControl::ActionCancel);
    m_probe->setAction(HttpControl::ActionCancel);
}

void OptimizerRun::shutdown()
{
    m_quiet = true;
    stop();
    if (m_asking && m_closeQuestion)
        m_closeQuestion();
}

void OptimizerRun::yieldNow()
{
    QCoreApplication::processEvents();
    if (m_context.shutdown.requested() && !m_quiet)
        shutdown();
}
