// The non-blocking HTTP mode against the local server: many requests at
// once, each finished once, the error numbers of the HTTP control, a body
// left unread when it is no HTML, the page limit and cancelling; the total
// time limit, a body cut at the page limit, redirect loops and progress.

#include "platform/httprequest.h"
#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <algorithm>

namespace {

// Every test builds its requests here, so all of them carry the user agent that manyAtOnce and
// handlesServeRequestAfterRequest look for in the server's records. The timeouts are short to let
// failures end soon; a test whose server stays silent for about a second or longer must raise
// stallTimeout on its copy.
HttpEasySetup setupFor(const QString &url, HttpEasySetup::Method method = HttpEasySetup::Method::Get)
{
    HttpEasySetup setup;
    setup.url = url;
    setup.method = method;
    setup.userAgent = QStringLiteral("Agent/1");
    setup.connectTimeout = 2;
    setup.stallTimeout = 1;
    return setup;
}

// Waits until every id has finished; the responses by id.
QHash<int, HttpResponse> collect(HttpRequest &http, const QList<int> &ids)
{
    // The handler below writes to these locals by reference and stays connected as long as http
    // lives. So collect is called once per HttpRequest, after the last start, with the ids of all
    // its requests.
    QHash<int, HttpResponse> out;
    int twice = 0;
    // The requests are already started when this connects. Nothing is lost, because finished comes
    // while the event loop runs and not from inside start().
    QObject::connect(&http, &HttpRequest::finished, &http, [&](int id, const HttpResponse &r) {
        twice += out.contains(id) ? 1 : 0;
        out.insert(id, r);
    });
    // After ten seconds the responses that did arrive are returned, and the size check in the
    // caller fails instead of the test hanging. qWait runs the event loop, without which no answer
    // would be delivered.
    QDeadlineTimer deadline(10000);
    while (out.size() < ids.size() && !deadline.hasExpired())
        QTest::qWait(10);
    // insert() replaces an earlier response, so the size alone would hide a second report.
    // Emptying the hash makes the caller's check fail: 20 ids with one reported twice give 0
    // entries, not 20.
    if (twice != 0)
        out.clear();
    return out;
}

} // namespace

class TestHttpRequest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void manyAtOnce();
    void outcomes();
    void cancel();
    void timeLimit();
    void timeLimitOfTheControl();
    void keepPartial_data();
    void keepPartial();
    void redirectLoop();
    void progressWhileTheBodyComes();
    void handlesServeRequestAfterRequest();
    void answersComeInTheCallersThread();
    void limitsHold_data();
    void limitsHold();
    void slowAnswersHoldOnlyTheirShare();
};

namespace {

// 2 bytes every half second, without end: above the low-speed limit for
// ever.
TestHttpServer::Response trickle()
{
    TestHttpServer::Response r;
    r.body = "<p";
    r.chunkSize = 2;
    // Two pieces a second make 4 bytes a second, so a stall timeout of 2 sees data in every window
    // and only a total time limit can end the transfer.
    r.chunkDelayMs = 500;
    r.endless = true;
    return r;
}

} // namespace

void TestHttpRequest::manyAtOnce()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    // Each page has a body of its own, so an answer handed to the wrong request shows. In pieces
    // of 3 bytes "page 7" takes two pieces and "page 17" three, which lets the transfers overlap.
    for (int i = 0; i < 20; ++i) {
        TestHttpServer::Response r;
        r.body = "page " + QByteArray::number(i);
        r.chunkSize = 3;
        r.chunkDelayMs = 1;
        // The response is captured by value, since r is gone by the time a request for the route
        // arrives.
        server.route(QStringLiteral("/p%1.html").arg(i), [r](const TestHttpServer::Request &) { return r; });
    }
    HttpRequest http;
    http.setConnectionLimits(4, 4);
    QList<int> ids;
    for (int i = 0; i < 20; ++i)
        ids << http.start(setupFor(server.url(QStringLiteral("/p%1.html").arg(i))));
    // Requests waiting for a connection count as in flight too: at most 4 can run, yet all 20 are
    // expected. No events have been handled since the first start, so none has been taken off yet.
    QCOMPARE(http.inFlight(), 20);
    const QHash<int, HttpResponse> done = collect(http, ids);
    QCOMPARE(done.size(), 20);
    for (int i = 0; i < 20; ++i) {
        const HttpResponse &r = done.value(ids.at(i));
        QCOMPARE(r.error.number, 0);
        QCOMPARE(r.body, "page " + QByteArray::number(i));
        QCOMPARE(r.statusCode, 200);
    }
    QCOMPARE(http.inFlight(), 0);
    for (const TestHttpServer::Request &r : server.requests())
        QCOMPARE(r.header("User-Agent"), QByteArray("Agent/1"));
}

