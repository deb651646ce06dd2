// Closing the real main window while a server tool works: the run stops
// first and leaves no trace (no report written or replaced, nothing
// opened, no message box), and only then does the program end.

#include "app/mainwindow.h"
#include "platform/icmpport.h"
#include "servertools/pingtab.h"
#include "servertools/tuneuptab.h"
#include "servertools/webmonitortab.h"
#include "servertools/whoislookup.h"
#include "servertools/whoistab.h"
#include "tests/support/taskwait.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testwhoisserver.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Planted where the tools write their reports. A report written at the close would replace this
// text, so finding it unchanged proves that none was.
const QByteArray EARLIER_REPORT = "<html>the report of an earlier run</html>";

// A file that cannot be opened gives a marker text instead of nothing, so a deleted report does
// not pass for the planted one and the failure message says what happened.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A main window over its own program folder that records how the program
// would have ended instead of ending the test; the tools' last reports
// are in place, so a report written at the close would show.
struct Fixture
{
    // The window works on the services of the environment, so the environment is declared first
    // and outlives it; members are destroyed in the reverse order.
    TestEnvironment env;
    TestHttpServer server;
    std::unique_ptr<MainWindow> window;
    int ended = 0;
    int forced = 0;
    bool busyAtEnd = false;

    // The default stall limit of 30 seconds is far above the 3 seconds a close may take. A run
    // that ends in time was therefore stopped by the close, not by its own time-out.
    explicit Fixture(const QByteArray &endpoints = "[Network]\r\nStallTimeout=30\r\n")
    {
        QVERIFY(server.listen());
        for (const char *flag : {"UseLargePic", "UseSmallPic", "showDate", "showTime"})
            env.registry.saveSetting(QString::fromLatin1(flag), QStringLiteral("0"));
        // The settings must be on disk before the window is built and loaded, or the limits of the
        // test might not reach the tools.
        QFile settings(env.resource(QStringLiteral("endpoints.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(endpoints);
        settings.close();
        for (const QString &report : {webMonitorReport(), pingReport()}) {
            QFile earlier(report);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write(EARLIER_REPORT);
        }

        window = std::make_unique<MainWindow>(env.services);
        // Set before the window is loaded or shown, so that no close can end the test program
        // itself. The busy state is taken inside the callback because only its value at that very
        // moment shows whether the work had stopped first.
        window->setEndProgram([this] {
            ++ended;
            busyAtEnd = window->context().shutdown.busy();
        });
        // Counts ends by force, which verifyNoTrace expects to stay at 0: the tools must stop by
        // themselves.
        window->setForceEnd([this] { ++forced; });
        window->load();
        window->show();
    }

    template<typename T>
    T *tab() const
    {
        // Searches by type alone, which is enough as long as the window holds one tab of that
        // type.
        return window->findChild<T *>();
    }
    template<typename T>
    T *control(QWidget *tab, const char *name) const
    {
        return tab->findChild<T *>(QString::fromLatin1(name));
    }
    QString webMonitorReport() const { return env.paths.programFile(QStringLiteral("tmp_WebMon_Report.html")); }
    QString pingReport() const { return env.paths.programFile(QStringLiteral("tmp_Ping_Report.html")); }

    // What the end of every close must show.
    void verifyNoTrace(qsizetype shownAtClose)
    {
        // The program may end a little after close() returns, so this waits. It also asks for
        // exactly one end: a second call would make the count 2.
        QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 5000);
        QVERIFY(!busyAtEnd);
        QCOMPARE(forced, 0);
        QVERIFY(window->isHidden());
        QCOMPARE(readFile(webMonitorReport()), EARLIER_REPORT);
        QCOMPARE(readFile(pingReport()), EARLIER_REPORT);
        QVERIFY(!QFile::exists(env.resource(QStringLiteral("tmp.tmp"))));
        QCOMPARE(env.shell.opened().size(), 0);
        // Boxes shown before the close are allowed, so the count is compared with the one taken at
        // the close and not with 0.
        QCOMPARE(env.dialogs.shown().size(), shownAtClose);
    }
};

} // namespace

class TestServerToolsClose final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closingMidRunStopsItFirst_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("serving");

