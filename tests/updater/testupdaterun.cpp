/*
 * Runs UpdateRun without a window against a local site that answers late, to see how it behaves
 * beside another run and when it is stopped. Site prepares the folder, the published files and the
 * queued answer, and its run() starts an update, may start a second run beside it, and returns the
 * time, the outcome and the resulting se.dat. The outcome travels as the first argument of the
 * finished signal, so a spy is attached before start(). Tests that stop a run drive UpdateRun
 * themselves on the same Site.
 */
#include "platform/settingsstore.h"
#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testhttpserver.h"
#include "updater/updaterun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// The files are fetched in turn, so a run to the end takes at least 3 times 1500, or 4500 ms.
constexpr int SLOW_MS = 1500; // each published file answers after this long

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed QVERIFY leaves this function and marks the test as failed, but the caller carries on.
// The bytes are on disk when put() returns, because the QFile closes as it goes out of scope.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The update run without its window, against a slow product site, and the
// Web-Monitor-like run B beside it.
struct Site
{
    TestEnvironment env;
    TestHttpServer server;

    Site()
    {
        // Listening comes first, as the server's own address is written to endpoints.ini just
        // below.
        QVERIFY(server.listen());
        SettingsStore endpoints(env.resource(QStringLiteral("endpoints.ini")));
        endpoints.setValue(QStringLiteral("Endpoints"), QStringLiteral("ProductSite"), server.url(QString()));
        put(env.resource(QStringLiteral("se.dat")), "SE11\r\nenginename=Old\r\n");
        put(env.resource(QStringLiteral("pos.dat")), "PD5\r\nengine=Old\r\n");
        put(env.paths.GetSysDir() + QStringLiteral("/trk_appver.dat"), "V.1.016\r\n");
        // Makes a handler for one body. The handler keeps its own copy, since it runs long after
        // the argument is gone.
        const auto slow = [](const QByteArray &body) {
            return [body](const TestHttpServer::Request &) {
                TestHttpServer::Response r;
                r.contentType = "text/plain";
                r.body = body;
                r.delayMs = SLOW_MS;
                return r;
            };
        };
        server.route(QStringLiteral("/resources/se.dat"), slow("SE12\r\nenginename=New\r\n"));
        server.route(QStringLiteral("/resources/pos.dat"), slow("PD5\r\nengine=Old\r\n"));
        server.route(QStringLiteral("/resources/appver.dat"), slow("V.1.016"));
        server.route(QStringLiteral("/monitor"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "<html>up</html>";
            r.delayMs = 400;
            return r;
        });
        // One answer is enough: se.dat is the only newer file (12 against 11), while pos.dat and
        // the program version are equal.
        env.dialogs.answerMessage(MsgAnswer::Yes);
    }

    // Runs the update to its end; B, when given, starts 300 ms in.
    struct Result
    {
        // The starting values describe a run that did not end in time: run() returns them
        // untouched after 30 seconds, so a negative time means a timeout.
        qint64 ms = -1;
        UpdateRun::Outcome outcome = UpdateRun::Outcome::Failed;
        QByteArray seDat;
    };
    // The other run stays the caller's. It is still going when this returns, so the caller has to
    // stop it.
    Result run(EndlessRun *other)
    {
        Result result;
        UpdateRun run(env.paths, env.endpoints, env.dialogs);
        QSignalSpy finished(&run, &UpdateRun::finished);
        QElapsedTimer clock;
        clock.start();
        run.start();
        // The timer fires while waitUntil() below lets events through, so the second run begins in
        // the middle of the first file's delay.
        if (other)
            QTimer::singleShot(300, [other] { other->start(); });
        if (!waitUntil([&finished] { return finished.count() == 1; }, 30000))
            return result;
        result.ms = clock.elapsed();
        result.outcome = finished.first().first().value<UpdateRun::Outcome>();
        result.seDat = contents(env.resource(QStringLiteral("se.dat")));
        return result;
    }
};

} // namespace

