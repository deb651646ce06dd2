// The crawl against the local HTTP server: what each depth fetches and
// marks, the marks of duplicates, failures and downloads, Stop, and the
// same result with one connection and with eight.

#include "linkcheck/linkcrawl.h"
#include "linkcheck/linkreport.h"
#include "linkcheck/linktree.h"
#include "platform/settingsstore.h"
#include "tests/linkcheck/fixturesite.h"
#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testenvironment.h"

#include <QFile>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace {

// Sent by every Run and compared by depths() with the User-Agent header of the requests the server
// saw.
const QString AGENT = QStringLiteral("Mozilla/4.0 (compatible; MSIE 4.01; Windows 98; DURO008)");

// One crawl with its tree and settings. The tree is declared before the crawl that refers to it,
// so it is built first and destroyed last. Tests may change settings between the constructor and
// go(), because go() hands them to start() only then.
struct Run
{
    LinkTree tree;
    LinkCrawl crawl{tree};
    LinkCrawl::Settings settings;

    // The timeouts are kept short so that refused and stalled addresses fail well within the 60000
    // ms that go() allows by default.
    Run(const QString &start, int depth, int connections = 8)
    {
        settings.startUrl = start;
        settings.depth = depth;
        settings.connections = connections;
        settings.request.userAgent = AGENT;
        settings.request.connectTimeout = 2;
        settings.request.stallTimeout = 1;
    }

    // The run through start() and its one finished().
    LinkCrawl::End go(int ms = 60000)
    {
        // Both locals are written by the lambda below through references. The value in end counts
        // only if count reaches exactly 1.
        int count = 0;
        LinkCrawl::End end = LinkCrawl::End::Stopped;
        // Connected before start(), so that a finished() emitted from within start() is counted
        // too.
        const QMetaObject::Connection c = QObject::connect(&crawl, &LinkCrawl::finished, [&](LinkCrawl::End e) {
            end = e;
            ++count;
        });
        crawl.start(settings);
        // Running out of time only warns here. The count is then still 0, and the return value
        // makes the caller's comparison fail.
        if (!waitUntil([&] { return count > 0; }, ms))
            qWarning("the run did not end");
        // Exactly one finished.
        QTest::qWait(20);
        // The lambda refers to locals of this call, while the crawl lives on in Run. Left
        // connected, a later finished() would write to variables that are gone. stopMidRun() calls
        // go() twice on one Run and depends on this.
        QObject::disconnect(c);
        if (count != 1)
            qWarning("finished came %d times", count);
        // No finished() or more than one gives -1, which is none of the ends the tests compare
        // with. With two signals, count is 2 and even a last end of Finished does not pass.
        return count == 1 ? end : LinkCrawl::End(-1);
    }

    // Looks a mark up by the key of its node: "FILE:" and the address for a link, the bare address
    // for a picture. find() gives 0 for an unknown key, and "(none)" then lets a test check that
    // an address never entered the tree.
    QString image(const QString &key) const
    {
        const int node = tree.find(key);
        return node ? tree.node(node).image : QStringLiteral("(none)");
    }
    // The label of a node, looked up as in image(). A repeated address has "   (Multiple
    // Instances)" after the label, with three spaces before the bracket.
    QString text(const QString &key) const
    {
        const int node = tree.find(key);
        return node ? tree.node(node).text : QStringLiteral("(none)");
    }
};

// Requests as "METHOD path", in the order the server saw them, sorted,
// since requests overlap.
QStringList requestsOf(const TestHttpServer &server)
{
    // Repeated requests stay in the list, which lets callers count one of them or look for
    // duplicates. The list is a copy of what has arrived so far, so take it after the run has
    // ended.
    QStringList out;
    for (const TestHttpServer::Request &r : server.requests())
        out << QString::fromLatin1(r.method + ' ' + r.path);
    out.sort();
    return out;
}

// Listening without a port number makes the system pick a free one. The probe closes as the
// function returns, so nothing of this test listens there and a connection is refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