// Far more requests than connections, HEAD and GET in turn, each with the
// options of its own, each started when another has ended: a handle that
// served one request serves the next as if it were new.
void TestHttpRequest::handlesServeRequestAfterRequest()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/page.html"), "<title>page</title>");
    server.serve(QStringLiteral("/big.html"), QByteArray(5000, 'b'));
    HttpRequest http;
    http.setConnectionLimits(2, 2);
    // Method and page follow i % 3 and i % 5, so the pattern repeats every 15 requests and runs
    // six times. COUNT must stay divisible by 3 for the count of HEAD requests at the end.
    constexpr int COUNT = 90;
    QHash<int, int> numberOf; // request number by id
    QHash<int, HttpResponse> done; // responses by request number
    int started = 0;
    int twice = 0;
    const auto startNext = [&] {
        const int i = started++;
        // Of each fifteen, number 4 is a HEAD for the big page, since 4 % 3 is 1 and 4 % 5 is 4,
        // while 9 and 14 are GETs for it.
        const HttpEasySetup::Method method = i % 3 == 1 ? HttpEasySetup::Method::Head : HttpEasySetup::Method::Get;
        HttpEasySetup setup =
            setupFor(server.url(i % 5 == 4 ? QStringLiteral("/big.html") : QStringLiteral("/page.html")), method);
        // The GETs for the big page break off at 1000 of 5000 bytes, so connections also have to
        // serve a next request after a failed one, not only after a clean end.
        if (i % 5 == 4 && method == HttpEasySetup::Method::Get)
            setup.pageLimit = 1000;
        // The id exists only once start() has returned. The handler looks it up here, so the entry
        // must be in place before the event loop delivers the result.
        numberOf.insert(http.start(setup), i);
    };
    connect(&http, &HttpRequest::finished, &http, [&](int id, const HttpResponse &r) {
        const int i = numberOf.value(id, -1);
        twice += done.contains(i) ? 1 : 0;
        done.insert(i, r);
        // Starting from inside the handler keeps three requests out until all 90 are started, and
        // also shows that start() may be called while finished is being emitted.
        if (started < COUNT)
            startNext();
    });
    // Three requests for two connections: one is waiting whenever another ends, so a connection is
    // taken up again at once.
    for (int k = 0; k < 3; ++k)
        startNext();
    QVERIFY(QTest::qWaitFor([&] { return done.size() == COUNT; }, 10000));
    QCOMPARE(twice, 0);
    for (int i = 0; i < COUNT; ++i) {
        const HttpResponse &r = done.value(i);
        const bool head = i % 3 == 1;
        // The status is 200 even for those stopped by the page limit, because the header arrives
        // before the body that breaks it. This is checked before the failures are passed over.
        QCOMPARE(r.statusCode, 200);
        if (i % 5 == 4 && !head) {
            QCOMPARE(r.error.number, HttpControl::ErrPageTooLarge);
            continue;
        }
        QCOMPARE(r.error.number, 0);
        const QByteArray expected = head ? QByteArray() : i % 5 == 4 ? QByteArray(5000, 'b') : QByteArray("<title>page</title>");
        QCOMPARE(r.body, expected);
    }
    QCOMPARE(http.inFlight(), 0);
    int heads = 0;
    for (const TestHttpServer::Request &r : server.requests()) {
        heads += r.method == "HEAD" ? 1 : 0;
        QCOMPARE(r.header("User-Agent"), QByteArray("Agent/1"));
    }
    // The server's own record proves which method was sent: i = 1, 4 and so on up to 88 make 30
    // HEAD requests. A method left over from an earlier request would change the count.
    QCOMPARE(heads, COUNT / 3);
}

