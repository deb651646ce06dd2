/*
 * Checks InOrderWork::forEachInOrder, which works numbered pieces on several threads and shows the
 * finished ones to a callback in ascending order. One test counts how often each piece is worked
 * and records the order seen; the other stops a round early and watches that nothing runs on.
 */
#include "analyzer/inorderwork.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class TestInOrderWork final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyPieceIsWorkedOnceAndSeenInOrder_data()
    {
        QTest::addColumn<bool>("withSeen");
        QTest::newRow("seen through") << true;
        QTest::newRow("nothing to see") << false;
    }
    void everyPieceIsWorkedOnceAndSeenInOrder()
    {
        QFETCH(bool, withSeen);
        for (const qsizetype count : {1, 2, 7, 64, 500}) {
            // Work may run on pool threads, hence atomic counters.
            std::vector<std::atomic<int>> worked(static_cast<size_t>(count));
            // A plain vector needs no lock as long as seen() runs on the calling thread, which
            // seenOnCaller checks.
            std::vector<qsizetype> seenOrder;
            QThread *const caller = QThread::currentThread();
            // The flags are gathered here and verified after the call, because QVERIFY leaves its
            // function with a plain return, which a lambda returning bool cannot do.
            bool seenOnCaller = true;
            bool seenDone = true;
            const auto seen = [&](qsizetype i) {
                // A piece is seen only once its work is done.
                seenDone = seenDone && worked[size_t(i)].load() == 1;
                seenOnCaller = seenOnCaller && QThread::currentThread() == caller;
                seenOrder.push_back(i);
                return true;
            };
            const bool whole = InOrderWork::forEachInOrder(
                count, [&](qsizetype i) { ++worked[size_t(i)]; },
                withSeen ? std::function<bool(qsizetype)>(seen) : std::function<bool(qsizetype)>());
            QVERIFY(whole);
            for (qsizetype i = 0; i < count; ++i)
                QCOMPARE_EQ(worked[size_t(i)].load(), 1);
            if (withSeen) {
                QVERIFY(seenDone);
                QVERIFY(seenOnCaller);
                QCOMPARE_EQ(qsizetype(seenOrder.size()), count);
                for (qsizetype i = 0; i < count; ++i)
                    QCOMPARE_EQ(seenOrder[size_t(i)], i);
            }
        }
    }

    void noWorkGoesOnAfterTheRoundEnds()
    {
        // A stop from seen(): the pieces not begun are dropped, and none
        // runs once the call has returned, though the pool's threads may
        // come to the round's jobs only later.
        std::atomic<int> running = 0;
        std::atomic<int> begun = 0;
        const auto work = [&](qsizetype) {
            ++running;
            ++begun;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --running;
        };
        // Pieces 0, 1 and 2 are accepted; the false for piece 3 ends the round and makes the call
        // return false.
        const bool whole = InOrderWork::forEachInOrder(200, work, [](qsizetype i) { return i < 3; });
        QVERIFY(!whole);
        QCOMPARE_EQ(running.load(), 0);
        const int afterReturn = begun.load();
        // Gives late threads time to start a piece; a higher count afterwards would betray one.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QCOMPARE_EQ(begun.load(), afterReturn);
        QCOMPARE_EQ(running.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestInOrderWork)
#include "testinorderwork.moc"