// Each test slot builds its own server and Run, so the tests share no crawl state. A slot whose
// name ends in _data supplies the rows for the slot of the same name, which runs once for each
// row.
class TestLinkCrawl final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void depths_data();
    void depths();
    void marks();
    void sameResultWithOneOrEightConnections_data();
    void sameResultWithOneOrEightConnections();
    void unreachableAndStallingGoOn();
    void startPageFailures();
    void movedStartPage();
    void stopMidRun();
    void duplicatesAreNotQueued();
    void pageOverTheLimit_data();
    void pageOverTheLimit();
    void tricklingPageTakesTooLong();
    void redirectLoop();
    void statusGrowsWhileAPageComes();
    void besideAnEndlessRun_data();
    void besideAnEndlessRun();
};

void TestLinkCrawl::depths_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QStringList>("fetched"); // chain pages fetched
    QTest::addColumn<QString>("pending");     // first chain page left "warning"

    // The start page is depth 0 and a.html, which links to c.html, is depth 1. So depth 1 reads
    // a.html and leaves c.html pending, while depth 3 reads c.html and d.html and leaves e.html
    // pending.
    QTest::newRow("1") << 1 << QStringList{} << "c.html";
    QTest::newRow("2") << 2 << QStringList{"c.html"} << "d.html";
    QTest::newRow("3") << 3 << QStringList{"c.html", "d.html"} << "e.html";
    QTest::newRow("4") << 4 << QStringList{"c.html", "d.html", "e.html"} << "f.html";
    QTest::newRow("5") << 5 << QStringList{"c.html", "d.html", "e.html", "f.html"} << "g.html";
}

void TestLinkCrawl::depths()
{
    QFETCH(int, depth);
    QFETCH(QStringList, fetched);
    QFETCH(QString, pending);

    TestHttpServer server;
    QVERIFY(server.listen());
    serveFixtureSite(server);
    Run run(server.url(QStringLiteral("/index.html")), depth);
    QCOMPARE(run.go(), LinkCrawl::End::Finished);
    // The level reached must equal the depth asked for, so the run neither ends early nor goes one
    // level further.
    QCOMPARE(run.crawl.level(), depth);

    for (const QString &name : fetched) {
        QCOMPARE(run.image(QStringLiteral("FILE:") + server.url(u'/' + name)), QStringLiteral("ok"));
        QVERIFY(requestsOf(server).contains(QStringLiteral("GET /") + name));
    }
    // A link just past the last depth is in the tree, found on the page before it, but is not
    // requested. Both halves are checked, since the mark alone would not show a needless fetch.
    QCOMPARE(run.image(QStringLiteral("FILE:") + server.url(u'/' + pending)), QStringLiteral("warning"));
    QVERIFY(!requestsOf(server).contains(QStringLiteral("GET /") + pending));
    // The image of f.html is checked by the level that fetches f.html.
    QCOMPARE(run.image(server.url(QStringLiteral("/img/f.png"))), depth == 5 ? QStringLiteral("img") : "(none)");
    // Nothing is ever requested twice, pages fetched ahead included.
    const QStringList requests = requestsOf(server);
    // The set drops duplicates, so equal sizes mean that no request came twice. The method is part
    // of the text: a HEAD and a GET for one path would count as two different requests.
    QCOMPARE(QSet<QString>(requests.begin(), requests.end()).size(), requests.size());
    for (const TestHttpServer::Request &r : server.requests())
        QCOMPARE(r.header("User-Agent"), AGENT.toLatin1());
}

