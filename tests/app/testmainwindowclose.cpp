#include "analyzer/analyzertab.h"
#include "app/mainwindow.h"
#include "platform/qtdialogservice.h"
#include "platform/textfile.h"
#include "promotion/positiontab.h"
#include "promotion/submissiontab.h"
#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testhttpserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTcpServer>
#include <QTimer>

namespace {

const QByteArray EARLIER_REPORT = "<html>the report of an earlier run</html>";

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A main window over its own program folder, with one engine of each
// kind pointed at a loopback server, that records how the program would
// have ended instead of ending the test.
struct Fixture
{
    TestEnvironment env;
    TestHttpServer server;
    std::unique_ptr<MainWindow> window;
    int ended = 0;
    int forced = 0;
    bool busyAtEnd = false;
    QString reportPath;

    explicit Fixture(const QByteArray &endpointsExtra = {})
    {
        QVERIFY(server.listen());
        for (const char *flag : {"UseLargePic", "UseSmallPic", "showDate", "showTime"})
            env.registry.saveSetting(QString::fromLatin1(flag), QStringLiteral("0"));
        env.registry.saveSetting(QStringLiteral("email"), QStringLiteral("me@example.org"));
        QVERIFY(TextFile::writeLines(env.resource(QStringLiteral("se.dat")),
                                     {"SE1", "enginename=Alpha", "submission=y", "position=y", "method=P",
                                      "submit_url=url=", "submit_action=" + server.url(QStringLiteral("/page")), "",
                                      "enginename=Mailer", "submission=y", "method=email",
                                      "submit_action=urls@engine.example", ""}));
        QVERIFY(TextFile::writeText(env.resource(QStringLiteral("pos.dat")),
                                    QStringLiteral("PD1\r\nengine=Alpha\r\nSinglephrase:%1?q=####\r\n"
                                                   "Look for in Alpha: <li class=r>\r\n")
                                        .arg(server.url(QStringLiteral("/page")))));
        if (!endpointsExtra.isEmpty()) {
            QFile endpoints(env.resource(QStringLiteral("endpoints.ini")));
            QVERIFY(endpoints.open(QIODevice::WriteOnly));
            endpoints.write(endpointsExtra);
        }
        reportPath = env.folder() + QStringLiteral("/report.html");
        QFile earlier(reportPath);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(EARLIER_REPORT);
        earlier.close();

        window = std::make_unique<MainWindow>(env.services);
        window->setEndProgram([this] {
            ++ended;
            busyAtEnd = window->context().shutdown.busy();
        });
        window->setForceEnd([this] { ++forced; });
        window->load();
        window->show();
    }

    // Starts the tool's run the way its button does; returns when no
    // tool's run goes on any more (a run no longer waits inside its click).
    void start(const QString &tool)
    {
        click(tool);
        waitUntil([this] { return !window->context().shutdown.busy(); }, 60000);
    }

