/*
 * Closes the main window in the middle of a Compare run and checks that the run ends first,
 * quickly and without a trace. A local server plays the user's page, the engine and a competing
 * page, and in each row one of them never finishes its answer. A timer watches the server's
 * requests and closes the window once the run is waiting on that page. The end-of-program hooks
 * are replaced by counters, so the test process survives the close and can look at the files,
 * dialogs and opened pages afterwards.
 */
#include "app/mainwindow.h"
#include "optimizer/optimizertab.h"
#include "platform/textfile.h"
#include "tests/support/taskwait.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testhttpserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Stands in the report's place before the run, so that a report written by the stopped run would
// show as a difference.
const QByteArray EARLIER_REPORT = "<html>the report of an earlier run</html>";

// A file that cannot be opened gives a marker text, so a deleted report fails the comparison just
// as an overwritten one does.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Closing the program while a Compare run waits: the run unwinds first,
// writes no report, opens nothing and asks nothing.
class TestOptimizerClose final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closingMidRunStopsItFirst_data()
    {
        QTest::addColumn<QString>("silent");
        QTest::newRow("the user's page") << "/mine.html";
        QTest::newRow("an engine") << "/engine";
        QTest::newRow("a competing page") << "/site.html";
    }
    void closingMidRunStopsItFirst()
    {
        QFETCH(QString, silent);
        // Declared before the window, as is the server, so both are destroyed after it and outlive
        // whatever the window still does while closing.
        TestEnvironment env;
        TestHttpServer server;
        QVERIFY(server.listen());
        for (const char *flag : {"UseLargePic", "UseSmallPic", "showDate", "showTime"})
            env.registry.saveSetting(QString::fromLatin1(flag), QStringLiteral("0"));
        // The engine's name here and the engine= line in pos.dat must both read Alpha, as they tie
        // the list entry to its search address.
        QVERIFY(TextFile::writeLines(env.resource(QStringLiteral("se.dat")),
                                     {"SE1", "enginename=Alpha", "optimize=y", ""}));
        QVERIFY(TextFile::writeText(env.resource(QStringLiteral("pos.dat")),
                                    QStringLiteral("PD1\r\nengine=Alpha\r\nSinglephrase:%1?q=####\r\n"
                                                   "optlookfor1: \"<li>\"\r\noptlookforwhere1: \"a\"\r\nend1: \"\"\"\r\n")
                                        .arg(server.url(QStringLiteral("/engine")))));
        const QString reportPath = env.resource(QStringLiteral("tmp_analysis.html"));
        QVERIFY(TextFile::writeBytes(reportPath, EARLIER_REPORT));

        server.serve(QStringLiteral("/mine.html"), "<p>widgets</p>");
        server.serve(QStringLiteral("/engine"),
                     QStringLiteral("<li><a href=\"%1\">x</a>").arg(server.url(QStringLiteral("/site.html"))).toUtf8());
        server.serve(QStringLiteral("/site.html"), "<p>widgets</p>");
        // The silent page drips without end (the probe of a competing page
        // would take the first drop), or stalls.
        server.route(silent, [silent](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            // The user's page and the engine stall; the competing page sends 16 bytes every 20 ms
            // without end. Neither kind of answer completes by itself, so the run can end in time
            // only by being stopped.
            r.stall = silent != QLatin1String("/site.html");
            r.body = "<p>widgets and more widgets ";
            r.chunkSize = 16;
            r.chunkDelayMs = 20;
            r.endless = true;
            return r;
        });

        MainWindow window(env.services);
        int ended = 0;
        int forced = 0;
        // Set before load() and the close, so ending the program just raises a counter.
        window.setEndProgram([&ended] { ++ended; });
        window.setForceEnd([&forced] { ++forced; });
        window.load();
        window.show();
        auto *tab = window.findChild<OptimizerTab *>();
        QVERIFY(tab);
        QCOMPARE(tab->engineList()->count(), 1);
        tab->engineList()->item(0)->setSelected(true);
        tab->findChild<QLineEdit *>(QStringLiteral("Text32"))->setText(QStringLiteral("widgets"));
        tab->findChild<QLineEdit *>(QStringLiteral("Text33"))->setText(server.url(QStringLiteral("/mine.html")));

        QElapsedTimer sinceClose;
        qsizetype shownAtClose = -1;
        QTimer closer;
        // Looks every 50 ms. For the competing page the first request is the probe, so the close
        // waits for the second one; for the other two it comes at the first. Once sinceClose is
        // valid the window is not closed again.
        connect(&closer, &QTimer::timeout, this, [&] {
            int hits = 0;
            for (const TestHttpServer::Request &request : server.requests())
                hits += request.path == silent.toUtf8() ? 1 : 0;
            // A competing page is probed first, then fetched.
            if (hits >= (silent == QLatin1String("/site.html") ? 2 : 1) && !sinceClose.isValid()) {
                // Taken before close(), so a box raised by the close itself would make the count
                // at the end differ.
                shownAtClose = env.dialogs.shown().size();
                sinceClose.start();
                window.close();
            }
        });
        closer.start(50);
        tab->findChild<QPushButton *>(QStringLiteral("Command39"))->click();
        // The program may end only once the run has.
        bool endedWhileRunning = false;
        // The flag keeps its value once set, so an end reported during the run is remembered even
        // if the run stops before the next look.
        QVERIFY(waitUntil([&] {
            endedWhileRunning = endedWhileRunning || (ended > 0 && tab->running());
            return !tab->running();
        }, 20000));
        const qint64 runEndedAfterMs = sinceClose.isValid() ? sinceClose.elapsed() : -1;
        closer.stop();

        // This has to come before the time check: without a close the elapsed time is -1, which
        // would pass as less than 3000.
        QVERIFY2(sinceClose.isValid(), "the run ended before the window was closed");
        QVERIFY2(runEndedAfterMs < 3000, qPrintable(QString::number(runEndedAfterMs)));
        QVERIFY(!endedWhileRunning);
        // The program's end may follow the run's end a little later, so it is waited for. The
        // forced end must not have been used.
        QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 5000);
        QCOMPARE(forced, 0);
        QCOMPARE(readFile(reportPath), EARLIER_REPORT);
        QCOMPARE(env.shell.opened().size(), 0);
        QCOMPARE(env.dialogs.shown().size(), shownAtClose);
    }
};

// The window needs a QApplication, so this test uses QTEST_MAIN and not the guiless form.
QTEST_MAIN(TestOptimizerClose)
#include "testoptimizerclose.moc"