void TestLinkCrawl::marks()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    serveFixtureSite(server);
    const QString start = server.url(QStringLiteral("/index.html"));
    Run run(start, 2);
    QCOMPARE(run.go(), LinkCrawl::End::Finished);
    // Builds the key of a link on this server. Pictures are looked up by server.url() without the
    // "FILE:" prefix.
    const auto page = [&](const char *path) { return QStringLiteral("FILE:") + server.url(QString::fromLatin1(path)); };

    // Node 1 is the start page, and its key is the bare address. A link back to it has a node of
    // its own under the "FILE:" key, checked further down.
    QCOMPARE(run.tree.node(1).key, start);
    QCOMPARE(run.tree.node(1).image, QStringLiteral("htmlfile"));
    // One node for a.html and a.html#part, marked once; fetched once.
    QCOMPARE(run.text(page("/a.html")), QStringLiteral("a.html   (Multiple Instances)"));
    QCOMPARE(run.image(page("/a.html")), QStringLiteral("ok"));
    QCOMPARE(run.text(page("/sub/b.html")), QStringLiteral("sub/b.html   (Multiple Instances)"));
    QCOMPARE(run.image(page("/missing.html")), QStringLiteral("error"));
    // The reason joins the status number and the phrase sent by the server.
    QCOMPARE(run.tree.node(run.tree.find(page("/missing.html"))).reason, QStringLiteral("404 Not Found"));
    QCOMPARE(run.image(page("/files/pack.zip")), QStringLiteral("ok"));
    // A download is asked for with HEAD, which tells whether it exists without transferring its
    // body.
    QVERIFY(requestsOf(server).contains(QStringLiteral("HEAD /files/pack.zip")));
    QCOMPARE(run.image(QStringLiteral("FILE:mailto:me@example.com")), QStringLiteral("email"));
    // Run leaves internalOnly as it is by default, and a link to another host then gets no node at
    // all, not even one marked as unchecked.
    QCOMPARE(run.image(QStringLiteral("FILE:http://other.invalid/x.html")), QStringLiteral("(none)"));
    QCOMPARE(run.image(server.url(QStringLiteral("/img/ok.png"))), QStringLiteral("img"));
    QCOMPARE(run.text(server.url(QStringLiteral("/img/ok.png"))), QStringLiteral("img/ok.png   (Multiple Instances)"));
    QCOMPARE(run.image(server.url(QStringLiteral("/img/broken.png"))), QStringLiteral("error"));
    QCOMPARE(run.image(server.url(QStringLiteral("/img/b.png"))), QStringLiteral("img"));
    // ../c.html from sub/ is the c.html that a.html links to.
    QCOMPARE(run.text(page("/c.html")), QStringLiteral("c.html   (Multiple Instances)"));
    // The link back to the start page is the start page, not fetched again.
    QCOMPARE(run.image(page("/index.html")), QStringLiteral("ok"));
    // The counterpart of the repeated links: an address met once keeps its plain label.
    QCOMPARE(run.text(page("/missing.html")), QStringLiteral("missing.html"));
    QCOMPARE(requestsOf(server).count(QStringLiteral("GET /index.html")), 1);
    // A text file is checked, but has no title to miss.
    QCOMPARE(run.image(page("/notes.txt")), QStringLiteral("ok"));
    // Entry 0 of this list is blank and the addresses start at 1. A page list without missing
    // titles is therefore one empty string, not an empty list.
    QCOMPARE(run.crawl.missingTitles(), (QStringList{QString(), server.url(QStringLiteral("/sub/b.html"))}));
    // Queue of depth 1: links then images in document order, each once
    // (a duplicate is never queued), checked images blank.
    const QStringList expectedL1{QString(), page("/a.html"), page("/sub/b.html"), page("/missing.html"),
                                 page("/files/pack.zip"), QStringLiteral("FILE:mailto:me@example.com"), QString(),
                                 QString()};
    // Entry 0 is blank here too. Entries 1 to 5 are the links, and the blanks at 6 and 7 are the
    // two checked pictures.
    QCOMPARE(run.crawl.levelList(1), expectedL1);
}

void TestLinkCrawl::sameResultWithOneOrEightConnections_data()
{
    QTest::addColumn<int>("depth");
    QTest::newRow("depth 2") << 2;
    QTest::newRow("depth 5") << 5;
}

