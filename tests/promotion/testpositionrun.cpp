/*
 * Runs whole position analyses against a local HTTP server and checks the report, the requests,
 * the dialogs and what was opened. Before each test, init builds a fresh context, server, flags
 * and run, and writes the engine definitions with the server's address in them. A test then sets
 * the server's answers, queues the dialog answers the run will ask for, and starts the run, either
 * waiting for its end or acting while it goes on. Results are mostly read back from the saved
 * report as one line of text per engine.
 */
#include "promotion/positionrun.h"

#include "platform/httpcontrol.h"
#include "platform/textfile.h"
#include "promotion/positionflags.h"
#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testtoolcontext.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

namespace {

const QString MY_URL = QStringLiteral("www.mysite.example");

// A result page of `count` results numbered from `first`; the user's URL is
// result number `mine` when it falls on this page. Results are marked
// "<li class=r>"; the page is padded so that it arrives in several chunks.
QByteArray resultsPage(int first, int count, int mine = -1, const QString &marker = QStringLiteral("<li class=r>"))
{
    QString text = QStringLiteral("<html><body><h1>Results</h1>\n");
    for (int n = first; n < first + count; ++n) {
        const QString target = n == mine ? QStringLiteral("https://") + MY_URL + QStringLiteral("/")
                                         : QStringLiteral("https://result%1.example/").arg(n);
        text += marker + QStringLiteral("<a href='%1'>Result %2</a></li>\n").arg(target).arg(n);
    }
    return (text + QStringLiteral("</body></html>")).toUtf8();
}

// The address for the first page carries no start number, so a missing one means the page that
// begins at result 1.
int startOf(const TestHttpServer::Request &request)
{
    const QUrlQuery query(QString::fromUtf8(request.query));
    return query.hasQueryItem(QStringLiteral("start")) ? query.queryItemValue(QStringLiteral("start")).toInt() : 1;
}

// The visible text of every engine row of the report, cells joined by "|".
QStringList engineRows(const QString &report)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QStringList rows;
    for (const QString &line : TextFile::splitLines(report)) {
        // Engine rows are one line each; the heading rows of a table break
        // their line after the cell's opening.
        if (!line.startsWith(QLatin1String("<tr><td")) || !line.endsWith(QLatin1String("</td></tr>")))
            continue;
        QStringList cells;
        // After the last cell the split leaves "</tr>", which is empty once its tags are gone and
        // is dropped, as is a cell that holds only blanks.
        for (QString cell : line.split(QStringLiteral("</td>"), Qt::SkipEmptyParts)) {
            cell.remove(tags);
            if (!cell.trimmed().isEmpty())
                cells << cell.trimmed();
        }
        rows << cells.join(u'|');
    }
    return rows;
}

// A report that does not exist reads as empty text, so a test that expects rows fails on its
// comparison. The bytes are read as Latin-1, and the checks on accented letters rely on that.
QString readReport(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll());
}

} // namespace

class TestPositionRun final : public QObject
{
    Q_OBJECT

private:
    // The run is built on the context and the flags, so it must go before them. Members are
    // destroyed in reverse order of declaration, which keeps to this even if cleanup does not run.
    std::unique_ptr<TestToolContext> m_tc;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<PositionFlags> m_flags;
    std::unique_ptr<PositionRun> m_run;

    // Definitions for the engines Alpha, Beta and Gamma, each on its own
    // path of the test server, with the given lines added to Alpha's block.
    void writeDefinitions(const QString &alphaExtra = {}, const QString &alphaPrefix = {})
    {
        const QString base = alphaPrefix.isEmpty() ? m_server->url(QString()) : alphaPrefix;
        QString text = QStringLiteral("PD1\r\n");
        // Alpha's two search addresses differ by "multi=1", which lets a test see from the request
        // which one was used. Its marker is quoted on one line and bare on another, and both forms
        // have to work. Alpha alone has an address for further pages.
        text += QStringLiteral("engine=Alpha\r\n"
                               "Singlephrase:%1/alpha?q=####\r\n"
                               "Multiplephrase: %1/alpha?q=####&multi=1\r\n"
                               "noresults: No results for your search\r\n"
                               "Look for in Alpha: \"<li class=r>\"\r\n"
                               "Look for in further: <li class=r>\r\n"
                               "further: %1/alpha?q=####&start=****\r\n"
                               "instances: 1\r\n")
                    .arg(base);
        // The extra lines must come before the next "engine=" line, which begins another engine's
        // block.
        text += alphaExtra;
        for (const char *name : {"Beta", "Gamma"}) {
            const QString engine = QString::fromLatin1(name);
            text += QStringLiteral("engine=%1\r\nSinglephrase:%2/%3?q=####\r\nMultiplephrase: %2/%3?q=####\r\n"
                                   "noresults: No results\r\nLook for in %1: <li class=r>\r\n")
                        .arg(engine, m_server->url(QString()), engine.toLower());
        }
        // QVERIFY returns from the function it stands in, so this helper has to return void.
        QVERIFY(TextFile::writeText(m_tc->env.resource(QStringLiteral("pos.dat")), text));
    }

    // Lists all four engines and ticks only those named, as a form with tick boxes would. Omega is
    // offered but has no definitions, which is the case one of the tests needs.
    PositionRun::Input input(const QStringList &engines, const QString &depth = QStringLiteral("10"),
                             const QStringList &terms = {QStringLiteral("widgets")})
    {
        PositionRun::Input in;
        for (const QString &engine : {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"),
                                      QStringLiteral("Omega")})
            in.engines.append({engine, engines.contains(engine)});
        in.urls = {MY_URL};
        in.terms = terms;
        in.depthText = depth;
        return in;
    }

