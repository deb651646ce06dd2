/*
 * Drives the ping tab through its real controls, found by object name, and checks the list, the
 * stored report, the message boxes and what was handed to the shell. Each test builds its own tab
 * over a test context whose dialogs take their answers from a queue and whose shell only records
 * what it is asked to open. A report can outlast the click that began it, so the tests wait until
 * the tab is no longer reporting before they read the file. The tests that need replies ping the
 * loopback address and are skipped where no ICMP socket can be opened.
 */
#include "platform/icmpport.h"
#include "servertools/pingtab.h"
#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testtoolcontext.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

const QString INVALID_HOST = QStringLiteral("Sorry, the server address you entered was invalid. Please try again.");

// The order of the members matters: the tab is built from the context, so the context must be
// declared first, which also makes it the last to be destroyed.
struct Tab
{
    TestToolContext tc;
    PingTab tab{tc.context};

    // Runs after the tab is built, which is early enough because the report settings take effect
    // when a report is written; missingPictureStillGivesTheReport changes one just as late.
    Tab()
    {
        for (const char *name : {"UseLargePic", "UseSmallPic", "showDate", "showTime"})
            tc.env.registry.saveSetting(QString::fromLatin1(name), QStringLiteral("0"));
    }

    // Gives null when no child has both this name and this type. Only controlsCarryTheirNames
    // checks for that; the other callers use the pointer at once.
    template<typename T = QWidget>
    T *find(const char *name) const
    {
        return tab.findChild<T *>(QString::fromLatin1(name));
    }
    QLineEdit *host() const { return find<QLineEdit>("tHostName"); }
    QLineEdit *interval() const { return find<QLineEdit>("tInterval"); }
    QTreeWidget *track() const { return find<QTreeWidget>("lTrack"); }
    // Clicks, and waits for a report that the click began.
    void click(const char *name) const
    {
        QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return !tab.reporting(); }));
    }
    // An empty string means that no report has been written yet, which
    // reportQuestionHoldsNoOtherRun relies on.
    QString report() const
    {
        QFile file(tc.env.paths.programFile(QStringLiteral("tmp_Ping_Report.html")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }
    // The state of a row is kept as a number beside the text of its first column, so it can be
    // compared with the tab's enum without looking at pictures.
    int icon(int row) const { return track()->topLevelItem(row)->data(0, Qt::UserRole).toInt(); }
    QString cell(int row, int column) const { return track()->topLevelItem(row)->text(column); }
    // The round trip of a row in seconds; -1 when it has none.
    double seconds(int row) const
    {
        // The number is what stands before the first blank: "0.000042 seconds" gives 0.000042. The
        // empty cell of an unanswered row does not convert and ends as -1.
        const QString text = cell(row, 1);
        bool ok = false;
        const double value = text.section(u' ', 0, 0).toDouble(&ok);
        return ok ? value : -1;
    }
};

} // namespace