// Crawls the same site with one connection and then with eight, turns everything each run produced
// into one text, and compares the two texts. The single connection is the reference, as its
// requests cannot overlap.
void TestLinkCrawl::sameResultWithOneOrEightConnections()
{
    QFETCH(int, depth);
    TestHttpServer server;
    QVERIFY(server.listen());
    serveFixtureSite(server);
    // Slow answers for some pages, so that answers arrive out of order.
    server.route(QStringLiteral("/a.html"), [](const TestHttpServer::Request &) {
        // The body is 82 bytes, so chunks of 8 make 11 of them with 2 ms between. That takes some
        // 20 ms, enough for other pages to overtake this one when eight connections are open.
        TestHttpServer::Response r;
        r.body = "<title>A</title><a href=\"c.html\">C</a><a href=\"h.html\">H</a><img src=\"img/ok.png\">";
        r.chunkSize = 8;
        r.chunkDelayMs = 2;
        return r;
    });
    // Both c.html and h.html link to d.html, so the tree would differ if the page that arrives
    // first decided where d.html belongs. The page has no title, which adds an entry whose place
    // in missingTitles() could vary as well.
    server.serve(QStringLiteral("/h.html"), "<a href=\"d.html\">D</a><img src=\"img/h.png\"><a href=\"g.html\">G</a>");

    QStringList results;
    for (const int connections : {1, 8}) {
        // A fresh environment for each pass, so that no setting or report file of the first
        // reaches the second.
        TestEnvironment env;
        env.registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
        env.registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
        Run run(server.url(QStringLiteral("/index.html")), depth, connections);
        const QString path = env.folder() + QStringLiteral("/report.html");
        LinkReport report(env.services);
        // A fixed time, because the real clock would put different times into the two reports and
        // make the comparison fail.
        report.setClock([] { return QDateTime(QDate(2026, 12, 26), QTime(20, 5)); });
        // begin() and finish() return something that tests false on success, hence the negation.
        // The report is begun before the crawl and finished after it, when the tree and the
        // missing titles are complete.
        QVERIFY(!report.begin(path, run.settings.startUrl));
        QCOMPARE(run.go(), LinkCrawl::End::Finished);
        QVERIFY(!report.finish(run.tree, run.crawl.missingTitles()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString all = run.tree.dump();
        // Goes one level past the deepest row, 5, so that entries queued beyond the last depth
        // would show up as a difference too.
        for (int d = 1; d <= 6; ++d)
            all += run.crawl.levelList(d).join(u'\n') + u'\n';
        all += run.crawl.missingTitles().join(u'\n') + QString::fromLatin1(file.readAll());
        results << all;
    }
    // Prints the result of the single connection for reading by hand. The comparison below runs
    // either way.
    if (qEnvironmentVariableIsSet("LINKCRAWL_DUMP"))
        qInfo().noquote() << results.at(0);
    QCOMPARE(results.at(1), results.at(0));
}

void TestLinkCrawl::unreachableAndStallingGoOn()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    // The port differs from that of the test server, so this link counts as external. It is the
    // reason internalOnly is turned off below.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/dead.html").arg(closedPort());
    server.serve(QStringLiteral("/index.html"),
                 ("<title>S</title><a href=\"" + dead + "\">dead</a><a href=\"ok.html\">ok</a>"
                  "<img src=\"img/stall.png\"><img src=\"img/fine.png\"><img src=\"img/nohead.png\">")
                     .toLatin1());
    server.serve(QStringLiteral("/ok.html"), "<title>ok</title>");
    server.serve(QStringLiteral("/img/fine.png"), "PNG", "image/png");
    // A server that refuses HEAD is asked with GET.
    server.route(QStringLiteral("/img/nohead.png"), [](const TestHttpServer::Request &request) {
        // HEAD gets 405 and any other method the picture, so the "img" mark expected below can
        // only come from a second request with GET.
        TestHttpServer::Response r;
        if (request.method == "HEAD")
            r.status = 405, r.reason = "Method Not Allowed";
        r.contentType = "image/png";
        r.body = "PNG";
        return r;
    });
    server.route(QStringLiteral("/img/stall.png"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        // No answer comes, so this request ends by the stall timeout set in Run.
        r.stall = true;
        return r;
    });
    Run run(server.url(QStringLiteral("/index.html")), 1);
    run.settings.internalOnly = false;
    QCOMPARE(run.go(), LinkCrawl::End::Finished);

    QCOMPARE(run.image(QStringLiteral("FILE:") + dead), QStringLiteral("error"));
    // The failure text must name the cause, a refused connection, and not merely report an error.
    QVERIFY(run.tree.node(run.tree.find(QStringLiteral("FILE:") + dead)).reason.contains(QLatin1String("refused")));
    QCOMPARE(run.image(server.url(QStringLiteral("/img/stall.png"))), QStringLiteral("error"));
    QCOMPARE(run.image(server.url(QStringLiteral("/img/fine.png"))), QStringLiteral("img"));
    QCOMPARE(run.image(server.url(QStringLiteral("/img/nohead.png"))), QStringLiteral("img"));
    QCOMPARE(run.image(QStringLiteral("FILE:") + server.url(QStringLiteral("/ok.html"))), QStringLiteral("ok"));
    // The refused page and the stalled picture. nohead.png is not among them: its server answered,
    // even if the first answer was 405.
    QCOMPARE(run.crawl.unreachable().size(), 2);
}

void TestLinkCrawl::startPageFailures()
{
    {
        // Nothing listens on the port. The start page already has its node when the connection
        // fails, so the tree holds one entry and not none.
        Run run(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()), 2);
        QCOMPARE(run.go(), LinkCrawl::End::StartUnreachable);
        QCOMPARE(run.crawl.startError().number, 26002);
        QCOMPARE(run.tree.count(), 1);
    }
    {
        // The address has no scheme and is turned down before any node is made, which leaves the
        // tree empty.
        Run run(QStringLiteral("www.example.com"), 2);
        QCOMPARE(run.go(), LinkCrawl::End::NotWeb);
        QCOMPARE(run.tree.count(), 0);
    }
    {
        // A start page answering 404 is read all the same.
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.status = 404;
            r.reason = "Not Found";
            r.body = "<a href=\"x.html\">x</a>";
            return r;
        });
        server.serve(QStringLiteral("/x.html"), "<title>x</title>");
        Run run(server.url(QStringLiteral("/")), 1);
        QCOMPARE(run.go(), LinkCrawl::End::Finished);
        QCOMPARE(run.tree.node(1).image, QStringLiteral("htmlfile"));
        QCOMPARE(run.image(QStringLiteral("FILE:") + server.url(QStringLiteral("/x.html"))), QStringLiteral("ok"));
        // The 404 page has no title and is listed for it like any other page that was read.
        QCOMPARE(run.crawl.missingTitles(), (QStringList{QString(), server.url(QStringLiteral("/"))}));
    }
}

