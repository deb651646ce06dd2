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

const QString AGENT = QStringLiteral("Mozilla/4.0 (compatible; MSIE 4.01; Windows 98; DURO008)");

struct Run
{
    LinkTree tree;
    LinkCrawl crawl{tree};
    LinkCrawl::Settings settings;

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
        int count = 0;
        LinkCrawl::End end = LinkCrawl::End::Stopped;
        const QMetaObject::Connection c = QObject::connect(&crawl, &LinkCrawl::finished, [&](LinkCrawl::End e) {
            end = e;
            ++count;
        });
        crawl.start(settings);
        if (!waitUntil([&] { return count > 0; }, ms))
            qWarning("the run did not end");
        // Exactly one finished.
        QTest::qWait(20);
        QObject::disconnect(c);
        if (count != 1)
            qWarning("finished came %d times", count);
        return count == 1 ? end : LinkCrawl::End(-1);
    }

    QString image(const QString &key) const
    {
        const int node = tree.find(key);
        return node ? tree.node(node).image : QStringLiteral("(none)");
    }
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
    QStringList out;
    for (const TestHttpServer::Request &r : server.requests())
        out << QString::fromLatin1(r.method + ' ' + r.path);
    out.sort();
    return out;
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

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
};

void TestLinkCrawl::depths_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QStringList>("fetched"); // chain pages fetched
    QTest::addColumn<QString>("pending");     // first chain page left "warning"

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
    QCOMPARE(run.crawl.level(), depth);

    for (const QString &name : fetched) {
        QCOMPARE(run.image(QStringLiteral("FILE:") + server.url(u'/' + name)), QStringLiteral("ok"));
        QVERIFY(requestsOf(server).contains(QStringLiteral("GET /") + name));
    }
    QCOMPARE(run.image(QStringLiteral("FILE:") + server.url(u'/' + pending)), QStringLiteral("warning"));
    QVERIFY(!requestsOf(server).contains(QStringLiteral("GET /") + pending));
    // The image of f.html is checked by the level that fetches f.html.
    QCOMPARE(run.image(server.url(QStringLiteral("/img/f.png"))), depth == 5 ? QStringLiteral("img") : "(none)");
    // Nothing is ever requested twice, pages fetched ahead included.
    const QStringList requests = requestsOf(server);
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
    const auto page = [&](const char *path) { return QStringLiteral("FILE:") + server.url(QString::fromLatin1(path)); };

    QCOMPARE(run.tree.node(1).key, start);
    QCOMPARE(run.tree.node(1).image, QStringLiteral("htmlfile"));
    // One node for a.html and a.html#part, marked once; fetched once.
    QCOMPARE(run.text(page("/a.html")), QStringLiteral("a.html   (Multiple Instances)"));
    QCOMPARE(run.image(page("/a.html")), QStringLiteral("ok"));
    QCOMPARE(run.text(page("/sub/b.html")), QStringLiteral("sub/b.html   (Multiple Instances)"));
    QCOMPARE(run.image(page("/missing.html")), QStringLiteral("error"));
    QCOMPARE(run.tree.node(run.tree.find(page("/missing.html"))).reason, QStringLiteral("404 Not Found"));
    QCOMPARE(run.image(page("/files/pack.zip")), QStringLiteral("ok"));
    QVERIFY(requestsOf(server).contains(QStringLiteral("HEAD /files/pack.zip")));
    QCOMPARE(run.image(QStringLiteral("FILE:mailto:me@example.com")), QStringLiteral("email"));
    QCOMPARE(run.image(QStringLiteral("FILE:http://other.invalid/x.html")), QStringLiteral("(none)"));
    QCOMPARE(run.image(server.url(QStringLiteral("/img/ok.png"))), QStringLiteral("img"));
    QCOMPARE(run.text(server.url(QStringLiteral("/img/ok.png"))), QStringLiteral("img/ok.png   (Multiple Instances)"));
    QCOMPARE(run.image(server.url(QStringLiteral("/img/broken.png"))), QStringLiteral("error"));
    QCOMPARE(run.image(server.url(QStringLiteral("/img/b.png"))), QStringLiteral("img"));
    // ../c.html from sub/ is the c.html that a.html links to.
    QCOMPARE(run.text(page("/c.html")), QStringLiteral("c.html   (Multiple Instances)"));
    // The link back to the start page is the start page, not fetched again.
    QCOMPARE(run.image(page("/index.html")), QStringLiteral("ok"));
    QCOMPARE(run.text(page("/missing.html")), QStringLiteral("missing.html"));
    QCOMPARE(requestsOf(server).count(QStringLiteral("GET /index.html")), 1);
    // A text file is checked, but has no title to miss.
    QCOMPARE(run.image(page("/notes.txt")), QStringLiteral("ok"));
    QCOMPARE(run.crawl.missingTitles(), (QStringList{QString(), server.url(QStringLiteral("/sub/b.html"))}));
    // Queue of depth 1: links then images in document order, each once
    // (a duplicate is never queued), checked images blank.
    const QStringList expectedL1{QString(), page("/a.html"), page("/sub/b.html"), page("/missing.html"),
                                 page("/files/pack.zip"), QStringLiteral("FILE:mailto:me@example.com"), QString(),
                                 QString()};
    QCOMPARE(run.crawl.levelList(1), expectedL1);
}

