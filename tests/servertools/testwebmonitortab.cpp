#include "servertools/webmonitortab.h"

#include "platform/settingsstore.h"
#include "servertools/tuneuptab.h"
#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testtoolcontext.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTime>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

const QRegularExpression CLOCK(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));

struct Monitor
{
    TestToolContext tc;
    std::unique_ptr<WebMonitorTab> tab;

    // stallSeconds: how long a silent server may keep a check waiting.
    explicit Monitor(int stallSeconds = 60)
    {
        SettingsStore endpoints(tc.env.resource(QStringLiteral("endpoints.ini")));
        endpoints.setValue(QStringLiteral("Network"), QStringLiteral("StallTimeout"), QString::number(stallSeconds));
        tc.env.registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
        tc.env.registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
        tab = std::make_unique<WebMonitorTab>(tc.context);
    }

    template<typename T>
    T *find(const char *name) const
    {
        return tab->findChild<T *>(QString::fromLatin1(name));
    }
    QTreeWidget *list() const { return find<QTreeWidget>("ListView4"); }
    QPushButton *start() const { return find<QPushButton>("bStart"); }
    QPushButton *stop() const { return find<QPushButton>("bStop"); }
    QString cell(int row, int column) const { return list()->topLevelItem(row)->text(column); }
    int icon(int row) const { return list()->topLevelItem(row)->data(0, Qt::UserRole).toInt(); }
    QString reportPath() const { return tc.env.folder() + QStringLiteral("/tmp_WebMon_Report.html"); }

    // Presses Stop delayMs after the pause of check number `checks` has
    // begun (after the check itself has begun when duringRequest); with a
    // delay below 0, at that very moment, from inside the signal.
    void stopAfter(int checks, int delayMs, bool duringRequest = false)
    {
        auto count = std::make_shared<int>(0);
        const auto signal = duringRequest ? &WebMonitorTab::checkStarted : &WebMonitorTab::pauseStarted;
        QObject::connect(tab.get(), signal, tab.get(), [this, count, checks, delayMs] {
            if (++*count != checks)
                return;
            if (delayMs < 0)
                stop()->click();
            else
                QTimer::singleShot(delayMs, tab.get(), [this] { stop()->click(); });
        });
    }

    // Starts a run; returns when it is over.
    void run(const QString &url, const QString &wait)
    {
        find<QLineEdit>("tURL")->setText(url);
        find<QLineEdit>("tWait")->setText(wait);
        start()->click();
        QVERIFY(waitUntil([this] { return !tab->running(); }));
    }
};

} // namespace

