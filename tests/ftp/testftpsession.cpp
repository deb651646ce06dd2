/*
 * Puts files on a test FTP server, sends FtpSession one command and compares the outcome on disk,
 * in the session's state and in a list of recorded finished() signals. The Fixture owns server,
 * session and list. A test calls start(), then logIn(), notes the length of the list, issues its
 * command and waits until commandRunning() turns false. The log-in adds an entry of its own, which
 * is why the counts are compared with the noted length plus one. Transfers are caught in the
 * middle through onFirstProgress().
 */
#include "ftp/ftpsession.h"

#include "platform/ftpcontrol.h"
#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testftpserver.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testtoolcontext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// The FTP session without a window: its commands against a real server on
// loopback, each ending with exactly one finished(), while another run
// (a Web-Monitor-like EndlessRun) goes on.

namespace {

// The fixed seed gives the same bytes on every run, so a failure can be repeated. Only the low
// eight bits of each number are kept: 0x12345678 gives 0x78.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}

// A file that cannot be opened yields the text "<missing>" and not an empty array, so it cannot
// pass for an empty file in a comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Opening with WriteOnly truncates, so earlier content is replaced. The result is true only if the
// whole array was accepted, and the file is closed when the function returns.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One finished() signal as it arrived, kept so that a test can look at it after the command has
// ended.
struct Finished
{
    FtpSession::Command command;
    FtpError error;
};

// The session is declared after the server and is therefore destroyed before it, so the server
// object still exists while the session goes away.
struct Fixture
{
    TestToolContext tc;
    QTemporaryDir local;
    TestFtpServer server;
    FtpSession session{tc.context};
    QList<Finished> finished;

    explicit Fixture(TestFtpServer::Options options = {})
        : server(TestFtpServer::Kind::Pyftpdlib, options)
    {
        QObject::connect(&session, &FtpSession::finished, &session,
                         [this](FtpSession::Command command, const FtpError &error) {
                             finished.append({command, error});
                         });
    }

    // The server's own error text is printed here because QVERIFY in the test would report only
    // that start() returned false.
    bool start()
    {
        if (!server.start()) {
            qWarning("%s", qPrintable(server.errorString()));
            return false;
        }
        return true;
    }

    // Needs a started server, from which the address, the account and the start folder are taken.
    // True means that the command ended in time, that the last finished() was for LogIn without an
    // error, and that the session also regards itself as logged in.
    bool logIn()
    {
        session.settings().host = server.host();
        session.settings().user = server.user();
        session.settings().password = server.password();
        session.settings().startDir = server.remoteFolder();
        session.logIn(true);
        return waitForEnd() && finished.last().command == FtpSession::Command::LogIn && !finished.last().error
               && session.loggedIn();
    }

    // Waits until the running command has ended (its finished() comes
    // as it ends).
    bool waitForEnd(int ms = 60000)
    {
        return waitUntil([this] { return !session.commandRunning(); }, ms);
    }

    // Builds an entry by hand instead of taking it from a listing, so a test can name a file the
    // server does not have. The size is stored as text: 4 becomes "4".
    RemoteEntry fileEntry(const QString &name, qint64 size) const
    {
        return {name, QString::number(size), QString(), FtpFormat::File, QString()};
    }

    // Runs action once, from the first progress event of a transfer.
    void onFirstProgress(std::function<void()> action)
    {
        // The flag is shared because the lambda's own captures are const, and it has to last as
        // long as the connection does.
        auto done = std::make_shared<bool>(false);
        QObject::connect(&session.control(), &FtpControl::OperationStatus, &session,
                         [done, action](int op, int status, const QString &, qint64 count) {
                             // Progress of the log-in or of a listing is passed over, and so is a
                             // transfer that has not moved a byte yet. After the first hit the
                             // flag turns away the later events.
                             if (*done || status != FtpControl::StatusInProgress || count <= 0
                                 || (op != FtpControl::OpRetrieve && op != FtpControl::OpStore))
                                 return;
                             *done = true;
                             // Runs the action from the event loop once the signal handler has
                             // returned. Calling stop() directly would re-enter the session while
                             // its control is still emitting.
                             QTimer::singleShot(0, action);
                         });
    }
};

// A page that answers after a second, for the other run.
void routeWatched(TestHttpServer &web)
{
    web.route(QStringLiteral("/watched"), [](const auto &) {
        TestHttpServer::Response response;
        response.body = "<html>watched</html>";
        response.delayMs = 1000;
        return response;
    });
}

} // namespace