void TestLinkCrawl::movedStartPage()
{
    // The start address moves to another host name: that is the site.
    TestHttpServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/index.html"), "<title>S</title><a href=\"a.html\">a</a>");
    server.serve(QStringLiteral("/a.html"), "<title>A</title>");
    server.route(QStringLiteral("/old"), [&](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.status = 301;
        r.reason = "Moved Permanently";
        // The target is absolute and names the host that server.url() uses, not the localhost of
        // the start address.
        r.headers.append({"Location", server.url(QStringLiteral("/index.html")).toLatin1()});
        return r;
    });
    // a.html is internal only when measured against the address after the redirect. Measured
    // against localhost it would be external and get no node.
    Run run(QStringLiteral("http://localhost:%1/old").arg(server.port()), 1);
    QCOMPARE(run.go(), LinkCrawl::End::Finished);
    QCOMPARE(run.image(QStringLiteral("FILE:") + server.url(QStringLiteral("/a.html"))), QStringLiteral("ok"));
}

void TestLinkCrawl::stopMidRun()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    serveFixtureSite(server);
    Run run(server.url(QStringLiteral("/index.html")), 5);
    // Stop while c.html is on its way; it never answers.
    server.route(QStringLiteral("/c.html"), [&](const TestHttpServer::Request &) {
        // stop() is put off to the next turn of the event loop, so it runs after this handler has
        // returned and the server has taken the stalled response.
        QTimer::singleShot(0, &run.crawl, [&] { run.crawl.stop(); });
        TestHttpServer::Response r;
        r.stall = true;
        return r;
    });
    // The second allowed includes the 20 ms that go() waits for a surplus finished(). Stop has to
    // drop the open request, not wait for an answer.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(run.go(), LinkCrawl::End::Stopped);
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY(!run.crawl.running());
    // A request cut off by Stop leaves its link pending. "error" is for addresses that were tried
    // and failed.
    QCOMPARE(run.image(QStringLiteral("FILE:") + server.url(QStringLiteral("/c.html"))), QStringLiteral("warning"));
    QCOMPARE(run.image(QStringLiteral("FILE:") + server.url(QStringLiteral("/a.html"))), QStringLiteral("ok"));
    // A new run starts with its stop flag cleared.
    server.serve(QStringLiteral("/c.html"), "<title>C</title>");
    QCOMPARE(run.go(), LinkCrawl::End::Finished);
    QCOMPARE(run.image(QStringLiteral("FILE:") + server.url(QStringLiteral("/c.html"))), QStringLiteral("ok"));
}

