#include "analyzer/analyzertab.h"
#include "app/mainwindow.h"
#include "linkcheck/linkchecktab.h"
#include "linkcheck/linktree.h"
#include "servertools/webmonitortab.h"
#include "tests/support/taskwait.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testhttpserver.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The main window as a user has it, with a Web Monitor that checks a
// loopback page every second, and pages for the other tools that answer
// only after a delay.
struct Fixture
{
    TestEnvironment env;
    TestHttpServer server;
    std::unique_ptr<MainWindow> window;
    QElapsedTimer clock;
    QList<qint64> checkStarts;

    Fixture()
    {
        QVERIFY(server.listen());
        for (const char *flag : {"UseLargePic", "UseSmallPic", "showDate", "showTime"})
            env.registry.saveSetting(QString::fromLatin1(flag), QStringLiteral("0"));
        env.registry.saveSetting(QStringLiteral("email"), QStringLiteral("me@example.org"));
        server.route(QStringLiteral("/watched"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = QByteArray(2000, 'x');
            r.delayMs = 200;
            return r;
        });
        // A page whose HEAD and GET each take 1.5 s, with one link that
        // takes as long.
        server.route(QStringLiteral("/slow.html"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "<html><head><title>Slow</title></head><body>widgets and gadgets "
                     "<a href=\"/slowlink.html\">more widgets</a></body></html>";
            r.delayMs = 1500;
            return r;
        });
        server.route(QStringLiteral("/slowlink.html"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "<html><head><title>Link</title></head><body>linked</body></html>";
            r.delayMs = 1500;
            return r;
        });
        window = std::make_unique<MainWindow>(env.services);
        window->setEndProgram([] {});
        window->setForceEnd([] {});
        window->load();
        window->show();
        clock.start();
    }

    WebMonitorTab *monitor() const { return window->findChild<WebMonitorTab *>(); }
    LinkCheckTab *linkCheck() const { return window->findChild<LinkCheckTab *>(); }

    void startMonitor()
    {
        QObject::connect(monitor(), &WebMonitorTab::checkStarted, monitor(), [this] { checkStarts << clock.elapsed(); });
        monitor()->findChild<QLineEdit *>(QStringLiteral("tURL"))->setText(server.url(QStringLiteral("/watched")));
        monitor()->findChild<QLineEdit *>(QStringLiteral("tWait"))->setText(QStringLiteral("1"));
        monitor()->findChild<QPushButton *>(QStringLiteral("bStart"))->click();
        QVERIFY(waitUntil([this] { return checkStarts.size() >= 2; }, 10000));
    }

    void stopMonitor()
    {
        // Stop writes the report: the file is a scripted answer.
        env.dialogs.answerMessage(MsgAnswer::No);
        monitor()->findChild<QPushButton *>(QStringLiteral("bStop"))->click();
        QVERIFY(waitUntil([this] { return !monitor()->running(); }, 10000));
    }

    // The monitor kept its pace: no gap between checks much over its pause
    // and a request.
    qint64 longestGap(qint64 from) const
    {
        qint64 gap = 0;
        for (qsizetype i = 1; i < checkStarts.size(); ++i) {
            if (checkStarts[i] >= from)
                gap = qMax(gap, checkStarts[i] - checkStarts[i - 1]);
        }
        return gap;
    }
};

} // namespace

class TestSideBySide final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linkCheckBesideAWebMonitor();
    void analyzerBesideAWebMonitor();
    void aBoxOpenInOneTabWhileAnotherEnds();
};

// A run started while a Web Monitor goes on ends on its own time (the
// page's 1.5 s and its link's 1.5 s, one after the other), and the
// monitor keeps checking meanwhile.
void TestSideBySide::linkCheckBesideAWebMonitor()
{
    Fixture f;
    f.startMonitor();
    LinkCheckTab *tab = f.linkCheck();
    tab->pageBox()->setText(f.server.url(QStringLiteral("/slow.html")));
    const qint64 started = f.clock.elapsed();
    tab->findChild<QPushButton *>(QStringLiteral("Command7"))->click();
    QVERIFY(waitUntil([tab] { return !tab->running(); }, 30000));
    const qint64 took = f.clock.elapsed() - started;
    QVERIFY2(took < 3000 + 3000, qPrintable(QString::number(took)));
    QVERIFY(f.monitor()->running());
    QVERIFY2(f.longestGap(started) < 2500, qPrintable(QString::number(f.longestGap(started))));
    QCOMPARE(tab->tree().count(), 2);
    f.stopMonitor();
}

void TestSideBySide::analyzerBesideAWebMonitor()
{
    Fixture f;
    f.startMonitor();
    AnalyzerTab *tab = f.window->analyzerTab();
    f.env.dialogs.answerMessage(MsgAnswer::No); // save the report?
    tab->pageBox()->setText(f.server.url(QStringLiteral("/slow.html")));
    const qint64 started = f.clock.elapsed();
    tab->findChild<QPushButton *>(QStringLiteral("Command35"))->click();
    QVERIFY(waitUntil([tab] { return !tab->isRunning(); }, 30000));
    const qint64 took = f.clock.elapsed() - started;
    // The HEAD check and the GET: 3 s alone.
    QVERIFY2(took < 3000 + 3000, qPrintable(QString::number(took)));
    QVERIFY(f.monitor()->running());
    QVERIFY2(f.longestGap(started) < 2500, qPrintable(QString::number(f.longestGap(started))));
    f.stopMonitor();
}

// The Analyzer's "Do you wish to save this report?" stays open, unanswered,
// while a Link Check started after it runs and ends on its own time.
void TestSideBySide::aBoxOpenInOneTabWhileAnotherEnds()
{
    Fixture f;
    f.env.dialogs.holdAnswers(true);
    f.env.dialogs.answerMessage(MsgAnswer::No);
    AnalyzerTab *analyzer = f.window->analyzerTab();
    analyzer->pageBox()->setText(f.server.url(QStringLiteral("/slow.html")));
    analyzer->findChild<QPushButton *>(QStringLiteral("Command35"))->click();
    QVERIFY(waitUntil([&f] { return f.env.dialogs.held() == 1; }, 10000));

    LinkCheckTab *tab = f.linkCheck();
    tab->pageBox()->setText(f.server.url(QStringLiteral("/slow.html")));
    const qint64 started = f.clock.elapsed();
    tab->findChild<QPushButton *>(QStringLiteral("Command7"))->click();
    QVERIFY(waitUntil([tab] { return !tab->running(); }, 30000));
    const qint64 took = f.clock.elapsed() - started;
    QVERIFY2(took < 3000 + 3000, qPrintable(QString::number(took)));
    QCOMPARE(f.env.dialogs.held(), 1);
    QVERIFY(analyzer->isRunning());

    f.env.dialogs.release();
    QVERIFY(waitUntil([analyzer] { return !analyzer->isRunning(); }, 15000));
}

QTEST_MAIN(TestSideBySide)
#include "testsidebyside.moc"