// libcurl works on threads of its own (one, then two), the answers come
// in the caller's, and a handler may end the object with requests still
// under way: nothing is reported after that, and the next object works as
// the first did.
void TestHttpRequest::answersComeInTheCallersThread()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/page.html"), "<title>page</title>");
    server.route(QStringLiteral("/stall"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.stall = true;
        return r;
    });
    for (int round = 0; round < 2; ++round) {
        auto *http = new HttpRequest;
        if (round == 1)
            http->setConnectionLimits(16, 16);
        // http dangles once the handler has deleted it. The QPointer turns null at that moment and
        // is the one thing the wait below may look at.
        const QPointer<HttpRequest> alive(http);
        QList<QThread *> threads;
        int ends = 0;
        connect(http, &HttpRequest::progress, this, [&] { threads << QThread::currentThread(); });
        connect(http, &HttpRequest::finished, this, [&](int, const HttpResponse &r) {
            threads << QThread::currentThread();
            QCOMPARE(r.body, QByteArray("<title>page</title>"));
            // The object is deleted from inside its own signal, so the emitting code must not
            // touch it afterwards. At this point nine pages and the four stalled requests have not
            // been reported.
            if (++ends == 3)
                delete http;
        });
        // These never get an answer, so requests are certain to be under way when the object goes.
        // The pages must finish before the stall timeout ends these, as the handler accepts no
        // other body.
        for (int i = 0; i < 4; ++i)
            http->start(setupFor(server.url(QStringLiteral("/stall"))));
        for (int i = 0; i < 12; ++i)
            http->start(setupFor(server.url(QStringLiteral("/page.html"))));
        QTRY_VERIFY(!alive);
        // Leaves time for a late report to arrive; one would raise ends to 4. The locals the
        // handlers refer to are still alive during this wait.
        QTest::qWait(100);
        QCOMPARE(ends, 3);
        QVERIFY(!threads.isEmpty());
        for (QThread *thread : std::as_const(threads))
            QCOMPARE(thread, QThread::currentThread());
    }
}

void TestHttpRequest::limitsHold_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("perHost");
    QTest::newRow("one connection") << 1 << 1;
    QTest::newRow("three") << 3 << 3;
    // All requests go to one host, so the smaller number rules: two at once are expected, although
    // eight are allowed in total.
    QTest::newRow("eight, two to a host") << 8 << 2;
}

// However the requests are shared out, the server never has more of them
// at once than the limits allow, and has that many while there are more
// to come.
void TestHttpRequest::limitsHold()
{
    QFETCH(int, total);
    QFETCH(int, perHost);
    constexpr int DELAY_MS = 300;
    TestHttpServer server;
    QVERIFY(server.listen());
    QElapsedTimer clock;
    clock.start();
    QList<qint64> arrivals;
    server.route(QStringLiteral("/slow.html"), [&](const TestHttpServer::Request &) {
        arrivals << clock.elapsed();
        TestHttpServer::Response r;
        r.body = "<title>slow</title>";
        r.delayMs = DELAY_MS;
        return r;
    });
    HttpRequest http;
    http.setConnectionLimits(total, perHost);
    const int limit = qMin(total, perHost);
    QList<int> ids;
    // Enough for two full rounds and one more, so the limit is reached while others wait. A limit
    // of 3 gives 7 requests, served as 3, 3 and 1 in about 900 ms.
    for (int i = 0; i < 2 * limit + 1; ++i)
        ids << http.start(setupFor(server.url(QStringLiteral("/slow.html"))));
    const QHash<int, HttpResponse> done = collect(http, ids);
    QCOMPARE(done.size(), ids.size());
    for (const HttpResponse &r : done)
        QVERIFY(!r.error);
    // Each request is at the server from its arrival until its answer.
    int most = 0;
    // The number present can only rise when a request arrives, so looking at the arrival times
    // finds the peak. Each request counts for 250 ms of its 300, because a successor may arrive a
    // little early by the clock. With a limit of 1 and arrivals at 0, 305 and 610, no two windows
    // overlap and the peak is 1.
    for (const qint64 at : std::as_const(arrivals)) {
        const auto there = std::count_if(arrivals.cbegin(), arrivals.cend(), [at](qint64 other) {
            return other <= at && at < other + DELAY_MS - 50;
        });
        most = qMax(most, int(there));
    }
    // Equality tests both sides: a larger number breaks the limit, a smaller one means a
    // connection stood idle while requests waited.
    QCOMPARE(most, limit);
}

