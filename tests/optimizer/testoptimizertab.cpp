/*
 * Drives the optimizer tab as a user would, through its boxes, engine list and button, against an
 * HTTP server inside the test process, and checks the table rows, message boxes, HTML report and
 * requests that come out. The test bodies build a Fixture of their own, so no state passes from
 * one to the next. The usual path is to serve pages, tick engines, call compare() and then read
 * rows() and report(). A run fetches the user's page first and then asks the ticked engines in
 * list order, which is why row 0 is the user's page and row 1 the first engine's.
 */
#include "optimizer/optimizertab.h"

#include "optimizer/optimizerrun.h"
#include "platform/httpcontrol.h"
#include "platform/popupmenu.h"
#include "platform/textfile.h"
#include "promotion/positionflags.h"
#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testtoolcontext.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The user's page: "widgets" twice in the body, once in the title, the
// keywords, a heading and an alt text.
const QByteArray OWN_PAGE = "<html><head><title>Widgets for all</title>"
                            "<meta name=\"keywords\" content=\"widgets, gadgets\"></head>"
                            "<body><h1>Our widgets</h1><p>Widgets &amp; more widgets.</p>"
                            "<img src=w.png alt=\"a widget\"></body></html>";

// A page whose counts follow from its number: n times in the body and once in the title, so page 3
// must give "3||1||||" at the end of its row. The script holds the word as well, and a count of n
// + 1 would show that script text had been measured.
QByteArray competingPage(int n)
{
    return QStringLiteral("<html><head><title>Site %1 widgets</title></head><body>"
                          "<script>var widgets = 1;</script><p>%2</p></body></html>")
        .arg(n)
        .arg(QStringLiteral("widgets ").repeated(n))
        .toUtf8();
}

// An engine's result page listing the given paths of the test server.
QByteArray resultPage(const TestHttpServer &server, const QStringList &paths)
{
    // The script in front of the list carries the same marker the engine definitions look for,
    // with an address that no test expects. The rows must start with the first of the paths, so a
    // parser that reads script text fails here.
    QString page = QStringLiteral("<html><body><script>var x = '<li class=r>http://no.example/';</script><ol>\n");
    for (const QString &path : paths)
        page += QStringLiteral("<li class=r><a href=\"%1\">result</a>\n").arg(server.url(path));
    return (page + QStringLiteral("</ol></body></html>")).toUtf8();
}

// Gives an empty string when the report cannot be opened, so a missing report fails the checks on
// its text. Latin-1 maps each byte to one character, which keeps the comparison with the stored
// report exact to the byte.
QString readReport(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll());
}

// Joins the cells of a row with bars, empty ones included, so ten columns give nine bars and a
// value in the wrong column shows up. The order is that of the view, which a click on a header
// changes.
QStringList rowTexts(const QTreeWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        rows << cells.join(u'|');
    }
    return rows;
}

// Sends only the release of the right button, straight to the viewport. sendEvent returns after
// the handlers have run, so the caller can check the menu's effect on the next line.
void rightClick(QTreeWidget *list)
{
    // The last button argument is the set still held down, which is empty once the right button is
    // released.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), list->viewport()->mapToGlobal(QPointF(5, 5)),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &release);
}

// Compares the path without the query, so "/beta" also counts a search sent as "/beta?q=widgets".
// A probe and the GET after it count as two.
int requestsFor(const TestHttpServer &server, const QByteArray &path)
{
    int n = 0;
    for (const TestHttpServer::Request &request : server.requests())
        n += request.path == path ? 1 : 0;
    return n;
}

} // namespace

class TestOptimizerTab final : public QObject
{
    Q_OBJECT

private:
    // The order of the members matters: the tab is built from the context in tc, so tc must come
    // first, and destruction in reverse order takes the tab away before the flags, the server and
    // the context.
    struct Fixture
    {
        TestToolContext tc;
        TestHttpServer server;
        PositionFlags flags;
        OptimizerTab tab{tc.context};

        Fixture()
        {
            // Must come before the steps below that ask for server.url(), since the address
            // includes the port the server listens on.
            QVERIFY(server.listen());
            tab.setPositionFlags(flags);
            // compareRun compares the whole report with a stored file, so the settings that could
            // alter its text are given fixed values.
            tc.env.registry.saveSetting(QStringLiteral("showDate"), QStringLiteral("0"));
            tc.env.registry.saveSetting(QStringLiteral("showTime"), QStringLiteral("0"));
            tc.env.registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
            tc.env.registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
            server.serve(QStringLiteral("/mine.html"), OWN_PAGE);
            // Seven pages, two more than a run takes from one engine, so that compareRun can see
            // the cut after the fifth.
            for (int n = 1; n <= 7; ++n)
                server.serve(QStringLiteral("/site%1.html").arg(n), competingPage(n));
            engines({"Alpha", "Alpha Two", "Beta"});
            definitions();
            // The capital letter is deliberate input for the lower-casing: the search goes out as
            // "q=widgets" and the rows read "widgets".
            control<QLineEdit>("Text32")->setText(QStringLiteral("Widgets"));
            control<QLineEdit>("Text33")->setText(server.url(QStringLiteral("/mine.html")));
        }

        // Finds a control by type and object name at any depth below the tab. The result is null
        // when either does not match, and the callers use it unchecked, so a renamed control or
        // one of another class crashes the test.
        template<typename T>
        T *control(const char *name)
        {
            return tab.findChild<T *>(QString::fromLatin1(name));
        }