    // Runs as "Go" does and waits for the end.
    PositionRun::Outcome runToEnd(const PositionRun::Input &in)
    {
        const std::optional<PositionRun::Outcome> outcome = awaitTask(m_run->run(in), 120000);
        if (!outcome) {
            qWarning("the run did not end");
            return PositionRun::Outcome::NotStarted;
        }
        return *outcome;
    }

    QString reportPath() const { return m_tc->env.folder() + QStringLiteral("/report.html"); }

    // Runs with the report saved at reportPath(); the report's engine rows.
    QStringList runForRows(const PositionRun::Input &in)
    {
        m_tc->env.dialogs.answerSave(reportPath());
        const PositionRun::Outcome outcome = runToEnd(in);
        if (outcome != PositionRun::Outcome::Finished)
            qWarning("run ended with %d", int(outcome));
        return engineRows(readReport(reportPath()));
    }

    // Compares the path alone, without the query, so all pages and terms of one engine count
    // together.
    int requestsTo(const QByteArray &path) const
    {
        int count = 0;
        for (const TestHttpServer::Request &r : m_server->requests())
            count += r.path == path ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void init()
    {
        m_tc = std::make_unique<TestToolContext>();
        Registry &registry = m_tc->env.registry;
        // Settings that could change the report are fixed before the run. The golden comparison
        // replaces only the server's port, so nothing else in the report may differ from one run
        // to the next.
        for (const char *flag : {"UseLargePic", "UseSmallPic", "showDate", "showTime"})
            registry.saveSetting(QString::fromLatin1(flag), QStringLiteral("0"));
        registry.saveSetting(QStringLiteral("Copyright"), QStringLiteral("Test notice"));
        // The server must be listening before the definitions are written, since they contain its
        // address with the port it was given.
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(m_server->listen());
        m_flags = std::make_unique<PositionFlags>();
        m_run = std::make_unique<PositionRun>(m_tc->context, *m_flags);
        writeDefinitions();
    }

    // The run goes first because it uses the server and the context. The flags are left for the
    // next init, which replaces them when no run refers to them any more.
    void cleanup()
    {
        m_run.reset();
        m_server.reset();
        m_tc.reset();
    }

    // The user's URL is result 3. A correction of 0 leaves it there and -1 makes it 2; the second
    // row also has a blank between "POS+" and the number.
    void positionOnTheFirstPage_data()
    {
        QTest::addColumn<QString>("correction");
        QTest::addColumn<QString>("position");
        QTest::newRow("no correction") << "POS+0\r\n" << "3";
        QTest::newRow("correction -1") << "POS+ -1\r\n" << "2";
    }

    void positionOnTheFirstPage()
    {
        QFETCH(QString, correction);
        QFETCH(QString, position);
        writeDefinitions(correction);
        m_server->route(QStringLiteral("/alpha"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = resultsPage(1, 10, 3);
            return r;
        });
        const QStringList rows = runForRows(input({QStringLiteral("Alpha")}));
        QCOMPARE(rows, QStringList{QStringLiteral("Alpha[click here to view results]|") + position});
        // The URL is on the first page, so no further page may be asked for.
        QCOMPARE(requestsTo("/alpha"), 1);
    }

    // Both rows get the same page. With one word the engine's own marker counts: 3 advertisements
    // + 3 results + the correction 1 = 7. With two words only the multi marker counts: 3 results +
    // the correction 2 = 5. A mix-up of marker or correction would give another number.
    void severalWordsUseTheirOwnMarker_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QByteArray>("multi");
        // Three advertisements carry the engine's own marker only.
        QTest::newRow("one word: own marker, POS+") << "widgets" << "7" << QByteArray();
        QTest::newRow("two words: multi marker, MultiPOS+") << "blue widgets" << "5" << QByteArray("1");
    }

    void severalWordsUseTheirOwnMarker()
    {
        QFETCH(QString, term);
        QFETCH(QString, position);
        QFETCH(QByteArray, multi);
        // With two markers and two corrections of different size, each choice the run makes shows
        // in the position.
        writeDefinitions(QStringLiteral("Look for in Multi: <li class=m>\r\nMultiPOS+2\r\nPOS+1\r\n"));
        m_server->route(QStringLiteral("/alpha"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = QByteArray("<html><li class=r>ad<li class=r>ad<li class=r>ad")
                     + resultsPage(1, 5, 3, QStringLiteral("<li class=m><li class=r>"));
            return r;
        });
        const QStringList rows = runForRows(input({QStringLiteral("Alpha")}, QStringLiteral("10"), {term}));
        QCOMPARE(rows, QStringList{QStringLiteral("Alpha[click here to view results]|") + position});
        // A query without "multi" gives an empty value, and a null string compares equal to an
        // empty one, so the first row checks that the parameter is absent.
        QCOMPARE(QUrlQuery(QString::fromUtf8(m_server->lastRequest().query)).queryItemValue(QStringLiteral("multi")),
                 QString::fromLatin1(multi));
    }