// Two connections on each of two engines, both of one engine's taken by
// slow answers, and a caller that keeps more requests out than there are
// free connections, as the link check does: what it starts meanwhile must
// go to the engine that answers, not pile up behind the slow two.
void TestHttpRequest::slowAnswersHoldOnlyTheirShare()
{
    constexpr int SLOW_MS = 800;
    constexpr int FAST = 60;
    constexpr int FAST_OUT = 4;
    TestHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/slow.html"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.body = "<title>slow</title>";
        r.delayMs = SLOW_MS;
        return r;
    });
    server.serve(QStringLiteral("/page.html"), "<title>fast</title>");
    HttpRequest http;
    http.setConnectionLimits(4, 4);
    QSet<int> slow;
    int fastStarted = 0;
    int fastDone = 0;
    int slowDone = 0;
    // The number of fast answers in hand when the first slow one ends. It stays at -1 until then,
    // so a run without a slow answer cannot pass.
    int fastBeforeSlow = -1;
    const auto startFast = [&] {
        ++fastStarted;
        http.start(setupFor(server.url(QStringLiteral("/page.html"))));
    };
    connect(&http, &HttpRequest::finished, this, [&](int id, const HttpResponse &r) {
        QVERIFY(!r.error);
        if (slow.contains(id)) {
            // The increment comes after the comparison, so only the first slow answer takes the
            // count; the second leaves it alone.
            if (slowDone++ == 0)
                fastBeforeSlow = fastDone;
            return;
        }
        ++fastDone;
        if (fastStarted < FAST)
            startFast();
    });
    // The slow ones start first and third: the same engine takes both.
    HttpEasySetup slowSetup = setupFor(server.url(QStringLiteral("/slow.html")));
    // The server is silent for 800 ms, too close to the usual stall timeout of 1; with 5 the slow
    // requests end well and not as stalled.
    slowSetup.stallTimeout = 5;
    // The order matters. After slow, fast, slow one engine holds two requests and the other one.
    // The next fast one evens them out at two each, and the one after that may land behind the
    // slow pair, which is why the last check allows for one.
    slow << http.start(slowSetup);
    startFast();
    slow << http.start(slowSetup);
    while (fastStarted < FAST_OUT)
        startFast();
    QTRY_COMPARE_WITH_TIMEOUT(slowDone, 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(fastDone, FAST, 10000);
    // Only the one started while both engines had as many went behind the
    // slow ones.
    QVERIFY2(fastBeforeSlow >= FAST - 1, qPrintable(QStringLiteral("%1 of %2").arg(fastBeforeSlow).arg(FAST)));
}

void TestHttpRequest::outcomes()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/page.html"), "<title>x</title>");
    server.serve(QStringLiteral("/file.pdf"), QByteArray(100000, 'p'), "application/pdf");
    server.serve(QStringLiteral("/big.html"), QByteArray(5000, 'b'));
    // The target needs the server's port, so the address is built when the request comes. The
    // server is captured by reference and outlives the handler.
    server.route(QStringLiteral("/moved"), [&](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.status = 301;
        r.reason = "Moved";
        r.headers.append({"Location", server.url(QStringLiteral("/page.html")).toLatin1()});
        return r;
    });
    server.route(QStringLiteral("/stall.png"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.stall = true;
        return r;
    });
    // Listening without a port number makes the system pick a free one. Once the probe is closed
    // nobody listens there, and a connection to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
    probe.close();

    HttpRequest http;
    // Only the first two requests use this: the HTML page must come through whole, while the PDF
    // is left unread.
    HttpRequestOptions htmlOnly;
    htmlOnly.htmlOnly = true;
    HttpEasySetup limited = setupFor(server.url(QStringLiteral("/big.html")));
    limited.pageLimit = 1000;
    // The checks below go by position in this list, so a new request belongs at the end.
    const QList<int> ids{
        http.start(setupFor(server.url(QStringLiteral("/page.html"))), htmlOnly),
        http.start(setupFor(server.url(QStringLiteral("/file.pdf"))), htmlOnly),
        http.start(setupFor(server.url(QStringLiteral("/missing.html")))),
        http.start(setupFor(server.url(QStringLiteral("/moved")))),
        http.start(setupFor(closed)),
        http.start(setupFor(QStringLiteral("ftp://127.0.0.1/x"))),
        http.start(limited),
        http.start(setupFor(server.url(QStringLiteral("/stall.png")), HttpEasySetup::Method::Head)),
        http.start(setupFor(server.url(QStringLiteral("/page.html")), HttpEasySetup::Method::Head)),
    };
    const QHash<int, HttpResponse> done = collect(http, ids);
    QCOMPARE(done.size(), ids.size());
    QCOMPARE(done.value(ids[0]).body, QByteArray("<title>x</title>"));
    QVERIFY(!done.value(ids[1]).error);
    // A skipped body is a success with its own flag, so a caller can tell it from a page that was
    // empty.
    QVERIFY(done.value(ids[1]).bodySkipped);
    QVERIFY(done.value(ids[1]).body.isEmpty());
    QCOMPARE(done.value(ids[2]).error.number, HttpControl::ErrStatus);
    QCOMPARE(done.value(ids[2]).error.description, QStringLiteral("404 Not Found"));
    QVERIFY(!done.value(ids[3]).error);
    // The redirect is followed, and the response names the address it ended at, not the one asked
    // for.
    QCOMPARE(done.value(ids[3]).effectiveUrl, server.url(QStringLiteral("/page.html")));
    QCOMPARE(done.value(ids[4]).error.number, HttpControl::ErrCannotConnect);
    QVERIFY(done.value(ids[4]).error.description.contains(QLatin1String("refused")));
    // A scheme that is not HTTP is also reported through finished, with the number of a failed
    // connection, and not refused by start() itself.
    QCOMPARE(done.value(ids[5]).error.number, HttpControl::ErrCannotConnect);
    QCOMPARE(done.value(ids[6]).error.number, HttpControl::ErrPageTooLarge);
    // The stalled HEAD ends by its stall timeout and shares its number with the refused
    // connection.
    QCOMPARE(done.value(ids[7]).error.number, HttpControl::ErrCannotConnect);
    QVERIFY(!done.value(ids[8]).error);
    QVERIFY(done.value(ids[8]).body.isEmpty());
}