        // Adds to the list without clearing it, so a test that calls this again gets its engines
        // after the three from the constructor.
        void engines(std::initializer_list<const char *> names)
        {
            for (const char *name : names)
                tab.engineList()->addItem(QString::fromLatin1(name));
        }

        // Sets the state of every item, so an engine left out of names is deselected. The order of
        // names has no effect: {"Down", "Beta"} still asks Beta first, because the list holds it
        // first. A name that is not in the list is passed over.
        void tick(const QStringList &names)
        {
            for (int i = 0; i < tab.engineList()->count(); ++i) {
                QListWidgetItem *item = tab.engineList()->item(i);
                item->setSelected(names.contains(item->text()));
            }
        }

        // "Alpha" and "Alpha Two" share a first word; each has a block.
        void definitions(const QString &extra = {})
        {
            // The extra blocks go after the three standard ones, so a test can call this again and
            // keep Alpha, Alpha Two and Beta while it adds its own.
            QString text = QStringLiteral("PD1\r\n");
            for (const auto &[name, path] : {std::pair{"Alpha", "/alpha"}, std::pair{"Alpha Two", "/alpha2"},
                                             std::pair{"Beta", "/beta"}}) {
                // The term takes the place of "####". A single word uses the first address,
                // several words the second, whose "multi=1" lets severalWords see which one was
                // chosen. Both arguments go into one arg() call, which fills all markers in a
                // single pass, so a percent sign in the address would not be taken for a marker.
                text += QStringLiteral("engine=%1\r\n"
                                       "Singlephrase:%2?q=####\r\n"
                                       "Multiplephrase: %2?q=####&multi=1\r\n"
                                       "noresults: Nothing was found\r\n"
                                       "optlookfor1: \"<li class=r>\"\r\n"
                                       "optlookforwhere1: \"a\"\r\n"
                                       "optlookfor2: \"<li class=r>\"\r\n"
                                       "optlookforwhere2: \"a\"\r\n"
                                       "end1: \"\"\"\r\n"
                                       "end2: \"\"\"\r\n")
                            .arg(QString::fromLatin1(name), server.url(QString::fromLatin1(path)));
            }
            // The tab exists before this file is written, so these tests rely on the definitions
            // being read when a run starts and not when the tab is built.
            QVERIFY(TextFile::writeText(tc.env.resource(QStringLiteral("pos.dat")), text + extra));
        }

        // An empty list of pages is allowed and gives a result page without entries, for tests
        // that care only about the user's page or about the search being sent.
        void results(const QString &path, const QStringList &pages)
        {
            server.serve(path, resultPage(server, pages));
        }

        // A click on Compare, and the run it starts to its end.
        void compare()
        {
            // The same button stops a run in progress, so this must not be called while one is
            // running; those tests click the button themselves. When the input is refused,
            // running() is already false and the wait ends at once.
            control<QPushButton>("Command39")->click();
            QVERIFY(waitUntil([this] { return !tab.running(); }, 30000));
        }
        QString report() { return readReport(tc.env.resource(QStringLiteral("tmp_analysis.html"))); }
        QStringList rows() { return rowTexts(tab.resultList()); }
    };

private Q_SLOTS:
    void tabControls()
    {
        Fixture f;
        QCOMPARE(f.control<QPushButton>("Command39")->text(), QStringLiteral("Compare"));
        QCOMPARE(f.control<QLineEdit>("Text33")->text().left(7), QStringLiteral("http://"));
        QTreeWidget *list = f.tab.resultList();
        // The row strings in the other tests depend on this number: ten cells, nine bars.
        QCOMPARE(list->columnCount(), 10);
        QCOMPARE(list->headerItem()->text(4), QStringLiteral("%"));
        QCOMPARE(list->headerItem()->text(9), QStringLiteral("ALT"));
        QVERIFY(!f.control<QCheckBox>("Check26")->isChecked());
        QVERIFY(!f.control<QCheckBox>("Check25")->isChecked());
        QVERIFY(f.tab.findChild<QObject *>(QStringLiteral("HTTP6")));
        QVERIFY(f.tab.findChild<QObject *>(QStringLiteral("HTTP9")));
        QCOMPARE(f.tab.findChild<QTimer *>(QStringLiteral("Timeout2"))->interval(), 30000);
    }

