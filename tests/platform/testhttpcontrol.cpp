/*
 * Drives HttpControl against servers on the local machine and checks what a caller sees: order and
 * completeness of the data events, error numbers and texts, the header lines sent, the local file.
 * Before a test function or data row runs, init() makes a new TestHttpServer; the test then sets
 * up a route, configures a control, connects its handlers and waits in perform(), which turns a
 * wait without a result into ErrInterrupted. Handlers and timers run from the event loop of that
 * wait, so they have to be in place before it starts. Several tests end with another request on
 * the same control, where state left behind by the first would show.
 */
#include "platform/httpcontrol.h"
#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <tuple>

namespace {

// One request, awaited as a run awaits it; a wait ended from outside (the
// test's event loop told to quit) is an interrupted one.
HttpError perform(HttpControl &http, int action)
{
    return awaitTask(http.perform(action))
        .value_or(HttpError{HttpControl::ErrInterrupted, QStringLiteral("The wait was ended from outside.")});
}

// Listening on port 0 lets the system pick a free port; closing the probe leaves a number on which
// nothing listens. The port is not reserved afterwards, so the connection is refused as long as no
// other program takes it.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Each piece is five bytes, four digits and a semicolon: 40 pieces give the 200 bytes
// "0000;0001;...0039;". Up to 10000 pieces keep that width, so the size is pieces * 5 and a test
// can work out how many chunks it gets.
QByteArray numberedBody(int pieces)
{
    QByteArray body;
    for (int i = 0; i < pieces; ++i)
        body += QByteArray::number(i).rightJustified(4, '0') + ';';
    return body;
}

// Bytes without a short period, so a chunk written twice or out of order
// shows at once.
QByteArray randomBody(qsizetype size)
{
    // Left uninitialised because the two steps below write every byte: whole 32-bit words first,
    // then the tail.
    QByteArray body(size, Qt::Uninitialized);
    // The size is the seed, so a given size gives the same bytes in every run and a failure can be
    // repeated.
    QRandomGenerator generator{quint32(size)};
    auto *words = reinterpret_cast<quint32 *>(body.data());
    generator.fillRange(words, size / qsizetype(sizeof(quint32)));
    // The zero to three bytes after the last whole word. For MB + 17 = 1048593 bytes, 262148 words
    // cover 1048592 of them and the loop writes one byte; for size 0 neither step writes anything.
    for (qsizetype i = size / qsizetype(sizeof(quint32)) * qsizetype(sizeof(quint32)); i < size; ++i)
        body[i] = char(i);
    return body;
}

// A file that cannot be opened gives "(missing)" and not an empty array, so a test that expects an
// empty file fails when there is none.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Typed as qsizetype because a value streamed into a test row must have exactly the type of its
// column; 64 * MB + 3 keeps that type without a cast.
constexpr qsizetype MB = 1024 * 1024;

} // namespace