// The update run waits on the stack no more: a run started after it in
// the same program holds it up in nothing, and its own Stop ends it while
// the other goes on.
class TestUpdateRun final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aLaterRunHoldsNothingUp()
    {
        Site alone;
        const Site::Result single = alone.run(nullptr);
        QCOMPARE(single.outcome, UpdateRun::Outcome::Completed);

        // A fresh Site, because the first run has already brought its se.dat to version 12 and a
        // second run there would find nothing to ask or replace.
        Site beside;
        EndlessRun other(beside.server.url(QStringLiteral("/monitor")), 200);
        const Site::Result together = beside.run(&other);
        QVERIFY(other.running());
        other.stop();
        QVERIFY(waitUntil([&other] { return !other.running(); }, 10000));

        QVERIFY2(together.ms >= 0, "the update did not end");
        // The margin allows for a busy machine. An update that had to wait for the endless run
        // would not end at all, and would show up as -1 in the check before.
        QVERIFY2(together.ms < single.ms + 3000,
                 qPrintable(QStringLiteral("%1 ms beside the other run, %2 ms alone").arg(together.ms).arg(single.ms)));
        QCOMPARE(together.outcome, single.outcome);
        QCOMPARE(together.seDat, single.seDat);
        // The other run must have worked as well during the update, and not merely have been
        // started.
        QVERIFY(other.checks() >= 2);
    }

    void itsOwnStopEndsItWhileTheOtherGoesOn()
    {
        Site site;
        EndlessRun other(site.server.url(QStringLiteral("/monitor")), 200);
        other.start();
        UpdateRun run(site.env.paths, site.env.endpoints, site.env.dialogs);
        QSignalSpy finished(&run, &UpdateRun::finished);
        run.start();
        // The server counts the requests of both runs. With one from each, the stop falls within
        // the 1500 ms that se.dat takes, before there is anything to ask.
        QVERIFY(waitUntil([&site] { return site.server.requests().size() >= 2; }, 5000));
        QElapsedTimer clock;
        clock.start();
        run.stop();
        QVERIFY(waitUntil([&finished] { return finished.count() == 1; }, 5000));
        // Shorter than one file's delay, so the stop cannot have waited for the answer to arrive.
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(finished.first().first().value<UpdateRun::Outcome>(), UpdateRun::Outcome::Stopped);
        QVERIFY(site.env.dialogs.shown().isEmpty());
        QCOMPARE(contents(site.env.resource(QStringLiteral("se.dat"))), QByteArray("SE11\r\nenginename=Old\r\n"));
        QVERIFY(other.running());
        other.stop();
        QVERIFY(waitUntil([&other] { return !other.running(); }, 10000));
        // Gives a late second finished signal the time to show itself before the count is checked
        // again.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    // A stop while the question is open: the box goes unanswered and
    // nothing is written.
    void aStopWhileTheQuestionIsOpenWritesNothing()
    {
        Site site;
        site.env.dialogs.holdAnswers(true);
        UpdateRun run(site.env.paths, site.env.endpoints, site.env.dialogs);
        QSignalSpy finished(&run, &UpdateRun::finished);
        run.start();
        QVERIFY(waitUntil([&site] { return site.env.dialogs.held() == 1; }, 10000));
        run.stop();
        QVERIFY(waitUntil([&finished] { return finished.count() == 1; }, 5000));
        QCOMPARE(finished.first().first().value<UpdateRun::Outcome>(), UpdateRun::Outcome::Stopped);
        // Released after the run has ended: an answer that still had an effect would turn se.dat
        // into SE12 or bring a second finished signal.
        site.env.dialogs.release();
        QTest::qWait(100);
        QCOMPARE(contents(site.env.resource(QStringLiteral("se.dat"))), QByteArray("SE11\r\nenginename=Old\r\n"));
        QCOMPARE(finished.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestUpdateRun)
#include "testupdaterun.moc"