    // Each page adds ten results and the search goes on while the sum is below the depth. For 25
    // the sums are 10, 20 and 30, so three pages are asked for, starting at 1, 11 and 21.
    void pagesDownToTheDepth_data()
    {
        QTest::addColumn<QString>("depth");
        QTest::addColumn<int>("mine"); // result number of the user's URL, -1: none
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QString>("row");

        QTest::newRow("depth 10, one page") << "10" << -1 << QStringList{QStringLiteral("1")}
                                            << "Alpha|This URL was not found in the top 10 results.";
        QTest::newRow("depth 25, three pages")
            << "25" << -1 << QStringList{QStringLiteral("1"), QStringLiteral("11"), QStringLiteral("21")}
            << "Alpha|This URL was not found in the top 25 results.";
        // The second page starts at 11 and the URL is its fourth result; 10 + 4 = 14, and the
        // third page is not needed although the depth is 25.
        QTest::newRow("found on the second page") << "25" << 14 << QStringList{QStringLiteral("1"), QStringLiteral("11")}
                                                  << "Alpha[click here to view results]|14";
        // Rounding applies to the counting only: 10 is below 13, so a second page follows, while
        // the row repeats the depth as it was typed.
        QTest::newRow("depth 12.6 counts as 13, shown as typed")
            << "12.6" << -1 << QStringList{QStringLiteral("1"), QStringLiteral("11")}
            << "Alpha|This URL was not found in the top 12.6 results.";
        // The sentence takes the typed depth as it is, so an empty one leaves two blanks in a row.
        QTest::newRow("empty depth: the first page decides") << "" << -1 << QStringList{QStringLiteral("1")}
                                                             << "Alpha|This URL was not found in the top  results.";
    }

    void pagesDownToTheDepth()
    {
        QFETCH(QString, depth);
        QFETCH(int, mine);
        QFETCH(QStringList, starts);
        QFETCH(QString, row);
        QStringList asked;
        // The list is filled by reference while the run goes on and is read only after runForRows
        // returns, when the order of the requests is complete.
        m_server->route(QStringLiteral("/alpha"), [&asked, mine](const TestHttpServer::Request &request) {
            const int start = startOf(request);
            asked << QString::number(start);
            TestHttpServer::Response r;
            r.body = resultsPage(start, 10, mine);
            // Small chunks: the page is put together from many data events.
            r.chunkSize = 100;
            return r;
        });
        QCOMPARE(runForRows(input({QStringLiteral("Alpha")}, depth)), QStringList{row});
        QCOMPARE(asked, starts);
    }

    // Each body has no marker and leads to a different row. Two things decide it: whether the
    // no-results text is there and whether the URL is. The text wins when both are present, and
    // the two long messages fill a single cell, so they have no "|".
    void pagesWithoutTheUrl_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("row");

