/*
 * Works the updater's window through its own controls against a loopback server and checks the
 * boxes shown, the files on disk, the requests made and the finished signal. Updater prepares
 * folder, settings and site, then builds the window; a test changes what is published and queues
 * its answers before press(), which clicks Start and waits for the run to end. Boxes are recorded
 * in order, so their number and texts show how far a run came. Each test builds its own Updater,
 * so files and answers do not carry over.
 */
#include "platform/animationwidget.h"
#include "platform/settingsstore.h"
#include "tests/support/taskwait.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testhttpserver.h"
#include "updater/updaterun.h"
#include "updater/updatewindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

// Updater publishes these same versions, so an unchanged run asks nothing and shows only the
// closing message. A test that wants a question has to publish a number above 11 for se.dat or
// above 5 for pos.dat.
const QByteArray LOCAL_SE = "SE11\r\nenginename=Old\r\n";
const QByteArray LOCAL_POS = "PD5\r\nengine=Old\r\n";
// Ends in CR LF while the published text does not. The two still count as equal, as a line end is
// no part of the version.
const QByteArray MARKER = "V.1.016\r\n";
const QString OUT_OF_DATE_START = QStringLiteral("Your copy of Tarnwick appears to be out of date.");
// Only the start of the message: a blank line, the address and the cause follow it.
const QString CONNECT_ERROR = QStringLiteral(
    "There was an error connecting. If you have previously cancelled your connection, then please reconnect "
    "manually.");

// A file that cannot be opened reads as "<missing>", so a deleted data file fails a comparison and
// is not taken for an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed QVERIFY returns from here only, so the constructor that called it still runs to its
// end.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A program folder with local data files and the version marker, a
// product site on loopback that publishes the same versions, and the
// updater's window over both.
struct Updater
{
    TestEnvironment env;
    TestHttpServer server;
    // Declared last and so destroyed first, while the environment it was built from still exists.
    std::unique_ptr<UpdateWindow> window;

    // With listen false the server stays closed and the settings name port 1 on loopback, where
    // the connection is refused at once.
    explicit Updater(bool listen = true)
    {
        if (listen)
            server.listen();
        SettingsStore endpoints(env.resource(QStringLiteral("endpoints.ini")));
        endpoints.setValue(QStringLiteral("Endpoints"), QStringLiteral("ProductSite"),
                           listen ? server.url(QString()) : QStringLiteral("http://127.0.0.1:1"));
        // Short limits keep the tests without an answer brief. The stall limit of 1 also appears
        // in the message that noConnectionAllowsAnotherTry() expects.
        endpoints.setValue(QStringLiteral("Network"), QStringLiteral("ConnectTimeout"), QStringLiteral("2"));
        endpoints.setValue(QStringLiteral("Network"), QStringLiteral("StallTimeout"), QStringLiteral("1"));
        put(env.resource(QStringLiteral("se.dat")), LOCAL_SE);
        put(env.resource(QStringLiteral("pos.dat")), LOCAL_POS);
        put(env.paths.GetSysDir() + QStringLiteral("/trk_appver.dat"), MARKER);
        publish("se.dat", LOCAL_SE);
        publish("pos.dat", LOCAL_POS);
        publish("appver.dat", "V.1.016");
        // Comes after the settings and files. A test that changes a setting later has to build the
        // window anew, as publishedFileOverThePageLimitIsRefused() does.
        window = std::make_unique<UpdateWindow>(env.paths, env.endpoints, env.dialogs);
    }

    // A later call for the same name takes the place of the earlier one. Tests rely on this to
    // change one file after the constructor has published all three.
    void publish(const char *name, const QByteArray &body)
    {
        server.serve(QStringLiteral("/resources/") + QLatin1String(name), body, "text/plain");
    }
    QByteArray local(const char *name) const { return contents(env.resource(QLatin1String(name))); }
    // This and the look-ups below go by object name. Renaming a control in the window makes them
    // return null, and the tests would crash on it instead of failing with a message.
    QPushButton *start() const { return window->findChild<QPushButton *>(QStringLiteral("Command1")); }
    QString status() const { return window->findChild<QLabel *>(QStringLiteral("Label1"))->text(); }
    AnimationWidget *animation() const { return window->findChild<AnimationWidget *>(QStringLiteral("Animation1")); }
    void click() const { QTest::mouseClick(start(), Qt::LeftButton); }
    // Start pressed, and the run (with its last box) over.
    void press() const
    {
        // The click is delivered before the wait begins, so the window must be busy by the time
        // click() returns. If the run started later, the wait would be over before there was
        // anything to wait for.
        click();
        QVERIFY(waitUntil([this] { return !window->busy(); }, 30000));
    }
};