    // In each row one thing is wrong and the rest is filled in, so exactly one message can be
    // expected. "x.html" need not exist, since the missing engine or term must be reported without
    // a word about the file.
    void inputChecks_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("message");
        QTest::newRow("no engine") << QStringList() << "x.html" << "Web" << "You must select at least one search engine to continue.";
        QTest::newRow("no page") << QStringList{"Beta"} << "" << "Web" << "You must enter a file with which to compare results.";
        QTest::newRow("no term") << QStringList{"Beta"} << "x.html" << "   " << "You must enter a search term.";
        // Separators alone leave no word to look for.
        QTest::newRow("separators only") << QStringList{"Beta"} << "x.html" << "--" << "You must enter a search term.";
        QTest::newRow("separators and blanks") << QStringList{"Beta"} << "x.html" << " - / , " << "You must enter a search term.";
    }
    // Runs once for each row of inputChecks_data and shows that refused input leaves no trace but
    // the message and the lower-cased term.
    void inputChecks()
    {
        QFETCH(QStringList, ticked);
        QFETCH(QString, page);
        QFETCH(QString, term);
        QFETCH(QString, message);
        Fixture f;
        f.tick(ticked);
        f.control<QLineEdit>("Text33")->setText(page);
        f.control<QLineEdit>("Text32")->setText(term);
        f.compare();
        QCOMPARE(f.tc.env.dialogs.messages(), QStringList{message});
        // The term box is rewritten in lower case even when the run is refused: "Web" becomes
        // "web". Blanks are kept, so "   " stays three blanks.
        QCOMPARE(f.control<QLineEdit>("Text32")->text(), term.toLower());
        QCOMPARE(f.control<QPushButton>("Command39")->text(), QStringLiteral("Compare"));
        // Refusal must come before the first fetch, even that of the user's page.
        QVERIFY(f.server.requests().isEmpty());
    }

    // Two engines whose names share a first word, five results of seven,
    // a page both list, and the report with a table for each engine.
    void compareRun()
    {
        Fixture f;
        // Alpha lists all seven pages and uses up sites 1 to 5, so site 2 is already measured when
        // Alpha Two lists it.
        f.results(QStringLiteral("/alpha"), {"/site1.html", "/site2.html", "/site3.html", "/site4.html", "/site5.html",
                                             "/site6.html", "/site7.html"});
        // Both entries are duplicates of a different kind: one was measured for the engine before,
        // the other is the user's page itself.
        f.results(QStringLiteral("/alpha2"), {"/site2.html", "/mine.html"});
        f.tick({"Alpha", "Alpha Two"});
        // With this box ticked the finished report is opened in the shell, as checked further
        // down; viewThisPage leaves it off and finds nothing opened after its run.
        f.control<QCheckBox>("Check26")->setChecked(true);
        f.compare();

        const QStringList rows = f.rows();
        const QString own = f.server.url(QStringLiteral("/mine.html"));
        // The body count is 2, from "Widgets & more widgets"; the word in the heading is not added
        // to it but has a column of its own. The title and the keywords give 1 each, and the
        // dashes stand where other rows name engine and position.
        QCOMPARE(rows.value(0), own.isEmpty() ? QString() : QStringLiteral("widgets|%1|------|2||1|1||1|").arg(own));
        // The user's page, five of Alpha's seven results and both of Alpha Two's make 8.
        QCOMPARE(rows.size(), 1 + 5 + 2);
        // The position and the body count are the same number here, since site n stands at place n
        // and holds the word n times. For n = 3 the row ends in "Alpha - Position 3|3||1||||".
        for (int n = 1; n <= 5; ++n) {
            QCOMPARE(rows.at(n), QStringLiteral("widgets|%1|Alpha - Position %2|%2||1||||")
                                     .arg(f.server.url(QStringLiteral("/site%1.html").arg(n)))
                                     .arg(n));
        }
        // A duplicate has the position it holds with the second engine, so site 2 is at 1 here and
        // at 2 for Alpha. Its count cells stay empty, because the page is not measured again.
        QCOMPARE(rows.at(6), QStringLiteral("widgets - duplicate|%1|Alpha Two - Position 1 - duplicate|||||||")
                                 .arg(f.server.url(QStringLiteral("/site2.html"))));
        QCOMPARE(rows.at(7), QStringLiteral("widgets - duplicate|%1|Alpha Two - Position 2 - duplicate|||||||").arg(own));

        // Each page measured once: a probe and a GET; the sixth and seventh
        // results are not taken.
        QCOMPARE(requestsFor(f.server, "/site2.html"), 2);
        QCOMPARE(requestsFor(f.server, "/site6.html"), 0);
        // One request in all: the user's page is fetched without a probe, and Alpha Two listing it
        // does not fetch it again.
        QCOMPARE(requestsFor(f.server, "/mine.html"), 1);
        // Request 0 is the user's page, so request 1 is the first search.
        QCOMPARE(f.server.requests().at(1).query, QByteArray("q=widgets"));

        const QString report = f.report();
        QVERIFY(report.contains(QStringLiteral("<b>Optimization Report for<br><a href='%1'>%1</a>").arg(own)));
        // This font tag stands once in the heading of each engine's table, so counting it counts
        // the tables.
        QCOMPARE(report.count(QStringLiteral("<font color='BLACK'")), 2);
        QVERIFY(report.contains(QStringLiteral("<b>Alpha</b></font></p></td></tr>")));
        QVERIFY(report.contains(QStringLiteral("<b>Alpha Two</b></font></p></td></tr>")));
        QVERIFY(report.contains(QStringLiteral(">Position 1 - duplicate</a>")));
        QVERIFY(report.trimmed().endsWith(QStringLiteral("</body></html>")));
        // The server's address differs between runs, so it is replaced by a fixed name before the
        // comparison.
        QString golden = report;
        golden.replace(f.server.url(QString()), QStringLiteral("http://server"));
        // Read from the source tree, so the test does not depend on the working directory. The
        // whole text must match, and a deliberate change to the report's layout needs this file
        // changed with it.
        QFile expected(QStringLiteral(TARNWICK_SOURCE_DIR "/tests/optimizer/fixtures/comparerun.html"));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        QCOMPARE(golden, QString::fromLatin1(expected.readAll()));
        QCOMPARE(f.tc.env.shell.opened().size(), 1);
        QCOMPARE(f.tc.env.shell.opened().first().target, f.tc.env.resource(QStringLiteral("tmp_analysis.html")));
        // A run that reaches its end puts the plain caption back; compare cancelPosition, where
        // the engine's name stays in it.
        QCOMPARE(f.tc.caption, QStringLiteral("Tarnwick"));
        QCOMPARE(f.control<QPushButton>("Command39")->text(), QStringLiteral("Compare"));
        // The whole list is compared, so a stray error box in an ordinary run would fail here.
        QCOMPARE(f.tc.env.dialogs.messages(), QStringList{"Do you wish to save this report?"});
    }

    // A term of several words: its words and the whole term, encoded in
    // the search, escaped in the report.
    void severalWords()
    {
        Fixture f;
        // Takes the place of the page the constructor served under the same path.
        f.server.serve(QStringLiteral("/mine.html"), "<title>Tom &amp; Jerry</title><p>Tom &amp; Jerry, tom jerry</p>");
        f.results(QStringLiteral("/beta"), {"/site1.html"});
        f.tick({"Beta"});
        f.control<QLineEdit>("Text32")->setText(QStringLiteral("Tom & Jerry"));
        f.compare();
        // Blanks become plus signs and the ampersand becomes "%26"; sent as it is, it would end
        // the q parameter after "tom ".
        QCOMPARE(f.server.requests().at(1).query, QByteArray("q=tom+%26+jerry&multi=1"));
        const QStringList rows = f.rows();
        // The user's page gets a row for each word and one for the whole term, and the ampersand
        // alone gets none. The body holds "Tom & Jerry" once and "tom jerry" once, yet the whole
        // term counts 2, so a match does not depend on the ampersand.
        QCOMPARE(rows.mid(0, 3), (QStringList{
            QStringLiteral("tom|%1|------|2||1||||").arg(f.server.url(QStringLiteral("/mine.html"))),
            QStringLiteral("jerry|%1|------|2||1||||").arg(f.server.url(QStringLiteral("/mine.html"))),
            QStringLiteral("tom & jerry|%1|------|2||1||||").arg(f.server.url(QStringLiteral("/mine.html"))),
        }));
        QVERIFY(f.report().contains(QStringLiteral(">tom &amp; jerry</font></p></td>")));
    }

    // Engines that give nothing: no results, a changed layout, no block.
    void enginesWithoutResults()
    {
        Fixture f;
        f.server.serve(QStringLiteral("/alpha"), "<p>Nothing was found</p>");
        f.server.serve(QStringLiteral("/alpha2"), "<div>other layout</div>");
        // Added to the list only; pos.dat gets no block for it.
        f.engines({"Gamma"});
        f.tick({"Alpha", "Alpha Two", "Gamma"});
        f.compare();
        const QStringList rows = f.rows();
        // The user's page and one row for each of the three engines: an engine that gives nothing
        // still leaves a row.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(1), QStringLiteral("---|No results|Alpha|||||||"));
        // This page has neither the engine's "noresults" text nor a result marker, so it is told
        // apart from an honest "No results": the row names the engine first and gives the address
        // of the search.
        QCOMPARE(rows.at(2), QStringLiteral("Alpha Two|%1|No results|||||||").arg(f.server.url(QStringLiteral("/alpha2?q=widgets"))));
        QCOMPARE(rows.at(3), QStringLiteral("---|No results|Gamma|||||||"));
        // Engines without results get a table in the report too.
        QCOMPARE(f.report().count(QStringLiteral("<font color='BLACK'")), 3);
    }

    void failingPages()
    {
        Fixture f;
        int site2 = 0;
        // Every request for site 1 gets the error, so it fails at the first one, unlike site 2
        // below.
        f.server.serve(QStringLiteral("/site1.html"), "<p>gone</p>", "text/html", 500, "Internal Server Error");
        // The probe gets its answer; the GET after it an error status.
        f.server.route(QStringLiteral("/site2.html"), [&site2](const TestHttpServer::Request &) {
            TestHttpServer::Response response;
            response.body = competingPage(2);
            // The counter is 1 for the probe, which gets status 200, and 2 for the GET, which gets
            // 503.
            if (++site2 > 1) {
                response.status = 503;
                response.reason = "Service Unavailable";
            }
            return response;
        });
        f.results(QStringLiteral("/beta"), {"/site1.html", "/site2.html", "/site3.html"});
        f.tick({"Beta"});
        f.compare();
        const QString site1 = f.server.url(QStringLiteral("/site1.html"));
        // The text is compared whole, with both blanks after "error".
        QCOMPARE(f.tc.env.dialogs.messages().value(1),
                 site1 + QStringLiteral(" was not processed.\r\nWhen retrieving the page, the server produced error  "
                                        "500 Internal Server Error"));
        QCOMPARE(f.tc.env.dialogs.messages().size(), 2);
        const QStringList rows = f.rows();
        QCOMPARE(rows.at(1), QStringLiteral("widgets|%1|Beta - Position 1|not measured||||||").arg(site1));
        QCOMPARE(rows.at(2), QStringLiteral("widgets|%1|Beta - Position 2|not measured||||||").arg(f.server.url(QStringLiteral("/site2.html"))));
        // Site 3 is measured with its 3 in the body and 1 in the title, so failures before it do
        // not end the run.
        QVERIFY(rows.at(3).contains(QStringLiteral("|3||1||||")));
        const QString report = f.report();
        // The two pages that could not be had read as such, not as pages
        // without the term; the measured one has its counts.
        QCOMPARE(report.count(QStringLiteral(">not measured</font></p></td></tr>")), 2);
        // A stopped run also leaves pages "not measured"; this line is what tells the two cases
        // apart in the report.
        QVERIFY(!report.contains(QStringLiteral("The run was stopped")));
        QVERIFY(report.contains(QStringLiteral("The following errors occured during this process...")));
        QVERIFY(report.contains(site1 + QStringLiteral(" was not processed.<BR>Error number 20152, 500 Internal Server Error<BR><BR>")));
        // The log is empty again once its entries have gone into the report, so they cannot turn
        // up in the next one.
        QVERIFY(f.tab.run().fetchErrorLog().isEmpty());
    }

    // The page limit holds for every page fetched: a competing page past it
    // is listed with the errors, the user's page past it ends the run.
    void pageTooLarge()
    {
        Fixture f;
        QVERIFY(TextFile::writeText(f.tc.env.resource(QStringLiteral("endpoints.ini")),
                                    QStringLiteral("[Network]\r\nPageLimitMB=1\r\n")));
        // 200000 times 8 bytes and the two tags make 1600007 bytes, well over the limit of 1 MB
        // set above.
        const QByteArray large = "<p>" + QByteArray("widgets ").repeated(200000) + "</p>";
        f.server.serve(QStringLiteral("/site2.html"), large);
        f.results(QStringLiteral("/beta"), {"/site1.html", "/site2.html", "/site3.html"});
        f.tick({"Beta"});
        f.compare();
        // Row 2 is site 2. The part that arrived before the limit must not be counted, so the body
        // count is 0 and not some number below 200000.
        QCOMPARE(f.tab.run().rows().at(2).counts.body, 0);
        QCOMPARE(f.tab.run().rows().at(3).counts.body, 3);
        const QString report = f.report();
        QVERIFY2(report.contains(f.server.url(QStringLiteral("/site2.html"))
                                 + QStringLiteral(" was not processed.<BR>Error number 20160, The page is too large")),
                 qPrintable(report.right(600)));

        // Without this the boxes of the first run would be counted with those of the second.
        f.tc.env.dialogs.clear();
        f.server.serve(QStringLiteral("/mine.html"), large);
        f.compare();
        QCOMPARE(f.tc.env.dialogs.messages().size(), 1);
        // The same error number as for the competing page, but here in a box and as the only one,
        // since the run ends with it.
        QVERIFY(f.tc.env.dialogs.messages().first().startsWith(QStringLiteral("20160: The page is too large")));
    }

    // An engine that cannot be asked keeps its message box and leaves a
    // line with the reason in the report and a row in the table; the
    // engines after it are asked as usual.
    void engineFailures_data()
    {
        // The kind picks the branch that sets up the failing engine. The reason is only the
        // beginning of the expected message; for a refused connection nothing after the number is
        // fixed.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("down") << "down" << "26002: ";
        QTest::newRow("error status") << "500" << "20152: 500 Internal Server Error";
        QTest::newRow("over the limit") << "large" << "20160: The page is too large";
    }
    void engineFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        Fixture f;
        // Needed by the "large" case only; the pages of the other two are far below the limit.
        QVERIFY(TextFile::writeText(f.tc.env.resource(QStringLiteral("endpoints.ini")),
                                    QStringLiteral("[Network]\r\nPageLimitMB=1\r\n")));
        // Port 1 on the local machine normally has no listener, so the connection is refused at
        // once and no timeout is needed.
        if (kind == QLatin1String("down")) {
            f.definitions(QStringLiteral("engine=Down\r\nSinglephrase:http://127.0.0.1:1/s?q=####\r\n"
                                         "optlookfor1: \"<li class=r>\"\r\noptlookforwhere1: \"a\"\r\nend1: \"\"\"\r\n"));
        } else if (kind == QLatin1String("500")) {
            // The block needs no result markers, because the fetch fails before there is a page to
            // search.
            f.definitions(QStringLiteral("engine=Down\r\nSinglephrase:%1?q=####\r\n").arg(f.server.url(QStringLiteral("/down"))));
            f.server.serve(QStringLiteral("/down"), "<p>oops</p>", "text/html", 500, "Internal Server Error");
        } else {
            f.definitions(QStringLiteral("engine=Down\r\nSinglephrase:%1?q=####\r\n").arg(f.server.url(QStringLiteral("/down"))));
            f.server.serve(QStringLiteral("/down"), "<p>" + QByteArray("widgets ").repeated(200000) + "</p>");
        }
        // Goes to the end of the list, so Down is asked after Beta.
        f.engines({"Down"});
        f.results(QStringLiteral("/beta"), {"/site1.html"});
        f.tick({"Down", "Beta"});
        f.compare();
        const QStringList messages = f.tc.env.dialogs.messages();
        // Two boxes come up in this run, and the engine's is the second.
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages.at(1).startsWith(reason), qPrintable(messages.at(1)));
        const QStringList rows = f.rows();
        // The user's page, Beta's one result and the line for the failed engine.
        QCOMPARE(rows.size(), 3);
        // The list's order: Beta before Down.
        QVERIFY(rows.at(1).contains(QStringLiteral("|Beta - Position 1|1|")));
        QVERIFY2(rows.at(2).startsWith(QStringLiteral("---|Search failed: ") + reason), qPrintable(rows.at(2)));
        QVERIFY(rows.at(2).contains(QStringLiteral("|Down|")));
        const QString report = f.report();
        QVERIFY(report.contains(QStringLiteral("<b>Down</b></font></p></td></tr>")));
        QVERIFY2(report.contains(QStringLiteral("Search failed: ") + reason), qPrintable(report.right(800)));
        QVERIFY(report.trimmed().endsWith(QStringLiteral("</body></html>")));
    }

    // The 404 row spells the scheme in capitals: taken for a file name, it would bring the message
    // about the missing file instead. Its "%1" stands for the port, which is known only once the
    // Fixture's server listens.
    void ownPageFailures_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << "/nonexistent/page.html"
                                      << "Cannot find the file you specified. If this file is to be retrieved off the web, then please type http:// prior to your URL.";
        QTest::newRow("404") << "HTTP://127.0.0.1:%1/absent.html"
                             << "The page you have entered does not exist on this server. Please try again.";
        QTest::newRow("cannot connect") << "http://127.0.0.1:1/x.html" << "26002: ";
    }
    void ownPageFailures()
    {
        QFETCH(QString, page);
        QFETCH(QString, message);
        Fixture f;
        f.tick({"Beta"});
        // Only the address with a marker goes through arg(), which prints a warning when there is
        // nothing to replace.
        f.control<QLineEdit>("Text33")->setText(page.contains(u'%') ? page.arg(f.server.port()) : page);
        f.compare();
        QCOMPARE(f.tc.env.dialogs.messages().size(), 1);
        QVERIFY2(f.tc.env.dialogs.messages().first().startsWith(message), qPrintable(f.tc.env.dialogs.messages().first()));
        // The run ends before a report is written, so there must be no file, not even one with
        // just the head of the page.
        QVERIFY(!QFile::exists(f.tc.env.resource(QStringLiteral("tmp_analysis.html"))));
        QCOMPARE(f.control<QPushButton>("Command39")->text(), QStringLiteral("Compare"));
        QCOMPARE(requestsFor(f.server, "/beta"), 0);
    }

    void localPage()
    {
        Fixture f;
        // The blank in the file name is part of the test: the path must work as typed and appear
        // unchanged in the row.
        const QString path = f.tc.env.folder() + QStringLiteral("/my page.html");
        QVERIFY(TextFile::writeBytes(path, OWN_PAGE));
        f.control<QLineEdit>("Text33")->setText(path);
        f.results(QStringLiteral("/beta"), {});
        f.tick({"Beta"});
        f.compare();
        // The counts are those of compareRun, where the same bytes come over HTTP.
        QCOMPARE(f.rows().value(0), QStringLiteral("widgets|%1|------|2||1|1||1|").arg(path));
    }

    // A silent engine brings the watchdog's question once; "No" ends the
    // request and the run goes on with what had arrived.
    void watchdog()
    {
        Fixture f;
        f.server.route(QStringLiteral("/alpha"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response response;
            response.stall = true;
            return response;
        });
        f.results(QStringLiteral("/beta"), {"/site1.html"});
        // Replaces the long interval so that the question comes quickly. In whole seconds 150 ms
        // is 0, hence the "0 seconds" in the text expected below.
        f.tab.run().setWatchdogInterval(150);
        f.tick({"Alpha", "Beta"});
        QElapsedTimer timer;
        timer.start();
        f.compare();
        QVERIFY(timer.elapsed() < 5000);
        const QStringList messages = f.tc.env.dialogs.messages();
        QCOMPARE(messages.count(QStringLiteral("This page has not responded for 0 seconds. Would you like to wait another 0 seconds?")), 1);
        const QStringList rows = f.rows();
        // The engine that never answered says so, not "No results".
        QCOMPARE(rows.at(1), QStringLiteral("---|Search failed: the engine did not answer|Alpha|||||||"));
        // Beta is asked and its page measured after Alpha was given up.
        QVERIFY(rows.at(2).startsWith(QStringLiteral("widgets|") + f.server.url(QStringLiteral("/site1.html"))));
        QVERIFY(f.report().contains(
            QStringLiteral("<b>Search failed: the engine did not answer</b></font></p></td></tr>")));
    }

    // The Position Analyzer's watchdog gave up on the engine: it adds nothing.
    void engineTimedOut()
    {
        Fixture f;
        // The flag goes up while Alpha's request is being answered, and the answer is a good one
        // with site 1 in it. If the flag were ignored, site 1 would have a row.
        f.server.route(QStringLiteral("/alpha"), [&f](const TestHttpServer::Request &) {
            f.flags.EngineTimedOut = true;
            return TestHttpServer::Response{200, "OK", "text/html", {}, resultPage(f.server, {"/site1.html"})};
        });
        f.results(QStringLiteral("/beta"), {"/site2.html"});
        f.tick({"Alpha", "Beta"});
        f.compare();
        // The user's page and Beta's result; Alpha does not even get a "No results" row.
        QCOMPARE(f.rows().size(), 2);
        QVERIFY(f.rows().at(1).contains(QStringLiteral("|Beta - Position 1|")));
        // The run lowers the flag itself. Beta's row shows that it held for one engine only.
        QVERIFY(!f.flags.EngineTimedOut);
    }

    // The Position Analyzer's Cancel during the run: the report holds the
    // user's page and no engine.
    void cancelPosition()
    {
        Fixture f;
        // Raised while the user's page is being fetched, so the cancel is in place before the
        // first engine is asked.
        f.server.route(QStringLiteral("/mine.html"), [&f](const TestHttpServer::Request &) {
            f.flags.CancelPosition = true;
            return TestHttpServer::Response{200, "OK", "text/html", {}, OWN_PAGE};
        });
        f.results(QStringLiteral("/beta"), {"/site1.html"});
        f.tick({"Beta"});
        f.compare();
        QCOMPARE(f.rows().size(), 1);
        QCOMPARE(requestsFor(f.server, "/beta"), 0);
        QVERIFY(f.report().contains(QStringLiteral("</body></html>")));
        // The caption names the engine whose turn it was when the cancel took effect, though the
        // engine was not asked.
        QCOMPARE(f.tc.caption, QStringLiteral("Tarnwick - Checking Beta"));
    }

    // Stop while a competing page is silent: the run ends within a second
    // and the report holds what was measured; a second Compare meanwhile
    // is refused.
    void stopMidRun()
    {
        Fixture f;
        QElapsedTimer sinceStop;
        // Starts as true, so only a refused start() makes it false, and the check below also fails
        // if the timer's code never got that far.
        bool second = true;
        // The Stop comes while site 2 is silent, once site 1 (asked for
        // together with it) has been measured.
        QTimer stopper;
        f.server.route(QStringLiteral("/site2.html"), [&](const TestHttpServer::Request &) {
            stopper.start(5);
            TestHttpServer::Response response;
            response.stall = true;
            return response;
        });
        // Looks every 5 ms whether site 1 is measured; its page has the word once, hence the 1.
        // While the row is not there yet, value(1) gives a default row and the code waits for the
        // next tick.
        connect(&stopper, &QTimer::timeout, &f.tab, [&] {
            if (f.tab.run().rows().value(1).counts.body != 1)
                return;
            // Must come before the click: a further tick would find the button back at "Compare"
            // and start a new run.
            stopper.stop();
            // Filled in completely, so that start() has no reason to refuse but the run in
            // progress.
            OptimizerRun::Input input;
            input.engines = {{QStringLiteral("Beta"), true}};
            input.termBox = QStringLiteral("x");
            input.pageLocation = QStringLiteral("y.html");
            second = f.tab.run().start(input);
            QCOMPARE(f.control<QPushButton>("Command39")->text(), QStringLiteral("Stop"));
            sinceStop.start();
            f.control<QPushButton>("Command39")->click();
        });
        f.results(QStringLiteral("/beta"), {"/site1.html", "/site2.html", "/site3.html"});
        f.tick({"Beta"});
        f.compare();
        // Shows that the Stop was really clicked; the elapsed time means nothing on a timer that
        // was not started.
        QVERIFY(sinceStop.isValid());
        QVERIFY(sinceStop.elapsed() < 1000);
        QVERIFY(!second);
        QCOMPARE(f.tab.run().outcome(), OptimizerRun::Outcome::Stopped);
        // Site 3 was asked for ahead of its turn; the Stop leaves nothing of
        // the run in flight, and site 3 is not measured (below).
        for (const HttpControl *control : f.tab.run().findChildren<HttpControl *>())
            QVERIFY(!control->busy());
        QCOMPARE(f.control<QPushButton>("Command39")->text(), QStringLiteral("Compare"));
        const QString report = f.report();
        QVERIFY(report.contains(QStringLiteral(">Position 1</a>")));
        QVERIFY(report.contains(QStringLiteral(">Position 3</a>")));
        QVERIFY(report.contains(QStringLiteral("</body></html>")));
        // Site 1 was measured before the Stop; the report says that the run
        // was stopped, and the pages it did not reach read as not measured.
        QVERIFY(f.rows().at(1).contains(QStringLiteral("|Beta - Position 1|1||1")));
        QVERIFY(f.rows().at(2).contains(QStringLiteral("|Beta - Position 2|not measured|")));
        QVERIFY(f.rows().at(3).contains(QStringLiteral("|Beta - Position 3|not measured|")));
        QVERIFY(report.contains(QStringLiteral("The run was stopped before it was complete.")));
        QCOMPARE(report.count(QStringLiteral(">not measured</font></p></td></tr>")), 2);
    }

    // Compare's Stop while another tab's run goes on: the run ends at once,
    // the other goes on.
    void stopWhileAnotherRunGoesOn()
    {
        Fixture f;
        f.server.route(QStringLiteral("/site2.html"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response response;
            response.body = competingPage(2);
            // Far longer than the 3 seconds allowed below, so the run can end in time only by
            // dropping the request, not by waiting for its answer.
            response.delayMs = 20000;
            return response;
        });
        f.results(QStringLiteral("/beta"), {"/site1.html", "/site2.html"});
        f.tick({"Beta"});
        TestHttpServer other;
        QVERIFY(other.listen());
        other.route(QStringLiteral("/b"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response response;
            response.body = "<html>b</html>";
            response.delayMs = 300;
            return response;
        });
        // Uses a server of its own, so its requests do not mix with those counted for the tab.
        EndlessRun b(other.url(QStringLiteral("/b")), 50);
        b.start();
        QPushButton *button = f.control<QPushButton>("Command39");
        // Not compare(), which would wait for the run to end.
        button->click();
        QVERIFY(f.tab.running());
        QCOMPARE(button->text(), QStringLiteral("Stop"));
        // Waits until site 2 has been asked for, so that the Stop meets a request in flight.
        QVERIFY(waitUntil([&f] { return requestsFor(f.server, "/site2.html") == 1; }, 20000));
        QElapsedTimer sinceStop;
        sinceStop.start();
        button->click();
        QVERIFY(waitUntil([&f] { return !f.tab.running(); }, 10000));
        QVERIFY2(sinceStop.elapsed() < 3000, qPrintable(QString::number(sinceStop.elapsed())));
        QVERIFY(b.running());
        QCOMPARE(button->text(), QStringLiteral("Compare"));
        QVERIFY(f.report().contains(QStringLiteral("The run was stopped before it was complete.")));
        // The other run is ended and waited for while its server and the event loop are still
        // there.
        b.stop();
        QVERIFY(waitUntil([&b] { return !b.running(); }, 10000));
    }

    // A column click sorts the view by numbers; the report keeps the run's
    // order.
    void sorting()
    {
        Fixture f;
        // With the user's page the body counts are 2, 2, 1 and 7 in the run's order, so sorting
        // either way has to move rows.
        f.results(QStringLiteral("/beta"), {"/site2.html", "/site1.html", "/site7.html"});
        f.tick({"Beta"});
        f.compare();
        QTreeWidget *list = f.tab.resultList();
        // Emits the header's signal directly, which has the effect of a click on the body column.
        // The first click sorts upwards to 1, 2, 2, 7, the second turns this round.
        list->header()->sectionClicked(3);
        QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("1"));
        QCOMPARE(list->topLevelItem(3)->text(3), QStringLiteral("7"));
        list->header()->sectionClicked(3);
        QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("7"));
        // Row 1 of the run is still site 2, first in Beta's list with 2 in the body, although the
        // view has been sorted twice.
        QCOMPARE(f.tab.run().rows().at(1).position, 1);
        QCOMPARE(f.tab.run().rows().at(1).counts.body, 2);
    }

    // "View this page" opens the first selected row's page; a row without
    // a page opens nothing, an empty list shows no menu.
    void viewThisPage()
    {
        Fixture f;
        PopupMenu &menu = f.tc.menus;
        menu.Clear();
        menu.AddItem(QStringLiteral("-Optimizer"), {}, 0, 0, -1, false, true, {});
        menu.AddItem(QStringLiteral("View this page"), {}, 0, 0, -1, false, true, QStringLiteral("View"));
        menu.Store(QStringLiteral("Opt"));
        int shown = 0;
        // Stands in for the user: it counts how often the menu comes up and picks the second
        // entry, "View this page", the one after the title line.
        menu.setChooser([&shown](PopupMenu &) {
            ++shown;
            return 2;
        });
        QTreeWidget *list = f.tab.resultList();
        rightClick(list);
        QCOMPARE(shown, 0);

        f.server.serve(QStringLiteral("/alpha"), "<p>Nothing was found</p>");
        f.results(QStringLiteral("/beta"), {"/site1.html"});
        f.tick({"Alpha", "Beta"});
        f.compare();
        // Row 2 is selected before row 1, but "first" goes by the place in the list. Row 1 is
        // Alpha's "No results", so nothing opens although row 2 has a page.
        list->topLevelItem(2)->setSelected(true);
        list->topLevelItem(1)->setSelected(true);
        rightClick(list);
        QCOMPARE(shown, 1);
        QCOMPARE(f.tc.env.shell.opened().size(), 0); // "No results"
        list->topLevelItem(1)->setSelected(false);
        rightClick(list);
        QCOMPARE(f.tc.env.shell.opened().size(), 1);
        QCOMPARE(f.tc.env.shell.opened().first().target, f.server.url(QStringLiteral("/site1.html")));
    }

    void browse()
    {
        Fixture f;
        QLineEdit *page = f.control<QLineEdit>("Text33");
        page->setText(QStringLiteral("http://"));
        // The answers are used in this order: the first dialog is cancelled, the second returns a
        // file.
        f.tc.env.dialogs.answerOpen(std::nullopt);
        f.tc.env.dialogs.answerOpen(QStringLiteral("/home/me/index.html"));
        f.control<QToolButton>("Command38")->click();
        // A cancelled dialog leaves the box as it was.
        QCOMPARE(page->text(), QStringLiteral("http://"));
        f.control<QToolButton>("Command38")->click();
        QCOMPARE(page->text(), QStringLiteral("/home/me/index.html"));
        const ScriptedDialogs::Shown &shown = f.tc.env.dialogs.shown().last();
        QCOMPARE(shown.title, QStringLiteral("Choose a your file."));
        QCOMPARE(shown.filter, QStringLiteral("HTML files (*.htm; *.html)|*.htm; *.html"));
        QCOMPARE(shown.text, QString());
    }

    void enterInPageBox()
    {
        Fixture f;
        f.results(QStringLiteral("/beta"), {});
        f.tick({"Beta"});
        // The tab must be visible for the page box to take the focus, and the events must be
        // processed before the button's state is read.
        f.tab.show();
        QLineEdit *page = f.control<QLineEdit>("Text33");
        page->setFocus();
        QApplication::processEvents();
        // Compare is the default button while the focus is in the page box; at the end of the test
        // the focus moves to the term box and the button must lose that state.
        QVERIFY(f.control<QPushButton>("Command39")->isDefault());
        QTest::keyClick(page, Qt::Key_Return);
        QVERIFY(f.tab.running());
        QVERIFY(waitUntil([&f] { return !f.tab.running(); }, 30000));
        // One press of Return starts one run, so there is one search.
        QCOMPARE(requestsFor(f.server, "/beta"), 1);
        f.control<QLineEdit>("Text32")->setFocus();
        QApplication::processEvents();
        QVERIFY(!f.control<QPushButton>("Command39")->isDefault());
    }
};

// Supplies main() with the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestOptimizerTab)
#include "testoptimizertab.moc"