        QTest::newRow("no markers, no-results text")
            << QByteArray("<html>No results for your search</html>")
            << "Alpha[click here to view actual page]|Your search produced no results on this search engine.";
        QTest::newRow("no markers, no text: changed layout")
            << QByteArray("<html><div>something else</div></html>")
            << "Alpha appears to have modified the way it returns results.  Whilst your page is in the first page "
               "of results, Tarnwick cannot tell you the exact position. Once the rest of this analysis is "
               "complete, please proceed to 'UPDATE' your copy of Tarnwick.";
        QTest::newRow("found without a marker, no-results text")
            << QByteArray("<html>No results for your search <a href='https://www.mysite.example/'></html>")
            << "Alpha[click here to view actual page]|Your search produced no results on this search engine.";
        QTest::newRow("found without a marker: inconsistent")
            << QByteArray("<html><a href='https://www.mysite.example/'></html>")
            << "There was an inconsistency with the Alpha results. Tarnwick is unable to tell you the exact "
               "position. Numerous reasons could have caused this problem, and we would suggest you try this "
               "Position Analysis once again before updating your copy of Tarnwick.";
    }

    void pagesWithoutTheUrl()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, row);
        m_server->serve(QStringLiteral("/alpha"), body);
        QCOMPARE(runForRows(input({QStringLiteral("Alpha")})), QStringList{row});
    }

    // Depth 50 would allow five pages. The second one, starting at 11, has no markers, so the
    // search stops after two requests and the row names the 10 results seen instead of the depth.
    void aFurtherPageWithoutResultsEndsTheSearch()
    {
        m_server->route(QStringLiteral("/alpha"), [](const TestHttpServer::Request &request) {
            TestHttpServer::Response r;
            r.body = startOf(request) == 1 ? resultsPage(1, 10) : QByteArray("<html>That is all.</html>");
            return r;
        });
        QCOMPARE(runForRows(input({QStringLiteral("Alpha")}, QStringLiteral("50"))),
                 QStringList{QStringLiteral(
                     "Alpha[click here to view actual page]|This URL was not found in the 10 results this engine "
                     "returned.")});
        QCOMPARE(requestsTo("/alpha"), 2);
    }

    // Omega gets a row with a message in its place in the order, and the single request shows that
    // nothing was sent for it.
    void anEngineWithoutDefinitionsIsNotSearched()
    {
        m_server->route(QStringLiteral("/alpha"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = resultsPage(1, 10, 2);
            return r;
        });
        const QStringList rows = runForRows(input({QStringLiteral("Alpha"), QStringLiteral("Omega")}));
        QCOMPARE(rows, (QStringList{QStringLiteral("Alpha[click here to view results]|2"),
                                    QStringLiteral("Tarnwick has no search definitions for Omega. Please proceed "
                                                   "to 'UPDATE' your copy of Tarnwick.")}));
        QCOMPARE(m_server->requests().size(), 1);
    }

    // A page with an error status is not counted as a result page. Without this check its body,
    // which has no markers, would be reported as a changed layout.
    void aFailedRequestGetsItsOwnRow()
    {
        m_server->serve(QStringLiteral("/alpha"), "<html>gone</html>", "text/html", 404, "Not Found");
        const QStringList rows = runForRows(input({QStringLiteral("Alpha")}));
        QCOMPARE(rows.size(), 1);
        // Only the beginning is compared, up to the status number, so the wording after it is left
        // open.
        QVERIFY2(rows.first().startsWith(QLatin1String(
                     "Alpha[click here to view actual page]|The search could not be completed: 404")),
                 qPrintable(rows.first()));
    }

    void anHttpsDefinitionStaysHttps()
    {
        // Nothing listens on this port, so the request fails at once; the
        // row's link shows the address that was asked for.
        QTcpServer closed;
        // Port 0 lets the system choose a free port. The number must be read before close, because
        // a server that is not listening reports port 0.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString base = QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        writeDefinitions(QString(), base);
        m_tc->env.dialogs.answerSave(reportPath());
        runToEnd(input({QStringLiteral("Alpha")}));
        const QString report = readReport(reportPath());
        // The link has to keep "https"; an address rewritten to plain http would show up here.
        QVERIFY2(report.contains(QStringLiteral("<a href='") + base + QStringLiteral("/alpha?q=widgets'>")),
                 qPrintable(report));
        QVERIFY(engineRows(report).first().contains(QLatin1String("The search could not be completed")));
    }

    // The blanks around the term are dropped for the search but kept in the report. The ones
    // inside make it a term of several words, so the request goes to the address with "multi=1".
    void theTermIsPercentEncoded()
    {
        m_server->serve(QStringLiteral("/alpha"), resultsPage(1, 10, 1));
        runForRows(input({QStringLiteral("Alpha")}, QStringLiteral("10"), {QStringLiteral(" caf\u00E9 & co ")}));
        QCOMPARE(m_server->lastRequest().query, QByteArray("q=caf%C3%A9+%26+co&multi=1"));
        const QString report = readReport(reportPath());
        // The term row shows the term as the list holds it, escaped.
        QVERIFY(report.contains(QStringLiteral("Searched against  caf\u00E9 &amp; co </font></p></td></tr>")));
    }

    // Names under ".invalid" do not resolve, so an answer for this engine can only have come
    // through the proxy. The proxy is the test server itself, which is why its port is the one
    // saved in the settings.
    void requestsGoThroughTheProxy()
    {
        AppSettings &settings = m_tc->env.appSettings;
        settings.SaveSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), QStringLiteral("UseProxy"),
                             QStringLiteral("1"));
        settings.SaveSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), QStringLiteral("ProxyServer"),
                             QStringLiteral("127.0.0.1"));
        settings.SaveSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), QStringLiteral("ProxyPort"),
                             QString::number(m_server->port()));
        writeDefinitions(QString(), QStringLiteral("http://engine.invalid"));
        m_server->serve(QStringLiteral("/alpha"), resultsPage(1, 10, 4));
        QCOMPARE(runForRows(input({QStringLiteral("Alpha")})),
                 QStringList{QStringLiteral("Alpha[click here to view results]|4")});
        QVERIFY(m_server->lastRequest().viaProxy());
        // The Host header still names the engine, not the proxy that took the request.
        QCOMPARE(m_server->lastRequest().header("Host"), QByteArray("engine.invalid"));
    }

    // The one test that compares the whole report, markup included. The two terms give different
    // positions, 2 and 5, so swapped rows would show, and the second URL has an "&" that must come
    // out escaped.
    void goldenReportOfTwoUrlsTwoTermsThreeEngines()
    {
        for (const char *path : {"/alpha", "/beta", "/gamma"}) {
            m_server->route(QString::fromLatin1(path), [](const TestHttpServer::Request &request) {
                const QUrlQuery query(QString::fromUtf8(request.query));
                const QString term = query.queryItemValue(QStringLiteral("q"));
                TestHttpServer::Response r;
                // The first site is result 2 for one term and 5 for the other; the
                // second site is not among the results.
                r.body = resultsPage(1, 10, term == QLatin1String("widgets") ? 2 : 5);
                return r;
            });
        }
        PositionRun::Input in = input({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
        in.urls = {MY_URL, QStringLiteral("www.other & site.example")};
        in.terms = {QStringLiteral("blue widgets"), QStringLiteral("widgets")};
        QStringList percents;
        int maximum = 0;
        // Connected before the run starts so that the first signals are not missed.
        connect(m_run.get(), &PositionRun::progressRange, this, [&maximum](int m) { maximum = m; });
        connect(m_run.get(), &PositionRun::progressValue, this,
                [&percents](int, const QString &percent) { percents << percent; });
        m_tc->env.dialogs.answerSave(reportPath());
        QCOMPARE(runToEnd(in), PositionRun::Outcome::Finished);

        // One step for each URL, term and engine: 2 x 2 x 3 = 12.
        QCOMPARE(maximum, 12);
        // Percentages are rounded, not cut: 1 of 12 is 8.3 and gives 8%, 2 of 12 is 16.7 and gives
        // 17%.
        QCOMPARE(percents, (QStringList{"8%", "17%", "25%", "33%", "42%", "50%", "58%", "67%", "75%", "83%", "92%",
                                        "100%"}));
        QString report = readReport(reportPath());
        // The links contain the server's port, which changes with every run, so it is replaced
        // before the report is compared or stored.
        report.replace(QString::number(m_server->port()), QStringLiteral("PORT"));
        QFile golden(QStringLiteral(TARNWICK_SOURCE_DIR "/tests/promotion/fixtures/position_report.html"));
        // With this variable set, the report just made is written as the new expected file and not
        // compared, so the file has to be read through by hand afterwards. Without it the file is
        // only read.
        if (qEnvironmentVariableIsSet("TARNWICK_WRITE_GOLDEN")) {
            QVERIFY(golden.open(QIODevice::WriteOnly));
            golden.write(report.toLatin1());
        } else {
            QVERIFY(golden.open(QIODevice::ReadOnly));
            QCOMPARE(report, QString::fromLatin1(golden.readAll()));
        }
        // The finished report is opened once, from the place where it was saved.
        QCOMPARE(m_tc->env.shell.opened().size(), 1);
        QCOMPARE(m_tc->env.shell.opened().first().target, reportPath());
    }

    // Leaving the save dialog without a name does not end the run: the report goes to a temporary
    // file in the resource folder and is opened from there. With print set, a second shell call
    // with the verb "Print" follows the opening.
    void theSaveDialogAndTheTemporaryFile()
    {
        m_server->serve(QStringLiteral("/alpha"), resultsPage(1, 10, 1));
        PositionRun::Input in = input({QStringLiteral("Alpha")});
        in.print = true;
        m_tc->env.dialogs.answerSave(std::nullopt);
        QCOMPARE(runToEnd(in), PositionRun::Outcome::Finished);
        // The save dialog is the first thing the run shows, so it is the first entry of the
        // record.
        const ScriptedDialogs::Shown shown = m_tc->env.dialogs.shown().first();
        QCOMPARE(shown.kind, ScriptedDialogs::Kind::Save);
        QCOMPARE(shown.title, QStringLiteral("Save analysis results as..."));
        QCOMPARE(shown.text, QStringLiteral("PosAn.html"));
        QCOMPARE(shown.filter, QStringLiteral("HTML files (*.htm; *.html)|*.htm; *.html"));
        const QString temporary = m_tc->env.resource(QStringLiteral("tmp_position_analysis.html"));
        QCOMPARE(m_run->reportPath(), temporary);
        QVERIFY(readReport(temporary).contains(QLatin1String("<title>Analysis Report</title>")));
        const QList<RecordingShell::Opened> opened = m_tc->env.shell.opened();
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(0).target, temporary);
        QCOMPARE(opened.at(1).verb, QStringLiteral("Print"));
    }

    void checksBeforeTheRun_data()
    {
        QTest::addColumn<bool>("urls");
        QTest::addColumn<bool>("terms");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("message");

        const QString lists = QStringLiteral("You must add both URLs and Keywords to proceed with a Position Analysis.");
        QTest::newRow("no URL") << false << true << true << lists;
        QTest::newRow("no term") << true << false << true << lists;
        QTest::newRow("no engine ticked") << true << true << false
                                          << QStringLiteral("You must select at least one search engine.");
    }

    // A run that lacks something is refused with a single message. As nothing else is shown and no
    // request is sent, the check comes before the save dialog and before any search.
    void checksBeforeTheRun()
    {
        QFETCH(bool, urls);
        QFETCH(bool, terms);
        QFETCH(bool, ticked);
        QFETCH(QString, message);
        PositionRun::Input in = input(ticked ? QStringList{QStringLiteral("Alpha")} : QStringList{});
        if (!urls)
            in.urls.clear();
        if (!terms)
            in.terms.clear();
        QCOMPARE(runToEnd(in), PositionRun::Outcome::NotStarted);
        const QList<ScriptedDialogs::Shown> shown = m_tc->env.dialogs.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, message);
        QCOMPARE(shown.first().icon, MsgIcon::Information);
        QCOMPARE(shown.first().title, QStringLiteral("Tarnwick"));
        QVERIFY(m_server->requests().isEmpty());
    }

    // Alpha has its row when the cancel comes, Beta is waiting for an answer and Gamma has not
    // been asked. Only Alpha may appear in the report.
    void cancelEndsTheRequestAndKeepsTheRowsSoFar()
    {
        m_server->serve(QStringLiteral("/alpha"), resultsPage(1, 10, 6));
        m_server->route(QStringLiteral("/beta"), [this](const TestHttpServer::Request &) {
            // The cancel is put off by 50 ms so that it comes after this handler has returned and
            // the request is under way. The stalled answer leaves the cancel as the way out, which
            // the five-second limit below confirms.
            QTimer::singleShot(50, m_run.get(), &PositionRun::cancel);
            TestHttpServer::Response r;
            r.stall = true;
            return r;
        });
        QElapsedTimer clock;
        clock.start();
        m_tc->env.dialogs.answerSave(reportPath());
        const PositionRun::Outcome outcome = runToEnd(
            input({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
        QCOMPARE(outcome, PositionRun::Outcome::Cancelled);
        QVERIFY(clock.elapsed() < 5000);
        const QString report = readReport(reportPath());
        QCOMPARE(engineRows(report), QStringList{QStringLiteral("Alpha[click here to view results]|6")});
        // A cancelled run still writes the end of the page, with the notice from the settings, so
        // the report is complete HTML.
        QVERIFY(report.endsWith(
            QLatin1String("<center><font color='#000000' size='1'>Test notice</font></center></body></html>\r\n")));
        QCOMPARE(requestsTo("/gamma"), 0);
        QCOMPARE(m_tc->env.shell.opened().size(), 1);
        // The flag is cleared again when the run ends, so nothing is left over for the next one.
        QVERIFY(!m_flags->CancelPosition);
        QVERIFY(!m_run->isRunning());
    }

    // A cancel at this early step gives Abandoned where a later one gives Cancelled. The
    // difference matters to a caller: Abandoned leaves no file and opens nothing, while Cancelled
    // keeps the rows found so far.
    void cancelWhileReadingTheDefinitionsLeavesNoReport()
    {
        m_server->serve(QStringLiteral("/alpha"), resultsPage(1, 10, 6));
        connect(m_run.get(), &PositionRun::stepText, this, [this](const QString &text) {
            // Calls cancel from inside the run's own signal, so the run has to cope with being
            // cancelled while it is emitting.
            if (text == QLatin1String("Analyzing Beta"))
                m_run->cancel();
        });
        m_tc->env.dialogs.answerSave(reportPath());
        const PositionRun::Outcome outcome = runToEnd(
            input({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
        QCOMPARE(outcome, PositionRun::Outcome::Abandoned);
        QVERIFY(!QFile::exists(reportPath()));
        QVERIFY(m_tc->env.shell.opened().isEmpty());
        QCOMPARE(requestsTo("/beta"), 0);
        QVERIFY(!m_flags->CancelPosition);
    }

    // The second start is made while the first run waits for an answer that does not come. It must
    // be turned down without a dialog or a request and must leave the first run as it is.
    void goStartsNoSecondRun()
    {
        // Begins with a value the test does not expect, so NotStarted can only come from the
        // second call.
        PositionRun::Outcome second = PositionRun::Outcome::Finished;
        m_server->route(QStringLiteral("/alpha"), [this, &second](const TestHttpServer::Request &) {
            QTimer::singleShot(20, m_run.get(), [this, &second] {
                second = runToEnd(input({QStringLiteral("Alpha")}));
                // The first run's request is stalled, so it has to be cancelled here for the outer
                // wait to end.
                m_run->cancel();
            });
            TestHttpServer::Response r;
            r.stall = true;
            return r;
        });
        m_tc->env.dialogs.answerSave(reportPath());
        QCOMPARE(runToEnd(input({QStringLiteral("Alpha")})), PositionRun::Outcome::Cancelled);
        QCOMPARE(second, PositionRun::Outcome::NotStarted);
        QCOMPARE(requestsTo("/alpha"), 1);
        // Only the first run's save dialog was shown.
        QCOMPARE(m_tc->env.dialogs.shown().size(), 1);
    }

    // Each letter is one question. No gives up the engine; Yes waits for the same time again and
    // then asks anew.
    void watchdogAsksAndGivesUpOnTheEngine_data()
    {
        QTest::addColumn<QString>("answers"); // Y for Yes, N for No, in turn
        QTest::newRow("No at once") << "N";
        QTest::newRow("Yes, then No") << "YN";
    }

    void watchdogAsksAndGivesUpOnTheEngine()
    {
        QFETCH(QString, answers);
        // One second keeps the test short and is the number that must appear in the question.
        m_run->setWatchdogInterval(1000);
        m_server->serve(QStringLiteral("/alpha"), resultsPage(1, 10, 2));
        m_server->route(QStringLiteral("/beta"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.stall = true;
            return r;
        });
        m_server->serve(QStringLiteral("/gamma"), resultsPage(1, 10, 3));
        // The answers are queued before the run and used up in order, one for each question.
        for (QChar answer : answers)
            m_tc->env.dialogs.answerMessage(answer == u'Y' ? MsgAnswer::Yes : MsgAnswer::No);
        const QStringList rows
            = runForRows(input({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
        // An engine that was given up gets no row at all, and the run goes on with the next one.
        QCOMPARE(rows, (QStringList{QStringLiteral("Alpha[click here to view results]|2"),
                                    QStringLiteral("Gamma[click here to view results]|3")}));
        QStringList questions;
        for (const ScriptedDialogs::Shown &shown : m_tc->env.dialogs.shown()) {
            if (shown.kind == ScriptedDialogs::Kind::Message) {
                QCOMPARE(shown.buttons, MsgButtons::YesNo);
                QCOMPARE(shown.icon, MsgIcon::None);
                questions << shown.text;
            }
        }
        // As many questions as answers: a second one after Yes, and none after No.
        QCOMPARE(questions.size(), answers.size());
        QCOMPARE(questions.first(),
                 QStringLiteral("This engine has not responded for 1 seconds. Would you like to wait another 1 "
                                "seconds?"));
        // The time-out is remembered only as long as it concerns the engine in hand; it would
        // otherwise carry over to a later run.
        QVERIFY(!m_flags->EngineTimedOut);
    }

    // The watchdog measures silence, not total time. Six chunks with 300 ms between them take at
    // least 1500 ms, longer than the 1000 ms allowed, but no single gap comes near that limit.
    void aSlowEngineThatKeepsSendingIsNotAskedAbout()
    {
        m_run->setWatchdogInterval(1000);
        m_server->route(QStringLiteral("/alpha"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = resultsPage(1, 10, 2);
            // Dividing by six and adding one rounds the chunk size up, so the body goes out in six
            // pieces and not in seven.
            r.chunkSize = r.body.size() / 6 + 1;
            r.chunkDelayMs = 300; // each chunk restarts the watchdog
            return r;
        });
        QCOMPARE(runForRows(input({QStringLiteral("Alpha")})),
                 QStringList{QStringLiteral("Alpha[click here to view results]|2")});
        QCOMPARE(m_tc->env.dialogs.shown().size(), 1); // the save dialog only
    }

    // With no run going on, cancel still sets the flag. Starting a run has to clear it first, or
    // the run would end before its first engine.
    void aCancelWhileIdleDoesNotEndTheNextRun()
    {
        m_server->serve(QStringLiteral("/alpha"), resultsPage(1, 10, 2));
        m_run->cancel();
        QVERIFY(m_flags->CancelPosition);
        QCOMPARE(runForRows(input({QStringLiteral("Alpha")})),
                 QStringList{QStringLiteral("Alpha[click here to view results]|2")});
        QVERIFY(!m_flags->CancelPosition);
    }

    // Each engine answers well within the watchdog's time, but the run as a
    // whole lasts longer than it, with a run that never ends (a Web
    // Monitor's) started during it: no question, every row, and the run
    // ends on its own time.
    void aLaterEndlessRunBringsNoWatchdogQuestion()
    {
        // Each engine takes 900 ms, below the limit of 1500 ms, but both together take 1800 ms. A
        // watchdog that was not restarted for each engine would ask during Beta.
        m_run->setWatchdogInterval(1500);
        for (const char *path : {"/alpha", "/beta"}) {
            m_server->route(QString::fromLatin1(path), [](const TestHttpServer::Request &) {
                TestHttpServer::Response r;
                r.body = resultsPage(1, 10, 4);
                r.delayMs = 900;
                return r;
            });
        }
        m_server->route(QStringLiteral("/monitor"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "<html>up</html>";
            r.delayMs = 500;
            return r;
        });
        const PositionRun::Input in = input({QStringLiteral("Alpha"), QStringLiteral("Beta")});
        const QStringList expected{QStringLiteral("Alpha[click here to view results]|4"),
                                   QStringLiteral("Beta[click here to view results]|4")};
        QElapsedTimer clock;
        clock.start();
        // The first run, without the monitor, gives the time that the second one is measured
        // against, so the test does not depend on how fast the machine is.
        QCOMPARE(runForRows(in), expected);
        const qint64 aloneMs = clock.elapsed();

        // Both the record of dialogs and the report are removed, so what is checked below can only
        // come from the second run.
        m_tc->env.dialogs.clear();
        QFile::remove(reportPath());
        EndlessRun monitor(m_server->url(QStringLiteral("/monitor")), 100);
        // The monitor starts 300 ms later, when the position run is already under way, because the
        // case in question is an endless run that begins after it.
        QTimer::singleShot(300, [&monitor] { monitor.start(); });
        std::optional<PositionRun::Outcome> ended;
        connect(m_run.get(), &PositionRun::finished, this, [&](PositionRun::Outcome o) { ended = o; });
        m_tc->env.dialogs.answerSave(reportPath());
        clock.restart();
        // Uses start and the finished signal instead of runToEnd, so the test itself waits for the
        // end while the monitor goes on.
        m_run->start(in);
        QVERIFY(m_run->isRunning());
        QVERIFY(waitUntil([&] { return ended.has_value(); }, aloneMs + 20000));
        const qint64 withMs = clock.elapsed();
        // Without this check the monitor might have stopped early, and the times would prove
        // nothing.
        QVERIFY(monitor.running());
        QVERIFY2(withMs < aloneMs + 3000, qPrintable(QStringLiteral("%1 ms, alone %2 ms").arg(withMs).arg(aloneMs)));
        QCOMPARE(*ended, PositionRun::Outcome::Finished);
        QCOMPARE(engineRows(readReport(reportPath())), expected);
        // The save dialog was all that was shown.
        QCOMPARE(m_tc->env.dialogs.shown().size(), 1);
        // A dialog that had no answer queued would be counted here.
        QCOMPARE(m_tc->env.dialogs.unscripted(), 0);
        // The monitor is a local object with requests of its own, so it is stopped and waited for
        // before it goes out of scope.
        monitor.stop();
        QVERIFY(waitUntil([&] { return !monitor.running(); }, 10000));
    }

    // Two runs share the event loop. Cancelling one has to end it promptly and leave the other
    // alone, even though the other keeps bringing new events.
    void ownCancelWhileAnEndlessRunGoesOn()
    {
        m_server->route(QStringLiteral("/alpha"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.stall = true;
            return r;
        });
        m_server->route(QStringLiteral("/monitor"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "<html>up</html>";
            r.delayMs = 300;
            return r;
        });
        EndlessRun monitor(m_server->url(QStringLiteral("/monitor")), 50);
        monitor.start();
        std::optional<PositionRun::Outcome> ended;
        connect(m_run.get(), &PositionRun::finished, this, [&](PositionRun::Outcome o) { ended = o; });
        m_tc->env.dialogs.answerSave(reportPath());
        m_run->start(input({QStringLiteral("Alpha"), QStringLiteral("Beta")}));
        // Waits until the request has reached the server, so that the cancel meets a run in the
        // middle of an engine and not one that is still preparing.
        QVERIFY(waitUntil([&] { return requestsTo("/alpha") == 1; }, 10000));
        QElapsedTimer clock;
        clock.start();
        m_run->cancel();
        QVERIFY(waitUntil([&] { return ended.has_value(); }, 10000));
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(*ended, PositionRun::Outcome::Cancelled);
        // The cancel must not spread: the monitor goes on, while Beta, the next engine of the
        // cancelled run, is not asked.
        QVERIFY(monitor.running());
        QCOMPARE(requestsTo("/beta"), 0);
        QVERIFY(!m_run->isRunning());
        monitor.stop();
        QVERIFY(waitUntil([&] { return !monitor.running(); }, 10000));
    }

    // The engine is silent past the watchdog's time, then answers while the
    // question is still open: the question goes away unanswered and the
    // engine gets its row.
    void theQuestionClosesWhenTheEngineAnswers()
    {
        // The question comes after about 1000 ms and the answer after 2500 ms, which leaves some
        // 1500 ms in which the question is open.
        m_run->setWatchdogInterval(1000);
        m_server->route(QStringLiteral("/alpha"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = resultsPage(1, 10, 5);
            r.delayMs = 2500;
            return r;
        });
        // Held dialogs stay open until they are released or closed. That covers the save dialog
        // too, so it has to be released below before the search can begin.
        m_tc->env.dialogs.holdAnswers(true);
        m_tc->env.dialogs.answerSave(reportPath());
        std::optional<PositionRun::Outcome> ended;
        connect(m_run.get(), &PositionRun::finished, this, [&](PositionRun::Outcome o) { ended = o; });
        m_run->start(input({QStringLiteral("Alpha")}));
        QVERIFY(waitUntil([&] { return m_tc->env.dialogs.held() == 1; }, 5000));
        m_tc->env.dialogs.release(); // the save dialog
        QVERIFY(waitUntil([&] { return m_tc->env.dialogs.messages().size() == 1; }, 5000));
        QCOMPARE(m_tc->env.dialogs.held(), 1);
        QCOMPARE(m_tc->env.dialogs.lastMessage(),
                 QStringLiteral("This engine has not responded for 1 seconds. Would you like to wait another 1 "
                                "seconds?"));
        QVERIFY(waitUntil([&] { return ended.has_value(); }, 10000));
        QCOMPARE(*ended, PositionRun::Outcome::Finished);
        // Nothing released the question, so it can only have been closed by the run when the
        // engine answered.
        QCOMPARE(m_tc->env.dialogs.held(), 0);
        QCOMPARE(m_tc->env.dialogs.messages().size(), 1);
        QCOMPARE(engineRows(readReport(reportPath())), QStringList{QStringLiteral("Alpha[click here to view results]|5")});
        QVERIFY(!m_flags->EngineTimedOut);
    }

    // On shutdown the run has to end without waiting for the open question or the stalled engine,
    // and must leave an existing report at the chosen place as it was.
    void shutdownWithTheQuestionOpenEndsAtOnce()
    {
        const QByteArray earlier = "earlier report";
        {
            // The inner block closes the file before the run starts, so its content is on disk by
            // then.
            QFile file(reportPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        m_run->setWatchdogInterval(300);
        m_server->route(QStringLiteral("/alpha"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.stall = true;
            return r;
        });
        m_tc->env.dialogs.answerSave(reportPath());
        m_tc->env.dialogs.holdAnswers(true);
        std::optional<PositionRun::Outcome> ended;
        connect(m_run.get(), &PositionRun::finished, this, [&](PositionRun::Outcome o) { ended = o; });
        m_run->start(input({QStringLiteral("Alpha"), QStringLiteral("Beta")}));
        QVERIFY(waitUntil([&] { return m_tc->env.dialogs.held() == 1; }, 5000));
        m_tc->env.dialogs.release(); // the save dialog
        QVERIFY(waitUntil([&] { return m_tc->env.dialogs.messages().size() == 1; }, 5000));
        QCOMPARE(m_tc->env.dialogs.held(), 1);
        // Noted before the shutdown, so that any dialog shown after it can be told from the two
        // already there.
        const qsizetype shown = m_tc->env.dialogs.shown().size();

        // Shutdown is announced first and the run stopped after that, so the run can see from the
        // context that this is no ordinary cancel.
        m_tc->context.shutdown.begin();
        m_run->stopForShutdown();
        // Checked without waiting: the finished signal has to come before stopForShutdown returns,
        // because the event loop may not run again after it.
        QVERIFY(ended.has_value());
        QCOMPARE(*ended, PositionRun::Outcome::Abandoned);
        QVERIFY(!m_run->isRunning());
        QCOMPARE(m_tc->env.dialogs.held(), 0);
        // Gives timers and replies that were still pending time to arrive; none of them may bring
        // up a dialog, write the report or ask the next engine.
        QTest::qWait(200);
        QCOMPARE(m_tc->env.dialogs.shown().size(), shown);
        QCOMPARE(readReport(reportPath()).toLatin1(), earlier);
        QVERIFY(m_tc->env.shell.opened().isEmpty());
        QCOMPARE(requestsTo("/beta"), 0);
    }

    // The search itself succeeds, so the outcome is still Finished. The failure shows only in the
    // message and in the report not being opened, so a caller cannot learn it from the outcome.
    void aReportThatCannotBeWrittenIsNotShown()
    {
        m_server->serve(QStringLiteral("/alpha"), resultsPage(1, 10, 2));
        m_tc->env.dialogs.answerSave(m_tc->env.folder() + QStringLiteral("/no/such/folder/report.html"));
        QCOMPARE(runToEnd(input({QStringLiteral("Alpha")})), PositionRun::Outcome::Finished);
        QCOMPARE(requestsTo("/alpha"), 1);
        QVERIFY(m_tc->env.shell.opened().isEmpty());
        QVERIFY(m_tc->env.dialogs.lastMessage().startsWith(QLatin1String("The report could not be written to ")));
    }
};

// Runs with an event loop but no windows; the dialogs are scripted and the shell calls recorded,
// so no desktop is needed.
QTEST_GUILESS_MAIN(TestPositionRun)
#include "testpositionrun.moc"