    void click(const QString &tool)
    {
        if (tool == QLatin1String("analyzer")) {
            env.dialogs.answerMessage(MsgAnswer::Yes); // save the report?
            env.dialogs.answerSave(reportPath);
            window->analyzerTab()->pageBox()->setText(server.url(QStringLiteral("/page")));
            window->analyzerTab()->findChild<QPushButton *>(QStringLiteral("Command35"))->click();
            // The analysis goes on from the event loop: wait for its end.
            waitUntil([this] { return !window->analyzerTab()->isRunning(); }, 30000);
        } else if (tool == QLatin1String("submission") || tool == QLatin1String("submission by mail")) {
            SubmissionTab *tab = window->submissionTab();
            SubmissionProfile profile;
            profile.engines = QStringList{tool == QLatin1String("submission") ? QStringLiteral("Alpha")
                                                                                : QStringLiteral("Mailer")};
            UrlEntry entry;
            entry.url = QStringLiteral("http://my.example/");
            profile.urls.append(entry);
            profile.viewInBrowser = true;
            tab->applyProfile(profile);
            tab->findChild<QLineEdit *>(QStringLiteral("Text21"))->setText(reportPath);
            tab->findChild<QPushButton *>(QStringLiteral("Command12"))->click();
        } else {
            PositionTab *tab = window->positionTab();
            tab->engineList()->item(0)->setCheckState(Qt::Checked);
            tab->findChild<QLineEdit *>(QStringLiteral("Text36"))->setText(QStringLiteral("www.mysite.example"));
            tab->findChild<QPushButton *>(QStringLiteral("Command51"))->click();
            tab->findChild<QLineEdit *>(QStringLiteral("Text34"))->setText(QStringLiteral("widgets"));
            tab->findChild<QPushButton *>(QStringLiteral("Command8"))->click();
            env.dialogs.answerSave(reportPath);
            tab->findChild<QPushButton *>(QStringLiteral("Command3"))->click();
        }
    }
};

// A run that asks a question and writes its report after the answer, as
// the tools' runs do; joined to the close like a tool.
class AskingRun final : public QObject
{
public:
    AskingRun(DialogService &dialogs, ToolShutdown &shutdown, QString reportPath)
        : m_dialogs(dialogs)
        , m_shutdown(shutdown)
        , m_reportPath(std::move(reportPath))
    {
        setObjectName(QStringLiteral("AskingRun"));
        shutdown.join(this, [this] { m_task.reset(); }, [this] { return m_task.isStarted() && !m_task.isDone(); });
    }
    void start()
    {
        m_task = run();
        m_task.start();
    }

private:
    Task<> run()
    {
        const MsgAnswer answer = co_await m_dialogs.ask(QStringLiteral("Do you wish to save this report?"),
                                                        MsgButtons::YesNo, MsgIcon::Question, QString());
        if (m_shutdown.requested())
            co_return;
        if (answer == MsgAnswer::Yes)
            TextFile::writeText(m_reportPath, QStringLiteral("<html>written after the answer</html>"));
    }

    DialogService &m_dialogs;
    ToolShutdown &m_shutdown;
    QString m_reportPath;
    Task<> m_task; // last
};

// An EndlessRun joined to the close like a tool.
struct JoinedRun
{
    QObject owner;
    EndlessRun run;

    JoinedRun(ToolShutdown &shutdown, const QString &url)
        : run(url, 200)
    {
        shutdown.join(&owner, [this] { run.stop(); }, [this] { return run.running(); });
    }
};

} // namespace