void TestLinkCrawl::duplicatesAreNotQueued()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    // The same link and image written many times, and in two spellings.
    QByteArray index = "<title>S</title>";
    // 2000 rounds of four references make 8000 in all, but to three targets: a.html, b.html and
    // i.png. "./a.html" resolves to the same address as "a.html".
    for (int i = 0; i < 2000; ++i)
        index += "<a href=\"a.html\">a</a><a href=\"./a.html\">a2</a><img src=\"i.png\"><a href=\"b.html\">b</a>";
    server.serve(QStringLiteral("/index.html"), index);
    QByteArray a = "<title>A</title>";
    for (int i = 0; i < 1000; ++i)
        a += "<a href=\"b.html\">b</a><a href=\"c.html\">c</a><img src=\"i.png\">";
    server.serve(QStringLiteral("/a.html"), a);
    server.serve(QStringLiteral("/b.html"), "<title>B</title><a href=\"a.html\">a</a>");
    server.serve(QStringLiteral("/c.html"), "<title>C</title>");
    server.serve(QStringLiteral("/i.png"), "PNG", "image/png");
    Run run(server.url(QStringLiteral("/index.html")), 2);
    QCOMPARE(run.go(), LinkCrawl::End::Finished);
    const auto page = [&](const char *path) { return QStringLiteral("FILE:") + server.url(QString::fromLatin1(path)); };
    // Each link queued once, at the level it was first met; the image
    // entry blank once checked.
    QCOMPARE(run.crawl.levelList(1), (QStringList{QString(), page("/a.html"), page("/b.html"), QString()}));
    // b.html is linked from a.html as well, but was queued at level 1 and does not appear again.
    // Only c.html is new at this level.
    QCOMPARE(run.crawl.levelList(2), (QStringList{QString(), page("/c.html")}));
    QCOMPARE(run.text(page("/a.html")), QStringLiteral("a.html   (Multiple Instances)"));
    QCOMPARE(run.text(page("/b.html")), QStringLiteral("b.html   (Multiple Instances)"));
    QCOMPARE(run.text(page("/c.html")), QStringLiteral("c.html   (Multiple Instances)"));
    QCOMPARE(run.text(server.url(QStringLiteral("/i.png"))), QStringLiteral("i.png   (Multiple Instances)"));
    // The start page, the three linked pages and the picture. Thousands of repeats change labels
    // but add no nodes.
    QCOMPARE(run.tree.count(), 5);
    QCOMPARE(requestsOf(server).count(QStringLiteral("HEAD /i.png")), 1);
}

void TestLinkCrawl::pageOverTheLimit_data()
{
    // The two rows make the limit apply in different ways: a declared length is known before the
    // body arrives, while in a chunked answer the excess shows only as bytes come in.
    QTest::addColumn<int>("chunkSize"); // 0: the length is declared
    QTest::newRow("declared length") << 0;
    QTest::newRow("chunked") << 900;
}

void TestLinkCrawl::pageOverTheLimit()
{
    QFETCH(int, chunkSize);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/index.html"), "<title>S</title><a href=\"big.html\">big</a>");
    server.route(QStringLiteral("/big.html"), [chunkSize](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        // The title and the first link take 46 bytes, and the second link starts at byte 5046. A
        // limit of 2000 falls among the spaces, in the third chunk of 900, so the first link is
        // whole and the second is never seen.
        r.body = "<title>Big</title><a href=\"kept.html\">kept</a>" + QByteArray(5000, ' ')
                 + "<a href=\"cut.html\">cut</a>";
        r.chunkSize = chunkSize;
        return r;
    });
    server.serve(QStringLiteral("/kept.html"), "<title>K</title>");
    Run run(server.url(QStringLiteral("/index.html")), 2);
    // Set after Run is built and before go(), so that start() receives it.
    run.settings.request.pageLimit = 2000;
    QCOMPARE(run.go(), LinkCrawl::End::Finished);
    const auto page = [&](const char *path) { return QStringLiteral("FILE:") + server.url(QString::fromLatin1(path)); };
    // It exists: found, and the links of the part read are checked.
    QCOMPARE(run.image(page("/big.html")), QStringLiteral("ok"));
    QVERIFY(run.tree.node(run.tree.find(page("/big.html"))).reason.contains(QLatin1String("first 2000 bytes")));
    QCOMPARE(run.image(page("/kept.html")), QStringLiteral("ok"));
    QCOMPARE(run.image(page("/cut.html")), QStringLiteral("(none)"));
    // Just the blank entry 0: the title of big.html lies in the part that was read and counts as
    // present.
    QCOMPARE(run.crawl.missingTitles(), QStringList{QString()});
    QVERIFY(run.crawl.unreachable().isEmpty());
}

