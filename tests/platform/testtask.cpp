/*
 * Checks that runs written as coroutines wait side by side on one event loop, so that none of them
 * holds another. The tests start Task objects by hand, turn the event loop with waitUntil or
 * awaitTask until a run is done, and then compare what it left behind. Local HTTP pages with set
 * delays decide which run should end first. Further tests cover a run destroyed in mid-transfer, a
 * signal whose sender goes away, and a request that is refused at the start.
 */
#include "platform/httpcontrol.h"
#include "platform/task.h"
#include "tests/support/endlessrun.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

namespace {

TestHttpServer::Response slowPage(int delayMs, const QByteArray &body = "<html>slow</html>")
{
    TestHttpServer::Response response;
    response.body = body;
    response.delayMs = delayMs;
    return response;
}

// A run of one GET, timed from its start to its end.
struct TimedGet
{
    HttpControl http;
    QElapsedTimer clock;
    // Stays at -1 until the GET has ended, with or without an error.
    qint64 tookMs = -1;
    HttpError error;
    QByteArray body;
    // Declared last and so destroyed first: a run that still waits goes before the control, error
    // and body it writes to.
    Task<> task;

    // Takes the address by value: the coroutine's frame keeps its own copy, while start() may have
    // been handed a temporary.
    Task<> get(QString url)
    {
        clock.start();
        http.setURL(url);
        // Connected before perform(), so that no chunk can come in unseen.
        QObject::connect(&http, &HttpControl::DataArrived, &http,
                         [this](qint64, const QByteArray &chunk) { body += chunk; });
        error = co_await http.perform(HttpControl::ActionGet);
        tookMs = clock.elapsed();
    }
    void start(const QString &url)
    {
        task = get(url);
        task.start();
    }
};

} // namespace

// QVERIFY and QCOMPARE leave the function with a plain return, which a coroutine may not contain.
// So the coroutines here only store results, and the slots check them.
class TestTask final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laterRunDoesNotHoldEarlierOne();
    void earlierRunDoesNotHoldLaterOne();
    void destroyingARunCancelsItsTransfer();
    void sleepsEndOnTheirOwnTime();
    void signalOfADestroyedSender();
    void nestedTasksReturnValues();
    void heldQuestionHoldsNoOtherRun();
    void finishedIsNeverSynchronous();
};

// The fault of nested waits: a run started later held an earlier one
// until it ended. Now the earlier one ends on its own time.
void TestTask::laterRunDoesNotHoldEarlierOne()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/a"), [](const auto &) { return slowPage(1000, "<html>A</html>"); });
    server.route(QStringLiteral("/b"), [](const auto &) { return slowPage(300); });

    TimedGet a;
    a.start(server.url(QStringLiteral("/a")));
    EndlessRun b(server.url(QStringLiteral("/b")), 50);
    // b starts at 200 ms, while a still waits for its page of 1000 ms, so b is the later run and
    // is still going when a ends.
    QTimer::singleShot(200, [&b] { b.start(); });

    QVERIFY(waitUntil([&] { return a.task.isDone(); }, 20000));
    QVERIFY(b.running());
    QCOMPARE(a.error.number, 0);
    QCOMPARE(a.body, QByteArray("<html>A</html>"));
    // The page alone takes 1000 ms; the other 2500 ms are slack for a busy machine.
    QVERIFY2(a.tookMs < 1000 + 2500, qPrintable(QString::number(a.tookMs)));
    b.stop();
    QVERIFY(waitUntil([&] { return !b.running(); }, 10000));
}

void TestTask::earlierRunDoesNotHoldLaterOne()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/long"), [](const auto &) { return slowPage(3000); });
    server.route(QStringLiteral("/short"), [](const auto &) { return slowPage(200); });

    TimedGet longRun;
    longRun.start(server.url(QStringLiteral("/long")));
    TimedGet shortRun;
    // Due at about 100 + 200 = 300 ms, long before the 3000 ms of the run started first.
    QTimer::singleShot(100, [&] { shortRun.start(server.url(QStringLiteral("/short"))); });
    QVERIFY(waitUntil([&] { return shortRun.task.isDone(); }, 20000));
    QVERIFY(!longRun.task.isDone());
    QCOMPARE(shortRun.error.number, 0);
    QVERIFY(waitUntil([&] { return longRun.task.isDone(); }, 20000));
    QCOMPARE(longRun.error.number, 0);
}

void TestTask::destroyingARunCancelsItsTransfer()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/stall"), [](const auto &) {
        TestHttpServer::Response response;
        response.stall = true;
        return response;
    });
    server.serve(QStringLiteral("/page"), "<html>next</html>");

    HttpControl http;
    {
        http.setURL(server.url(QStringLiteral("/stall")));
        Task<HttpError> task = http.perform(HttpControl::ActionGet);
        task.start();
        // Waits until the server has the request, so that the block ends with a transfer really
        // under way.
        QVERIFY(waitUntil([&] { return server.requests().size() == 1; }, 10000));
        QVERIFY(http.busy());
    } // the run goes, and its transfer with it
    QVERIFY(!http.busy());

    // The control outlives the destroyed run and must take a new request at once, with no error
    // left over from the stalled one.
    http.setURL(server.url(QStringLiteral("/page")));
    const auto error = awaitTask(http.perform(HttpControl::ActionGet), 10000);
    QVERIFY(error.has_value());
    QCOMPARE(error->number, 0);
}