class TestFtpSession final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aDownloadEndsOnItsOwnTimeWhileAnotherRunGoesOn()
    {
        TestFtpServer::Options options;
        options.slowData = true;
        Fixture f{options};
        QVERIFY(f.start());
        const QByteArray content = randomBytes(3 * 1024 * 1024);
        QVERIFY(writeFile(f.server.folder() + QStringLiteral("/big.bin"), content));
        QVERIFY(f.logIn());
        TestHttpServer web;
        QVERIFY(web.listen());
        routeWatched(web);
        const QString target = f.local.filePath(QStringLiteral("big.bin"));
        const RemoteEntry entry = f.fileEntry(QStringLiteral("big.bin"), content.size());

        QElapsedTimer clock;
        clock.start();
        f.session.download(entry, target);
        QVERIFY(f.waitForEnd());
        // The time of the download with nothing else going on, used below as the yardstick for the
        // second one.
        const qint64 alone = clock.elapsed();
        const Finished first = f.finished.last();
        QCOMPARE(first.command, FtpSession::Command::Download);
        QCOMPARE(first.error.number, 0);
        QCOMPARE(readFile(target), content);

        // The target is removed so that the second download does not meet an existing file, which
        // would raise the replace question.
        QVERIFY(QFile::remove(target));
        EndlessRun other(web.url(QStringLiteral("/watched")), 50);
        // The other run starts with the first bytes of the transfer, so the two overlap during the
        // download and not during the log-in.
        f.onFirstProgress([&other] { other.start(); });
        const qsizetype ends = f.finished.size();
        clock.start();
        f.session.download(entry, target);
        QVERIFY(f.waitForEnd());
        const qint64 together = clock.elapsed();
        // The other run has to be going still: the download ended by itself and not because the
        // other one did.
        QVERIFY(other.running());
        // Allows 3000 ms on top of the first measurement: with 4000 ms alone, the second download
        // must take less than 7000 ms.
        QVERIFY2(together < alone + 3000,
                 qPrintable(QStringLiteral("%1 ms alone, %2 ms together").arg(alone).arg(together)));
        QCOMPARE(f.finished.size(), ends + 1);
        QCOMPARE(f.finished.last().command, FtpSession::Command::Download);
        QCOMPARE(f.finished.last().error.number, first.error.number);
        QCOMPARE(readFile(target), content);
        other.stop();
        // A request may be under way when stop() is called, so the end of the run is awaited
        // before the web server goes out of scope.
        QVERIFY(waitUntil([&other] { return !other.running(); }));
    }

    void stopEndsTheDownloadAtOnceWhileAnotherRunGoesOn()
    {
        TestFtpServer::Options options;
        options.slowData = true;
        Fixture f{options};
        QVERIFY(f.start());
        const QByteArray content = randomBytes(8 * 1024 * 1024);
        QVERIFY(writeFile(f.server.folder() + QStringLiteral("/big.bin"), content));
        QVERIFY(f.logIn());
        TestHttpServer web;
        QVERIFY(web.listen());
        routeWatched(web);
        EndlessRun other(web.url(QStringLiteral("/watched")), 50);
        other.start();

        const QString target = f.local.filePath(QStringLiteral("big.bin"));
        // Started only inside the progress action, so it stays invalid if that action never runs.
        // It is captured by reference and has to outlive the wait below.
        QElapsedTimer sinceStop;
        f.onFirstProgress([&f, &sinceStop] {
            sinceStop.start();
            f.session.stop();
        });
        const qsizetype ends = f.finished.size();
        f.session.download(f.fileEntry(QStringLiteral("big.bin"), content.size()), target);
        QVERIFY(f.waitForEnd());
        // Shows that stop() was really called; a download that finished without any progress event
        // would fail here.
        QVERIFY(sinceStop.isValid());
        QVERIFY2(sinceStop.elapsed() < 1500, qPrintable(QString::number(sinceStop.elapsed())));
        QCOMPARE(f.finished.size(), ends + 1);
        QCOMPARE(f.finished.last().error.number, FtpControl::ErrAborted);
        // The part already received must not be left behind under the target's name.
        QVERIFY(!QFile::exists(target));
        // Stopping ends the transfer alone; the connection stays usable.
        QVERIFY(f.session.loggedIn());
        QVERIFY(other.running());
        // running() by itself would not show progress, so the counter has to rise after the stop.
        const int checks = other.checks();
        QVERIFY(waitUntil([&] { return other.checks() > checks; }, 5000));
        other.stop();
        QVERIFY(waitUntil([&other] { return !other.running(); }));
    }

    // Every command ends with one finished() that names it and carries its
    // outcome; a second command started meanwhile is not run.
    void eachCommandFinishesOnce_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("error");
        // The second column is the error number expected in finished(): 0 for success, and 550,
        // the FTP reply for a file that is not available, for the two missing files.
        QTest::newRow("refresh") << "refresh" << 0;
        QTest::newRow("make folder") << "makeFolder" << 0;
        QTest::newRow("delete a file") << "delete" << 0;
        QTest::newRow("delete a missing file") << "deleteMissing" << 550;
        QTest::newRow("rename") << "rename" << 0;
        QTest::newRow("rename a missing file") << "renameMissing" << 550;
        QTest::newRow("open a folder") << "open" << 0;
        QTest::newRow("log off") << "logOff" << 0;
    }

    void eachCommandFinishesOnce()
    {
        QFETCH(QString, command);
        QFETCH(int, error);
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(writeFile(f.server.folder() + QStringLiteral("/page.htm"), "page"));
        QVERIFY(QDir(f.server.folder()).mkpath(QStringLiteral("www")));
        QVERIFY(f.logIn());
        QList<RemoteEntry> listed;
        // Connected after the log-in, so whatever is collected here was listed by the command
        // under test.
        QObject::connect(&f.session, &FtpSession::listed, &f.session,
                         [&listed](const QList<RemoteEntry> &entries) { listed = entries; });
        const qsizetype ends = f.finished.size();
        FtpSession::Command expected = FtpSession::Command::Refresh;
        const RemoteEntry page = f.fileEntry(QStringLiteral("page.htm"), 4);
        const RemoteEntry missing = f.fileEntry(QStringLiteral("missing.htm"), 4);
        if (command == QLatin1String("refresh")) {
            f.session.refresh();
        } else if (command == QLatin1String("makeFolder")) {
            expected = FtpSession::Command::MakeFolder;
            // The names already present are handed over. With page.htm and www taken, the new
            // folder is expected under the name "New Folder".
            f.session.makeFolder({QStringLiteral("page.htm"), QStringLiteral("www")});
        } else if (command == QLatin1String("delete")) {
            expected = FtpSession::Command::Delete;
            f.session.remove(0, page);
        } else if (command == QLatin1String("deleteMissing")) {
            expected = FtpSession::Command::Delete;
            f.session.remove(0, missing);
        } else if (command == QLatin1String("rename")) {
            expected = FtpSession::Command::Rename;
            f.session.rename(0, QStringLiteral("page.htm"), QStringLiteral("index.htm"));
        } else if (command == QLatin1String("renameMissing")) {
            expected = FtpSession::Command::Rename;
            f.session.rename(0, QStringLiteral("missing.htm"), QStringLiteral("index.htm"));
        } else if (command == QLatin1String("open")) {
            expected = FtpSession::Command::Open;
            f.session.open(0, {QStringLiteral("www"), QString(), QString(), FtpFormat::FolderClose, QString()},
                           QString(), false);
        } else {
            expected = FtpSession::Command::LogOff;
            f.session.logOff();
        }
        // One at a time: this one is ignored while the first runs.
        f.session.refresh();
        QVERIFY(f.waitForEnd());
        // Gives a second finished() another 100 ms to turn up. Without this pause, one that came
        // after the command had ended would be missed by the count.
        QTest::qWait(100);
        QCOMPARE(f.finished.size(), ends + 1);
        QCOMPARE(f.finished.last().command, expected);
        QCOMPARE(f.finished.last().error.number, error);
        QVERIFY(!f.session.operationRunning());

        if (command == QLatin1String("refresh")) {
            QVERIFY(!listed.isEmpty());
        } else if (command == QLatin1String("makeFolder")) {
            QVERIFY(QFileInfo(f.server.folder() + QStringLiteral("/New Folder")).isDir());
        } else if (command == QLatin1String("delete")) {
            QVERIFY(!QFile::exists(f.server.folder() + QStringLiteral("/page.htm")));
        } else if (command == QLatin1String("deleteMissing")) {
            // A failed deletion is reported twice, by the number in finished() and by a message
            // naming the file.
            QVERIFY(f.tc.env.dialogs.lastMessage().contains(QStringLiteral("missing.htm could not be deleted.")));
        } else if (command == QLatin1String("rename")) {
            QCOMPARE(readFile(f.server.folder() + QStringLiteral("/index.htm")), QByteArray("page"));
        } else if (command == QLatin1String("open")) {
            // The joined path is cleaned before comparing: for a remote folder of "/" it would
            // read "//www" and becomes "/www".
            QCOMPARE(f.session.settings().remoteDir, QDir::cleanPath(f.server.remoteFolder() + QStringLiteral("/www")));
        } else if (command == QLatin1String("logOff")) {
            QVERIFY(!f.session.loggedIn());
            QCOMPARE(f.session.logLines().last(), QStringLiteral("Connection Closed"));
        }
    }

    // Shut down while the replace question is open: no finished(), no box
    // answered afterwards, the user's file stays.
    void shutdownWhileAskingEndsWithoutAWord()
    {
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(writeFile(f.server.folder() + QStringLiteral("/page.htm"), "new"));
        QVERIFY(f.logIn());
        const QString target = f.local.filePath(QStringLiteral("page.htm"));
        // An existing local file is what makes the download ask. Its content differs from the
        // server's "new", so overwriting would show.
        QVERIFY(writeFile(target, "the user's own"));
        // The Yes queued next is held back until release(), which keeps the question open while
        // the session is shut down.
        f.tc.env.dialogs.holdAnswers(true);
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        const qsizetype ends = f.finished.size();
        f.session.download(f.fileEntry(QStringLiteral("page.htm"), 3), target);
        QVERIFY(waitUntil([&f] { return f.tc.env.dialogs.held() == 1; }, 5000));
        f.session.shutdown();
        // Checked without waiting: shutdown() has to end the command before it returns.
        QVERIFY(!f.session.commandRunning());
        // Now the held Yes goes out. If the ended command still listened to it, the download would
        // go on and replace the file, so the test waits a little before looking.
        f.tc.env.dialogs.release();
        QTest::qWait(200);
        // Compared with the noted length itself, not plus one: a shutdown gives no finished().
        QCOMPARE(f.finished.size(), ends);
        QCOMPARE(readFile(target), QByteArray("the user's own"));
        QVERIFY(!f.session.operationRunning());
    }
};

QTEST_MAIN(TestFtpSession)
#include "testftpsession.moc"