void TestLinkCrawl::tricklingPageTakesTooLong()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/index.html"),
                 "<title>S</title><a href=\"trickle.html\">t</a><a href=\"fine.html\">f</a>");
    server.serve(QStringLiteral("/fine.html"), "<title>F</title>");
    // 2 bytes every half second, without end.
    server.route(QStringLiteral("/trickle.html"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        // One chunk holds the whole body, and endless keeps it coming, so the page never completes
        // by itself.
        r.body = "<p";
        r.chunkSize = 2;
        r.chunkDelayMs = 500;
        r.endless = true;
        return r;
    });
    Run run(server.url(QStringLiteral("/index.html")), 1);
    // Raised from the 1 that Run sets, so that the half-second gaps do not pass for a stall. What
    // ends this page is timeLimit, which covers the whole transfer however steadily bytes arrive.
    run.settings.request.stallTimeout = 2;
    run.settings.request.timeLimit = 2;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(run.go(20000), LinkCrawl::End::Finished);
    // Well below the 20000 ms given to go(), so the run has to end by the time limit and not just
    // before the test gives up.
    QVERIFY(clock.elapsed() < 10000);
    const QString key = QStringLiteral("FILE:") + server.url(QStringLiteral("/trickle.html"));
    QCOMPARE(run.image(key), QStringLiteral("error"));
    QVERIFY2(run.tree.node(run.tree.find(key)).reason.contains(QLatin1String("took too long")),
             qPrintable(run.tree.node(run.tree.find(key)).reason));
    QCOMPARE(run.image(QStringLiteral("FILE:") + server.url(QStringLiteral("/fine.html"))), QStringLiteral("ok"));
    // It answered: not among the pages that could not be reached.
    QVERIFY(run.crawl.unreachable().isEmpty());
}

void TestLinkCrawl::redirectLoop()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/index.html"), "<title>S</title><a href=\"loop.html\">l</a><img src=\"loop.png\">");
    for (const QString &path : {QStringLiteral("/loop.html"), QStringLiteral("/loop.png")}) {
        // The path is captured by value because the loop variable is gone when a request arrives.
        // The server is captured by reference and outlives its handlers' use. Each address
        // redirects to itself.
        server.route(path, [&server, path](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.status = 302;
            r.reason = "Found";
            r.headers.append({"Location", server.url(path).toLatin1()});
            return r;
        });
    }
    Run run(server.url(QStringLiteral("/index.html")), 1);
    QCOMPARE(run.go(), LinkCrawl::End::Finished);
    // One link key and one picture key, since the two kinds are checked in different ways and both
    // must notice the loop.
    for (const QString &key : {QStringLiteral("FILE:") + server.url(QStringLiteral("/loop.html")),
                              server.url(QStringLiteral("/loop.png"))}) {
        QCOMPARE(run.image(key), QStringLiteral("error"));
        QVERIFY(run.tree.node(run.tree.find(key)).reason.contains(QLatin1String("redirects in a loop")));
    }
    // Its own reason, not "unable to connect".
    QVERIFY(run.crawl.unreachable().isEmpty());
}

void TestLinkCrawl::statusGrowsWhileAPageComes()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/index.html"), "<title>S</title><a href=\"slow.html\">s</a>");
    server.route(QStringLiteral("/slow.html"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        // The title element is 19 bytes, so the page is exactly 3000. In chunks of 300 that makes
        // 10, with 80 ms between them, which leaves time for several status texts.
        r.body = "<title>Slow</title>" + QByteArray(3000 - 19, 's');
        r.chunkSize = 300;
        r.chunkDelayMs = 80;
        return r;
    });
    Run run(server.url(QStringLiteral("/index.html")), 1);
    QStringList shown;
    // Other status texts pass through the same signal. The ending picks out the byte counts of
    // this page, such as "300 Bytes (/slow.html)".
    QObject::connect(&run.crawl, &LinkCrawl::status, [&](const QString &text) {
        if (text.endsWith(QLatin1String(" Bytes (/slow.html)")))
            shown << text;
    });
    QCOMPARE(run.go(), LinkCrawl::End::Finished);
    // Several counts while it came, growing, the last the whole page.
    QVERIFY2(shown.size() >= 3, qPrintable(shown.join(u'|')));
    QCOMPARE(shown.last(), QStringLiteral("3000 Bytes (/slow.html)"));
    // The number before the first space is the count. Equal neighbours are allowed, as a text may
    // be repeated before more bytes arrive, but a count must not fall.
    for (int i = 1; i < shown.size(); ++i)
        QVERIFY(shown.at(i).section(u' ', 0, 0).toInt() >= shown.at(i - 1).section(u' ', 0, 0).toInt());
    // Shows that the first text came while the page was still loading.
    QVERIFY(shown.first().section(u' ', 0, 0).toInt() < 3000);
}