void TestTask::sleepsEndOnTheirOwnTime()
{
    QList<int> order;
    // The coroutine reaches order through the closure's capture, so the closure must outlive its
    // tasks. As a named local declared before them, it does.
    auto sleeper = [&order](int ms) -> Task<> {
        co_await sleepFor(ms);
        order << ms;
    };
    Task<> slow = sleeper(600);
    Task<> fast = sleeper(100);
    // The longer sleep starts first, so an order of 100, 600 can only come from each sleep keeping
    // its own time.
    slow.start();
    fast.start();
    QVERIFY(waitUntil([&] { return fast.isDone(); }, 5000));
    QVERIFY(!slow.isDone());
    QVERIFY(waitUntil([&] { return slow.isDone(); }, 5000));
    QCOMPARE(order, (QList<int>{100, 600}));
}

void TestTask::signalOfADestroyedSender()
{
    auto http = std::make_unique<HttpControl>();
    bool gone = false;
    auto waiter = [&gone](HttpControl *control) -> Task<> {
        // The result is empty when the sender is destroyed before it emits, so a waiter is woken
        // instead of hanging for good.
        const auto done = co_await signalOf(control, &HttpControl::finished);
        gone = !done.has_value();
    };
    Task<> task = waiter(http.get());
    task.start();
    QVERIFY(!task.isDone());
    http.reset();
    QVERIFY(waitUntil([&] { return task.isDone(); }, 5000));
    QVERIFY(gone);
}

void TestTask::nestedTasksReturnValues()
{
    auto twice = [](int n) -> Task<int> {
        // Goes through the event loop on each call, so the thousand awaits in sum really suspend
        // and resume.
        co_await nextTurn();
        co_return n * 2;
    };
    auto sum = [&twice]() -> Task<int> {
        int total = 0;
        for (int i = 1; i <= 1000; ++i)
            total += co_await twice(i);
        co_return total;
    };
    const auto total = awaitTask(sum(), 20000);
    QVERIFY(total.has_value());
    // Twice the sum of 1 to 1000: 2 * 500500.
    QCOMPARE(*total, 1001000);
}

// A box open in one tab while another tab's run goes on and ends.
void TestTask::heldQuestionHoldsNoOtherRun()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/a"), [](const auto &) { return slowPage(300); });

    ScriptedDialogs dialogs;
    dialogs.holdAnswers(true);
    dialogs.answerMessage(MsgAnswer::Yes);
    std::optional<MsgAnswer> answer;
    auto asking = [&]() -> Task<> { DialogService &service = dialogs;
        answer = co_await service.ask(QStringLiteral("Go on?"), MsgButtons::YesNo); };
    Task<> question = asking();
    question.start();
    // No event loop has turned yet: start() runs the coroutine at once, up to its first real wait,
    // so the question is already held.
    QCOMPARE(dialogs.held(), 1);
    QCOMPARE(dialogs.lastMessage(), QStringLiteral("Go on?"));

    TimedGet other;
    other.start(server.url(QStringLiteral("/a")));
    QVERIFY(waitUntil([&] { return other.task.isDone(); }, 10000));
    QCOMPARE(other.error.number, 0);
    // Still empty although the other run has ended, because only release() lets the answer
    // through.
    QVERIFY(!answer.has_value());

    dialogs.release();
    QVERIFY(waitUntil([&] { return question.isDone(); }, 5000));
    QCOMPARE(answer, std::optional<MsgAnswer>(MsgAnswer::Yes));
}

// An awaiter connects after the start; a refusal comes back from start()
// itself, and finished() only ever from the event loop.
void TestTask::finishedIsNeverSynchronous()
{
    HttpControl http;
    int finishedCount = 0;
    connect(&http, &HttpControl::finished, this, [&] { ++finishedCount; });
    http.setURL(QStringLiteral("ftp://127.0.0.1/"));
    // The refusal is the return value, and the count below shows that no signal was raised during
    // the call.
    const HttpError refused = http.start(HttpControl::ActionGet);
    QCOMPARE(refused.number, HttpControl::ErrCannotConnect);
    QCOMPARE(finishedCount, 0);
    QVERIFY(!http.busy());

    http.setURL(QStringLiteral("ftp://127.0.0.1/"));
    // Awaiting the same refusal must still end with the error; a run that waited for a signal
    // alone could hang here.
    const auto error = awaitTask(http.perform(HttpControl::ActionGet), 5000);
    QVERIFY(error.has_value());
    QCOMPARE(error->number, HttpControl::ErrCannotConnect);
}

QTEST_GUILESS_MAIN(TestTask)
#include "testtask.moc"