void TestLinkCrawl::sameResultWithOneOrEightConnections_data()
{
    QTest::addColumn<int>("depth");
    QTest::newRow("depth 2") << 2;
    QTest::newRow("depth 5") << 5;
}

void TestLinkCrawl::sameResultWithOneOrEightConnections()
{
    QFETCH(int, depth);
    TestHttpServer server;
    QVERIFY(server.listen());
    serveFixtureSite(server);
    // Slow answers for some pages, so that answers arrive out of order.
    server.route(QStringLiteral("/a.html"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.body = "<title>A</title><a href=\"c.html\">C</a><a href=\"h.html\">H</a><img src=\"img/ok.png\">";
        r.chunkSize = 8;
        r.chunkDelayMs = 2;
        return r;
    });
    server.serve(QStringLiteral("/h.html"), "<a href=\"d.html\">D</a><img src=\"img/h.png\"><a href=\"g.html\">G</a>");

    QStringList results;
    for (const int connections : {1, 8}) {
        TestEnvironment env;
        env.registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
        env.registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
        Run run(server.url(QStringLiteral("/index.html")), depth, connections);
        const QString path = env.folder() + QStringLiteral("/report.html");
        LinkReport report(env.services);
        report.setClock([] { return QDateTime(QDate(2026, 12, 26), QTime(20, 5)); });
        QVERIFY(!report.begin(path, run.settings.startUrl));
        QCOMPARE(run.go(), LinkCrawl::End::Finished);
        QVERIFY(!report.finish(run.tree, run.crawl.missingTitles()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString all = run.tree.dump();
        for (int d = 1; d <= 6; ++d)
            all += run.crawl.levelList(d).join(u'\n') + u'\n';
        all += run.crawl.missingTitles().join(u'\n') + QString::fromLatin1(file.readAll());
        results << all;
    }
    if (qEnvironmentVariableIsSet("LINKCRAWL_DUMP"))
        qInfo().noquote() << results.at(0);
    QCOMPARE(results.at(1), results.at(0));
}

void TestLinkCrawl::unreachableAndStallingGoOn()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    const QString dead = QStringLiteral("http://127.0.0.1:%1/dead.html").arg(closedPort());
    server.serve(QStringLiteral("/index.html"),
                 ("<title>S</title><a href=\"" + dead + "\">dead</a><a href=\"ok.html\">ok</a>"
                  "<img src=\"img/stall.png\"><img src=\"img/fine.png\"><img src=\"img/nohead.png\">")
                     .toLatin1());
    server.serve(QStringLiteral("/ok.html"), "<title>ok</title>");
    server.serve(QStringLiteral("/img/fine.png"), "PNG", "image/png");
    // A server that refuses HEAD is asked with GET.
    server.route(QStringLiteral("/img/nohead.png"), [](const TestHttpServer::Request &request) {
        TestHttpServer::Response r;
        if (request.method == "HEAD")
            r.status = 405, r.reason = "Method Not Allowed";
        r.contentType = "image/png";
        r.body = "PNG";
        return r;
    });
    server.route(QStringLiteral("/img/stall.png"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.stall = true;
        return r;
    });
    Run run(server.url(QStringLiteral("/index.html")), 1);
    run.settings.internalOnly = false;
    QCOMPARE(run.go(), LinkCrawl::End::Finished);

    QCOMPARE(run.image(QStringLiteral("FILE:") + dead), QStringLiteral("error"));
    QVERIFY(run.tree.node(run.tree.find(QStringLiteral("FILE:") + dead)).reason.contains(QLatin1String("refused")));
    QCOMPARE(run.image(server.url(QStringLiteral("/img/stall.png"))), QStringLiteral("error"));
    QCOMPARE(run.image(server.url(QStringLiteral("/img/fine.png"))), QStringLiteral("img"));
    QCOMPARE(run.image(server.url(QStringLiteral("/img/nohead.png"))), QStringLiteral("img"));
    QCOMPARE(run.image(QStringLiteral("FILE:") + server.url(QStringLiteral("/ok.html"))), QStringLiteral("ok"));
    QCOMPARE(run.crawl.unreachable().size(), 2);
}

void TestLinkCrawl::startPageFailures()
{
    {
        Run run(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()), 2);
        QCOMPARE(run.go(), LinkCrawl::End::StartUnreachable);
        QCOMPARE(run.crawl.startError().number, 26002);
        QCOMPARE(run.tree.count(), 1);
    }
    {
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
        r.headers.append({"Location", server.url(QStringLiteral("/index.html")).toLatin1()});
        return r;
    });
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
        QTimer::singleShot(0, &run.crawl, [&] { run.crawl.stop(); });
        TestHttpServer::Response r;
        r.stall = true;
        return r;
    });
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(run.go(), LinkCrawl::End::Stopped);
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY(!run.crawl.running());
    QCOMPARE(run.image(QStringLiteral("FILE:") + server.url(QStringLiteral("/c.html"))), QStringLiteral("warning"));
    QCOMPARE(run.image(QStringLiteral("FILE:") + server.url(QStringLiteral("/a.html"))), QStringLiteral("ok"));
    // A new run starts with its stop flag cleared.
    server.serve(QStringLiteral("/c.html"), "<title>C</title>");
    QCOMPARE(run.go(), LinkCrawl::End::Finished);
    QCOMPARE(run.image(QStringLiteral("FILE:") + server.url(QStringLiteral("/c.html"))), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(TestLinkCrawl)
#include "testlinkcrawl.moc"