class TestMainWindowClose final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closingMidRunStopsItFirst_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("stall");

        // A submission reads no answer: only a silent server keeps it
        // waiting.
        QTest::newRow("analyzer, stalling server") << QStringLiteral("analyzer") << true;
        QTest::newRow("analyzer, slow page") << QStringLiteral("analyzer") << false;
        QTest::newRow("submission, stalling server") << QStringLiteral("submission") << true;
        QTest::newRow("submission, silent mail server") << QStringLiteral("submission by mail") << true;
        QTest::newRow("position, stalling server") << QStringLiteral("position") << true;
        QTest::newRow("position, slow page") << QStringLiteral("position") << false;
    }

    void closingMidRunStopsItFirst()
    {
        // The close comes from inside the run's own wait, as the close box
        // does. The run must unwind by itself before the program ends, and
        // leave no trace: no report written or replaced, nothing opened,
        // no message box.
        QFETCH(QString, tool);
        QFETCH(bool, stall);
        Fixture f;
        f.server.route(QStringLiteral("/page"), [stall](const TestHttpServer::Request &request) {
            TestHttpServer::Response r;
            if (request.method == "HEAD")
                return r;
            r.stall = stall;
            r.body = "<html><body><li class=r>words and more words ";
            r.chunkSize = 16;
            r.chunkDelayMs = 20;
            r.endless = true;
            return r;
        });

        // A mail server that takes the connection and never answers.
        QTcpServer mailServer;
        QVERIFY(mailServer.listen(QHostAddress::LocalHost, 0));
        f.env.registry.saveSetting(QStringLiteral("Server"), QStringLiteral("127.0.0.1:%1").arg(mailServer.serverPort()));

        QElapsedTimer sinceClose;
        qsizetype shownAtClose = -1;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (mailServer.hasPendingConnections() && !sinceClose.isValid()) {
                shownAtClose = f.env.dialogs.shown().size();
                sinceClose.start();
                f.window->close();
            }
            for (const TestHttpServer::Request &request : f.server.requests()) {
                if (request.method != "HEAD" && !sinceClose.isValid()) {
                    shownAtClose = f.env.dialogs.shown().size();
                    sinceClose.start();
                    f.window->close();
                }
            }
        });
        closer.start(100);

        f.start(tool);
        closer.stop();

        QVERIFY2(sinceClose.isValid(), "the run ended before the window was closed");
        QVERIFY2(sinceClose.elapsed() < 3000, "the run did not stop at the close");
        // Not while the run went on: busyAtEnd tells (the end may come
        // right after the run's, now that no run waits on the stack).
        QTRY_COMPARE_WITH_TIMEOUT(f.ended, 1, 5000);
        QVERIFY(!f.busyAtEnd);
        QCOMPARE(f.forced, 0);
        QVERIFY(f.window->isHidden());
        QCOMPARE(readFile(f.reportPath), EARLIER_REPORT);
        QVERIFY(!QFile::exists(f.env.resource(QStringLiteral("tmp_analysis.html"))));
        QCOMPARE(f.env.shell.opened().size(), 0);
        QCOMPARE(f.env.dialogs.shown().size(), shownAtClose);
    }

    void closingWhileThePageIsCountedGivesTheReportUp()
    {
        // The download is over; the close comes while the words are
        // counted, at one of the count's yields.
        Fixture f;
        const QString page = f.env.folder() + QStringLiteral("/big.html");
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><head><title>big</title></head><body>");
        for (int i = 0; i < 200000; ++i)
            file.write("word" + QByteArray::number(i % 5000) + " other words here ");
        file.write("</body></html>");
        file.close();
        f.env.dialogs.answerMessage(MsgAnswer::Yes); // a large local file: analyse it?
        f.env.dialogs.answerMessage(MsgAnswer::Yes); // save the report?
        f.env.dialogs.answerSave(f.reportPath);
        // The body count moves the progress bar: the first move closes.
        auto *bar = f.window->analyzerTab()->findChild<QProgressBar *>(QStringLiteral("ProgressBar3"));
        QVERIFY(bar);
        connect(bar, &QProgressBar::valueChanged, f.window.get(), [&f](int value) {
            if (value > 0 && !f.window->isClosing())
                f.window->close();
        });
        f.window->analyzerTab()->pageBox()->setText(page);
        QElapsedTimer clock;
        clock.start();
        f.window->analyzerTab()->analyze();
        QVERIFY(waitUntil([&f] { return !f.window->analyzerTab()->isRunning(); }, 30000));
        QVERIFY2(f.window->isClosing(), "the count ended before the close came");
        // The end may come in the same turn as the run's: busyAtEnd tells
        // whether the program ended under a run still going.
        QTRY_COMPARE_WITH_TIMEOUT(f.ended, 1, 5000);
        QVERIFY(!f.busyAtEnd);
        QCOMPARE(f.forced, 0);
        QCOMPARE(readFile(f.reportPath), EARLIER_REPORT);
        QCOMPARE(f.env.shell.opened().size(), 0);
        QCOMPARE(f.env.dialogs.shown().size(), 3);
    }

    void theProgramEndsThroughItsOwnEventLoop()
    {
        // The real end: the application's event loop runs, the close comes
        // from inside the Analyzer's wait on a silent server, and the loop
        // returns only once the run has unwound.
        Fixture f;
        f.window->setEndProgram([] { QCoreApplication::exit(0); });
        f.server.route(QStringLiteral("/page"), [](const TestHttpServer::Request &request) {
            TestHttpServer::Response r;
            r.stall = request.method != "HEAD";
            return r;
        });
        bool runReturned = false;
        QTimer::singleShot(0, this, [&] {
            f.start(QStringLiteral("analyzer"));
            runReturned = true;
        });
        QElapsedTimer sinceClose;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (!sinceClose.isValid() && f.server.requests().size() >= 2) {
                sinceClose.start();
                f.window->close();
            }
        });
        closer.start(50);
        const int code = QCoreApplication::exec();
        QCOMPARE(code, 0);
        QVERIFY(runReturned);
        QVERIFY(sinceClose.isValid());
        QVERIFY2(sinceClose.elapsed() < 5000, "the program took too long to end");
        QCOMPARE(readFile(f.reportPath), EARLIER_REPORT);
        QCOMPARE(f.env.shell.opened().size(), 0);
    }

    // Two runs that go on until they are stopped and a third waiting on a
    // box: the close stops all three, the box goes unanswered, the
    // application's loop ends within 5 s and no report is written.
    void closingWithTwoRunsAndABoxOpenEndsTheProgram_data()
    {
        QTest::addColumn<bool>("realBox");
        QTest::newRow("a box held open") << false;
        QTest::newRow("a real message box") << true;
    }
    void closingWithTwoRunsAndABoxOpenEndsTheProgram()
    {
        QFETCH(bool, realBox);
        // As in the program: the end comes from the close, not from the
        // last window going.
        QApplication::setQuitOnLastWindowClosed(false);
        Fixture f;
        f.window->setEndProgram([&f] {
            ++f.ended;
            f.busyAtEnd = f.window->context().shutdown.busy();
            QCoreApplication::exit(0);
        });
        // Each check waits 3 s for its answer: a close comes mid-request.
        f.server.route(QStringLiteral("/slow"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "<html>up</html>";
            r.delayMs = 3000;
            return r;
        });
        ToolShutdown &shutdown = f.window->context().shutdown;
        JoinedRun first(shutdown, f.server.url(QStringLiteral("/slow")));
        JoinedRun second(shutdown, f.server.url(QStringLiteral("/slow")));
        QtDialogService realDialogs(f.window.get());
        f.env.dialogs.holdAnswers(true);
        f.env.dialogs.answerMessage(MsgAnswer::Yes);
        DialogService &dialogs = realBox ? static_cast<DialogService &>(realDialogs) : f.env.dialogs;
        const QString report = f.env.folder() + QStringLiteral("/asked.html");
        AskingRun asking(dialogs, shutdown, report);

        QTimer::singleShot(0, this, [&] {
            first.run.start();
            second.run.start();
            asking.start();
        });
        QElapsedTimer sinceClose;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            const bool boxOpen = realBox ? f.window->findChild<QMessageBox *>() != nullptr : f.env.dialogs.held() == 1;
            if (!sinceClose.isValid() && boxOpen && f.server.requests().size() >= 2) {
                QVERIFY(first.run.running() && second.run.running());
                sinceClose.start();
                f.window->close();
            }
        });
        closer.start(20);
        // A loop that does not end by itself fails the test, not hangs it.
        QTimer::singleShot(20000, this, [] { QCoreApplication::exit(1); });
        const int code = QCoreApplication::exec();
        closer.stop();
        QApplication::setQuitOnLastWindowClosed(true);
        QCOMPARE(code, 0);
        QVERIFY(sinceClose.isValid());
        QVERIFY2(sinceClose.elapsed() < 5000, "the program took too long to end");
        QCOMPARE(f.ended, 1);
        QVERIFY(!f.busyAtEnd);
        QCOMPARE(f.forced, 0);
        QVERIFY(!first.run.running());
        QVERIFY(!second.run.running());
        QVERIFY(!shutdown.busy());
        QVERIFY(f.window->findChild<QMessageBox *>() == nullptr);
        // Nothing written once the close came, also not when the held box
        // lets go of its answer now.
        f.env.dialogs.release();
        QTest::qWait(100);
        QVERIFY(!QFile::exists(report));
        QCOMPARE(readFile(f.reportPath), EARLIER_REPORT);
        QCOMPARE(f.env.shell.opened().size(), 0);
    }

    void aRunThatDoesNotStopIsEndedAtTheDeadline()
    {
        // A tool whose run never returns must not keep the program alive.
        Fixture f;
        QObject stuckTool;
        stuckTool.setObjectName(QStringLiteral("Stuck"));
        f.window->context().shutdown.join(&stuckTool, [] {}, [] { return true; });
        f.window->setCloseDeadline(200);
        QElapsedTimer clock;
        clock.start();
        f.window->close();
        QTRY_COMPARE_WITH_TIMEOUT(f.forced, 1, 3000);
        QCOMPARE(f.ended, 0);
        QVERIFY(clock.elapsed() < 3000);
    }

    void closingAtRestEndsAtOnce()
    {
        Fixture f;
        f.window->close();
        QCOMPARE(f.ended, 1);
        QCOMPARE(f.forced, 0);
        // No tool starts a run once the program is closing.
        f.window->analyzerTab()->pageBox()->setText(f.server.url(QStringLiteral("/page")));
        f.window->analyzerTab()->analyze();
        QVERIFY(f.server.requests().isEmpty());
    }

    // Support's Send to a relay that takes the connection and never
    // answers: the close ends the sending, and the program, at once.
    void closingWhileSupportSendsToASilentRelay()
    {
        QTcpServer relay;
        QVERIFY(relay.listen(QHostAddress::LocalHost, 0));
        Fixture f(QStringLiteral("[Endpoints]\r\nMailRelay=127.0.0.1:%1\r\n").arg(relay.serverPort()).toLatin1());
        QWidget *support = f.window->findChild<QWidget *>(QStringLiteral("SupportTab"));
        QVERIFY(support);
        support->findChild<QPushButton *>(QStringLiteral("Command21"))->click();
        QVERIFY(waitUntil([&] { return relay.hasPendingConnections(); }, 10000));
        QVERIFY(f.window->context().shutdown.busy());
        const qsizetype shown = f.env.dialogs.shown().size();
        QElapsedTimer clock;
        clock.start();
        f.window->close();
        QVERIFY(waitUntil([&] { return f.ended == 1; }, 10000));
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!f.busyAtEnd);
        QCOMPARE(f.forced, 0);
        QCOMPARE(f.env.dialogs.shown().size(), shown);
    }

    void anEndlessPageIsRefusedClearly_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("analyzer") << QStringLiteral("analyzer");
        QTest::newRow("position") << QStringLiteral("position");
    }

    void anEndlessPageIsRefusedClearly()
    {
        QFETCH(QString, tool);
        Fixture f("[Network]\r\nPageLimitMB=1\r\n");
        f.server.route(QStringLiteral("/page"), [](const TestHttpServer::Request &request) {
            TestHttpServer::Response r;
            if (request.method == "HEAD")
                return r;
            r.body = QByteArray("<html><body><li class=r>words and more words ").repeated(1000);
            r.chunkSize = r.body.size();
            r.endless = true;
            return r;
        });
        QElapsedTimer clock;
        clock.start();
        f.start(tool);
        QVERIFY(clock.elapsed() < 20000);
        if (tool == QLatin1String("analyzer")) {
            // The message says what happened; the earlier report stays.
            QVERIFY2(f.env.dialogs.lastMessage().contains(QLatin1String("too large")),
                     qPrintable(f.env.dialogs.lastMessage()));
            QVERIFY2(f.env.dialogs.lastMessage().contains(QLatin1String("1 MB")), qPrintable(f.env.dialogs.lastMessage()));
            QCOMPARE(readFile(f.reportPath), EARLIER_REPORT);
        } else {
            // The engine's row says what happened.
            QVERIFY2(readFile(f.reportPath).contains("too large"), readFile(f.reportPath).constData());
        }
    }
};

QTEST_MAIN(TestMainWindowClose)
#include "testmainwindowclose.moc"