// The tests share nothing but m_server. Many route handlers capture a local response by reference,
// so such a route may be requested only while its test function is running; the next init()
// replaces the server together with its routes.
class TestHttpControl final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so routes and
    // recorded requests do not carry over. A _data function runs earlier than that, which is why
    // no row can hold this server's port.
    void init()
    {
        m_server = std::make_unique<TestHttpServer>();
        // When this check fails, Qt Test skips the test function that would have followed, so the
        // tests can use m_server without checking it.
        QVERIFY(m_server->listen());
    }

    void chunksArriveInOrderWhileTheWindowRuns()
    {
        TestHttpServer::Response response;
        // 200 bytes in chunks of 25 make 8 chunks, 5 ms apart. That is time enough for the 2 ms
        // timer below to fire more than twice, provided the event loop runs between the chunks.
        response.body = numberedBody(40);
        response.chunkSize = 25;
        response.chunkDelayMs = 5;
        m_server->route(QStringLiteral("/chunked"), [&](const TestHttpServer::Request &) { return response; });

        HttpControl http;
        QByteArray received;
        QList<qint64> counts;
        connect(&http, &HttpControl::DataArrived, this, [&](qint64 soFar, const QByteArray &chunk) {
            received += chunk;
            counts << soFar;
        });
        int ticks = 0;
        QTimer windowTimer;
        // Stands in for a window's own events. If the transfer blocked the thread, ticks would
        // stay at 0 although the body arrived whole.
        connect(&windowTimer, &QTimer::timeout, this, [&] { ++ticks; });
        windowTimer.start(2);

        http.setNetLoaded(true);
        http.setURL(m_server->url(QStringLiteral("/chunked")));
        const HttpError error = perform(http, HttpControl::ActionGet);
        QVERIFY2(!error, qPrintable(error.description));
        QCOMPARE(received, response.body);
        // More than one event shows that the body was handed over piece by piece and not collected
        // first; the last count must then be the full size.
        QVERIFY(counts.size() > 1);
        QCOMPARE(counts.last(), qint64(response.body.size()));
        QVERIFY(std::is_sorted(counts.cbegin(), counts.cend()));
        QVERIFY2(ticks > 2, "the window's timer did not fire during the transfer");
        QCOMPARE(http.statusCode(), 200);
    }

    void aLargeBodyArrivesWholeAndInOrder()
    {
        // Larger than what the control holds back before it pauses the
        // transfer for its handlers.
        QByteArray body;
        // Every line holds a different number, so a piece that is lost, repeated or swapped
        // changes the body. The loop stops at the first line that reaches 3 MB, so the size is
        // slightly above it.
        for (int i = 0; body.size() < 3 * 1024 * 1024; ++i)
            body += QByteArray::number(i) + '\n';
        m_server->serve(QStringLiteral("/large"), body, "text/plain");
        HttpControl http;
        QByteArray received;
        connect(&http, &HttpControl::DataArrived, this, [&](qint64, const QByteArray &chunk) { received += chunk; });
        http.setURL(m_server->url(QStringLiteral("/large")));
        QVERIFY(!perform(http, HttpControl::ActionGet));
        QCOMPARE(received.size(), body.size());
        QVERIFY(received == body);
    }

    void cancelFromTheDataHandlerEndsTheTransfer()
    {
        TestHttpServer::Response response;
        // 2000 bytes in chunks of 20 are 100 chunks, about half a second at 5 ms each. The cancel
        // at the second event therefore falls well before the end, and the checks on the byte
        // count do not depend on a race.
        response.body = numberedBody(400);
        response.chunkSize = 20;
        response.chunkDelayMs = 5;
        m_server->route(QStringLiteral("/long"), [&](const TestHttpServer::Request &) { return response; });

        HttpControl http;
        int events = 0;
        connect(&http, &HttpControl::DataArrived, this, [&](qint64, const QByteArray &) {
            // Compares with == so that the cancel is sent once. An event delivered after it would
            // still raise the counter to 3 and fail the check below.
            if (++events == 2)
                std::ignore = http.setAction(HttpControl::ActionCancel); // the perform ends with 20302
        });
        http.setURL(m_server->url(QStringLiteral("/long")));
        const HttpError error = perform(http, HttpControl::ActionGet);
        QCOMPARE(error.number, HttpControl::ErrInterrupted);
        QCOMPARE(events, 2);
        QVERIFY(http.bytesReceived() < response.body.size());
        // perform() may return only when the control is free again; a caller that sends the next
        // request straight away depends on it.
        QVERIFY(!http.busy());

        // The control is usable again at once.
        m_server->serve(QStringLiteral("/short"), "done");
        // The counting handler is still connected, but it cancels at the second event only. The
        // events of this request count from 3 on, so it runs to its end.
        http.setURL(m_server->url(QStringLiteral("/short")));
        QVERIFY(!perform(http, HttpControl::ActionGet));
    }

    void cancelAfterTheWholeAnswerSparesTheNextRequest()
    {
        // The answer comes in one piece: the transfer is over before the
        // cancel has been carried out, and the next request must still run.
        m_server->serve(QStringLiteral("/small"), "ok");
        HttpControl http;
        // The handler stays connected for both requests, so the second one is cancelled from its
        // own data event too. That is why its result may also be either of the two numbers.
        connect(&http, &HttpControl::DataArrived, this,
                [&](qint64, const QByteArray &) { std::ignore = http.setAction(HttpControl::ActionCancel); });
        http.setURL(m_server->url(QStringLiteral("/small")));
        // Whether the first ends with 0 or 20302 depends on the race.
        std::ignore = perform(http, HttpControl::ActionGet);
        // Forgets the first request, so that the count below stands for the second alone. It is 1
        // only if the second request really reached the server and was not stopped by the cancel
        // meant for the first.
        m_server->clearRequests();
        const HttpError error = perform(http, HttpControl::ActionGet);
        QCOMPARE(m_server->requests().size(), 1);
        QVERIFY(error.number == 0 || error.number == HttpControl::ErrInterrupted);
    }

    // The numbers are written out and not taken from the enumerators, so a renumbering shows here:
    // other tests get ErrCannotConnect for the same ftp address and ErrStatus for a 404. A row
    // without a text for the description checks the number only.
    void failuresCarryTheirNumbers_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("inDescription");

        QTest::newRow("closed port") << QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()) << 26002 << QString();
        // No route is set up for this path; the row counts on the server to answer an unknown path
        // with 404.
        QTest::newRow("404") << QStringLiteral("/missing") << 20152 << QStringLiteral("404");
        QTest::newRow("500") << QStringLiteral("/broken") << 20152 << QStringLiteral("500");
        QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << 26002 << QString();
        QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/") << 26002 << QString();
        // The first address is plain http and acceptable; the refusal has to come when the
        // redirect is followed. A scheme check on the URL property alone would let this row
        // through.
        QTest::newRow("redirect to a local file") << QStringLiteral("/to-file") << 26002 << QString();
    }

    void failuresCarryTheirNumbers()
    {
        QFETCH(QString, url);
        QFETCH(int, number);
        QFETCH(QString, inDescription);

        m_server->serve(QStringLiteral("/broken"), "<html>partial page</html>", "text/html", 500, "Internal Server Error");
        m_server->route(QStringLiteral("/to-file"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.status = 302;
            r.reason = "Found";
            r.headers.append(std::pair<QByteArray, QByteArray>("Location", "file:///etc/passwd"));
            return r;
        });

        HttpControl http;
        QByteArray body;
        connect(&http, &HttpControl::DataArrived, this, [&](qint64, const QByteArray &chunk) { body += chunk; });
        // A row that starts with a slash is a path on the test server. It is completed here
        // because the server, and with it the port, is newer than the row.
        http.setURL(url.startsWith(u'/') ? m_server->url(url) : url);
        const HttpError error = perform(http, HttpControl::ActionGet);
        QCOMPARE(error.number, number);
        QVERIFY2(error.description.contains(inDescription), qPrintable(error.description));
        // The passwd file has lines that start with "root:", so this catches a local file that was
        // read and handed over although the request ended with an error.
        QVERIFY(!body.contains("root:"));
        // An error status does not hold back the body: the page of the 500 answer still arrives
        // through DataArrived before perform() returns the error. The tag is a plain char pointer,
        // and comparing it with a QByteArray compares the text and not the address.
        if (QTest::currentDataTag() == QByteArray("500"))
            QCOMPARE(body, QByteArray("<html>partial page</html>"));
    }

    void postBodyHeadersAndUserAgentArriveAsSent()
    {
        m_server->serve(QStringLiteral("/form"), "thanks");
        HttpControl http;
        http.setURL(m_server->url(QStringLiteral("/form")));
        http.setContentType(QStringLiteral("application/x-www-form-urlencoded"));
        // The body is already percent-encoded and must arrive byte for byte. Encoded once more,
        // %3A would turn into %253A and the comparison below would fail.
        http.setPostData("url=http%3A%2F%2Fexample.org%2F&email=a%40b.c");
        http.setReferer(QStringLiteral("http://referer.example/"));
        http.setUserAgent(QStringLiteral("Mozilla/4.0 (compatible; MSIE 4.01; Windows 98; DURO008)"));
        http.setOtherHeaders(QStringLiteral("Host: ") + http.URLHost() + QStringLiteral("\r\nX-Extra: yes\r\n"));
        QVERIFY(!perform(http, HttpControl::ActionPost));

        const auto request = m_server->lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.body, QByteArray("url=http%3A%2F%2Fexample.org%2F&email=a%40b.c"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.header("User-Agent"), QByteArray("Mozilla/4.0 (compatible; MSIE 4.01; Windows 98; DURO008)"));
        QCOMPARE(request.header("Referer"), QByteArray("http://referer.example/"));
        QCOMPARE(request.header("X-Extra"), QByteArray("yes"));
        // The Host header names the URL's host (with its port, as HTTP asks).
        QCOMPARE(request.header("Host"), QStringLiteral("127.0.0.1:%1").arg(m_server->port()).toUtf8());
    }

    void headSendsNoBodyAndRedirectsAreFollowed()
    {
        m_server->serve(QStringLiteral("/page"), "<html>the page</html>");
        // The handler builds the Location when it is asked, from the server's own address, since
        // the port differs from one server to the next.
        m_server->route(QStringLiteral("/old"), [this](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.status = 301;
            r.reason = "Moved Permanently";
            r.headers.append(std::pair<QByteArray, QByteArray>("Location", m_server->url(QStringLiteral("/page")).toUtf8()));
            return r;
        });
        HttpControl http;
        QByteArray body;
        connect(&http, &HttpControl::DataArrived, this, [&](qint64, const QByteArray &chunk) { body += chunk; });

        http.setURL(m_server->url(QStringLiteral("/page")));
        QVERIFY(!perform(http, HttpControl::ActionHead));
        QCOMPARE(m_server->lastRequest().method, QByteArray("HEAD"));
        // Checked before the second request because both add to the same body; the comparison
        // below would otherwise also see what HEAD delivered.
        QVERIFY(body.isEmpty());

        // Same control, now with GET: the HEAD before it must not stick, or the redirected page
        // would arrive without a body.
        http.setURL(m_server->url(QStringLiteral("/old")));
        QVERIFY(!perform(http, HttpControl::ActionGet));
        QCOMPARE(body, QByteArray("<html>the page</html>"));
        // The last request on the server is the one for the new address, so the redirect was
        // followed by a second request and not just reported.
        QCOMPARE(m_server->lastRequest().path, QByteArray("/page"));
    }

    void aSilentServerEndsWithAnError()
    {
        m_server->route(QStringLiteral("/silent"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.stall = true;
            return r;
        });
        HttpControl http;
        // One second each, so that the stalled answer ends by timeout soon. Such an end counts as
        // a failed connection, ErrCannotConnect, and not as an interruption.
        http.setTimeouts(1, 1);
        http.setURL(m_server->url(QStringLiteral("/silent")));
        const HttpError error = perform(http, HttpControl::ActionGet);
        QCOMPARE(error.number, HttpControl::ErrCannotConnect);
    }

    void cancelWhileTheServerIsSilentEndsAtOnce()
    {
        // A Stop button pressed while nothing arrives: no data event will
        // come to notice the cancel, the control must end the wait itself.
        m_server->route(QStringLiteral("/silent"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.stall = true;
            return r;
        });
        HttpControl http;
        // Far above the 10 seconds allowed below. If the cancel were noticed only at a timeout,
        // the elapsed time would give it away.
        http.setTimeouts(30, 30);
        http.setURL(m_server->url(QStringLiteral("/silent")));
        // Fires from the event loop in which perform() waits. The 50 ms let the request get on its
        // way first, so the cancel meets a transfer that is waiting for its answer.
        QTimer::singleShot(50, &http, [&http] { std::ignore = http.setAction(HttpControl::ActionCancel); });
        QElapsedTimer clock;
        clock.start();
        const HttpError error = perform(http, HttpControl::ActionGet);
        QCOMPARE(error.number, HttpControl::ErrInterrupted);
        QVERIFY2(clock.elapsed() < 10000, "the cancel did not end the wait");
    }

    void proxyIsUsedOnlyWhenSet()
    {
        m_server->serve(QStringLiteral("/via"), "proxied");
        HttpControl http;
        // The test server is its own proxy: the request names a host that
        // does not exist, which only a proxy can answer.
        http.setURL(QStringLiteral("http://tarnwick-test.invalid/via"));
        http.setProxyServer(QStringLiteral("127.0.0.1"));
        http.setProxyPort(m_server->port());
        QVERIFY(!perform(http, HttpControl::ActionGet));
        QVERIFY(m_server->lastRequest().viaProxy());
        // A client sends a proxy the whole URL as the request target, but a server it talks to
        // directly only the path. The full address here confirms that the request was written for
        // a proxy.
        QCOMPARE(m_server->lastRequest().target, QByteArray("http://tarnwick-test.invalid/via"));

        // libcurl reads this variable by itself when it is given no proxy setting. With the
        // control's own proxy cleared the request must still go straight to the server, so the
        // environment has no say.
        qputenv("http_proxy", m_server->url().toUtf8());
        http.setProxyServer(QString());
        http.setProxyPort(0);
        http.setURL(m_server->url(QStringLiteral("/via")));
        QVERIFY(!perform(http, HttpControl::ActionGet));
        qunsetenv("http_proxy");
        QVERIFY(!m_server->lastRequest().viaProxy());
    }

    void schemeAndParts()
    {
        HttpControl http;
        http.setURL(QStringLiteral("https://example.org:8443/a/b.html?q=1"));
        http.setURLScheme(QStringLiteral("http"));
        QCOMPARE(http.URL(), QStringLiteral("https://example.org:8443/a/b.html?q=1"));
        // The host comes without the port 8443, and the path keeps its query.
        QCOMPARE(http.URLHost(), QStringLiteral("example.org"));
        QCOMPARE(http.URLPath(), QStringLiteral("/a/b.html?q=1"));

        http.setURL(QStringLiteral("www.example.org/x"));
        http.setURLScheme(QStringLiteral("http"));
        QCOMPARE(http.URL(), QStringLiteral("http://www.example.org/x"));

        http.setUserAgent(QStringLiteral("x"));
        // Reset empties the URL and drops the user agent that was set. What the user agent goes
        // back to is left open; it just must not be "x".
        QVERIFY(!http.setAction(HttpControl::ActionReset));
        QVERIFY(http.URL().isEmpty());
        QVERIFY(http.UserAgent() != QLatin1String("x"));
    }

    // A chunkSize of 0 sends the body with its length, a larger one sends it chunked and without a
    // length, so the control learns the size only at the end.
    void aSavedBodyIsTheBodySent_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<int>("chunkSize");

        QTest::newRow("0 B with a length") << qsizetype(0) << 0;
        QTest::newRow("0 B chunked") << qsizetype(0) << 4096;
        QTest::newRow("1 MB with a length") << MB << 0;
        // The odd sizes leave a short last chunk: MB + 17 is 149 chunks of 7000 bytes and one of
        // 5593, and 64 * MB + 3 below is 256 full chunks and one of 3 bytes. A tail that is
        // dropped or written twice changes the size.
        QTest::newRow("1 MB chunked") << MB + 17 << 7000;
        QTest::newRow("64 MB with a length") << 64 * MB << 0;
        QTest::newRow("64 MB chunked") << 64 * MB + 3 << 256 * 1024;
    }

    void aSavedBodyIsTheBodySent()
    {
        // Far more than the control holds back before it pauses the
        // transfer, so it pauses many times on the way.
        QFETCH(qsizetype, size);
        QFETCH(int, chunkSize);
        TestHttpServer::Response response;
        response.body = randomBody(size);
        response.chunkSize = chunkSize;
        response.contentType = "application/octet-stream";
        m_server->route(QStringLiteral("/body"), [&](const TestHttpServer::Request &) { return response; });

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("saved.bin"));
        HttpControl http;
        // Counts the bytes in the chunks themselves. File, chunks and bytesReceived() are three
        // separate tallies of one body, and they have to agree.
        qint64 delivered = 0;
        connect(&http, &HttpControl::DataArrived, this, [&](qint64, const QByteArray &chunk) { delivered += chunk.size(); });
        http.setLocalFile(target);
        http.setURL(m_server->url(QStringLiteral("/body")));
        // 0 takes the page limit away. A control left as it is has one, which the gzip test
        // further down relies on.
        http.setPageLimit(0);
        const HttpError error = perform(http, HttpControl::ActionGet);
        QVERIFY2(!error, qPrintable(error.description));
        const QByteArray saved = readFile(target);
        // For the rows of 0 bytes this also proves that the file was created: a missing one reads
        // as "(missing)", which is 9 bytes long.
        QCOMPARE(saved.size(), size);
        QVERIFY(saved == response.body);
        QCOMPARE(delivered, qint64(size));
        QCOMPARE(http.bytesReceived(), qint64(size));
    }

    // A handler that only counts (Received, no DataArrived) gets every
    // byte counted, in order and once, while the body is kept nowhere; a
    // local file is still written whole, and the page limit still holds.
    void aCountingHandlerGetsTheCountWithoutTheBody()
    {
        TestHttpServer::Response response;
        // 3145733 bytes in chunks of 100000: 31 full ones and a last one of 45733, so the final
        // count is not a multiple of the chunk size.
        response.body = randomBody(3 * MB + 5);
        response.chunkSize = 100000;
        response.contentType = "application/octet-stream";
        m_server->route(QStringLiteral("/body"), [&](const TestHttpServer::Request &) { return response; });

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("saved.bin"));
        HttpControl http;
        QList<qint64> counts;
        connect(&http, &HttpControl::Received, this, [&](qint64 bytesSoFar) { counts << bytesSoFar; });
        http.setURL(m_server->url(QStringLiteral("/body")));
        http.setPageLimit(0);
        QVERIFY(!perform(http, HttpControl::ActionGet));
        QVERIFY(!counts.isEmpty());
        QCOMPARE(counts.last(), response.body.size());
        QVERIFY(std::is_sorted(counts.begin(), counts.end()));
        // Sorted and without equal neighbours means strictly rising, so no count is reported
        // twice.
        QCOMPARE(std::adjacent_find(counts.begin(), counts.end()), counts.end());
        QCOMPARE(http.bytesReceived(), response.body.size());

        // Cleared so that the last count below belongs to this second run and not to the first,
        // which ended on the same number.
        counts.clear();
        http.setLocalFile(target);
        QVERIFY(!perform(http, HttpControl::ActionGet));
        QVERIFY(readFile(target) == response.body);
        QCOMPARE(counts.last(), response.body.size());

        // Takes the file away again before the limit is tried, so this run has neither a file nor
        // a data handler and the limit must hold on the count alone.
        http.setLocalFile(QString());
        http.setPageLimit(MB);
        QCOMPARE(perform(http, HttpControl::ActionGet).number, HttpControl::ErrPageTooLarge);
        // The count stops at or below the limit; bytes that would carry it past 1 MB are not
        // added.
        QVERIFY(http.bytesReceived() <= MB);
    }

    // One control, one request after another, each sent as it was set up:
    // a header line of one request is not sent with the next, and a "Host:"
    // line is left to libcurl exactly when it names the request's own host.
    void eachRequestIsSentAsSetUp()
    {
        m_server->serve(QStringLiteral("/page"), "the page");
        HttpControl http;
        const QString port = QString::number(m_server->port());

        http.setURL(m_server->url(QStringLiteral("/page")));
        http.setContentType(QStringLiteral("text/plain"));
        http.setPostData("first");
        http.setOtherHeaders(QStringLiteral("X-First: 1\r\n"));
        QVERIFY(!perform(http, HttpControl::ActionPost));
        QCOMPARE(m_server->lastRequest().method, QByteArray("POST"));
        QCOMPARE(m_server->lastRequest().header("X-First"), QByteArray("1"));
        QCOMPARE(m_server->lastRequest().header("Content-Type"), QByteArray("text/plain"));

        // Setting the header lines replaces the earlier ones. Content type and post data are left
        // set on purpose for the GET below, which must send neither of them.
        http.setOtherHeaders(QString());
        QVERIFY(!perform(http, HttpControl::ActionGet));
        QCOMPARE(m_server->lastRequest().method, QByteArray("GET"));
        QVERIFY(m_server->lastRequest().header("X-First").isEmpty());
        QVERIFY(m_server->lastRequest().header("Content-Type").isEmpty());
        QVERIFY(m_server->lastRequest().body.isEmpty());

        // The same header lines for another host: "Host: localhost" is the
        // user's own line for 127.0.0.1, and libcurl's for localhost.
        http.setOtherHeaders(QStringLiteral("Host: localhost\r\nX-Second: 2\r\n"));
        QVERIFY(!perform(http, HttpControl::ActionGet));
        // Sent as the user wrote it, without a port, because the URL's host is 127.0.0.1. Further
        // down the same line meets a URL for localhost, and there the header carries the port, as
        // libcurl writes it.
        QCOMPARE(m_server->lastRequest().header("Host"), QByteArray("localhost"));
        QCOMPARE(m_server->lastRequest().header("X-Second"), QByteArray("2"));
        http.setURL(QStringLiteral("http://localhost:%1/page").arg(port));
        QVERIFY(!perform(http, HttpControl::ActionGet));
        QCOMPARE(m_server->lastRequest().header("Host"), ("localhost:" + port).toUtf8());
        QCOMPARE(m_server->lastRequest().header("X-Second"), QByteArray("2"));

        // A refused address, then a good one again.
        http.setURL(QStringLiteral("ftp://127.0.0.1/"));
        // Refused for its scheme. The good request after it shows that the refusal neither keeps
        // the control busy nor leaves its error behind.
        QCOMPARE(perform(http, HttpControl::ActionGet).number, HttpControl::ErrCannotConnect);
        http.setURL(m_server->url(QStringLiteral("/page")));
        QVERIFY(!perform(http, HttpControl::ActionGet));
    }

    // The request's time by the control's own clock runs from its
    // hand-over to libcurl to its end: the data handlers' work on the way
    // counts, finished()'s handlers do not. A request refused at the start
    // has no time.
    void requestTimeIsTheRequestsOwn()
    {
        m_server->route(QStringLiteral("/slow"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "late";
            r.delayMs = 200;
            return r;
        });
        HttpControl http;
        // -1 stands for "no time", before the first request as well as after one that was refused.
        QCOMPARE(http.requestTime(), -1);
        // Sender and handler are on one thread, so the sleep happens inside the signal and holds
        // up the transfer. It is meant to be part of the measured time, unlike the longer sleep in
        // finished().
        QObject::connect(&http, &HttpControl::Received, &http, [] { QThread::msleep(100); });
        QObject::connect(&http, &HttpControl::finished, &http, [] { QThread::msleep(300); });
        http.setURL(m_server->url(QStringLiteral("/slow")));
        QElapsedTimer wall;
        wall.start();
        QVERIFY(!perform(http, HttpControl::ActionGet));
        const qint64 wallUs = wall.nsecsElapsed() / 1000;
        const QByteArray times = QByteArray::number(http.requestTime()) + " of " + QByteArray::number(wallUs) + " us";
        // Times are in microseconds. The server waits 200 ms and the Received handler at least 100
        // ms, so less than 300000 would mean that one of them was left out.
        QVERIFY2(http.requestTime() >= 300000, times.constData());
        // The wall clock also holds the 300 ms slept in the finished() handler. If the control
        // counted those too, its time would come within 300000 of wallUs and fail here.
        QVERIFY2(http.requestTime() <= wallUs - 300000, times.constData());

        http.setURL(QStringLiteral("ftp://127.0.0.1/"));
        QCOMPARE(perform(http, HttpControl::ActionGet).number, HttpControl::ErrCannotConnect);
        // The time of the earlier, successful request must not survive the refusal.
        QCOMPARE(http.requestTime(), -1);
    }

    // A connection refused at once still ends from the event loop: the
    // request's start returns first, and its end comes once.
    void aRefusedConnectionEndsAfterTheStart()
    {
        HttpControl http;
        int ends = 0;
        bool started = false;
        bool endedInsideTheStart = false;
        // started becomes true only after start() has returned, so a finished() emitted from
        // within start() finds it false and records that.
        connect(&http, &HttpControl::finished, this, [&] {
            ++ends;
            endedInsideTheStart = !started;
        });
        http.setURL(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()));
        QVERIFY(!http.start(HttpControl::ActionGet));
        started = true;
        QVERIFY(QTest::qWaitFor([&] { return ends > 0; }, 5000));
        QVERIFY(!endedInsideTheStart);
        // Gives a second finished() the chance to arrive. Without this wait the count of 1 would
        // be read too early to prove anything.
        QTest::qWait(50);
        QCOMPARE(ends, 1);
        QVERIFY(!http.busy());
    }

    void theProgramQuittingItsLoopsIsNoFinishedTransfer()
    {
        // Closing the program quits every event loop, the control's own
        // included; what came until then is not the page.
        TestHttpServer::Response response;
        // 10000 bytes in chunks of 20, 10 ms apart, take about five seconds. The exit comes once
        // 100 bytes are in, so the body is certainly incomplete.
        response.body = numberedBody(2000);
        response.chunkSize = 20;
        response.chunkDelayMs = 10;
        m_server->route(QStringLiteral("/slow"), [&](const TestHttpServer::Request &) { return response; });
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("page.html"));

        HttpControl http;
        http.setTimeouts(30, 30);
        http.setLocalFile(target);
        QByteArray received;
        connect(&http, &HttpControl::DataArrived, this, [&](qint64, const QByteArray &chunk) {
            received += chunk;
            if (received.size() >= 100)
                QCoreApplication::exit(0);
        });
        // Starting values that no expected outcome has: if the lambda never got to its end, -1 and
        // true would fail the checks below.
        HttpError error{-1, {}};
        bool busyAfter = true;
        // Started from a timer because the test itself runs outside QCoreApplication::exec(). The
        // request has to wait inside the program's main loop, so that exit() ends both loops as it
        // does when a program closes.
        QTimer::singleShot(0, this, [&] {
            http.setURL(m_server->url(QStringLiteral("/slow")));
            error = perform(http, HttpControl::ActionGet);
            busyAfter = http.busy();
        });
        QCoreApplication::exec();

        QCOMPARE(error.number, HttpControl::ErrInterrupted);
        QVERIFY(!busyAfter);
        QVERIFY(received.size() < response.body.size());
        // What had arrived is not left under the target name, so nobody can take a part of a page
        // for the page.
        QVERIFY(!QFile::exists(target));

        // The control takes the next request.
        disconnect(&http, &HttpControl::DataArrived, this, nullptr);
        m_server->serve(QStringLiteral("/short"), "done");
        http.setURL(m_server->url(QStringLiteral("/short")));
        const HttpError next = perform(http, HttpControl::ActionGet);
        QVERIFY2(!next, qPrintable(next.description));
        QCOMPARE(readFile(target), QByteArray("done"));
    }

    void theOwnerDestroyedDuringTheWaitEndsIt()
    {
        m_server->route(QStringLiteral("/silent"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.stall = true;
            return r;
        });
        auto *owner = new QObject;
        // A child of owner, so deleting the owner destroys the control in the middle of its wait.
        // After perform() returns, http points to nothing and must not be used; perform() itself
        // does not touch the control once the task has been handed to awaitTask.
        auto *http = new HttpControl(owner);
        http->setTimeouts(30, 30);
        http->setURL(m_server->url(QStringLiteral("/silent")));
        // Captured by reference so that the test sees the null pointer afterwards. The check on it
        // proves that the wait really outlasted the deletion.
        QTimer::singleShot(50, this, [&owner] {
            delete owner;
            owner = nullptr;
        });
        QElapsedTimer clock;
        clock.start();
        const HttpError error = perform(*http, HttpControl::ActionGet);
        QCOMPARE(error.number, HttpControl::ErrInterrupted);
        QVERIFY(!owner);
        QVERIFY2(clock.elapsed() < 10000, "the wait outlived its control");

        // A second control, because the first is gone: a transfer that was cut off by its
        // control's destruction must not disturb the others in the process.
        HttpControl other;
        m_server->serve(QStringLiteral("/short"), "done");
        other.setURL(m_server->url(QStringLiteral("/short")));
        QVERIFY(!perform(other, HttpControl::ActionGet));
    }

    // The limit is 1 MB in each row. A declared length can give the size away at the start; a
    // chunked answer has none, so the excess shows only as the bytes come in.
    void aPageStopsAtTheLimit_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("endless");
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<int>("number");

        QTest::newRow("endless chunked page") << 64 * qsizetype(1024) << true << 64 * 1024 << false << HttpControl::ErrPageTooLarge;
        QTest::newRow("endless page to a file") << 64 * qsizetype(1024) << true << 64 * 1024 << true << HttpControl::ErrPageTooLarge;
        QTest::newRow("declared length over the limit") << 3 * MB << false << 0 << false << HttpControl::ErrPageTooLarge;
        // 1048577 bytes, one more than allowed, in 1048 full chunks and one of 577. Together with
        // the next row it fixes the edge: 1048576 bytes pass, one more does not.
        QTest::newRow("chunked, just over") << MB + 1 << false << 1000 << false << HttpControl::ErrPageTooLarge;
        QTest::newRow("exactly the limit") << MB << false << 1000 << true << 0;
    }

    void aPageStopsAtTheLimit()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, endless);
        QFETCH(int, chunkSize);
        QFETCH(bool, toFile);
        QFETCH(int, number);
        TestHttpServer::Response response;
        response.body = randomBody(size);
        response.endless = endless;
        response.chunkSize = chunkSize;
        m_server->route(QStringLiteral("/page"), [&](const TestHttpServer::Request &) { return response; });
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("scratch.html"));

        HttpControl http;
        // Keeps a hanging transfer from blocking the run; it would then end with the number of a
        // failed connection and fail the comparison.
        http.setTimeouts(5, 5);
        http.setPageLimit(MB);
        if (toFile)
            http.setLocalFile(target);
        qint64 delivered = 0;
        connect(&http, &HttpControl::DataArrived, this, [&](qint64, const QByteArray &chunk) { delivered += chunk.size(); });
        http.setURL(m_server->url(QStringLiteral("/page")));
        const HttpError error = perform(http, HttpControl::ActionGet);
        QCOMPARE(error.number, number);
        // Holds for the failing rows too: the handler never gets more than the limit, not even the
        // rest of the chunk that crosses it.
        QVERIFY(delivered <= MB);
        QVERIFY(!http.busy());
        // The rows that expect an error must name the limit in the description and leave no file.
        // A row with number 0 that asked for a file must find it complete.
        if (number) {
            QVERIFY2(error.description.contains(QLatin1String("too large")), qPrintable(error.description));
            QVERIFY2(error.description.contains(QLatin1String("1 MB")), qPrintable(error.description));
            QVERIFY(!QFile::exists(target));
        } else if (toFile) {
            QVERIFY(readFile(target) == response.body);
        }

        // The control takes the next request.
        disconnect(&http, &HttpControl::DataArrived, this, nullptr);
        m_server->serve(QStringLiteral("/short"), "done");
        http.setURL(m_server->url(QStringLiteral("/short")));
        QVERIFY(!perform(http, HttpControl::ActionGet));
    }

    // A path with a slash goes to the test server. "closed" and "tls" are keywords for which the
    // test builds the URL itself, since those ports are not known yet when the rows are made. The
    // rows share one error number, so only the description tells the causes apart.
    void aTransportFailureSaysWhatHappened_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("inDescription");

        QTest::newRow("refused") << QStringLiteral("closed") << QStringLiteral("refused");
        QTest::newRow("stalled") << QStringLiteral("/silent") << QStringLiteral("stopped sending");
        QTest::newRow("cut short") << QStringLiteral("/cut") << QStringLiteral("cut short");
        QTest::newRow("no TLS") << QStringLiteral("tls") << QStringLiteral("TLS");
    }

    void aTransportFailureSaysWhatHappened()
    {
        QFETCH(QString, path);
        QFETCH(QString, inDescription);
        m_server->route(QStringLiteral("/silent"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.stall = true;
            return r;
        });
        m_server->route(QStringLiteral("/cut"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = QByteArray(5000, 'x');
            // The connection ends after 100 of the 5000 bytes, so the end of the data must not
            // pass for the end of the page.
            r.cutAfter = 100;
            return r;
        });
        // A server that speaks plain text where TLS is expected.
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
        connect(&plain, &QTcpServer::newConnection, this, [&plain] {
            // One signal can stand for several waiting connections; the loop takes them until
            // nextPendingConnection() returns null.
            while (QTcpSocket *socket = plain.nextPendingConnection()) {
                socket->write("this is not TLS\r\n\r\n");
                socket->disconnectFromHost();
            }
        });

        QString url;
        if (path == QLatin1String("closed"))
            url = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
        else if (path == QLatin1String("tls"))
            url = QStringLiteral("https://127.0.0.1:%1/").arg(plain.serverPort());
        else
            url = m_server->url(path);
        HttpControl http;
        // Short, because the stalled row ends by timeout only.
        http.setTimeouts(1, 1);
        http.setURL(url);
        const HttpError error = perform(http, HttpControl::ActionGet);
        QCOMPARE(error.number, HttpControl::ErrCannotConnect);
        QVERIFY2(error.description.contains(inDescription), qPrintable(error.description));
    }

    void localFileIsWrittenWholeOrNotAtAll()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("page.html"));
        m_server->serve(QStringLiteral("/file"), "<html>body</html>");
        HttpControl http;
        http.setLocalFile(target);
        http.setURL(m_server->url(QStringLiteral("/file")));
        QVERIFY(!perform(http, HttpControl::ActionGet));
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("<html>body</html>"));
        // An open QFile cannot be opened again, and the second reading must start at the beginning
        // of whatever the file then holds.
        written.close();

        http.setURL(m_server->url(QStringLiteral("/nothing-here")));
        // The 404 answer has the same target file. The earlier page must still be there unchanged,
        // so a failed request neither empties nor replaces it.
        QCOMPARE(perform(http, HttpControl::ActionGet).number, HttpControl::ErrStatus);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("<html>body</html>"));
    }

    // A small answer that unpacks past the page limit, and a header no
    // page has: both are the page limit, not "Out of memory".
    void aGzipBombOrAGiantHeaderIsThePageLimit_data()
    {
        QTest::addColumn<bool>("bomb");
        QTest::addColumn<bool>("toFile");
        QTest::newRow("gzip bomb") << true << false;
        QTest::newRow("gzip bomb to a file") << true << true;
        QTest::newRow("100 MB header") << false << false;
    }
    void aGzipBombOrAGiantHeaderIsThePageLimit()
    {
        QFETCH(bool, bomb);
        QFETCH(bool, toFile);
        TestHttpServer::Response response;
        response.contentType = "text/html";
        if (bomb) {
            response.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
            // 200 MB of spaces pack down to a small fraction of that. The answer passes the limit
            // only when its unpacked bytes are counted, so a check on the length sent would miss
            // it.
            response.body = gzipped(QByteArray(200 * 1024 * 1024, ' '));
        } else {
            // The body is tiny in this case, so nothing but the header can run into the limit.
            response.headers.append({QByteArray("X-Filler"), QByteArray(100 * 1024 * 1024, 'x')});
            response.body = "<html>small</html>";
        }
        m_server->route(QStringLiteral("/bomb"), [&](const TestHttpServer::Request &) { return response; });
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("page.html"));
        HttpControl http;
        if (toFile)
            http.setLocalFile(target);
        http.setURL(m_server->url(QStringLiteral("/bomb")));
        // Calls awaitTask directly to give the wait its own bound of 60000, as these answers are
        // large. An empty result stays visible this way; it has to be ruled out before error-> is
        // used.
        const auto error = awaitTask(http.perform(HttpControl::ActionGet), 60000);
        QVERIFY(error.has_value());
        QVERIFY2(error->number == HttpControl::ErrPageTooLarge, qPrintable(error->description));
        // setPageLimit() is not called here, so the default applies, and the message has to name
        // the setting with which a user can change it.
        QVERIFY2(error->description.contains(QLatin1String("PageLimitMB")), qPrintable(error->description));
        QVERIFY(!QFile::exists(target));
    }

    // An answer that is no HTTP is not blamed on the address's scheme.
    void anAnswerThatIsNoHttpSaysSo()
    {
        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost, 0));
        connect(&raw, &QTcpServer::newConnection, this, [&raw] {
            QTcpSocket *socket = raw.nextPendingConnection();
            // Answers only once the request has come in, so that libcurl takes the text for the
            // response. The socket is also the context object, which ends the connection to the
            // lambda together with it.
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("<html>no status line</html>\r\n");
                socket->disconnectFromHost();
            });
        });
        HttpControl http;
        http.setURL(QStringLiteral("http://127.0.0.1:%1/").arg(raw.serverPort()));
        const HttpError error = perform(http, HttpControl::ActionGet);
        QCOMPARE(error.number, HttpControl::ErrCannotConnect);
        // The address is plain http and a connection was made, so the message has to speak of the
        // answer itself.
        QVERIFY2(error.description.startsWith(QLatin1String("The server's answer was not HTTP")), qPrintable(error.description));
    }

    // A server that trickles has sent something: the message says so.
    void aTricklingServerIsTooSlowNotSilent()
    {
        TestHttpServer::Response response;
        response.body = QByteArray(100, 'x');
        response.chunkSize = 1;
        // One byte every 1.5 seconds is about 0.67 bytes a second, below the one byte a second
        // named in the message. Left alone, the 100 bytes would take some 150 seconds.
        response.chunkDelayMs = 1500;
        m_server->route(QStringLiteral("/trickle"), [&](const TestHttpServer::Request &) { return response; });
        HttpControl http;
        // The second value is the one that ends this transfer: the message below speaks of 3
        // seconds. A server that sends nothing at all gets "stopped sending" instead.
        http.setTimeouts(5, 3);
        http.setURL(m_server->url(QStringLiteral("/trickle")));
        const HttpError error = perform(http, HttpControl::ActionGet);
        QCOMPARE(error.number, HttpControl::ErrCannotConnect);
        QVERIFY2(error.description.startsWith(QLatin1String("The server sent too slowly: less than a byte a second for 3 seconds")),
                 qPrintable(error.description));
    }

private:
    // With -c and no file name gzip reads its standard input and writes to standard output. The
    // call blocks until the program has ended, at most 60 seconds.
    static QByteArray gzipped(const QByteArray &data)
    {
        // qCompress is zlib's format; gzip wants its own header and trailer,
        // so the gzip program makes it.
        QProcess gzip;
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c")});
        gzip.waitForStarted();
        gzip.write(data);
        // Marks the end of the input. Without it gzip would go on waiting for more data and never
        // finish.
        gzip.closeWriteChannel();
        gzip.waitForFinished(60000);
        return gzip.readAllStandardOutput();
    }

    // Replaced by each init(); the last one goes with the test object.
    std::unique_ptr<TestHttpServer> m_server;
};

// Makes a main() with a QCoreApplication, which is enough for timers, sockets and exec(), so the
// tests need no display.
QTEST_GUILESS_MAIN(TestHttpControl)
#include "testhttpcontrol.moc"