void TestLinkCrawl::besideAnEndlessRun_data()
{
    QTest::addColumn<bool>("stopIt");
    QTest::newRow("ends on its own time") << false;
    QTest::newRow("its own Stop") << true;
}

// Times the crawl by itself first, then repeats it while an EndlessRun works on a second server.
// Neither may slow down, change or stop the other.
void TestLinkCrawl::besideAnEndlessRun()
{
    QFETCH(bool, stopIt);
    TestHttpServer server;
    QVERIFY(server.listen());
    serveFixtureSite(server);
    // One slow link: it answers after two seconds.
    server.route(QStringLiteral("/c.html"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.body = "<title>C</title><a href=\"d.html\">D</a>";
        r.delayMs = 2000;
        return r;
    });
    TestHttpServer monitored;
    QVERIFY(monitored.listen());
    monitored.route(QStringLiteral("/"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.body = "<title>M</title>";
        r.delayMs = 300;
        return r;
    });

    QString alone;
    // The measured time is the yardstick for the shared run, so the limits below follow the speed
    // of the machine.
    qint64 aloneMs = 0;
    {
        Run run(server.url(QStringLiteral("/index.html")), 3);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(run.go(), LinkCrawl::End::Finished);
        aloneMs = clock.elapsed();
        alone = run.tree.dump();
    }

    Run run(server.url(QStringLiteral("/index.html")), 3);
    EndlessRun other(monitored.url(QStringLiteral("/")), 200);
    // Empty until finished() arrives, which tells a run that has not ended from any of its
    // results.
    std::optional<LinkCrawl::End> end;
    QObject::connect(&run.crawl, &LinkCrawl::finished, [&](LinkCrawl::End e) { end = e; });
    QElapsedTimer clock;
    clock.start();
    run.crawl.start(run.settings);
    // Starts after the crawl is under way, so that the two overlap.
    QTimer::singleShot(300, [&] { other.start(); });
    if (stopIt) {
        // At 1000 ms the 2000 ms delay of c.html has not run out, so Stop meets a crawl that is
        // still at work. It then has one more second to end.
        QTimer::singleShot(1000, [&] { run.crawl.stop(); });
        QVERIFY(waitUntil([&] { return end.has_value(); }, 10000));
        QCOMPARE(*end, LinkCrawl::End::Stopped);
        QVERIFY2(clock.elapsed() < 1000 + 1000, qPrintable(QString::number(clock.elapsed())));
    } else {
        // The wait is longer than the 3000 ms of slack checked below, so a crawl that was merely
        // slowed fails with both times in the message and not with a bare timeout.
        QVERIFY(waitUntil([&] { return end.has_value(); }, aloneMs + 10000));
        QCOMPARE(*end, LinkCrawl::End::Finished);
        QVERIFY2(clock.elapsed() < aloneMs + 3000,
                 qPrintable(QStringLiteral("%1 ms, alone %2 ms").arg(clock.elapsed()).arg(aloneMs)));
        QCOMPARE(run.tree.dump(), alone);
    }
    // The end of the crawl, by itself or by Stop, must leave the other run going, and that run
    // must have completed at least one check in the meantime.
    QVERIFY(other.running());
    QVERIFY(other.checks() >= 1);
    other.stop();
    // Waits for the other run to wind down before it and its server are destroyed at the end of
    // the test.
    QVERIFY(waitUntil([&] { return !other.running(); }, 5000));
}

// Creates an application object without a GUI. The sockets, timers and waits above need its event
// loop. The class is declared in this source file, so the generated moc code has to be included
// below it.
QTEST_GUILESS_MAIN(TestLinkCrawl)
#include "testlinkcrawl.moc"