        QTest::newRow("web monitor, stalling server") << QStringLiteral("monitor") << QStringLiteral("stall");
        QTest::newRow("web monitor, endless page") << QStringLiteral("monitor") << QStringLiteral("endless");
        // "quick" has no branch of its own in the route below: the page is answered at once, so
        // the close finds the monitor waiting for its next check.
        QTest::newRow("web monitor, in its pause") << QStringLiteral("monitor") << QStringLiteral("quick");
        QTest::newRow("tune up, stalling server") << QStringLiteral("tuneup") << QStringLiteral("stall");
        QTest::newRow("tune up, endless page") << QStringLiteral("tuneup") << QStringLiteral("endless");
        QTest::newRow("tune up, stalling image") << QStringLiteral("tuneup") << QStringLiteral("image");
    }

    void closingMidRunStopsItFirst()
    {
        // The close comes from inside the run's own wait, as the close box
        // does; the click handler must return by itself, and soon.
        QFETCH(QString, tool);
        QFETCH(QString, serving);
        Fixture f;
        f.server.route(QStringLiteral("/page"), [serving](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.stall = serving == QLatin1String("stall");
            // The image page makes Tune Up ask for a second address, which then stalls. The close
            // thus comes after the page itself has been read.
            r.body = serving == QLatin1String("image") ? "<img alt='x' src='/image'>" : "<html><body>words ";
            // 16 bytes every 20 ms, without end. Data keeps coming, so a stall limit would not end
            // this transfer; only the close can.
            if (serving == QLatin1String("endless")) {
                r.chunkSize = 16;
                r.chunkDelayMs = 20;
                r.endless = true;
            }
            return r;
        });
        f.server.route(QStringLiteral("/image"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.stall = true;
            return r;
        });

        QElapsedTimer sinceClose;
        // No box count can be -1, so a close that never happened cannot pass for one with no boxes
        // shown.
        qsizetype shownAtClose = -1;
        QTimer closer;
        // For the image row the close waits for two requests, the page and its image. Closing
        // after the first could interrupt the page instead.
        const qsizetype requestsBeforeClose = serving == QLatin1String("image") ? 2 : 1;
        // Polls every 100 ms and fires from whatever event loop the run is waiting in. The started
        // stopwatch doubles as a flag: once it is valid, later ticks do not close the window
        // again.
        connect(&closer, &QTimer::timeout, this, [&] {
            if (f.server.requests().size() >= requestsBeforeClose && !sinceClose.isValid()) {
                // Counted before close(), so that a box raised by the close itself would show as a
                // difference.
                shownAtClose = f.env.dialogs.shown().size();
                sinceClose.start();
                f.window->close();
            }
        });
        closer.start(100);

        if (tool == QLatin1String("monitor")) {
            auto *monitor = f.tab<WebMonitorTab>();
            f.control<QCheckBox>(monitor, "Check23")->setChecked(true);
            f.control<QLineEdit>(monitor, "tURL")->setText(f.server.url(QStringLiteral("/page")));
            f.control<QLineEdit>(monitor, "tWait")->setText(QStringLiteral("30"));
            f.control<QPushButton>(monitor, "bStart")->click();
            // Far more generous than the 3 seconds checked below, so that a slow stop is reported
            // by that check with its own message.
            QVERIFY(waitUntil([monitor] { return !monitor->running(); }, 30000));
        } else {
            auto *tuneUp = f.tab<TuneUpTab>();
            f.control<QLineEdit>(tuneUp, "Text18")->setText(f.server.url(QStringLiteral("/page")));
            f.control<QPushButton>(tuneUp, "Command11")->click();
            QVERIFY(waitUntil([tuneUp] { return !tuneUp->running(); }, 30000));
        }
        closer.stop();

        // Without this check a run that ended too early would pass as one that the close had
        // stopped.
        QVERIFY2(sinceClose.isValid(), "the run ended before the window was closed");
        QVERIFY2(sinceClose.elapsed() < 3000, "the run did not stop at the close");
        f.verifyNoTrace(shownAtClose);
    }

    // Two runs going and a box of one of them open: the close ends both
    // at once, the box goes unanswered, nothing is written after.
    void closingWithTwoRunsAndABoxOpen_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("web monitor's report question") << QStringLiteral("report");
        QTest::newRow("web monitor's server exception") << QStringLiteral("exception");
        QTest::newRow("tune up's failure") << QStringLiteral("failure");
        QTest::newRow("ping's report question") << QStringLiteral("ping");
    }
    void closingWithTwoRunsAndABoxOpen()
    {
        QFETCH(QString, box);
        Fixture f;
        // No answers are queued: the box stays open as it would before a user who has not replied.
        f.env.dialogs.holdAnswers(true);
        f.server.route(QStringLiteral("/watched"), [box](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "watched";
            // The error status is what makes the monitor raise its exception box; in the other
            // rows the page is answered normally.
            if (box == QLatin1String("exception"))
                r.status = 500;
            return r;
        });
        f.server.route(QStringLiteral("/slow"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.stall = true;
            return r;
        });

        auto *monitor = f.tab<WebMonitorTab>();
        auto *tuneUp = f.tab<TuneUpTab>();
        auto *ping = f.tab<PingTab>();
        f.control<QCheckBox>(monitor, "Check23")->setChecked(true);
        f.control<QLineEdit>(monitor, "tURL")->setText(f.server.url(QStringLiteral("/watched")));
        // A short wait lets the monitor repeat its check soon, which the request count below needs
        // in one of the rows.
        f.control<QLineEdit>(monitor, "tWait")->setText(QStringLiteral("0.2"));
        f.control<QPushButton>(monitor, "bStart")->click();
        // Tune Up fails at once where its box is the one open, else it waits
        // on a silent server.
        const bool tuneUpFails = box == QLatin1String("failure");
        f.control<QLineEdit>(tuneUp, "Text18")
            ->setText(tuneUpFails ? QStringLiteral("http://127.0.0.1:1/") : f.server.url(QStringLiteral("/slow")));
        f.control<QPushButton>(tuneUp, "Command11")->click();
        // Normally one request comes from the monitor and one from Tune Up. In the failure row
        // Tune Up never reaches this server, so both must come from the monitor, which is why it
        // has to get through its wait once.
        QVERIFY(waitUntil([&f] { return f.server.requests().size() >= 2; }, 5000));

        // The two report questions need a click on a stop button; the exception and failure boxes
        // come up by themselves.
        if (box == QLatin1String("report")) {
            f.control<QPushButton>(monitor, "bStop")->click();
        } else if (box == QLatin1String("ping")) {
            f.control<QCheckBox>(ping, "Check28")->setChecked(true);
            f.control<QLineEdit>(ping, "tHostName")->setText(QStringLiteral("example.test"));
            f.control<QPushButton>(ping, "Command36")->click();
        }
        QVERIFY(waitUntil([&f] { return f.env.dialogs.held() == 1; }, 5000));
        // In the report row the monitor has already been told to stop, yet it must count as
        // running until its question is answered. The ping row is let off this check.
        QVERIFY(monitor->running() || box == QLatin1String("ping"));

        // Includes the box now open, which was shown before the close and is no trace of it.
        const qsizetype shownAtClose = f.env.dialogs.shown().size();
        QElapsedTimer sinceClose;
        sinceClose.start();
        f.window->close();
        QVERIFY(waitUntil([&] { return f.ended == 1; }, 5000));
        QVERIFY(sinceClose.elapsed() < 5000);
        QVERIFY(!monitor->running());
        QVERIFY(!tuneUp->running());
        QVERIFY(!ping->reporting());
        // The close itself must take the open box away; it may not wait for an answer that never
        // comes.
        QCOMPARE(f.env.dialogs.held(), 0);
        // Releases the dialogs and allows 300 ms, so that anything still hanging on an answer
        // would go on now and leave its trace before the last check.
        f.env.dialogs.release();
        QTest::qWait(300);
        f.verifyNoTrace(shownAtClose);
    }

    void closingDuringAPingRunEndsItWithoutAReport()
    {
        if (!IcmpPort::canOpenSocket())
            QSKIP("This system allows no ICMP socket for this user.");
        Fixture f;
        auto *ping = f.tab<PingTab>();
        // With this ticked, an ordinary stop would ask about saving and open the report, so the
        // close has something to suppress.
        f.control<QCheckBox>(ping, "Check28")->setChecked(true);
        f.control<QLineEdit>(ping, "tInterval")->setText(QStringLiteral("50"));
        f.control<QLineEdit>(ping, "tHostName")->setText(QStringLiteral("127.0.0.1"));
        f.control<QPushButton>(ping, "Command37")->click();
        QTreeWidget *track = f.control<QTreeWidget>(ping, "lTrack");
        // Two rows show that probes are going out; a full run of 26 at 50 ms would take about 1.3
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(track->topLevelItemCount() >= 2, 10000);

        const qsizetype shown = f.env.dialogs.shown().size();
        f.window->close();
        const int rows = track->topLevelItemCount();
        // Checked with no wait in between: the timer and the port must already be stopped when
        // close() returns.
        QVERIFY(!ping->timerEnabled());
        QVERIFY(!ping->port().Active());
        f.verifyNoTrace(shown);
        // Ticks that were still due send nothing more.
        QTest::qWait(200);
        QCOMPARE(track->topLevelItemCount(), rows);
    }

    void closingDuringAWhoisLookupTellsNothing()
    {
        // This server takes the connection but never answers, so the lookup is still waiting when
        // the window closes.
        TestWhoisServer whois({}, TestWhoisServer::Mode::Silent);
        // Points the lookup at the local server and shortens both limits to one second. A time-out
        // that outlived the close would then raise its message within the 1.5 seconds waited at
        // the end.
        Fixture f("[Network]\r\nConnectTimeout=1\r\nStallTimeout=1\r\n[Endpoints]\r\nWhoisServer=127.0.0.1\r\nWhoisPort="
                  + QByteArray::number(whois.port()) + "\r\n");
        auto *tab = f.tab<WhoisTab>();
        f.control<QLineEdit>(tab, "tDomain")->setText(QStringLiteral("example.org"));
        f.control<QPushButton>(tab, "bLookUp")->click();
        // The close must meet a lookup that has connected, not one still about to start.
        QTRY_VERIFY_WITH_TIMEOUT(whois.connections() == 1, 5000);

        const qsizetype shown = f.env.dialogs.shown().size();
        f.window->close();
        // The lookup has to be over as soon as close() returns, not only when its time limit runs
        // out.
        QVERIFY(!tab->lookup().isRunning());
        f.verifyNoTrace(shown);
        // Past the server's stall limit: no time-out message comes after.
        QTest::qWait(1500);
        QCOMPARE(f.env.dialogs.shown().size(), shown);
    }
};

QTEST_MAIN(TestServerToolsClose)
#include "testservertoolsclose.moc"