// A site that answers 200 without a length and closes the connection
// after the first third of the file: HTTP alone cannot tell the body was
// cut short.
class CuttingSite final : public QObject
{
public:
    explicit CuttingSite(QByteArray body)
        : m_body(std::move(body))
    {
        // Port 0 lets the system pick a free port, which url() reads back, so tests running side
        // by side do not collide.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // No Content-Length is sent, so the end of the connection is the only mark of
                    // where the body ends.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
                    socket->write(m_body.left(m_body.size() / 3));
                    // Closes after the bytes still waiting have been written, so the client gets
                    // the full third and then a normal end, not a broken connection.
                    socket->disconnectFromHost();
                });
                // The socket is freed later through the event loop, because it may still be in one
                // of its own signals here.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QByteArray m_body;
    QTcpServer m_server;
};

// Reads from the source tree, so the result does not depend on the folder the test is started in.
QByteArray shipped(const char *name)
{
    return contents(QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/") + QLatin1String(name));
}

} // namespace

class TestUpdateWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensWaitingForStart()
    {
        Updater u;
        QCOMPARE(u.window->windowTitle(), QStringLiteral("Update"));
        QCOMPARE(u.start()->text(), QStringLiteral("Start"));
        QVERIFY(u.start()->isEnabled());
        QCOMPARE(u.status(), QStringLiteral("Please press Start..."));
        // Opening the window must not contact the site; that waits for Start.
        QVERIFY(u.server.requests().isEmpty());
    }

    void newerDataIsOffered_data()
    {
        QTest::addColumn<QByteArray>("published");
        QTest::addColumn<MsgAnswer>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("newer, yes") << QByteArray("SE12\r\nenginename=New\r\n") << MsgAnswer::Yes << true;
        QTest::newRow("newer, no") << QByteArray("SE12\r\nenginename=New\r\n") << MsgAnswer::No << false;
        // As text, SE100 would come before SE11, since '0' is less than '1' at the fourth
        // character, and the update would be missed. As numbers, 100 is greater than 11.
        QTest::newRow("compared as numbers") << QByteArray("SE100\r\nenginename=New\r\n") << MsgAnswer::Yes << true;
    }
    void newerDataIsOffered()
    {
        QFETCH(QByteArray, published);
        QFETCH(MsgAnswer, answer);
        QFETCH(bool, replaced);
        Updater u;
        u.publish("se.dat", published);
        u.env.dialogs.answerMessage(answer);
        QSignalSpy finished(u.window.get(), &UpdateWindow::finished);
        QStringList statuses;
        // Connected before Start is pressed, so that the first status is caught too.
        connect(&u.window->run(), &UpdateRun::statusChanged, this,
                [&statuses](const QString &text) { statuses << text; });
        u.press();

        // Each data file is checked and closed with OK before the next is begun. The version check
        // is the last step and sets no OK after it.
        QCOMPARE(statuses, QStringList({QStringLiteral("Checking Knowledge Base Data"), QStringLiteral("OK"),
                                        QStringLiteral("Checking Search Engine Data"), QStringLiteral("OK"),
                                        QStringLiteral("Checking current version Data")}));
        // The saved file ends in one CR LF more than the published body, so
        // "SE12\r\nenginename=New\r\n" is stored with an empty line at its end.
        QCOMPARE(u.local("se.dat"), replaced ? published + "\r\n" : LOCAL_SE);
        QCOMPARE(u.local("pos.dat"), LOCAL_POS);
        const auto &shown = u.env.dialogs.shown();
        // The question and the closing message. Answering No skips the file but does not break off
        // the run.
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown[0].text.startsWith(QStringLiteral("The Tarnwick integrated Knowledge Base needs updating.")));
        QCOMPARE(shown[0].buttons, MsgButtons::YesNo);
        QCOMPARE(shown[0].title, QStringLiteral("Update"));
        QCOMPARE(shown[1].text, QStringLiteral("The update process is complete."));
        QCOMPARE(finished.count(), 1);
    }

    void equalOrOlderDataIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("published");
        // The engine name differs from the local one, so a file replaced in spite of its equal
        // version would be noticed.
        QTest::newRow("equal") << QByteArray("PD5\r\nengine=New\r\n");
        QTest::newRow("older") << QByteArray("PD4\r\nengine=New\r\n");
    }
    void equalOrOlderDataIsLeftAlone()
    {
        QFETCH(QByteArray, published);
        Updater u;
        u.publish("pos.dat", published);
        u.press();
        QCOMPARE(u.local("pos.dat"), LOCAL_POS);
        QCOMPARE(u.env.dialogs.messages(), QStringList{QStringLiteral("The update process is complete.")});
    }

    void theTwoFilesAreAskedForEachOnTheirOwn()
    {
        Updater u;
        u.publish("se.dat", "SE12\r\nenginename=New\r\n");
        u.publish("pos.dat", "PD6\r\nengine=New\r\n");
        // Answers are used in the order they are queued: No goes to se.dat, which is checked
        // first, and Yes to pos.dat.
        u.env.dialogs.answerMessage(MsgAnswer::No);
        u.env.dialogs.answerMessage(MsgAnswer::Yes);
        u.press();
        QCOMPARE(u.local("se.dat"), LOCAL_SE);
        QCOMPARE(u.local("pos.dat"), QByteArray("PD6\r\nengine=New\r\n\r\n"));
        QVERIFY(u.env.dialogs.shown()[1].text.startsWith(QStringLiteral("The Tarnwick search data needs updating.")));
    }

    void requestsArePlainGets()
    {
        Updater u;
        u.press();
        const auto &requests = u.server.requests();
        QCOMPARE(requests.size(), 3);
        const QList<QByteArray> paths{"/resources/se.dat", "/resources/pos.dat", "/resources/appver.dat"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(requests[i].method, QByteArray("GET"));
            QCOMPARE(requests[i].path, paths[i]);
            QVERIFY(!requests[i].viaProxy());
        }
    }

    void startStartsNoSecondRunWhileOneWorks()
    {
        Updater u;
        QList<bool> enabled;
        // Data arrives while the run is at work, once for each of the three small files. Each time
        // the button's state is noted and a second click is tried, which a disabled button
        // ignores.
        connect(&u.window->run().http(), &HttpControl::DataArrived, this, [&u, &enabled](qint64, const QByteArray &) {
            enabled << u.start()->isEnabled();
            u.click();
        });
        u.press();
        QCOMPARE(enabled, QList<bool>({false, false, false}));
        // A second run would have added requests of its own to these three.
        QCOMPARE(u.server.requests().size(), 3);
    }

    void badPublishedFileChangesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << 404 << QByteArray("gone") << "se.dat could not be fetched from the Tarnwick web site (404 Not Found).";
        // The first line is complete here, but without its first two characters it reads "tml>",
        // which is no number.
        QTest::newRow("malformed first line") << 200 << QByteArray("<html>\r\nnot found</html>")
                                              << "The published se.dat does not begin with a valid version line.";
        // The rest of the message is left out of these rows, because the test compares just its
        // beginning.
        QTest::newRow("no line end") << 200 << QByteArray("SE12") << "The published se.dat does not begin";
        QTest::newRow("empty") << 200 << QByteArray() << "The published se.dat does not begin";
    }
    void badPublishedFileChangesNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        Updater u;
        u.server.serve(QStringLiteral("/resources/se.dat"), body, "text/plain", status,
                       TestHttpServer::reasonFor(status));
        QSignalSpy finished(u.window.get(), &UpdateWindow::finished);
        u.press();
        QCOMPARE(u.local("se.dat"), LOCAL_SE);
        QCOMPARE(u.env.dialogs.messages().size(), 1);
        QVERIFY2(u.env.dialogs.lastMessage().startsWith(message), qPrintable(u.env.dialogs.lastMessage()));
        QCOMPARE(u.env.dialogs.shown().last().title, QStringLiteral("Update"));
        // Told, and idle again: the user may try once more.
        QVERIFY(u.start()->isEnabled());
        QCOMPARE(u.status(), UpdateWindow::idleStatus());
        QCOMPARE(u.window->windowTitle(), QStringLiteral("Update"));
        // The finished signal tells the program to end, so a failed run must not send it while the
        // user can still try again.
        QCOMPARE(finished.count(), 0);
        // The failure ends the run at the first file; pos.dat and appver.dat are not asked for.
        QCOMPARE(u.server.requests().size(), 1);
    }

    // Only the first line of a published file used to be checked: junk
    // behind a version line, or a body cut short without a length,
    // replaced the user's file and emptied every engine list.
    void onlyAWholeDataFileIsInstalled_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("body");
        QByteArray junk(3000, Qt::Uninitialized);
        // A fixed seed, so the rows hold the same junk in each run.
        QRandomGenerator random(27);
        for (char &c : junk)
            c = char(random.bounded(256));
        QTest::newRow("se.dat, junk after a version line") << QByteArray("se.dat") << "SE99\r\n" + junk;
        QTest::newRow("pos.dat, junk after a version line") << QByteArray("pos.dat") << "PD99\r\n" + junk;
        QTest::newRow("se.dat, junk ending in a line end") << QByteArray("se.dat") << "SE99\r\n" + junk + "\r\n";
        QTest::newRow("se.dat, a page behind a version line")
            << QByteArray("se.dat") << QByteArray("SE99\r\n<html><body>Moved</body></html>\r\n");
    }
    void onlyAWholeDataFileIsInstalled()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, body);
        Updater u;
        u.publish(name.constData(), body);
        // No question is expected. The answers are there so that a question asked by mistake would
        // be met with Yes, and the replaced file would give it away.
        u.env.dialogs.answerMessage(MsgAnswer::Yes);
        u.env.dialogs.answerMessage(MsgAnswer::Yes);
        QSignalSpy finished(u.window.get(), &UpdateWindow::finished);
        u.press();
        QCOMPARE(u.local("se.dat"), LOCAL_SE);
        QCOMPARE(u.local("pos.dat"), LOCAL_POS);
        // Said why, asked nothing, and not complete.
        const QString said = u.env.dialogs.lastMessage();
        QVERIFY2(said.startsWith(QStringLiteral("The published %1 is not a whole data file: ").arg(QLatin1String(name))),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("Your copy of %1 was left unchanged.").arg(QLatin1String(name))),
                 qPrintable(said));
        QCOMPARE(u.env.dialogs.messages().size(), 1);
        QCOMPARE(finished.count(), 0);
        QVERIFY(u.start()->isEnabled());
    }

    void aBodyCutShortWithoutALengthIsNotInstalled_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("se.dat") << QByteArray("se.dat");
        QTest::newRow("pos.dat") << QByteArray("pos.dat");
    }
    void aBodyCutShortWithoutALengthIsNotInstalled()
    {
        QFETCH(QByteArray, name);
        Updater u;
        // The shipped file with a higher version.
        QByteArray whole = shipped(name.constData());
        // Replaces the first line up to its CR LF, so a file starting with "SE12\r\n" then starts
        // with "SE99\r\n". With a version no higher than the local one the file would be left
        // alone anyway, and the test would prove nothing.
        whole.replace(0, whole.indexOf("\r\n"), name == "se.dat" ? "SE99" : "PD99");
        CuttingSite site(whole);
        // The settings name a single site, so a redirect leads this one file to the cutting server
        // while the others still come from the normal one.
        u.server.route(QStringLiteral("/resources/") + QLatin1String(name), [&site, name](const TestHttpServer::Request &) {
            TestHttpServer::Response response;
            response.status = 302;
            response.reason = "Found";
            response.headers.append({"Location", (site.url() + QStringLiteral("/resources/") + QLatin1String(name)).toLatin1()});
            return response;
        });
        u.env.dialogs.answerMessage(MsgAnswer::Yes);
        u.press();
        QCOMPARE(u.local("se.dat"), LOCAL_SE);
        QCOMPARE(u.local("pos.dat"), LOCAL_POS);
        const QString said = u.env.dialogs.lastMessage();
        QVERIFY2(said.contains(QStringLiteral("cut short")), qPrintable(said));
    }

    // The window's close during a question ends the run at once and the
    // box goes with it, unanswered.
    void closingWithAQuestionOpenEndsAtOnce()
    {
        Updater u;
        u.publish("se.dat", "SE12\r\nenginename=New\r\n");
        u.env.dialogs.holdAnswers(true);
        u.env.dialogs.answerMessage(MsgAnswer::Yes);
        u.window->show();
        QSignalSpy finished(u.window.get(), &UpdateWindow::finished);
        // Not press(), which waits for the end of the run: the open question keeps that from
        // coming.
        u.click();
        QVERIFY(waitUntil([&u] { return u.env.dialogs.held() == 1; }, 10000));
        QElapsedTimer clock;
        clock.start();
        u.window->close();
        QVERIFY(waitUntil([&finished] { return finished.count() == 1; }, 5000));
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!u.window->busy());
        // The held Yes is let go after the run has ended. It must no longer replace the file or
        // end the run a second time.
        u.env.dialogs.release();
        QTest::qWait(50);
        QCOMPARE(u.local("se.dat"), LOCAL_SE);
        QCOMPARE(finished.count(), 1);
        // The one message is the question itself; closing adds no failure and no closing message.
        QCOMPARE(u.env.dialogs.messages().size(), 1);
    }

    void laterFailureKeepsAnEarlierReplacement()
    {
        Updater u;
        u.publish("se.dat", "SE12\r\nenginename=New\r\n");
        u.server.serve(QStringLiteral("/resources/pos.dat"), "gone", "text/plain", 404, "Not Found");
        u.env.dialogs.answerMessage(MsgAnswer::Yes);
        u.press();
        // Files are replaced one at a time, and an error at a later one does not undo those before
        // it. The 404 for pos.dat leaves the new se.dat in place.
        QCOMPARE(u.local("se.dat"), QByteArray("SE12\r\nenginename=New\r\n\r\n"));
        QCOMPARE(u.local("pos.dat"), LOCAL_POS);
    }

    void noConnectionAllowsAnotherTry_data()
    {
        QTest::addColumn<bool>("listen");
        QTest::newRow("nobody listens") << false;
        QTest::newRow("silent server") << true;
    }
    void noConnectionAllowsAnotherTry()
    {
        QFETCH(bool, listen);
        Updater u(listen);
        // The server accepts the request and then sends nothing, so the stall limit of 1 second
        // ends the fetch. In the other row the connection itself is refused.
        if (listen)
            u.server.route(QStringLiteral("/resources/se.dat"), [](const TestHttpServer::Request &) {
                TestHttpServer::Response response;
                response.stall = true;
                return response;
            });
        u.press();
        // The message names the address and what went wrong there.
        QCOMPARE(u.env.dialogs.messages().size(), 1);
        const QString message = u.env.dialogs.lastMessage();
        const QString site = listen ? u.server.url(QString()) : QStringLiteral("http://127.0.0.1:1");
        // The cause follows the full address of the file, so the user can see which request
        // failed.
        QVERIFY2(message.startsWith(CONNECT_ERROR + QStringLiteral("\n\n") + site + QStringLiteral("/resources/se.dat: ")),
                 qPrintable(message));
        QVERIFY2(message.endsWith(listen ? QStringLiteral("nothing arrived for 1 seconds.")
                                         : QStringLiteral("The connection was refused by 127.0.0.1 port 1.")),
                 qPrintable(message));
        // Idle again, as the window opened.
        QVERIFY(u.start()->isEnabled());
        QCOMPARE(u.status(), UpdateWindow::idleStatus());
        QCOMPARE(u.window->windowTitle(), QStringLiteral("Update"));
        QVERIFY(!u.animation()->isPlaying());
        QCOMPARE(u.local("se.dat"), LOCAL_SE);
    }

    // Closing the window mid-run against a server that never answers: the
    // run stops at once, tells nothing, changes nothing, and the program
    // is told to end.
    void closingDuringARunEndsItQuietly()
    {
        Updater u;
        u.server.route(QStringLiteral("/resources/se.dat"), [&u](const TestHttpServer::Request &) {
            // The close comes 50 ms later from the event loop, when this handler has returned and
            // the fetch is waiting for an answer. The window is the timer's context, so the call
            // is dropped if the window is gone by then.
            QTimer::singleShot(50, u.window.get(), [&u] { u.window->close(); });
            TestHttpServer::Response response;
            response.stall = true;
            return response;
        });
        u.window->show();
        QSignalSpy finished(u.window.get(), &UpdateWindow::finished);
        QElapsedTimer timer;
        timer.start();
        u.press();
        QVERIFY(timer.elapsed() < 3000);
        QCOMPARE(finished.count(), 1);
        // The stall limit of 1 second would have brought up a connection message. Its absence
        // shows that the close ended the run.
        QVERIFY(u.env.dialogs.shown().isEmpty());
        QVERIFY(!u.window->run().http().busy());
        QCOMPARE(u.local("se.dat"), LOCAL_SE);
        QCOMPARE(u.server.requests().size(), 1);
    }

    void closingWhenIdleEndsTheProgram()
    {
        Updater u;
        u.window->show();
        QSignalSpy finished(u.window.get(), &UpdateWindow::finished);
        u.window->close();
        // With no run to stop, the signal comes during close() itself, so there is nothing to wait
        // for.
        QCOMPARE(finished.count(), 1);
    }

    // A published file is kept whole in memory, so no more of it than the
    // page limit.
    void publishedFileOverThePageLimitIsRefused()
    {
        Updater u;
        SettingsStore endpoints(u.env.resource(QStringLiteral("endpoints.ini")));
        endpoints.setValue(QStringLiteral("Network"), QStringLiteral("PageLimitMB"), QStringLiteral("1"));
        u.server.route(QStringLiteral("/resources/se.dat"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response response;
            // The version line is good and newer than the local one, so the size alone is the
            // reason to refuse. At 3 MiB the body is well over the limit of 1 set above, and it is
            // sent in 12 pieces of 256 KiB.
            response.body = "SE12\r\n" + QByteArray(3 * 1024 * 1024, 'x');
            response.chunkSize = 256 * 1024;
            return response;
        });
        // The first window was built before the limit was written, so a new one takes its place.
        u.window = std::make_unique<UpdateWindow>(u.env.paths, u.env.endpoints, u.env.dialogs);
        u.press();
        QCOMPARE(u.env.dialogs.messages().size(), 1);
        QVERIFY2(u.env.dialogs.lastMessage().contains(QStringLiteral("The page is too large")),
                 qPrintable(u.env.dialogs.lastMessage()));
        QCOMPARE(u.local("se.dat"), LOCAL_SE);
        QVERIFY(u.start()->isEnabled());
    }

    // Every step's text fits its line in the font the window was given.
    void statusTextsFit()
    {
        Updater u;
        QLabel *label = u.window->findChild<QLabel *>(QStringLiteral("Label1"));
        // The texts are listed by hand, so a new status has to be added here to be measured. "OK"
        // is left out, being far shorter than the rest.
        for (const char *text : {"Please press Start...", "Checking Knowledge Base Data", "Checking Search Engine Data",
                                 "Checking current version Data"})
            QVERIFY2(label->fontMetrics().horizontalAdvance(QString::fromLatin1(text)) <= label->contentsRect().width(),
                     text);
        // A label reaching past its parent would be clipped there, even if the text fits the
        // label.
        QVERIFY(label->geometry().right() <= label->parentWidget()->contentsRect().right());
    }

    void programVersionIsCompared_data()
    {
        QTest::addColumn<QByteArray>("published");
        QTest::addColumn<bool>("outOfDate");
        QTest::newRow("same line") << QByteArray("V.1.016") << false;
        QTest::newRow("same line with its line end") << QByteArray("V.1.016\r\n") << false;
        // Text order again: 1.1 is above the installed 1.016 because '1' is greater than '0' after
        // the dot.
        QTest::newRow("newer as text") << QByteArray("V.1.1\r\n") << true;
        QTest::newRow("older") << QByteArray("V.1.015") << false;
    }
    void programVersionIsCompared()
    {
        QFETCH(QByteArray, published);
        QFETCH(bool, outOfDate);
        Updater u;
        u.publish("appver.dat", published);
        u.press();
        QStringList expected;
        if (outOfDate)
            expected << QStringLiteral("Your copy of Tarnwick appears to be out of date. Please feel free to visit ")
                            + u.server.url(QString()).mid(7)
                            + QStringLiteral("/update.html and download the latest upgrade. All upgrades to "
                                             "Tarnwick are FREE.");
        // An old program does not stop the run: the notice comes first and the closing message
        // still follows.
        expected << QStringLiteral("The update process is complete.");
        QCOMPARE(u.env.dialogs.messages(), expected);
    }

    void missingMarkerIsTold()
    {
        Updater u;
        // The marker is removed after the window was built, so the message shows that it is looked
        // for during the run.
        QFile::remove(u.env.paths.GetSysDir() + QStringLiteral("/trk_appver.dat"));
        QSignalSpy finished(u.window.get(), &UpdateWindow::finished);
        u.press();
        QCOMPARE(u.env.dialogs.messages().size(), 1);
        QVERIFY(u.env.dialogs.lastMessage().startsWith(QStringLiteral("The installed version of Tarnwick could not be found")));
        QCOMPARE(finished.count(), 0);
    }

    void missingClipDoesNotStopTheRun()
    {
        Updater u;
        // Makes sure of the condition under test: with the clip present, the run would prove
        // nothing about its absence.
        QVERIFY(!QFile::exists(u.env.resource(QStringLiteral("filecopy.gif"))));
        QSignalSpy finished(u.window.get(), &UpdateWindow::finished);
        u.press();
        QCOMPARE(finished.count(), 1);
    }
};

// Widgets need a full application object, unlike the tests that run without a window.
QTEST_MAIN(TestUpdateWindow)
#include "testupdatewindow.moc"