class TestPingTab final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlsCarryTheirNames()
    {
        Tab t;
        for (const char *name : {"tHostName", "tInterval", "Command37", "Command36", "Command40", "Check28", "Check27",
                                 "lTrack", "Command52(5)"})
            QVERIFY2(t.find(name), name);
        QVERIFY(t.tab.findChild<QTimer *>(QStringLiteral("Timer2")));
        QVERIFY(t.tab.findChild<IcmpPort *>(QStringLiteral("ICMPPort1")));
        QCOMPARE(t.interval()->text(), QStringLiteral("1000"));
        QCOMPARE(t.tab.interval(), 1000);
        QVERIFY(!t.tab.timerEnabled());
    }

    void intervalBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("message");
        QTest::addColumn<QString>("after");
        QTest::newRow("number") << "250" << 250 << false << "250";
        QTest::newRow("fraction") << "1.6" << 2 << false << "1.6";
        QTest::newRow("zero") << "0" << 0 << false << "0";
        QTest::newRow("emptied") << "" << 1000 << false << "";
        QTest::newRow("letters") << "abc" << 1000 << true << "1000";
        QTest::newRow("too large") << "40000" << 1000 << true << "1000";
        QTest::newRow("negative") << "-5" << 1000 << true << "1000";
    }

    void intervalBox()
    {
        QFETCH(QString, text);
        QFETCH(int, interval);
        QFETCH(bool, message);
        QFETCH(QString, after);
        Tab t;
        // Starts from 333, which is neither the default nor a value in the table, so that a kept
        // interval can be told from one put back to 1000.
        t.interval()->setText(QStringLiteral("333"));
        t.interval()->setText(text);
        // Emptying the box keeps the interval in force, here 333, and leaves the box empty; the
        // 1000 in the table row is not used. Wrong text such as "abc" instead puts both the box
        // and the interval back to 1000.
        if (text.isEmpty())
            interval = 333;
        QCOMPARE(t.tab.interval(), interval);
        QCOMPARE(t.interval()->text(), after);
        // One message at most: putting 1000 back into the box changes its text again and must not
        // raise a second one.
        QCOMPARE(t.tc.env.dialogs.messages().size(), message ? 1 : 0);
        if (message) {
            QCOMPARE(t.tc.env.dialogs.lastMessage(), QStringLiteral("You must enter a valid number in this field."));
            QCOMPARE(t.tc.env.dialogs.shown().last().icon, MsgIcon::Critical);
        }
    }

    void unresolvableHostSaysSoAndKeepsInputsLocked()
    {
        Tab t;
        // The spy must exist before the click, or a quick answer from the resolver could be
        // missed.
        QSignalSpy resolved(&t.tab.port(), &IcmpPort::HostResolved);
        // The top-level name "invalid" is reserved and never resolves, so the test does not depend
        // on the network it runs in.
        t.host()->setText(QStringLiteral("no-such-host.invalid"));
        t.click("Command37");
        // A resolver may try several servers before it gives up, hence the long limit.
        QVERIFY(resolved.wait(20000));
        QCOMPARE(t.tc.env.dialogs.lastMessage(), INVALID_HOST);
        QCOMPARE(t.tc.env.dialogs.shown().last().icon, MsgIcon::Information);
        QVERIFY(!t.tab.timerEnabled());
        // The failed lookup stops the timer but does not unlock the inputs; that takes the click
        // on Command36 below, which also writes a report although no probe was sent.
        QVERIFY(!t.host()->isEnabled());
        t.click("Command36");
        QVERIFY(t.host()->isEnabled());
        QVERIFY(t.report().contains(QStringLiteral("Ping Report for<br>no-such-host.invalid")));
    }

    void pingsTheLoopbackHostTwentySixTimes()
    {
        if (!IcmpPort::canOpenSocket())
            QSKIP("This system allows no ICMP socket for this user.");
        Tab t;
        t.interval()->setText(QStringLiteral("40"));
        t.host()->setText(QStringLiteral("127.0.0.1"));
        // The Return key in the host box starts a run just as Command37 does.
        QTest::keyClick(t.host(), Qt::Key_Return);
        QVERIFY(!t.interval()->isEnabled());
        // The host box is unlocked when the run ends by itself. 26 probes at 40 ms take a little
        // over a second, so 10 seconds leave ample room.
        QTRY_VERIFY_WITH_TIMEOUT(t.host()->isEnabled(), 10000);

        QCOMPARE(t.track()->topLevelItemCount(), 26);
        // The index is back at 0, so the next run begins with the letter a again.
        QCOMPARE(t.tab.pingIndex(), 0);
        QVERIFY(!t.tab.port().Active());
        // The last probe waits for its reply as every other one did.
        for (int i = 0; i < 26; ++i) {
            const QString letter(QChar(u'a' + i));
            QCOMPARE(t.cell(i, 0), letter);
            QCOMPARE(t.cell(i, 2), letter.repeated(64));
            QCOMPARE(t.cell(i, 3), letter.repeated(64));
            QVERIFY2(t.cell(i, 1).endsWith(QStringLiteral(" seconds")), qPrintable(t.cell(i, 1)));
            QCOMPARE(t.icon(i), int(PingTab::Answered));
            // A loopback round trip takes microseconds; the bound leaves room
            // for a loaded machine (the benchmark holds the figure to ping's).
            QVERIFY2(t.seconds(i) < 0.010, qPrintable(t.cell(i, 1)));
        }

        const QString report = t.report();
        QVERIFY(report.contains(QStringLiteral("Ping Report for<br>127.0.0.1\r\n")));
        QVERIFY(report.contains(QStringLiteral("aaaaaaaaaaaaaaa...  </font></p></td>")));
        QVERIFY(report.contains(QStringLiteral("zzzzzzzzzzzzzzz...  </font></p></td></tr>")));
        // Check28 is not ticked here, so the tab neither asks about saving nor opens the report.
        QVERIFY(t.tc.env.dialogs.shown().isEmpty());
        QVERIFY(t.tc.env.shell.opened().isEmpty());
        // Not opened, so the user is told where it went.
        QCOMPARE(t.find<QLabel>("lblPingStatus")->text(),
                 QStringLiteral("Ping report written to ")
                     + QDir::toNativeSeparators(t.tc.env.paths.programFile(QStringLiteral("tmp_Ping_Report.html"))));
    }

    // The round trip is the packet's own: a window that is slow to read the
    // reply (here 25 ms of work after every send) does not lengthen it.
    void roundTripsIgnoreTheWindowsWork()
    {
        if (!IcmpPort::canOpenSocket())
            QSKIP("This system allows no ICMP socket for this user.");
        Tab t;
        // Qt calls slots in the order they were connected, so this one runs after those the tab
        // connected while it was built. It then blocks the event loop for 25 of every 40 ms. A
        // time taken when the window reads the reply would come out near 25 ms and break the 10 ms
        // bound below.
        QObject::connect(&t.tab.timer(), &QTimer::timeout, &t.tab, [] {
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 25) {
            }
        });
        t.interval()->setText(QStringLiteral("40"));
        t.host()->setText(QStringLiteral("127.0.0.1"));
        t.click("Command37");
        QTRY_VERIFY_WITH_TIMEOUT(t.host()->isEnabled(), 10000);
        QCOMPARE(t.track()->topLevelItemCount(), 26);
        for (int i = 0; i < 26; ++i) {
            QCOMPARE(t.icon(i), int(PingTab::Answered));
            // Well under the 25 ms of work, with room for a loaded machine.
            QVERIFY2(t.seconds(i) < 0.010, qPrintable(t.cell(i, 1)));
        }
    }

    void stopEndsTheRunAndClearEmptiesTheList()
    {
        if (!IcmpPort::canOpenSocket())
            QSKIP("This system allows no ICMP socket for this user.");
        Tab t;
        t.interval()->setText(QStringLiteral("30"));
        t.host()->setText(QStringLiteral("127.0.0.1"));
        t.click("Command37");
        // Three rows of 26 show that the run is well under way but not over, so the stop below
        // really interrupts it.
        QTRY_VERIFY_WITH_TIMEOUT(t.track()->topLevelItemCount() >= 3, 10000);
        // Waits for the reply to the second probe, so that at least one row must count as answered
        // after the stop.
        QTRY_VERIFY_WITH_TIMEOUT(!t.cell(1, 3).isEmpty(), 5000);
        t.click("Command36");
        QVERIFY(t.host()->isEnabled());
        QVERIFY(!t.tab.timerEnabled());
        QVERIFY(!t.tab.port().Active());
        QCOMPARE(t.tab.pingIndex(), 0);
        const int rows = t.track()->topLevelItemCount();
        // 100 ms is more than three intervals of 30 ms; a timer still running would have added
        // rows by then.
        QTest::qWait(100);
        QCOMPARE(t.track()->topLevelItemCount(), rows);
        // Stopping settles the rows: one whose reply had not come must be marked unanswered and
        // not stay pending.
        for (int i = 0; i < rows; ++i)
            QCOMPARE(t.icon(i), t.cell(i, 3).isEmpty() ? int(PingTab::Unanswered) : int(PingTab::Answered));
        QVERIFY(t.report().contains(QStringLiteral("bbbbbbbbbbbbbbb...  </font></p></td>")));

        t.click("Command40");
        QCOMPARE(t.track()->topLevelItemCount(), 0);
    }

    // A masthead that cannot be copied costs the report its picture, not
    // the report.
    void missingPictureStillGivesTheReport()
    {
        Tab t;
        // Overrides the 0 set by Tab, and points at a picture that is never created.
        t.tc.env.registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("1"));
        t.tc.env.registry.saveSetting(QStringLiteral("LargePicture"), t.tc.env.folder() + QStringLiteral("/gone.jpg"));
        t.host()->setText(QStringLiteral("example.test"));
        // Stop with no run going still writes a report, with the host name as it stands in the
        // box.
        t.click("Command36");
        QVERIFY(t.report().contains(QStringLiteral("Ping Report for<br>example.test")));
        QVERIFY(!t.report().contains(QStringLiteral("gone.jpg")));
        QCOMPARE(t.tc.env.dialogs.messages().size(), 1);
        QVERIFY2(t.tc.env.dialogs.lastMessage().startsWith(QStringLiteral("The report is written without its picture")),
                 qPrintable(t.tc.env.dialogs.lastMessage()));
        QVERIFY(t.find<QLabel>("lblPingStatus")->text().endsWith(QStringLiteral("tmp_Ping_Report.html")));
        // The next run does not show the last one's report line as its own.
        t.click("Command37");
        QCOMPARE(t.find<QLabel>("lblPingStatus")->text(), QString());
        // Stops the run begun just above and waits for its report, so that nothing is still going
        // when the tab is destroyed.
        t.click("Command36");
    }

    void viewAsksToSaveAndOpensTheReport()
    {
        Tab t;
        t.find<QCheckBox>("Check28")->setChecked(true);
        const QString chosen = t.tc.env.folder() + QStringLiteral("/mine.html");
        // The answers are used up in order: yes to saving, then an empty file name, which means
        // the file dialog was cancelled. The tab must then ask again instead of dropping the
        // report, so a second yes and a real name follow.
        t.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        t.tc.env.dialogs.answerSave(QString());
        t.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        t.tc.env.dialogs.answerSave(chosen);
        t.click("Command36");
        QCOMPARE(t.tc.env.dialogs.messages(),
                 QStringList({QStringLiteral("Do you wish to save this report?"),
                              QStringLiteral("Do you wish to save this report?")}));
        QVERIFY(QFile::exists(chosen));
        QCOMPARE(t.tc.env.shell.opened().size(), 1);
        // The saved copy is opened, not the temporary report.
        QCOMPARE(t.tc.env.shell.opened().first().target, chosen);
    }

    // The report question holds no other run: a run of another tab goes on
    // while it is open, and the report follows the answer.
    void reportQuestionHoldsNoOtherRun()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.serve(QStringLiteral("/"), "ok");
        Tab t;
        t.find<QCheckBox>("Check28")->setChecked(true);
        t.host()->setText(QStringLiteral("example.test"));
        // Boxes now stay open until release(); the No queued below is handed over only then.
        t.tc.env.dialogs.holdAnswers(true);
        t.tc.env.dialogs.answerMessage(MsgAnswer::No);
        EndlessRun other(server.url(), 20);
        other.start();
        // Clicks directly because the click() helper waits for the report to end, which cannot
        // happen while its question is held.
        QTest::mouseClick(t.find<QPushButton>("Command36"), Qt::LeftButton);
        QVERIFY(waitUntil([&t] { return t.tc.env.dialogs.held() == 1; }, 5000));
        // Counts from the moment the question is open. Three more checks prove that the other run
        // is really going on and did not just finish a step already begun.
        const int before = other.checks();
        QVERIFY(waitUntil([&] { return other.checks() >= before + 3; }, 5000));
        QVERIFY(t.tab.reporting());
        QVERIFY(t.report().isEmpty());
        t.tc.env.dialogs.release();
        QVERIFY(waitUntil([&t] { return !t.tab.reporting(); }, 5000));
        QVERIFY(t.report().contains(QStringLiteral("Ping Report for<br>example.test")));
        // Answering No to saving still opens the report, once.
        QCOMPARE(t.tc.env.shell.opened().size(), 1);
        other.stop();
    }
};

QTEST_MAIN(TestPingTab)
#include "testpingtab.moc"