class TestWebMonitorTab final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void opensIdle()
    {
        Monitor m;
        QCOMPARE(m.find<QLineEdit>("tURL")->text(), QStringLiteral("http://"));
        QCOMPARE(m.find<QLineEdit>("tWait")->text(), QStringLiteral("1"));
        QVERIFY(m.start()->isEnabled());
        QVERIFY(!m.stop()->isEnabled());
        QCOMPARE(m.list()->headerItem()->text(3), QStringLiteral("Bytes Transfered"));
        QVERIFY(m.tab->findChild<QWidget *>(QStringLiteral("Command54(3)")));
    }

    void recordsOneRowPerCheckAndReportsOnStop()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.serve(QStringLiteral("/page"), QByteArray(40000, 'x'));
        Monitor m;
        bool lockedWhileRunning = false;
        QObject::connect(m.tab.get(), &WebMonitorTab::checkStarted, m.tab.get(), [&] {
            lockedWhileRunning = !m.start()->isEnabled() && m.stop()->isEnabled()
                                 && !m.find<QLineEdit>("tURL")->isEnabled() && !m.find<QCheckBox>("Check23")->isEnabled();
        });
        // A long pause that Stop cuts short.
        m.stopAfter(2, 50);
        QElapsedTimer timer;
        timer.start();
        m.run(server.url(QStringLiteral("/page")), QStringLiteral("0.05"));
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(lockedWhileRunning);

        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.lastRequest().header("Host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
        // The page as stored, never compressed on the fly for the check.
        QCOMPARE(server.lastRequest().header("Accept-Encoding"), QByteArray("identity"));
        QCOMPARE(m.list()->topLevelItemCount(), 3);
        for (int row = 0; row < 2; ++row) {
            QVERIFY2(CLOCK.match(m.cell(row, 0)).hasMatch(), qPrintable(m.cell(row, 0)));
            QVERIFY(CLOCK.match(m.cell(row, 1)).hasMatch());
            QVERIFY(!m.cell(row, 2).isEmpty());
            QCOMPARE(m.cell(row, 3), QStringLiteral("40,000"));
            QVERIFY(m.cell(row, 4).contains(QStringLiteral(" Bytes per second (")));
            QCOMPARE(m.icon(row), int(WebMonitorTab::IconDone));
        }
        QCOMPARE(m.cell(2, 0), QStringLiteral("STOPPED"));
        QCOMPARE(m.icon(2), int(WebMonitorTab::IconStopped));
        QVERIFY(m.start()->isEnabled());
        QVERIFY(!m.stop()->isEnabled());
        QVERIFY(m.tc.env.dialogs.shown().isEmpty());

        QFile report(m.reportPath());
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray html = report.readAll();
        QCOMPARE(html.count("40,000</font></p></td>"), 2);
        QVERIFY(!html.contains("STOPPED"));
        QVERIFY(m.tc.env.shell.opened().isEmpty());
    }

    void stopEndsThePauseAtOnce()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.serve(QStringLiteral("/"), "ok");
        Monitor m;
        m.stopAfter(1, 50);
        QElapsedTimer timer;
        timer.start();
        m.run(server.url(), QStringLiteral("30"));
        QVERIFY(timer.elapsed() < 5000);
        QCOMPARE(m.list()->topLevelItemCount(), 2);
        QCOMPARE(m.icon(0), int(WebMonitorTab::IconDone));
        QVERIFY(CLOCK.match(m.cell(0, 0)).hasMatch());
    }

    void stopEndsATransferUnderWay()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/silent"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.stall = true;
            return r;
        });
        Monitor m;
        m.stopAfter(1, 100, true);
        QElapsedTimer timer;
        timer.start();
        m.run(server.url(QStringLiteral("/silent")), QStringLiteral("1"));
        QVERIFY(timer.elapsed() < 5000);
        // One completed check, its start time back in place, no message.
        QCOMPARE(m.list()->topLevelItemCount(), 2);
        QVERIFY2(CLOCK.match(m.cell(0, 0)).hasMatch(), qPrintable(m.cell(0, 0)));
        QVERIFY(CLOCK.match(m.cell(0, 1)).hasMatch());
        QCOMPARE(m.cell(0, 4), QStringLiteral("stopped during the transfer"));
        QCOMPARE(m.cell(0, 5), QString());
        QCOMPARE(m.cell(1, 0), QStringLiteral("STOPPED"));
        QVERIFY(m.tc.env.dialogs.shown().isEmpty());
        QFile report(m.reportPath());
        QVERIFY(report.open(QIODevice::ReadOnly));
        QCOMPARE(report.readAll().count("<tr>"), 1 + 1);
    }

    void errorStatusIsReportedPerCheckAndTheRunGoesOn()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        Monitor m;
        m.stopAfter(2, 0);
        m.run(server.url(QStringLiteral("/missing")), QStringLiteral("0"));
        const QStringList messages = m.tc.env.dialogs.messages();
        QCOMPARE(messages.size(), 2);
        const QRegularExpression exception(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d = server exception: 404"));
        for (const QString &message : messages)
            QVERIFY2(exception.match(message).hasMatch(), qPrintable(message));
        QCOMPARE(m.tc.env.dialogs.shown().first().icon, MsgIcon::Critical);
        QCOMPARE(m.list()->topLevelItemCount(), 3);
        QVERIFY(CLOCK.match(m.cell(1, 1)).hasMatch());
        QCOMPARE(m.icon(1), int(WebMonitorTab::IconDone));
        QVERIFY(QFile::exists(m.reportPath()));
    }

    // An outage is recorded, not wiped: each check that cannot connect gets
    // its row with the reason, and the run goes on until Stop.
    void refusedPortGivesRowsWithTheReason()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        Monitor m;
        m.stopAfter(2, 0);
        m.run(QStringLiteral("http://127.0.0.1:%1/").arg(port), QStringLiteral("0"));
        QCOMPARE(m.tc.env.dialogs.messages(), QStringList{});
        QCOMPARE(m.list()->topLevelItemCount(), 3);
        for (int row = 0; row < 2; ++row) {
            QVERIFY(CLOCK.match(m.cell(row, 1)).hasMatch());
            QVERIFY2(m.cell(row, 4).startsWith(QStringLiteral("cannot connect: ")), qPrintable(m.cell(row, 4)));
            QCOMPARE(m.cell(row, 3), QString());
        }
        QCOMPARE(m.cell(2, 0), QStringLiteral("STOPPED"));
        QVERIFY(m.start()->isEnabled());
        QVERIFY(m.find<QLineEdit>("tURL")->isEnabled());
        QFile report(m.reportPath());
        QVERIFY(report.open(QIODevice::ReadOnly));
        QCOMPARE(report.readAll().count("cannot connect: "), 2);
    }

    // Good, failing, good again: every check keeps its row, the report has
    // them all. The outage is a reply cut short and Stop comes at the third
    // pause itself, so no timer of the test or the control decides what
    // the rows hold.
    void outageInTheMiddleKeepsEveryRow()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        int served = 0;
        server.route(QStringLiteral("/"), [&served](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = QByteArray(5000, 'x');
            if (++served == 2)
                r.cutAfter = 0;
            return r;
        });
        Monitor m;
        m.stopAfter(3, -1);
        m.run(server.url(), QStringLiteral("0"));
        QCOMPARE(served, 3);
        QCOMPARE(m.tc.env.dialogs.messages(), QStringList{});
        QCOMPARE(m.list()->topLevelItemCount(), 4);
        QCOMPARE(m.cell(0, 3), QStringLiteral("5,000"));
        QVERIFY2(m.cell(1, 4).startsWith(QStringLiteral("cannot connect: ")), qPrintable(m.cell(1, 4)));
        QCOMPARE(m.cell(1, 3), QString());
        QCOMPARE(m.cell(1, 5), QString());
        QCOMPARE(m.cell(2, 3), QStringLiteral("5,000"));
        QVERIFY(m.cell(2, 4).contains(QStringLiteral(" Bytes per second (")));
        QCOMPARE(m.cell(3, 0), QStringLiteral("STOPPED"));
        QFile report(m.reportPath());
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray html = report.readAll();
        QCOMPARE(html.count("<tr>"), 1 + 3);
        // The byte cells of the two good checks, and no other.
        QCOMPARE(html.count(">5,000<"), 2);
        QCOMPARE(m.find<QLabel>("lblMonitorStatus")->text(),
                 QStringLiteral("Web Monitor report written to ") + QDir::toNativeSeparators(m.reportPath()));
        // The next run does not show the last one's report line as its own.
        m.start()->click();
        QCOMPARE(m.find<QLabel>("lblMonitorStatus")->text(), QString());
        m.stop()->click();
        QVERIFY(waitUntil([&m] { return !m.tab->running(); }));
    }

    // The list keeps up with the run: each check shows in its row while
    // the run goes on, not only once it is over.
    void rowShowsDuringTheRun()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.serve(QStringLiteral("/"), QByteArray(40000, 'x'));
        Monitor m;
        m.tab->show();
        m.find<QLineEdit>("tURL")->setText(server.url());
        m.find<QLineEdit>("tWait")->setText(QStringLiteral("30"));
        m.start()->click();
        // In the long pause after the first check.
        QVERIFY(waitUntil([&m] { return m.list()->topLevelItemCount() == 1 && !m.cell(0, 5).isEmpty(); }, 5000));
        QVERIFY(m.tab->running());
        QVERIFY(CLOCK.match(m.cell(0, 1)).hasMatch());
        QCOMPARE(m.cell(0, 3), QStringLiteral("40,000"));
        QCOMPARE(m.icon(0), int(WebMonitorTab::IconDone));
        QCOMPARE(m.list()->currentItem(), m.list()->topLevelItem(0));
        m.stop()->click();
        QVERIFY(waitUntil([&m] { return !m.tab->running(); }));
    }

    // A slow server's transfer shows in its row as it goes: the list waits
    // for the end of a short check only, not of a long one.
    void slowTransferShowsItsBytesAsTheyCome()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/slow"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = QByteArray(4000, 'x');
            r.chunkSize = 100;
            r.chunkDelayMs = 50; // two seconds in all
            return r;
        });
        Monitor m;
        m.tab->show();
        m.find<QLineEdit>("tURL")->setText(server.url(QStringLiteral("/slow")));
        m.find<QLineEdit>("tWait")->setText(QStringLiteral("30"));
        m.start()->click();
        QVERIFY(waitUntil([&m] { return m.list()->topLevelItemCount() == 1 && !m.cell(0, 3).isEmpty(); }, 1500));
        // Bytes so far, the check still under way.
        QVERIFY(m.cell(0, 1).isEmpty());
        QVERIFY(m.cell(0, 3) != QStringLiteral("4,000"));
        QVERIFY(waitUntil([&m] { return !m.cell(0, 5).isEmpty(); }, 5000));
        QCOMPARE(m.cell(0, 3), QStringLiteral("4,000"));
        m.stop()->click();
        QVERIFY(waitUntil([&m] { return !m.tab->running(); }));
    }

    // Stop shows "Stopping" in the current row at once, also when the
    // row came within the frame before.
    void stopShowsStoppingAtOnce()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/silent"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.stall = true;
            return r;
        });
        Monitor m;
        QString shown;
        int rows = -1;
        QObject::connect(m.tab.get(), &WebMonitorTab::checkStarted, m.tab.get(), [&] {
            QTimer::singleShot(0, m.tab.get(), [&] {
                m.stop()->click();
                rows = m.list()->topLevelItemCount();
                shown = rows > 0 ? m.cell(0, 0) : QString();
            });
        });
        m.run(server.url(QStringLiteral("/silent")), QStringLiteral("1"));
        QCOMPARE(rows, 1);
        QCOMPARE(shown, QStringLiteral("Stopping"));
        QVERIFY2(CLOCK.match(m.cell(0, 0)).hasMatch(), qPrintable(m.cell(0, 0)));
        QCOMPARE(m.cell(1, 0), QStringLiteral("STOPPED"));
    }

    // Checks that come faster than the screen shows them: every row of the
    // list holds exactly what the run recorded, the report the same rows.
    void fastChecksEachKeepTheirRow()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        int served = 0;
        server.route(QStringLiteral("/"), [&served](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            // Sizes that differ from check to check, so a row showing its
            // neighbour's cells is seen.
            r.body = QByteArray(1000 + 37 * ++served, 'x');
            return r;
        });
        Monitor m;
        m.tab->resize(900, 400);
        m.tab->show();
        constexpr int CHECKS = 150;
        m.stopAfter(CHECKS, -1);
        m.run(server.url(), QStringLiteral("0"));
        const QList<WebMonitorRow> &rows = m.tab->run().rows();
        QCOMPARE(rows.size(), CHECKS);
        QCOMPARE(m.list()->topLevelItemCount(), CHECKS + 1);
        for (int row = 0; row < CHECKS; ++row) {
            const WebMonitorRow &r = rows.at(row);
            const QStringList expected{r.start, r.end, r.taken, r.bytes, r.rate, r.bits};
            QStringList shown;
            for (int column = 0; column < 6; ++column)
                shown << m.cell(row, column);
            QCOMPARE(shown, expected);
            QCOMPARE(r.bytes, QLocale().toString(1000 + 37 * (row + 1)));
            QCOMPARE(m.icon(row), int(WebMonitorTab::IconDone));
        }
        QCOMPARE(m.cell(CHECKS, 0), QStringLiteral("STOPPED"));
        QCOMPARE(m.list()->currentItem(), m.list()->topLevelItem(CHECKS - 1));
        QFile report(m.reportPath());
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray html = report.readAll();
        QCOMPARE(html.count("<tr>"), 1 + CHECKS);
        QVERIFY(html.contains(">" + rows.last().bytes.toUtf8() + "<"));
    }

    // Against a server of fixed latency the time taken stays flat however
    // many rows the list has (a list that grows dearer per row would show
    // up as a server slowing down).
    void timeTakenStaysFlatOverManyRows()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = QByteArray(512 * 1024, 'x');
            r.chunkSize = 64 * 1024;
            r.chunkDelayMs = 1;
            return r;
        });
        Monitor m;
        m.tab->resize(900, 500);
        m.tab->show();
        constexpr int CHECKS = 240;
        m.stopAfter(CHECKS, 0);
        m.run(server.url(), QStringLiteral("0"));
        QCOMPARE(m.list()->topLevelItemCount(), CHECKS + 1);
        // The lower quartile of 30 rows: a list that grows dearer moves it
        // for good, a busy moment of a shared machine hardly at all.
        const auto quartile = [&m](int from) {
            QList<double> times;
            for (int row = from; row < from + 30; ++row)
                times << m.cell(row, 2).toDouble();
            std::sort(times.begin(), times.end());
            return times[7];
        };
        const double first = quartile(0);
        const double last = quartile(CHECKS - 30);
        QVERIFY2(last <= first * 2 + 0.005, qPrintable(QStringLiteral("%1 s at first, %2 s at the end").arg(first).arg(last)));
    }

    // The Web Monitor and Tune Up side by side, each started first: Tune
    // Up ends on its own time, and the monitor checks on time throughout,
    // each row timed by its own request.
    void besideATuneUpRun_data()
    {
        QTest::addColumn<bool>("monitorFirst");
        QTest::newRow("monitor first") << true;
        QTest::newRow("tune up first") << false;
    }
    void besideATuneUpRun()
    {
        QFETCH(bool, monitorFirst);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/watched"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = QByteArray(3000, 'x');
            r.delayMs = 200;
            return r;
        });
        server.route(QStringLiteral("/slow.html"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "<html><img src=\"i.gif\"></html>";
            r.delayMs = 3000;
            return r;
        });
        server.serve(QStringLiteral("/i.gif"), QByteArray(500, 'g'), "image/gif");

        Monitor m;
        TuneUpTab tuneUp(m.tc.context);
        QElapsedTimer clock;
        clock.start();
        QList<qint64> checkStarts;
        connect(m.tab.get(), &WebMonitorTab::checkStarted, this, [&] { checkStarts << clock.elapsed(); });
        qint64 tuneUpStarted = -1;
        qint64 tuneUpEnded = -1;
        connect(&tuneUp, &TuneUpTab::runFinished, this, [&] { tuneUpEnded = clock.elapsed(); });
        const auto startTuneUp = [&] {
            tuneUpStarted = clock.elapsed();
            tuneUp.findChild<QLineEdit *>(QStringLiteral("Text18"))->setText(server.url(QStringLiteral("/slow.html")));
            tuneUp.findChild<QPushButton *>(QStringLiteral("Command11"))->click();
        };
        const auto startMonitor = [&] {
            m.find<QLineEdit>("tURL")->setText(server.url(QStringLiteral("/watched")));
            m.find<QLineEdit>("tWait")->setText(QStringLiteral("1"));
            m.start()->click();
        };
        if (monitorFirst) {
            startMonitor();
            // During the monitor's second check.
            QVERIFY(waitUntil([&] { return checkStarts.size() == 2; }, 10000));
            QTest::qWait(50);
            startTuneUp();
        } else {
            startTuneUp();
            QTest::qWait(300);
            startMonitor();
        }
        QVERIFY(waitUntil([&] { return tuneUpEnded >= 0; }, 20000));
        QVERIFY(m.tab->running());
        // The monitor goes on after Tune Up's end too.
        const qsizetype checksAtTuneUpEnd = checkStarts.size();
        QVERIFY(waitUntil([&] { return checkStarts.size() >= checksAtTuneUpEnd + 2; }, 10000));
        m.stop()->click();
        QVERIFY(waitUntil([&] { return !m.tab->running(); }, 5000));

        // Alone, Tune Up takes the page's 3 s and a quick image.
        QVERIFY2(tuneUpEnded - tuneUpStarted < 3000 + 3000, qPrintable(QString::number(tuneUpEnded - tuneUpStarted)));
        QCOMPARE(tuneUp.findChild<QGroupBox *>(QStringLiteral("Frame14(2)"))->title(),
                 QStringLiteral("Total Page Weight: .5K"));
        // A check of 0.2 s and a pause of 1 s: some 1.2 s from one check's
        // start to the next, never the length of Tune Up's wait.
        for (qsizetype i = 1; i < checkStarts.size(); ++i)
            QVERIFY2(checkStarts[i] - checkStarts[i - 1] < 2500,
                     qPrintable(QStringLiteral("check %1 began %2 ms after the one before")
                                    .arg(i + 1)
                                    .arg(checkStarts[i] - checkStarts[i - 1])));
        QCOMPARE(m.tc.env.dialogs.messages(), QStringList{});
        for (int row = 0; row + 1 < m.list()->topLevelItemCount(); ++row) {
            if (m.cell(row, 4) == QLatin1String("stopped during the transfer"))
                continue;
            const double taken = m.cell(row, 2).toDouble();
            QVERIFY2(taken >= 0.15 && taken < 1.5, qPrintable(m.cell(row, 2)));
            const int start = QTime::fromString(m.cell(row, 0), QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay();
            const int end = QTime::fromString(m.cell(row, 1), QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay();
            QVERIFY2(end >= start && end - start <= 2000, qPrintable(m.cell(row, 0) + u' ' + m.cell(row, 1)));
        }
    }

    void urlCheck_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("no scheme") << QStringLiteral("www.example.test") << false;
        QTest::newRow("capitals") << QStringLiteral("HTTP://127.0.0.1:1/") << true;
        QTest::newRow("inside the query") << QStringLiteral("ftp://127.0.0.1:1/?u=http://x") << true;
    }
    void urlCheck()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        Monitor m;
        m.stopAfter(1, 0);
        m.run(url, QStringLiteral("0"));
        const QString refusal = QStringLiteral("You must enter a valid URL in the Server URL field.");
        QCOMPARE(m.tc.env.dialogs.messages(), accepted ? QStringList{} : QStringList{refusal});
        // An accepted address is checked: its row tells why it failed.
        QCOMPARE(m.list()->topLevelItemCount(), accepted ? 2 : 0);
    }

    void pauseBoxCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("fraction") << QStringLiteral("0.5") << false;
        QTest::newRow("negative") << QStringLiteral("-3") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("word") << QStringLiteral("soon") << true;
        QTest::newRow("too large") << QStringLiteral("40000") << true;
    }
    void pauseBoxCheck()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        Monitor m;
        auto *wait = m.find<QLineEdit>("tWait");
        wait->setText(text);
        QCOMPARE(m.tc.env.dialogs.messages().size(), refused ? 1 : 0);
        QCOMPARE(wait->text(), refused ? QStringLiteral("1") : text);
        if (refused)
            QCOMPARE(m.tc.env.dialogs.lastMessage(), QStringLiteral("You must enter a valid number in this field."));
    }

    void viewBoxAsksAndOpensTheReport()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.serve(QStringLiteral("/"), "ok");
        Monitor m;
        m.find<QCheckBox>("Check23")->setChecked(true);
        m.tc.env.dialogs.answerMessage(MsgAnswer::No);
        m.stopAfter(1, 0);
        m.run(server.url(), QStringLiteral("0"));
        QCOMPARE(m.tc.env.dialogs.messages(), QStringList{QStringLiteral("Do you wish to save this report?")});
        QCOMPARE(m.tc.env.shell.opened().size(), 1);
        QCOMPARE(m.tc.env.shell.opened().first().target, m.reportPath());
        QCOMPARE(m.tc.env.shell.opened().first().verb, QString());
    }
};

QTEST_MAIN(TestWebMonitorTab)
#include "testwebmonitortab.moc"