void TestHttpRequest::cancel()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/stall"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.stall = true;
        return r;
    });
    HttpRequest http;
    const int one = http.start(setupFor(server.url(QStringLiteral("/stall"))));
    const int two = http.start(setupFor(server.url(QStringLiteral("/stall"))));
    QSignalSpy spy(&http, &HttpRequest::finished);
    // The cancelled request must be reported once only, although cancelAll() follows before any
    // event is handled. Two reports in all, in the order of cancelling, show that it is not picked
    // up again.
    http.cancel(one);
    // Never from inside the call.
    QCOMPARE(spy.size(), 0);
    http.cancelAll();
    QTRY_COMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), one);
    QCOMPARE(spy.at(1).at(0).toInt(), two);
    QCOMPARE(spy.at(0).at(1).value<HttpResponse>().error.number, HttpControl::ErrInterrupted);
    QCOMPARE(http.inFlight(), 0);
}

void TestHttpRequest::timeLimit()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/trickle.html"), [](const TestHttpServer::Request &) { return trickle(); });
    server.serve(QStringLiteral("/page.html"), "<title>x</title>");
    HttpRequest http;
    HttpEasySetup setup = setupFor(server.url(QStringLiteral("/trickle.html")));
    // Pieces come every half second, so this never runs out and the time limit alone can end the
    // request.
    setup.stallTimeout = 2;
    setup.timeLimit = 2;
    // A request under the same limit that finishes early must stay untouched by it, with no error
    // and no cause.
    HttpEasySetup quick = setupFor(server.url(QStringLiteral("/page.html")));
    quick.timeLimit = 2;
    QElapsedTimer clock;
    clock.start();
    const QList<int> ids{http.start(setup), http.start(quick)};
    const QHash<int, HttpResponse> done = collect(http, ids);
    QCOMPARE(done.size(), 2);
    const HttpResponse &slow = done.value(ids[0]);
    QCOMPARE(slow.error.number, HttpControl::ErrCannotConnect);
    // The error number is the same as for a refused connection; the cause is what tells the time
    // limit apart.
    QCOMPARE(slow.cause, HttpResponse::Cause::TimeLimit);
    QVERIFY2(slow.error.description.contains(QLatin1String("took too long")), qPrintable(slow.error.description));
    QVERIFY(slow.error.description.contains(QLatin1String("2 seconds")));
    // Far above the 2 seconds of the limit to allow for a busy machine, but below the ten at which
    // collect gives up.
    QVERIFY(clock.elapsed() < 8000);
    QVERIFY(!done.value(ids[1]).error);
    QCOMPARE(done.value(ids[1]).cause, HttpResponse::Cause::None);
}

void TestHttpRequest::timeLimitOfTheControl()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/trickle.html"), [](const TestHttpServer::Request &) { return trickle(); });
    // The control takes its limits through setters before perform() and has to report the same
    // number and wording as HttpRequest.
    HttpControl http;
    http.setTimeouts(2, 2);
    http.setTimeLimit(2);
    http.setURL(server.url(QStringLiteral("/trickle.html")));
    const std::optional<HttpError> error = awaitTask(http.perform(HttpControl::ActionGet), 10000);
    // QVERIFY leaves the test on failure, so the lines below never read an empty optional.
    QVERIFY(error.has_value());
    QCOMPARE(error->number, HttpControl::ErrCannotConnect);
    QVERIFY2(error->description.contains(QLatin1String("took too long")), qPrintable(error->description));
}

void TestHttpRequest::keepPartial_data()
{
    QTest::addColumn<int>("chunkSize"); // 0: the length is declared
    // The header already announces 5000 bytes, over the limit of 1000. With keepPartial that must
    // not reject the page before its first bytes are read.
    QTest::newRow("declared length") << 0;
    // The limit falls inside the second piece: 700 bytes and then 300 of the next 700. The cut
    // must be exact and not at the end of a piece.
    QTest::newRow("chunked") << 700;
}

void TestHttpRequest::keepPartial()
{
    QFETCH(int, chunkSize);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/big.html"), [chunkSize](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.body = QByteArray(5000, 'b');
        r.chunkSize = chunkSize;
        return r;
    });
    HttpRequest http;
    HttpRequestOptions options;
    options.htmlOnly = true;
    options.keepPartial = true;
    HttpEasySetup limited = setupFor(server.url(QStringLiteral("/big.html")));
    limited.pageLimit = 1000;
    // Both requests have the same setup and differ in their options alone, so the different
    // results come from those.
    const QList<int> ids{http.start(limited, options), http.start(limited)};
    const QHash<int, HttpResponse> done = collect(http, ids);
    QCOMPARE(done.size(), 2);
    const HttpResponse &kept = done.value(ids[0]);
    QVERIFY(!kept.error);
    QVERIFY(kept.truncated);
    QCOMPARE(kept.statusCode, 200);
    QCOMPARE(kept.body, QByteArray(1000, 'b'));
    QCOMPARE(kept.bytes, 1000);
    // Without it the page limit fails the request, as before.
    QCOMPARE(done.value(ids[1]).error.number, HttpControl::ErrPageTooLarge);
}

void TestHttpRequest::redirectLoop()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    // The address redirects to itself, so following it can never reach a page and has to be given
    // up.
    server.route(QStringLiteral("/loop"), [&](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.status = 302;
        r.reason = "Found";
        r.headers.append({"Location", server.url(QStringLiteral("/loop")).toLatin1()});
        return r;
    });
    HttpRequest http;
    const QList<int> ids{http.start(setupFor(server.url(QStringLiteral("/loop"))))};
    const QHash<int, HttpResponse> done = collect(http, ids);
    QCOMPARE(done.size(), 1);
    const HttpResponse &r = done.value(ids[0]);
    QCOMPARE(r.error.number, HttpControl::ErrCannotConnect);
    QCOMPARE(r.cause, HttpResponse::Cause::RedirectLoop);
    QVERIFY2(r.error.description.contains(QLatin1String("redirects in a loop")), qPrintable(r.error.description));
}

void TestHttpRequest::progressWhileTheBodyComes()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/slow.html"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.body = QByteArray(2000, 's');
        // Ten pieces 60 ms apart stretch the body over more than half a second, long enough for
        // several reports.
        r.chunkSize = 200;
        r.chunkDelayMs = 60;
        return r;
    });
    HttpRequest http;
    QList<qint64> seen;
    int finishedAt = -1;
    connect(&http, &HttpRequest::progress, this, [&](int, qint64 bytes) { seen << bytes; });
    // Keeps how many reports came before the end. The checks below look at those alone, so
    // finishedAt also bounds the indexes into seen.
    connect(&http, &HttpRequest::finished, this, [&](int, const HttpResponse &) { finishedAt = int(seen.size()); });
    const QList<int> ids{http.start(setupFor(server.url(QStringLiteral("/slow.html"))))};
    QCOMPARE(collect(http, ids).size(), 1);
    // The count grows while the body comes, before the end.
    QVERIFY2(finishedAt >= 3, qPrintable(QString::number(finishedAt)));
    for (int i = 1; i < finishedAt; ++i)
        QVERIFY(seen.at(i) > seen.at(i - 1));
    QVERIFY(seen.first() > 0 && seen.at(finishedAt - 1) <= 2000);
    // At a screen's pace: not once per piece of 200 bytes... at most one
    // report per 50 ms window.
    QVERIFY(finishedAt <= 10);
}

// Needs an event loop but no display, so the tests run on a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestHttpRequest)
#include "testhttprequest.moc"
