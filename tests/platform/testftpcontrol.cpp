/*
 * Runs FtpControl through whole FTP sessions and through the ways they go wrong. Most tests start
 * a real server process (pyftpdlib or vsftpd), log a Client in, await each call in the test's
 * event loop and then compare the error, the recorded events and the files on both sides.
 * ShortServer and a small Python script stand in where a server has to misreport sizes, replies or
 * the end of a stream. A rule checked throughout is that a failed download leaves the existing
 * local file as it was, with no temporary file beside it.
 */
#include "platform/ftpcontrol.h"

#include "tests/support/endlessrun.h"
#include "tests/support/pythonpeer.h"
#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testftpserver.h"
#include "tests/support/tinydisk.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslError>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <tuple>

namespace {

// A call of the control, awaited in the test's own event loop.
FtpError ended(Task<FtpError> call)
{
    // Two minutes bound every call. One that does not end becomes an error numbered -1, so the
    // test's next comparison fails instead of the run hanging.
    const std::optional<FtpError> result = awaitTask(std::move(call), 120000);
    return result ? *result : FtpError{-1, QStringLiteral("The call did not end.")};
}

// One OperationStatus signal, kept as it came. A progress step has an empty reply and its byte
// count in count; a server's line has its text in reply.
struct Event
{
    int operation;
    int status;
    QString reply;
    qint64 count;
};

// The control and every event it raised.
struct Client
{
    // The handlers below capture this, so a Client has to stay where it was built. It cannot be
    // copied in any case, since FtpControl is a QObject.
    FtpControl ftp;
    QList<Event> events;
    // A login that succeeds adds one and the end of that session another, so 2 stands for one full
    // session and 0 for a login that never got through.
    int stateChanges = 0;

    Client()
    {
        QObject::connect(&ftp, &FtpControl::OperationStatus, &ftp,
                         [this](int op, int status, const QString &reply, qint64 count) {
                             events.append({op, status, reply, count});
                         });
        QObject::connect(&ftp, &FtpControl::StateChange, &ftp, [this] { ++stateChanges; });
    }

    // Joins the replies without adding anything between them: they bring their own line ends, and
    // the progress steps add nothing as their replies are empty.
    QString log() const
    {
        QString text;
        for (const Event &event : events)
            text += event.reply;
        return text;
    }
};

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    auto *words = reinterpret_cast<quint32 *>(bytes.data());
    // The fixed seed gives the same sequence in every run, so a failing comparison can be
    // repeated.
    QRandomGenerator generator(42);
    generator.fillRange(words, size / 4);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The file is closed when it goes out of scope, so the bytes have left Qt's buffer before the
    // caller's next step reads or serves them.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A sparse file: big enough that a transfer is under way for many
// progress steps, without costing the disk anything.
bool makeBigFile(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

QStringList names(const FtpListing &listing)
{
    QStringList list;
    for (const FtpListingEntry &entry : listing.Entries)
        list << entry.Name;
    return list;
}

const FtpListingEntry *entry(const FtpListing &listing, const QString &name)
{
    // The result points into the listing's own entries, so it must not be used after the listing
    // changes. Names are compared exactly, and a name not found gives null, which callers have to
    // check first.
    for (const FtpListingEntry &e : listing.Entries) {
        if (e.Name == name)
            return &e;
    }
    return nullptr;
}

// A server that says a file is whole when it is not: it names the file's
// size (in the 150 reply, or in its listing only), sends the first part,
// closes the data connection and confirms the transfer. Plain FTP, one
// client, passive only.
class ShortServer final : public QObject
{
public:
    // The size of content is what the server claims, and sent is how many of its bytes really go
    // out; equal values give an honest transfer. sizeInReply chooses whether RETR's 150 reply
    // names the size. closeAfterConfirming ends the session together with the 226.
    ShortServer(QByteArray content, qint64 sent, bool sizeInReply, bool closeAfterConfirming = false)
        : m_content(std::move(content))
        , m_sent(sent)
        , m_sizeInReply(sizeInReply)
        , m_closeAfterConfirming(closeAfterConfirming)
    {
        // One client is remembered at a time; a second connection would replace it. FTP has the
        // server speak first, so the greeting goes out before any command is read.
        QObject::connect(&m_control, &QTcpServer::newConnection, this, [this] {
            m_client = m_control.nextPendingConnection();
            m_client->write("220 ready\r\n");
            QObject::connect(m_client, &QTcpSocket::readyRead, this, [this] { onCommand(); });
        });
        // The client may open the data connection before or after its LIST or RETR is read. Both
        // places call sendData(), and whichever comes second does the sending.
        QObject::connect(&m_dataServer, &QTcpServer::newConnection, this, [this] {
            m_data = m_dataServer.nextPendingConnection();
            sendData();
        });
    }
    bool listen(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
    {
        // With no port given the system picks a free one for each listener, so tests do not
        // collide.
        return m_control.listen(address) && m_dataServer.listen(address);
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_control.serverPort()); }
    quint16 port() const { return m_control.serverPort(); }
    // What LIST sends in place of its one line, and the last RETR as it came.
    QByteArray listing;
    // The EPSV reply, "PORT" standing for the data port.
    QByteArray epsvReply = "229 Entering Extended Passive Mode (|||PORT|)";
    // Kept as raw bytes with the line end trimmed, so a test can see in which encoding a name was
    // sent.
    QByteArray lastRetrieve;

private:
    // Answers the commands that have arrived whole. One readyRead can bring several lines or part
    // of one; the loop takes all complete lines and leaves a partial one in the socket until the
    // rest comes. Verbs outside the chain get a 502, so a client that tries an extra command has
    // to cope with the refusal.
    void onCommand()
    {
        while (m_client->canReadLine()) {
            const QByteArray line = m_client->readLine().trimmed();
            const QByteArray verb = line.split(' ').value(0).toUpper();
            if (verb == "USER") {
                m_client->write("331 password\r\n");
            } else if (verb == "PASS") {
                m_client->write("230 in\r\n");
            } else if (verb == "PWD") {
                m_client->write("257 \"/\" is the folder\r\n");
            } else if (verb == "TYPE") {
                m_client->write("200 type set\r\n");
            } else if (verb == "EPSV") {
                // Works on a copy, so the template can serve again. A reply without the word PORT
                // goes out just as the test wrote it, which is how the malformed ones are made.
                m_client->write(QByteArray(epsvReply).replace("PORT", QByteArray::number(m_dataServer.serverPort())) + "\r\n");
            } else if (verb == "LIST") {
                m_client->write("150 Here comes the listing.\r\n");
                // The one generated line names the full size even when less will be sent, which is
                // where a client can learn the size if the 150 reply is silent.
                m_pending = !listing.isEmpty() ? listing
                                               : "-rw-r--r--   1 ftp ftp " + QByteArray::number(m_content.size())
                                                     + " Jan 05  2024 short.bin\r\n";
                sendData();
            } else if (verb == "RETR") {
                lastRetrieve = line;
                m_client->write(m_sizeInReply ? "150 Opening BINARY mode data connection for short.bin ("
                                                    + QByteArray::number(m_content.size()) + " bytes).\r\n"
                                              : QByteArray("150 Opening BINARY mode data connection.\r\n"));
                // For a content of 1048576 bytes and sent at 524288 this is the first half; with
                // both equal it is everything.
                m_pending = m_content.left(m_sent);
                sendData();
            } else if (verb == "QUIT") {
                m_client->write("221 bye\r\n");
            } else {
                m_client->write("502 not here\r\n");
            }
        }
    }
    void sendData()
    {
        // A null array means that no command is waiting for data. With the connection or the bytes
        // still to come, the call does nothing and leaves the other caller to finish.
        if (!m_data || m_pending.isNull())
            return;
        // Both members are cleared before anything is written, so the next command starts afresh
        // and the same bytes cannot go out twice.
        QTcpSocket *data = m_data;
        m_data = nullptr;
        const QByteArray bytes = m_pending;
        m_pending = QByteArray();
        QObject::connect(data, &QTcpSocket::disconnected, data, &QObject::deleteLater);
        // Connected before the write below so that no step is missed. The signal can come several
        // times for one write, and until the buffer is empty the connection must stay open.
        QObject::connect(data, &QTcpSocket::bytesWritten, data, [this, data] {
            if (data->bytesToWrite() > 0)
                return;
            // The end of the data connection marks the end of the file, so it is closed first and
            // the 226 follows on the control connection.
            data->disconnectFromHost();
            if (!m_closeAfterConfirming) {
                m_client->write("226 Transfer complete.\r\n");
                return;
            }
            // The confirmation and the end of the session arrive together,
            // once the data connection has long ended.
            QTimer::singleShot(300, m_client, [client = m_client] {
                client->write("226 Transfer complete.\r\n");
                // Waits for the 226 to be written before closing, so the client gets both.
                client->disconnectFromHost();
            });
        });
        data->write(bytes);
    }

    QByteArray m_content;
    qint64 m_sent;
    bool m_sizeInReply;
    bool m_closeAfterConfirming;
    QTcpServer m_control;
    QTcpServer m_dataServer;
    QTcpSocket *m_client = nullptr;
    // The data server owns this socket, and the guarded pointer becomes null if the socket is
    // destroyed before it is used.
    QPointer<QTcpSocket> m_data;
    QByteArray m_pending;
};

// A macro because QSKIP and QFAIL return from the function they stand in: inside a helper they
// would leave the test running without a server. A missing vsftpd skips the test, and any other
// failure to start fails it. The loop around it makes the whole a single statement that takes a
// semicolon.
#define START_SERVER(server)                                                                                           \
    do {                                                                                                               \
        if (!(server).start()) {                                                                                       \
            if (!TestFtpServer::vsftpdAvailable() && (server).errorString().contains(QLatin1String("vsftpd")))         \
                QSKIP(qPrintable((server).errorString()));                                                             \
            QFAIL(qPrintable((server).errorString()));                                                                 \
        }                                                                                                              \
    } while (false)

} // namespace

// Qt Test calls a slot once per row of the _data slot with the same name, in the order declared
// here. The class has no members: servers, clients and folders are locals of each test, so no
// state passes from one to the next and each can be run alone.
class TestFtpControl final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void session_data();
    void session();
    void loginRefused_data();
    void loginRefused();
    void makeDirectoryRefused_data();
    void makeDirectoryRefused();
    void abortLeavesLocalFileAndSession_data();
    void abortLeavesLocalFileAndSession();
    void serverKilledMidTransfer();
    void silentServerTimesOut_data();
    void silentServerTimesOut();
    void serverEndsIdleSession();
    void passiveGoesToTheControlAddress();
    void activeFallsBackToPort();
    void hostileListingNamesAreRejected();
    void secondCallWhileBusyIsRefused();
    void controlDeletedDuringTransfer();
    void namesWithLineBreaksAreNotSent();
    void certificateNeedsAnAnswer();
    void asciiDownloadEndsLinesLocally();
    void manyFilesInOneSession_data();
    void manyFilesInOneSession();
    void asciiUploadSendsCrLf();
    void aDownloadOntoAFullDiskFailsAndKeepsTheFile();
    void notConnected();
    void aDownloadCutShortFailsAndKeepsTheFile_data();
    void bigListingsInUtf8AndLatin1_data();
    void bigListingsInUtf8AndLatin1();
    void aListingInNoKnownDialectKeepsItsText();
    void hostAndPassiveReplyForms_data();
    void hostAndPassiveReplyForms();
    void aDownloadCutShortFailsAndKeepsTheFile();
    void aConfirmedDownloadOutlivesTheSessionsEnd();
    void aDownloadPastTheIdleTimeIsSavedWhileAnotherRunGoesOn();
    void abortEndsTheDownloadAtOnceWhileAnotherRunGoesOn();
    void aTlsDownloadMustEndWithTheTlsClose_data();
    void aTlsDownloadMustEndWithTheTlsClose();
};

// One whole session per server, protection and data-connection mode:
// folders, upload and download of a file with blanks in its name (several
// buffers' worth), a 0-byte file, listing, rename, delete, log off.
void TestFtpControl::session_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("passive");
    // The kind travels through the table as a plain int, which needs no meta-type declaration, and
    // is cast back in the test.
    const int py = int(TestFtpServer::Kind::Pyftpdlib);
    const int vs = int(TestFtpServer::Kind::Vsftpd);
    QTest::newRow("pyftpdlib passive") << py << false << true;
    QTest::newRow("pyftpdlib active") << py << false << false;
    QTest::newRow("pyftpdlib tls passive") << py << true << true;
    QTest::newRow("pyftpdlib tls active") << py << true << false;
    QTest::newRow("vsftpd passive") << vs << false << true;
    QTest::newRow("vsftpd active") << vs << false << false;
    QTest::newRow("vsftpd tls passive") << vs << true << true;
    QTest::newRow("vsftpd tls active") << vs << true << false;
}

void TestFtpControl::session()
{
    QFETCH(int, kind);
    QFETCH(bool, tls);
    QFETCH(bool, passive);
    TestFtpServer::Options options;
    options.tls = tls;
    TestFtpServer server(TestFtpServer::Kind(kind), options);
    START_SERVER(server);
    QTemporaryDir local;

    Client client;
    FtpControl &ftp = client.ftp;
    QByteArray asked;
    // Asked during a TLS login only, so asked stays empty for the plain rows. The answer true lets
    // the login go on with the test's own certificate.
    ftp.setCertificateQuestion([&](const FtpCertificateQuestion &question) {
        asked = question.fingerprint.toLatin1();
        return true;
    });
    ftp.setPassive(passive);
    ftp.setTimeout(10000);

    // The description is compared, not the number, so that a failure prints the server's words. An
    // empty one means success.
    QCOMPARE(ended(ftp.Login(server.host(), server.user(), server.password())).description, QString());
    QCOMPARE(ftp.State(), FtpControl::LoggedIn);
    // One change for the whole login: the steps on the way from Closed to LoggedIn raise none that
    // a listener would have to tell apart.
    QCOMPARE(client.stateChanges, 1);
    QCOMPARE(ftp.Secure(), tls);
    // The fingerprint shown to the user is the certificate's digest in upper-case hex with colons
    // between the bytes.
    if (tls)
        QCOMPARE(asked, server.certificateDigest().toHex(':').toUpper());
    QCOMPARE(ftp.RemoteHost(), QStringLiteral("127.0.0.1"));
    QVERIFY(ftp.CurrentDirectory() == QLatin1String("/"));
    // The session starts at the root, but the folder the test may write to can lie deeper,
    // depending on the server.
    if (server.remoteFolder() != QLatin1String("/"))
        QCOMPARE(ended(ftp.setCurrentDirectory(server.remoteFolder())).description, QString());

    QCOMPARE(ended(ftp.MakeDirectory(QStringLiteral("site"))).description, QString());
    // The outcome reaches listeners as an event as well as through the awaited result, and it is
    // the last one raised for the call.
    QCOMPARE(client.events.last().operation, int(FtpControl::OpMakeDirectory));
    QCOMPARE(client.events.last().status, int(FtpControl::StatusDone));
    QCOMPARE(ended(ftp.setCurrentDirectory(QStringLiteral("site"))).description, QString());
    // A root of "/" already ends in a slash; joining blindly would give "//site".
    const QString site = server.remoteFolder() == QLatin1String("/") ? QStringLiteral("/site") : server.remoteFolder() + QStringLiteral("/site");
    // The change was asked for with a relative name, yet the control reports the full path.
    QCOMPARE(ftp.CurrentDirectory(), site);

    // 17 bytes over 3 MiB makes 3145745, so the last piece of the transfer is a partial one, which
    // loops over full buffers can easily lose.
    const QByteArray content = randomBytes(3 * 1024 * 1024 + 17);
    const QString upload = local.filePath(QStringLiteral("up.bin"));
    QVERIFY(writeFile(upload, content));
    // Type 1 moves bytes unchanged. Under type 0 line ends are converted, and random content would
    // not survive that.
    ftp.setTransferType(1);
    // Leaves just the upload's events for the scan below.
    client.events.clear();
    QCOMPARE(ended(ftp.Store(QStringLiteral("my page  1.bin"), upload)).description, QString());
    QCOMPARE(readFile(server.folder() + QStringLiteral("/site/my page  1.bin")), content);
    // Progress steps end with the whole size.
    qint64 lastCount = -1;
    for (const Event &event : client.events) {
        // A server's reply can carry the same in-progress status, so the empty reply is what marks
        // a step whose count is bytes moved.
        if (event.operation == FtpControl::OpStore && event.status == FtpControl::StatusInProgress && event.reply.isEmpty())
            lastCount = event.count;
    }
    QCOMPARE(lastCount, content.size());

    const QString empty = local.filePath(QStringLiteral("empty"));
    // With no bytes there is never a write to the data connection, but the file must still come
    // into being on the server.
    QVERIFY(writeFile(empty, {}));
    QCOMPARE(ended(ftp.Store(QStringLiteral("empty"), empty)).description, QString());
    QVERIFY(QFileInfo::exists(server.folder() + QStringLiteral("/site/empty")));

    QCOMPARE(ended(ftp.List()).description, QString());
    QCOMPARE(ftp.Listing().Style, FtpListing::StyleUnix);
    // The name has two blanks in a row, so this finds its entry only if the listing's columns are
    // split without squeezing blanks inside the name.
    const FtpListingEntry *page = entry(ftp.Listing(), QStringLiteral("my page  1.bin"));
    // The pointer is checked before its Size is read, and the raw listing is printed if the name
    // was not found.
    QVERIFY2(page, qPrintable(ftp.Listing().Text()));
    QCOMPARE(page->Size, content.size());
    QCOMPARE(entry(ftp.Listing(), QStringLiteral("empty"))->Size, 0);

    const QString download = local.filePath(QStringLiteral("down.bin"));
    QCOMPARE(ended(ftp.Retrieve(QStringLiteral("my page  1.bin"), download)).description, QString());
    QCOMPARE(readFile(download), content);
    const QString downloadEmpty = local.filePath(QStringLiteral("down-empty"));
    // An empty download still has to create its local file, though no data ever arrives to trigger
    // a write.
    QCOMPARE(ended(ftp.Retrieve(QStringLiteral("empty"), downloadEmpty)).description, QString());
    QVERIFY(QFileInfo::exists(downloadEmpty));
    QCOMPARE(QFileInfo(downloadEmpty).size(), 0);
    // The four are up.bin, empty, down.bin and down-empty.
    QCOMPARE(QDir(local.path()).entryList(QDir::Files).size(), 4); // no temporary files left

    QCOMPARE(ended(ftp.Rename(QStringLiteral("my page  1.bin"), QStringLiteral("renamed.bin"))).description, QString());
    QVERIFY(QFileInfo::exists(server.folder() + QStringLiteral("/site/renamed.bin")));
    // When the server refuses, the error's number is its reply code. Servers differ in the exact
    // one, so any of the 500s will do.
    const FtpError missing = ended(ftp.Rename(QStringLiteral("no such"), QStringLiteral("x")));
    QVERIFY(missing.number >= 500 && missing.number < 600);
    QCOMPARE(ended(ftp.DeleteFile(QStringLiteral("renamed.bin"))).description, QString());
    QCOMPARE(ended(ftp.DeleteFile(QStringLiteral("empty"))).description, QString());
    QVERIFY(!QFileInfo::exists(server.folder() + QStringLiteral("/site/renamed.bin")));

    // The session has to leave the folder, and both files in it had to be deleted, before the
    // server can remove it.
    QCOMPARE(ended(ftp.ChangeToParent()).description, QString());
    QCOMPARE(ftp.CurrentDirectory(), server.remoteFolder());
    QCOMPARE(ended(ftp.RemoveDirectory(QStringLiteral("site"))).description, QString());
    QVERIFY(!QFileInfo::exists(server.folder() + QStringLiteral("/site")));

    // The log is meant for the user to read, so the PASS command must not put the password there.
    QVERIFY(!client.log().contains(server.password()));
    QVERIFY(client.log().isEmpty() || client.log().endsWith(QStringLiteral("\r\n")));
    QCOMPARE(ended(ftp.Logoff()).description, QString());
    QCOMPARE(ftp.State(), FtpControl::Closed);
    // Logging off is the second and last change. Afterwards a call is refused by the control
    // itself with its own error number, not with a server's reply.
    QCOMPARE(client.stateChanges, 2);
    QCOMPARE(ended(ftp.List()).number, FtpControl::ErrNotConnected);
}

void TestFtpControl::loginRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("user");
    QTest::newRow("pyftpdlib, wrong password") << int(TestFtpServer::Kind::Pyftpdlib) << "user";
    QTest::newRow("vsftpd, no such user") << int(TestFtpServer::Kind::Vsftpd) << "bob";
}

void TestFtpControl::loginRefused()
{
    QFETCH(int, kind);
    QFETCH(QString, user);
    // Braces matter here: with parentheses the line would declare a function named server that
    // takes a Kind, not a server.
    TestFtpServer server{TestFtpServer::Kind(kind)};
    START_SERVER(server);
    Client client;
    const FtpError error = ended(client.ftp.Login(server.host(), user, QStringLiteral("wrong")));
    // The refusal keeps the server's code as the number and its whole reply as the description.
    QCOMPARE(error.number, 530);
    QVERIFY(error.description.startsWith(QStringLiteral("530")));
    QCOMPARE(client.ftp.State(), FtpControl::Closed);
    // The session never got to LoggedIn, so no change is raised although a connection was made and
    // dropped.
    QCOMPARE(client.stateChanges, 0);
    QVERIFY(!client.ftp.Busy());
    QCOMPARE(client.events.last().status, int(FtpControl::StatusFailed));
    QVERIFY(!client.log().contains(QStringLiteral("wrong")));
}

void TestFtpControl::makeDirectoryRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("pyftpdlib, no right to") << int(TestFtpServer::Kind::Pyftpdlib);
    QTest::newRow("vsftpd, exists") << int(TestFtpServer::Kind::Vsftpd);
}

void TestFtpControl::makeDirectoryRefused()
{
    QFETCH(int, kind);
    TestFtpServer server{TestFtpServer::Kind(kind)};
    START_SERVER(server);
    // Made on disk, not over FTP: folder() is the place behind remoteFolder(), so vsftpd finds the
    // name already taken.
    QVERIFY(QDir(server.folder()).mkdir(QStringLiteral("New Folder")));
    Client client;
    const bool py = kind == int(TestFtpServer::Kind::Pyftpdlib);
    // FtpError converts to true when it holds a failure, so the negation reads as "went well".
    QVERIFY(!ended(client.ftp.Login(server.host(), py ? QStringLiteral("reader") : server.user(), server.password())));
    QVERIFY(!ended(client.ftp.setCurrentDirectory(server.remoteFolder())));
    // The two servers refuse for different reasons, a user without the right and a name that
    // exists, but both answer 550.
    const FtpError error = ended(client.ftp.MakeDirectory(py ? QStringLiteral("other") : QStringLiteral("New Folder")));
    QCOMPARE(error.number, 550);
    QCOMPARE(client.events.last().operation, int(FtpControl::OpMakeDirectory));
    QCOMPARE(client.events.last().status, int(FtpControl::StatusFailed));
    QVERIFY(client.events.last().reply.startsWith(QStringLiteral("550 ")));
    // A refused command is no reason to end the session.
    QCOMPARE(client.ftp.State(), FtpControl::LoggedIn);
}

// Abort from the progress event: the blocked call returns at once, the
// local file is as it was, no temporary file stays, and the session goes
// on (the replies owed to the aborted transfer are read and dropped).
void TestFtpControl::abortLeavesLocalFileAndSession_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("passive");
    const int py = int(TestFtpServer::Kind::Pyftpdlib);
    const int vs = int(TestFtpServer::Kind::Vsftpd);
    QTest::newRow("pyftpdlib download") << py << true << true;
    QTest::newRow("pyftpdlib download active") << py << true << false;
    QTest::newRow("pyftpdlib upload") << py << false << true;
    QTest::newRow("vsftpd download") << vs << true << true;
    QTest::newRow("vsftpd upload") << vs << false << true;
}

void TestFtpControl::abortLeavesLocalFileAndSession()
{
    QFETCH(int, kind);
    QFETCH(bool, download);
    QFETCH(bool, passive);
    TestFtpServer server{TestFtpServer::Kind(kind)};
    START_SERVER(server);
    QTemporaryDir local;
    const QString localFile = local.filePath(QStringLiteral("page.html"));
    // For a download this is the file that must survive. For an upload it is the source, and
    // makeBigFile then replaces its text with 512 MiB of zeros.
    QVERIFY(writeFile(localFile, "the user's own file"));
    if (download)
        QVERIFY(makeBigFile(server.folder() + QStringLiteral("/big.bin"), 512LL * 1024 * 1024));
    else
        QVERIFY(makeBigFile(localFile, 512LL * 1024 * 1024));

    Client client;
    client.ftp.setPassive(passive);
    QVERIFY(!ended(client.ftp.Login(server.host(), server.user(), server.password())));
    QVERIFY(!ended(client.ftp.setCurrentDirectory(server.remoteFolder())));
    // Waits for a count above zero, so the abort strikes a transfer with its data connection open
    // and bytes already moved. Abort is called from within the control's own signal, while
    // Retrieve or Store is still running.
    QObject::connect(&client.ftp, &FtpControl::OperationStatus, &client.ftp,
                     [&](int op, int status, const QString &, qint64 count) {
                         if ((op == FtpControl::OpRetrieve || op == FtpControl::OpStore) && status == 1 && count > 0)
                             client.ftp.Abort();
                     });
    const FtpError error = download ? ended(client.ftp.Retrieve(QStringLiteral("big.bin"), localFile))
                                    : ended(client.ftp.Store(QStringLiteral("big.bin"), localFile));
    QCOMPARE(error.number, FtpControl::ErrAborted);
    QVERIFY(!client.ftp.Busy());
    // An upload must not change its source; its size is enough to show that and avoids reading 512
    // MiB into memory.
    if (download)
        QCOMPARE(readFile(localFile), QByteArray("the user's own file"));
    else
        QCOMPARE(QFileInfo(localFile).size(), 512LL * 1024 * 1024);
    // The full list of names is compared, so a leftover temporary file of any name would fail the
    // test.
    QCOMPARE(QDir(local.path()).entryList(QDir::Files), QStringList{QStringLiteral("page.html")});

    QCOMPARE(client.ftp.State(), FtpControl::LoggedIn);
    const FtpError listed = ended(client.ftp.List());
    QVERIFY2(!listed, qPrintable(listed.description + QStringLiteral("\n") + client.log()));
    // Holds for uploads too: the part that arrived before the abort stays on the server under its
    // name.
    QVERIFY(names(client.ftp.Listing()).contains(QStringLiteral("big.bin")));
    // A second command after the listing shows that replies and commands are still in step; one
    // leftover reply would have been taken for this answer.
    QCOMPARE(ended(client.ftp.MakeDirectory(QStringLiteral("after"))).description, QString());
}

void TestFtpControl::serverKilledMidTransfer()
{
    TestFtpServer server{TestFtpServer::Kind::Pyftpdlib};
    START_SERVER(server);
    QVERIFY(makeBigFile(server.folder() + QStringLiteral("/big.bin"), 512LL * 1024 * 1024));
    QTemporaryDir local;
    const QString localFile = local.filePath(QStringLiteral("big.bin"));
    QVERIFY(writeFile(localFile, "old"));

    Client client;
    QVERIFY(!ended(client.ftp.Login(server.host(), server.user(), server.password())));
    // Progress steps may still follow once the process is gone, so the server is killed once. The
    // flag also proves that the kill really happened during the transfer.
    bool killed = false;
    QObject::connect(&client.ftp, &FtpControl::OperationStatus, &client.ftp,
                     [&](int op, int status, const QString &, qint64 count) {
                         if (op == FtpControl::OpRetrieve && status == 1 && count > 0 && !killed) {
                             killed = true;
                             server.kill();
                         }
                     });
    const FtpError error = ended(client.ftp.Retrieve(QStringLiteral("big.bin"), localFile));
    QVERIFY(killed);
    // The loss of the connection is reported as such, not as an abort or a time-out.
    QCOMPARE(error.number, FtpControl::ErrConnectionReset);
    QCOMPARE(client.ftp.State(), FtpControl::Closed);
    // One change for the login and one for the session lost with the server.
    QCOMPARE(client.stateChanges, 2);
    QCOMPARE(readFile(localFile), QByteArray("old"));
    QCOMPARE(QDir(local.path()).entryList(QDir::Files).size(), 1);
}

void TestFtpControl::silentServerTimesOut_data()
{
    QTest::addColumn<bool>("duringLogin");
    QTest::newRow("no greeting") << true;
    QTest::newRow("no answer to LIST") << false;
}

void TestFtpControl::silentServerTimesOut()
{
    QFETCH(bool, duringLogin);
    TestFtpServer::Options options;
    // Makes the server accept LIST and never answer it. It matters for the second row, where the
    // login has to succeed first.
    options.silentList = true;
    TestFtpServer server(duringLogin ? TestFtpServer::Kind::Mute : TestFtpServer::Kind::Pyftpdlib, options);
    START_SERVER(server);
    Client client;
    // 300 ms keeps the test short while leaving a local server ample time for its normal answers
    // in the login.
    client.ftp.setTimeout(300);
    QCOMPARE(client.ftp.Timeout(), 300);
    // A login without a greeting fails before any state change. After a successful login the
    // silent LIST costs the session, which gives the second change: a late answer could otherwise
    // be taken for the reply to the next command.
    if (duringLogin) {
        QCOMPARE(ended(client.ftp.Login(server.host(), server.user(), server.password())).number, FtpControl::ErrTimedOut);
    } else {
        QVERIFY(!ended(client.ftp.Login(server.host(), server.user(), server.password())));
        QCOMPARE(ended(client.ftp.List()).number, FtpControl::ErrTimedOut);
        QCOMPARE(client.stateChanges, 2);
    }
    QCOMPARE(client.ftp.State(), FtpControl::Closed);
    QVERIFY(!client.ftp.Busy());
}

// The server's last word before it hangs up goes to the log, then the
// session is closed. (vsftpd's "421 Timeout." under TLS cannot be read: it
// ends the TLS session without a goodbye.)
void TestFtpControl::serverEndsIdleSession()
{
    TestFtpServer::Options options;
    // One second without a command, and the server hangs up of its own accord.
    options.idleTimeout = 1;
    TestFtpServer server(TestFtpServer::Kind::Vsftpd, options);
    START_SERVER(server);
    Client client;
    QVERIFY(!ended(client.ftp.Login(server.host(), server.user(), server.password())));
    // Made after the login, so the change it waits for can only be the closing one. No call is
    // running at this point: the control has to notice the server's line and the hang-up by
    // itself.
    QSignalSpy closed(&client.ftp, &FtpControl::StateChange);
    QVERIFY(closed.wait(10000));
    QCOMPARE(client.ftp.State(), FtpControl::Closed);
    // The 421 was asked for by no command, but it still reaches the log, as the last event and
    // marked as a failure.
    QVERIFY2(client.events.last().reply.startsWith(QStringLiteral("421 ")), qPrintable(client.log()));
    QCOMPARE(client.events.last().status, int(FtpControl::StatusFailed));
}

// PASV names an address that is not the server's (as behind NAT): the
// data connection still goes to the control connection's address.
void TestFtpControl::passiveGoesToTheControlAddress()
{
    TestFtpServer::Options options;
    // An EPSV reply names a port and no address, so it has to be switched off for the client to
    // fall back to PASV.
    options.noEpsv = true;
    // This range is reserved for documentation and leads to no real host, so a client that
    // believed the reply would not get its listing.
    options.masquerade = QStringLiteral("192.0.2.7");
    TestFtpServer server(TestFtpServer::Kind::Pyftpdlib, options);
    START_SERVER(server);
    QVERIFY(writeFile(server.folder() + QStringLiteral("/a.txt"), "a"));
    Client client;
    client.ftp.setTimeout(5000);
    QVERIFY(!ended(client.ftp.Login(server.host(), server.user(), server.password())));
    QCOMPARE(ended(client.ftp.List()).description, QString());
    QCOMPARE(names(client.ftp.Listing()), QStringList{QStringLiteral("a.txt")});
    // Shows that the misleading address really was in the reply, without which the success above
    // would prove nothing.
    QVERIFY(client.log().contains(QStringLiteral("192,0,2,7")));
}

void TestFtpControl::activeFallsBackToPort()
{
    TestFtpServer::Options options;
    // The server answers EPRT with a 502, and the client then has to offer its port with the older
    // PORT command.
    options.noEprt = true;
    TestFtpServer server(TestFtpServer::Kind::Pyftpdlib, options);
    START_SERVER(server);
    QVERIFY(writeFile(server.folder() + QStringLiteral("/a.txt"), "abc"));
    QTemporaryDir local;
    Client client;
    client.ftp.setPassive(false);
    QVERIFY(!ended(client.ftp.Login(server.host(), server.user(), server.password())));
    QCOMPARE(ended(client.ftp.Retrieve(QStringLiteral("a.txt"), local.filePath(QStringLiteral("a.txt")))).description, QString());
    QCOMPARE(readFile(local.filePath(QStringLiteral("a.txt"))), QByteArray("abc"));
    // The first check proves that EPRT was tried and refused, the second that the server did
    // connect back to the client and no passive mode stepped in.
    QVERIFY2(client.log().contains(QStringLiteral("502 EPRT")), qPrintable(client.log()));
    QVERIFY(client.log().contains(QStringLiteral("Active data connection established")));
}

void TestFtpControl::hostileListingNamesAreRejected()
{
    TestFtpServer::Options options;
    options.hostileListing = true;
    TestFtpServer server(TestFtpServer::Kind::Pyftpdlib, options);
    START_SERVER(server);
    QVERIFY(writeFile(server.folder() + QStringLiteral("/fine.txt"), "a"));
    Client client;
    QVERIFY(!ended(client.ftp.Login(server.host(), server.user(), server.password())));
    QCOMPARE(ended(client.ftp.List()).description, QString());
    QCOMPARE(names(client.ftp.Listing()), QStringList{QStringLiteral("fine.txt")});
    // A name such as ../x would lead out of the folder when joined to a local path, so its line
    // goes to Rejected and never becomes an entry. The good name beside it is still listed.
    QCOMPARE(client.ftp.Listing().Rejected.size(), 2);
    QVERIFY(client.ftp.Listing().Rejected.first().endsWith(QStringLiteral("../x")));
}

void TestFtpControl::secondCallWhileBusyIsRefused()
{
    TestFtpServer server{TestFtpServer::Kind::Pyftpdlib};
    START_SERVER(server);
    QVERIFY(makeBigFile(server.folder() + QStringLiteral("/big.bin"), 64LL * 1024 * 1024));
    QTemporaryDir local;
    Client client;
    QVERIFY(!ended(client.ftp.Login(server.host(), server.user(), server.password())));
    FtpError second;
    bool busyDuring = false;
    QObject::connect(&client.ftp, &FtpControl::OperationStatus, &client.ftp,
                     [&](int op, int status, const QString &, qint64 count) {
                         // The failed() test makes this happen once: after the refusal second
                         // holds an error and later steps pass by.
                         if (op == FtpControl::OpRetrieve && status == 1 && count > 0 && !second.failed()) {
                             busyDuring = client.ftp.Busy();
                             // Awaits a call from inside another call's signal, in a nested event
                             // loop. That ends quickly because a busy control refuses without
                             // sending anything.
                             second = ended(client.ftp.List());
                         }
                     });
    // The refused call must not disturb the one under way, which runs to its end and brings all 64
    // MiB.
    QCOMPARE(ended(client.ftp.Retrieve(QStringLiteral("big.bin"), local.filePath(QStringLiteral("big.bin")))).description,
             QString());
    QVERIFY(busyDuring);
    QCOMPARE(second.number, FtpControl::ErrBusy);
    QCOMPARE(QFileInfo(local.filePath(QStringLiteral("big.bin"))).size(), 64LL * 1024 * 1024);
}

// A handler that lets the control go mid-transfer (deleteLater, as the
// header asks): the running call ends as aborted and touches nothing.
void TestFtpControl::controlDeletedDuringTransfer()
{
    TestFtpServer server{TestFtpServer::Kind::Pyftpdlib};
    START_SERVER(server);
    QVERIFY(makeBigFile(server.folder() + QStringLiteral("/big.bin"), 256LL * 1024 * 1024));
    QTemporaryDir local;
    const QString localFile = local.filePath(QStringLiteral("big.bin"));
    QVERIFY(writeFile(localFile, "kept"));
    // On the heap because deleteLater will delete it, and held by a guarded pointer so that the
    // test can see it go.
    QPointer<FtpControl> ftp = new FtpControl;
    QVERIFY(!ended(ftp->Login(server.host(), server.user(), server.password())));
    QObject::connect(ftp, &FtpControl::OperationStatus, ftp, [&](int op, int status, const QString &, qint64 count) {
        // Several steps may ask for the deletion before the event loop carries it out; Qt deletes
        // the object once, and the connection goes with it.
        if (op == FtpControl::OpRetrieve && status == 1 && count > 0)
            ftp->deleteLater();
    });
    // The result has to come out of the task itself, as the object that started the call is gone
    // by the time it ends.
    const FtpError error = ended(ftp->Retrieve(QStringLiteral("big.bin"), localFile));
    QCOMPARE(error.number, FtpControl::ErrAborted);
    QVERIFY(ftp.isNull());
    QCOMPARE(readFile(localFile), QByteArray("kept"));
    QCOMPARE(QDir(local.path()).entryList(QDir::Files).size(), 1);
}

void TestFtpControl::namesWithLineBreaksAreNotSent()
{
    TestFtpServer server{TestFtpServer::Kind::Pyftpdlib};
    START_SERVER(server);
    QVERIFY(writeFile(server.folder() + QStringLiteral("/keep"), "k"));
    Client client;
    QVERIFY(!ended(client.ftp.Login(server.host(), server.user(), server.password())));
    // Sent as it stands, this name would be two commands on the wire, the second deleting the file
    // made above. The check is on the name, before anything is sent.
    QCOMPARE(ended(client.ftp.DeleteFile(QStringLiteral("x\r\nDELE keep"))).number, FtpControl::ErrBadName);
    QCOMPARE(ended(client.ftp.Rename(QStringLiteral("keep"), QStringLiteral("a\nb"))).number, FtpControl::ErrBadName);
    // A null character is refused like a line break.
    QCOMPARE(ended(client.ftp.MakeDirectory(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))).number, FtpControl::ErrBadName);
    QCOMPARE(client.events.last().operation, int(FtpControl::OpMakeDirectory));
    QCOMPARE(client.events.last().status, int(FtpControl::StatusFailed));
    // The file being there shows that neither the hidden command nor the rename reached the
    // server.
    QVERIFY(QFileInfo::exists(server.folder() + QStringLiteral("/keep")));
    QCOMPARE(client.ftp.State(), FtpControl::LoggedIn);
}

void TestFtpControl::certificateNeedsAnAnswer()
{
    TestFtpServer::Options options;
    options.tls = true;
    TestFtpServer server(TestFtpServer::Kind::Pyftpdlib, options);
    START_SERVER(server);

    // With no question set there is nobody to accept the certificate, so the login fails instead
    // of going on with an unverified server.
    Client unasked;
    QCOMPARE(ended(unasked.ftp.Login(server.host(), server.user(), server.password())).number, FtpControl::ErrSecurity);
    QCOMPARE(unasked.ftp.State(), FtpControl::Closed);

    Client refusing;
    QStringList problems;
    // The problems are noted first and the certificate then refused, which has to end in the same
    // error as not asking at all.
    refusing.ftp.setCertificateQuestion([&](const FtpCertificateQuestion &question) {
        problems = question.problems;
        return false;
    });
    QCOMPARE(ended(refusing.ftp.Login(server.host(), server.user(), server.password())).number, FtpControl::ErrSecurity);
    // The test certificate signs itself and names no address.
    QVERIFY2(problems.contains(QSslError(QSslError::SelfSignedCertificate).errorString()), qPrintable(problems.join(u'|')));
    // The expected wordings come from QSslError itself, so the comparison does not depend on how
    // Qt phrases them.
    QVERIFY2(problems.contains(QSslError(QSslError::HostNameMismatch).errorString()), qPrintable(problems.join(u'|')));

    // Accepted once, the certificate is not asked about again.
    Client accepting;
    int questions = 0;
    accepting.ftp.setCertificateQuestion([&](const FtpCertificateQuestion &) {
        ++questions;
        return true;
    });
    QVERIFY(!ended(accepting.ftp.Login(server.host(), server.user(), server.password())));
    QVERIFY(accepting.ftp.Secure());
    QVERIFY(!ended(accepting.ftp.Logoff()));
    // The same control logs in again over a new connection. One question for two logins shows that
    // it remembers the answer beyond the end of a session; another control would have to ask anew.
    QVERIFY(!ended(accepting.ftp.Login(server.host(), server.user(), server.password())));
    QCOMPARE(questions, 1);
    QCOMPARE(ended(accepting.ftp.List()).description, QString());
}

void TestFtpControl::asciiDownloadEndsLinesLocally()
{
    TestFtpServer server{TestFtpServer::Kind::Pyftpdlib};
    START_SERVER(server);
    QVERIFY(writeFile(server.folder() + QStringLiteral("/page.txt"), "line 1\nline 2\n"));
    QTemporaryDir local;
    Client client;
    QVERIFY(!ended(client.ftp.Login(server.host(), server.user(), server.password())));
    // In ASCII mode lines travel with CR LF, so the download has to turn them back: the local file
    // ends up with the plain line feeds of the server's copy.
    client.ftp.setTransferType(0);
    QCOMPARE(ended(client.ftp.Retrieve(QStringLiteral("page.txt"), local.filePath(QStringLiteral("a.txt")))).description,
             QString());
    QCOMPARE(readFile(local.filePath(QStringLiteral("a.txt"))), QByteArray("line 1\nline 2\n"));
    // Proves that the type was really switched; a binary transfer would have brought the same
    // bytes unchanged.
    QVERIFY(client.log().contains(QStringLiteral("ASCII")));
}

// A folder's files fetched one after the other in one session, as a batch
// does: every file whole, the type set once for the lot, one passive reply
// per file, and each download's last progress event its size. The first
// listing takes the session's own ASCII; one after the downloads sets it
// again.
void TestFtpControl::manyFilesInOneSession_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("tls");
    const int py = int(TestFtpServer::Kind::Pyftpdlib);
    const int vs = int(TestFtpServer::Kind::Vsftpd);
    QTest::newRow("pyftpdlib") << py << false;
    QTest::newRow("vsftpd") << vs << false;
    QTest::newRow("vsftpd tls") << vs << true;
}

void TestFtpControl::manyFilesInOneSession()
{
    QFETCH(int, kind);
    QFETCH(bool, tls);
    TestFtpServer::Options options;
    options.tls = tls;
    TestFtpServer server(TestFtpServer::Kind(kind), options);
    START_SERVER(server);
    constexpr int FILES = 30;
    // Taken in turn, six files of each size: empty, one byte, one page of 4096, just above 65536,
    // and 1 MiB.
    const qsizetype sizes[] = {0, 1, 4096, 70000, 1 << 20};
    QHash<QString, QByteArray> contents;
    const QByteArray random = randomBytes((1 << 20) + 8);
    for (int i = 0; i < FILES; ++i) {
        const QString name = QStringLiteral("page %1.html").arg(i, 2, 10, QLatin1Char('0'));
        // Starting at byte i makes files of equal size differ, so a mix-up is seen. mid() stops at
        // the end of the data: file 9 gets 1048584 - 9 = 1048575 bytes, and contents holds what
        // was really written.
        contents.insert(name, random.mid(i, sizes[i % 5]));
        QVERIFY(writeFile(server.folder() + u'/' + name, contents.value(name)));
    }
    QTemporaryDir local;
    Client client;
    FtpControl &ftp = client.ftp;
    ftp.setCertificateQuestion([](const FtpCertificateQuestion &) { return true; });
    QCOMPARE(ended(ftp.Login(server.host(), server.user(), server.password())).description, QString());
    QCOMPARE(ended(ftp.setCurrentDirectory(server.remoteFolder())).description, QString());
    // A new FTP session is in ASCII already, so this listing needs no TYPE command, as the count
    // of 0 below confirms.
    ftp.setTransferType(0);
    QCOMPARE(ended(ftp.List()).description, QString());
    // Sets the wish only; the TYPE command goes out with the next transfer, which is why it is
    // counted from the first download on.
    ftp.setTransferType(1);
    QCOMPARE(ftp.Listing().Entries.size(), FILES);
    // Counts the replies with a given code among the events that set up a data connection, from an
    // index on. Remembering events.size() beforehand limits the count to what came later.
    const auto repliesFrom = [&client](qsizetype from, QLatin1String code) {
        int count = 0;
        for (qsizetype i = from; i < client.events.size(); ++i) {
            const Event &event = client.events.at(i);
            if (event.operation == FtpControl::OpDataConnection && event.reply.startsWith(code))
                ++count;
        }
        return count;
    };
    QCOMPARE(repliesFrom(0, QLatin1String("200")), 0);
    const qsizetype before = client.events.size();
    for (const FtpListingEntry &entry : ftp.Listing().Entries) {
        QCOMPARE(ended(ftp.Retrieve(entry.Name, local.filePath(entry.Name))).description, QString());
        QCOMPARE(readFile(local.filePath(entry.Name)), contents.value(entry.Name));
        // The transfer's last events: the server's confirmation and the
        // progress of the whole file.
        qint64 progress = -1;
        int confirmation = -1;
        // Walks backwards until it has both the last progress step and the last reply, in
        // whichever order they came. Every event passed on the way must belong to the download.
        // Starting at -1 lets a count of 0 be a real finding for the empty files.
        for (qsizetype i = client.events.size() - 1; i >= 0 && (progress < 0 || confirmation < 0); --i) {
            const Event &event = client.events.at(i);
            QCOMPARE(event.operation, int(FtpControl::OpRetrieve));
            if (event.reply.isEmpty() && progress < 0)
                progress = event.count;
            else if (!event.reply.isEmpty() && confirmation < 0)
                confirmation = event.status;
        }
        QCOMPARE(progress, qint64(contents.value(entry.Name).size()));
        QCOMPARE(confirmation, int(FtpControl::StatusDone));
    }
    // The type is remembered between downloads: one 200 for all 30 files, while each file needs a
    // 229 of its own because a data connection serves a single transfer.
    QCOMPARE(repliesFrom(before, QLatin1String("200")), 1);
    QCOMPARE(repliesFrom(before, QLatin1String("229")), FILES);
    const qsizetype downloaded = client.events.size();
    QCOMPARE(ended(ftp.List()).description, QString());
    QCOMPARE(ftp.Listing().Entries.size(), FILES);
    // Listings go in ASCII whatever the transfer type is, so after binary downloads the type has
    // to be set back.
    QCOMPARE(repliesFrom(downloaded, QLatin1String("200")), 1);
    QCOMPARE(ended(ftp.Logoff()).description, QString());
}

void TestFtpControl::asciiUploadSendsCrLf()
{
    // vsftpd stores an ASCII upload as it arrives (its conversion is off by
    // default), so the file on the server shows the line ends we sent.
    TestFtpServer server{TestFtpServer::Kind::Vsftpd};
    START_SERVER(server);
    QTemporaryDir local;
    const QString source = local.filePath(QStringLiteral("page.txt"));
    // Three kinds of line end in one file: a lone line feed, a CR LF and an empty line. The lone
    // ones gain a CR, and the CR LF must not become CR CR LF.
    QVERIFY(writeFile(source, "line 1\nline 2\r\n\n"));
    Client client;
    QVERIFY(!ended(client.ftp.Login(server.host(), server.user(), server.password())));
    QCOMPARE(ended(client.ftp.setCurrentDirectory(server.remoteFolder())).description, QString());
    QCOMPARE(ended(client.ftp.MakeDirectory(QStringLiteral("ascii"))).description, QString());
    QCOMPARE(ended(client.ftp.setCurrentDirectory(QStringLiteral("ascii"))).description, QString());
    client.ftp.setTransferType(0);
    QCOMPARE(ended(client.ftp.Store(QStringLiteral("page.txt"), source)).description, QString());
    QCOMPARE(readFile(server.folder() + QStringLiteral("/ascii/page.txt")), QByteArray("line 1\r\nline 2\r\n\r\n"));
}

void TestFtpControl::aDownloadOntoAFullDiskFailsAndKeepsTheFile()
{
    TinyDisk disk;
    if (!disk.ok())
        QSKIP("no tmpfs can be mounted here (needs root)");
    TestFtpServer server{TestFtpServer::Kind::Pyftpdlib};
    START_SERVER(server);
    // Smaller than a write buffer, so only a checked flush can see the disk is full.
    QVERIFY(writeFile(server.folder() + QStringLiteral("/page.html"), QByteArray(5000, 'p')));
    const QString target = disk.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(target, "earlier"));
    // Comes after the earlier file is written, which needs room itself.
    disk.fill();
    Client client;
    QVERIFY(!ended(client.ftp.Login(server.host(), server.user(), server.password())));
    const FtpError error = ended(client.ftp.Retrieve(QStringLiteral("page.html"), target));
    // The server did its part and confirmed; the failure is on the local side, so it is reported
    // as one of the local file and the session stays open.
    QCOMPARE(error.number, FtpControl::ErrLocalFile);
    QCOMPARE(readFile(target), QByteArray("earlier"));
    QCOMPARE(client.ftp.State(), FtpControl::LoggedIn);
}

void TestFtpControl::notConnected()
{
    Client client;
    QTemporaryDir local;
    QCOMPARE(client.ftp.State(), FtpControl::Closed);
    QCOMPARE(ended(client.ftp.List()).number, FtpControl::ErrNotConnected);
    QCOMPARE(ended(client.ftp.Store(QStringLiteral("x"), local.filePath(QStringLiteral("x")))).number,
             FtpControl::ErrNotConnected);
    // "Create Directory" hears of the failure through the status event.
    QCOMPARE(ended(client.ftp.MakeDirectory(QStringLiteral("x"))).number, FtpControl::ErrNotConnected);
    // The single event belongs to MakeDirectory: the listing and the upload before it failed
    // through their results alone.
    QCOMPARE(client.events.size(), 1);
    QCOMPARE(client.events.first().operation, int(FtpControl::OpMakeDirectory));
    QCOMPARE(client.events.first().status, int(FtpControl::StatusFailed));
    // Logging off without a session is no error, and as nothing changes, no state change is
    // raised.
    QVERIFY(!ended(client.ftp.Logoff()));
    QCOMPARE(client.stateChanges, 0);
    // A refused connection.
    QTcpServer closed;
    // Listening and closing again yields a port that was free a moment ago and now has no
    // listener, so the connection is refused at once and does not time out.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QCOMPARE(ended(client.ftp.Login(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("u"), QStringLiteral("p"))).number,
             FtpControl::ErrRefused);
    QCOMPARE(client.ftp.State(), FtpControl::Closed);
}


// A server that cuts the stream short and still confirms it: the transfer
// fails, the log has the server's words, the user's file stays.
void TestFtpControl::aDownloadCutShortFailsAndKeepsTheFile_data()
{
    // The file has 1048576 bytes and 524288 is half of it. Each way of learning the size is tried
    // with a cut and with a whole transfer, so a check that always failed or never did would show.
    QTest::addColumn<bool>("sizeInReply");
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<bool>("whole");
    QTest::newRow("size in the 150 reply, half sent") << true << qint64(524288) << false;
    QTest::newRow("size in the listing, half sent") << false << qint64(524288) << false;
    QTest::newRow("size in the 150 reply, all sent") << true << qint64(1048576) << true;
    QTest::newRow("size in the listing, all sent") << false << qint64(1048576) << true;
}

// The server confirms a whole download and closes the session in the same
// breath: the download is done and kept, and the session then closed.
void TestFtpControl::aConfirmedDownloadOutlivesTheSessionsEnd()
{
    const QByteArray content = randomBytes(1048576);
    // All bytes are sent and the size is named truthfully; what is under test is the last
    // argument, the close that follows the 226.
    ShortServer server(content, content.size(), true, true);
    QVERIFY(server.listen());
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("short.bin"));
    QVERIFY(writeFile(target, "the user's own file"));
    Client client;
    client.ftp.setTimeout(10000);
    QCOMPARE(ended(client.ftp.Login(server.host(), QStringLiteral("u"), QStringLiteral("p"))).description, QString());
    const FtpError error = ended(client.ftp.Retrieve(QStringLiteral("short.bin"), target));
    QCOMPARE(error.description, QString());
    QCOMPARE(readFile(target), content);
    // The control may notice the closed connection only after the download has returned, so the
    // state is polled and not compared once.
    QTRY_COMPARE(client.ftp.State(), FtpControl::Closed);
}

// A big listing arrives in many pieces and is read as it comes: in UTF-8
// when all of it is UTF-8, else all of it in Latin-1, whose names then go
// back to the server as they came.
void TestFtpControl::bigListingsInUtf8AndLatin1_data()
{
    QTest::addColumn<bool>("latin1");
    QTest::addColumn<QByteArray>("stem");
    QTest::newRow("UTF-8") << false << QByteArray("caf\xc3\xa9");
    // Nothing to stop at on the way, should a piece be cut in a wrong place.
    QTest::newRow("UTF-8, ASCII but the last") << false << QByteArray("cafe");
    // The stem is valid UTF-8 on its own. A byte in the last line that is not turns the whole
    // listing to Latin-1, so 30000 names already seen have to read as two characters where the
    // other row has one.
    QTest::newRow("Latin-1 at the end") << true << QByteArray("caf\xc3\xa9");
}

void TestFtpControl::bigListingsInUtf8AndLatin1()
{
    QFETCH(bool, latin1);
    QFETCH(QByteArray, stem);
    // 100 bytes, the size that the listing lines name, so the download at the end passes as
    // complete.
    const QByteArray content = randomBytes(100);
    ShortServer server(content, content.size(), true);
    for (int i = 0; i < 30000; ++i)
        server.listing += "-rw-r--r--   1 ftp ftp 100 Jan 05  2024 " + stem + ' ' + QByteArray::number(i) + ".txt\r\n";
    // A line longer than the pieces the listing is decoded in.
    server.listing += "-rw-r--r--   1 ftp ftp 100 Jan 05  2024 " + QByteArray(40000, 'l') + "\r\n";
    server.listing += latin1 ? "-rw-r--r--   1 ftp ftp 100 Jan 05  2024 na\xefve.txt\r\n"
                             : "-rw-r--r--   1 ftp ftp 100 Jan 05  2024 na\xc3\xafve.txt\r\n";
    QVERIFY(server.listen());
    QTemporaryDir local;
    Client client;
    client.ftp.setTimeout(10000);
    QCOMPARE(ended(client.ftp.Login(server.host(), QStringLiteral("u"), QStringLiteral("p"))).description, QString());
    QCOMPARE(ended(client.ftp.List()).description, QString());
    const FtpListing &listing = client.ftp.Listing();
    // The 30000 numbered names, the long one at index 30000 and the one with the special byte at
    // 30001.
    QCOMPARE(listing.Entries.size(), 30002);
    QCOMPARE(listing.Style, FtpListing::StyleUnix);
    QCOMPARE(listing.Entries.at(30000).Name, QString(40000, u'l'));
    // Compared with QVERIFY, so a failure does not print more than a megabyte of text.
    QVERIFY(listing.Text() == (latin1 ? QString::fromLatin1(server.listing) : QString::fromUtf8(server.listing)));
    // A copy, as it is used in the download below and must not depend on the listing staying as it
    // is.
    const QString naive = listing.Entries.last().Name;
    const QString stemText = latin1 ? QString::fromLatin1(stem) : QString::fromUtf8(stem);
    for (int i = 0; i < 30000; ++i) {
        // Tested by hand so that a failure names the entry's index.
        if (listing.Entries.at(i).Name != stemText + u' ' + QString::number(i) + QStringLiteral(".txt"))
            QFAIL(qPrintable(QStringLiteral("entry %1 is \"%2\"").arg(i).arg(listing.Entries.at(i).Name)));
    }
    QCOMPARE(naive, latin1 ? QString::fromLatin1("na\xefve.txt") : QString::fromUtf8("na\xc3\xafve.txt"));
    QCOMPARE(ended(client.ftp.Retrieve(naive, local.filePath(QStringLiteral("naive.txt")))).description, QString());
    // The name has to go back in the bytes it came in: one byte for the letter in the Latin-1
    // listing, two in the UTF-8 one. Otherwise the server would not find the file.
    QCOMPARE(server.lastRetrieve, latin1 ? QByteArray("RETR na\xefve.txt") : QByteArray("RETR na\xc3\xafve.txt"));
    QCOMPARE(readFile(local.filePath(QStringLiteral("naive.txt"))), content);
}

// A listing in no known dialect has no entries; its text is what the user
// is then shown: as received, but for a BOM at the start.
void TestFtpControl::aListingInNoKnownDialectKeepsItsText()
{
    ShortServer server(QByteArray("x"), 1, true);
    // Three things to get right: the mark at the very start goes, the same bytes before the second
    // line stay, and the last line counts although no line break ends it.
    server.listing = "\xef\xbb\xbfwhat is th\xc3\xafs\r\n\xef\xbb\xbfsecond line\r\nno break at the end";
    QVERIFY(server.listen());
    Client client;
    QCOMPARE(ended(client.ftp.Login(server.host(), QStringLiteral("u"), QStringLiteral("p"))).description, QString());
    QCOMPARE(ended(client.ftp.List()).description, QString());
    const FtpListing &listing = client.ftp.Listing();
    QCOMPARE(listing.Style, FtpListing::StyleUnknown);
    QVERIFY(listing.Entries.isEmpty());
    QCOMPARE(listing.Text(), QString::fromUtf8("what is th\xc3\xafs\r\n\xef\xbb\xbfsecond line\r\nno break at the end"));
}

// The host field takes "host:port" and "[address]:port"; the EPSV reply
// names the port between its delimiters, whichever character they are.
void TestFtpControl::hostAndPassiveReplyForms_data()
{
    QTest::addColumn<bool>("v6");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("epsv");
    QTest::addColumn<bool>("works");
    const QByteArray usual = "229 Entering Extended Passive Mode (|||PORT|)";
    // The place for the port stays open here, since the server gets one only when it listens.
    const QString v4 = QStringLiteral("127.0.0.1:%1");
    QTest::newRow("host:port") << false << v4 << usual << true;
    QTest::newRow("[v4]:port") << false << QStringLiteral("[127.0.0.1]:%1") << usual << true;
    QTest::newRow("[v6]:port") << true << QStringLiteral("[::1]:%1") << usual << true;
    QTest::newRow("other delimiter") << false << v4 << QByteArray("229 Extended (!!!PORT!)") << true;
    // The text before has brackets of its own, so taking the first one as the start of the port
    // would fail.
    QTest::newRow("a bracket before") << false << v4 << QByteArray("229 Entering (extended) mode (|||PORT|)") << true;
    // This row and the two after it must fail: an empty port, one that does not fit in 16 bits,
    // and a second delimiter that is not the same character as the first.
    QTest::newRow("no port") << false << v4 << QByteArray("229 Entering (|||)") << false;
    QTest::newRow("port past 65535") << false << v4 << QByteArray("229 Entering (|||70000|)") << false;
    QTest::newRow("delimiters differ") << false << v4 << QByteArray("229 Entering (|!|PORT|)") << false;
}

void TestFtpControl::hostAndPassiveReplyForms()
{
    QFETCH(bool, v6);
    QFETCH(QString, host);
    QFETCH(QByteArray, epsv);
    QFETCH(bool, works);
    ShortServer server("abc", 3, true);
    server.epsvReply = epsv;
    // A machine without IPv6 skips that row; failing to listen on the IPv4 loopback is a real
    // failure.
    if (!server.listen(QHostAddress(v6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost))) {
        if (v6)
            QSKIP("no IPv6 loopback here");
        QFAIL("the server cannot listen");
    }
    Client client;
    client.ftp.setTimeout(5000);
    // The login succeeds in every row, even those with a senseless reply, because EPSV is first
    // sent when the listing needs a data connection.
    QCOMPARE(ended(client.ftp.Login(host.arg(server.port()), QStringLiteral("u"), QStringLiteral("p"))).description, QString());
    const FtpError e = ended(client.ftp.List());
    if (works) {
        QCOMPARE(e.description, QString());
        QCOMPARE(names(client.ftp.Listing()), QStringList{QStringLiteral("short.bin")});
    } else {
        // The message quotes the reply for the user. The part compared ends at the bracket, which
        // the three failing replies have in common.
        QVERIFY2(e.description.startsWith(QLatin1String("The server's passive reply makes no sense: 229 Entering (")),
                 qPrintable(e.description));
    }
}

void TestFtpControl::aDownloadCutShortFailsAndKeepsTheFile()
{
    QFETCH(bool, sizeInReply);
    QFETCH(qint64, sent);
    QFETCH(bool, whole);
    const QByteArray content = randomBytes(1048576);
    ShortServer server(content, sent, sizeInReply);
    QVERIFY(server.listen());
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("short.bin"));
    QVERIFY(writeFile(target, "the user's own file"));

    Client client;
    client.ftp.setTimeout(10000);
    QCOMPARE(ended(client.ftp.Login(server.host(), QStringLiteral("u"), QStringLiteral("p"))).description, QString());
    // The control knows the size from a listing it has seen, so when the 150 reply is silent one
    // has to be fetched first.
    if (!sizeInReply)
        QCOMPARE(ended(client.ftp.List()).description, QString());
    const FtpError error = ended(client.ftp.Retrieve(QStringLiteral("short.bin"), target));
    // Holds in the failing rows as well: the server's confirmation is logged but not believed over
    // the byte count.
    QVERIFY(client.log().contains(QStringLiteral("226 Transfer complete.")));
    if (whole) {
        QCOMPARE(error.description, QString());
        QCOMPARE(readFile(target), content);
    } else {
        QCOMPARE(error.number, FtpControl::ErrConnectionReset);
        QCOMPARE(error.description,
                 QStringLiteral("The download of short.bin was cut short: 524288 of 1048576 bytes arrived."));
        QCOMPARE(readFile(target), QByteArray("the user's own file"));
    }
    // One file, the target; the part that arrived has been cleared away.
    QCOMPARE(QDir(local.path()).entryList(QDir::Files).size(), 1);
    QCOMPARE(client.ftp.State(), FtpControl::LoggedIn);
}

namespace {

// A download that lasts several idle times, timed from its start.
struct TimedDownload
{
    // These values stay if the login fails or the download does not end in time, and the caller's
    // comparison with an empty description then fails with "not run".
    FtpError error{-1, QStringLiteral("not run")};
    qint64 tookMs = -1;
};

TimedDownload download(const TestFtpServer &server, const QString &target, EndlessRun *during)
{
    Client client;
    // The slow server pauses up to two seconds between bursts.
    client.ftp.setTimeout(3000);
    TimedDownload result;
    if (ended(client.ftp.Login(server.host(), server.user(), server.password())))
        return result;
    QElapsedTimer clock;
    clock.start();
    // Held as a task and not awaited at once, so the other run's timer can be set before the event
    // loop takes over.
    Task<FtpError> call = client.ftp.Retrieve(QStringLiteral("big.bin"), target);
    // The other run starts when the transfer is under way.
    if (during)
        QTimer::singleShot(300, [during] { during->start(); });
    if (!waitForTask(call, 120000))
        return result;
    result.tookMs = clock.elapsed();
    result.error = call.result();
    return result;
}

} // namespace

// A download of several seconds with a three-second idle time, while a
// run that never ends (its page answers after longer than the idle time)
// goes on: the file is saved whole, on its own time.
void TestFtpControl::aDownloadPastTheIdleTimeIsSavedWhileAnotherRunGoesOn()
{
    TestFtpServer::Options options;
    options.slowData = true;
    TestFtpServer server(TestFtpServer::Kind::Pyftpdlib, options);
    START_SERVER(server);
    const QByteArray content = randomBytes(6 * 1024 * 1024);
    QVERIFY(writeFile(server.folder() + QStringLiteral("/big.bin"), content));
    TestHttpServer web;
    QVERIFY(web.listen());
    web.route(QStringLiteral("/watched"), [](const auto &) {
        TestHttpServer::Response response;
        response.body = "<html>watched</html>";
        // Longer than the client's idle time of 3000 ms, so a download that had to wait for this
        // answer would time out.
        response.delayMs = 3500;
        return response;
    });
    QTemporaryDir local;

    // A first run by itself gives the time to compare with, since how long the slow server takes
    // depends on the machine.
    const TimedDownload alone = download(server, local.filePath(QStringLiteral("alone.bin")), nullptr);
    QCOMPARE(alone.error.description, QString());
    // Makes sure the download outlasts the idle time; a limit counted from the start of the
    // transfer and not from the last data would have ended it.
    QVERIFY(alone.tookMs > 3000);

    EndlessRun other(web.url(QStringLiteral("/watched")), 50);
    const QString target = local.filePath(QStringLiteral("big.bin"));
    const TimedDownload together = download(server, target, &other);
    // Still running at this point, so it was there until the download ended.
    QVERIFY(other.running());
    other.stop();
    QCOMPARE(together.error.description, QString());
    // Three seconds more are allowed, less than one answer of the other page takes. Both times are
    // in the message to help judge a near miss.
    QVERIFY2(together.tookMs < alone.tookMs + 3000,
             qPrintable(QStringLiteral("%1 ms alone, %2 ms with the other run").arg(alone.tookMs).arg(together.tookMs)));
    QCOMPARE(readFile(target), content);
    // stop() does not end the run on the spot, so the test waits for it before the run and the web
    // server go out of scope.
    QVERIFY(waitUntil([&other] { return !other.running(); }));
}

// Abort ends the download at once while another run goes on; the other
// run is not touched.
void TestFtpControl::abortEndsTheDownloadAtOnceWhileAnotherRunGoesOn()
{
    TestFtpServer::Options options;
    options.slowData = true;
    TestFtpServer server(TestFtpServer::Kind::Pyftpdlib, options);
    START_SERVER(server);
    QVERIFY(makeBigFile(server.folder() + QStringLiteral("/big.bin"), 64LL * 1024 * 1024));
    TestHttpServer web;
    QVERIFY(web.listen());
    web.route(QStringLiteral("/watched"), [](const auto &) {
        TestHttpServer::Response response;
        response.body = "<html>watched</html>";
        response.delayMs = 1000;
        return response;
    });
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("big.bin"));
    QVERIFY(writeFile(target, "kept"));
    Client client;
    QVERIFY(!ended(client.ftp.Login(server.host(), server.user(), server.password())));
    EndlessRun other(web.url(QStringLiteral("/watched")), 50);
    other.start();
    Task<FtpError> call = client.ftp.Retrieve(QStringLiteral("big.bin"), target);
    QElapsedTimer clock;
    // Fires in the middle of the slow transfer. The clock starts right before Abort, so only the
    // time the abort itself takes is measured.
    QTimer::singleShot(1500, [&] {
        clock.start();
        client.ftp.Abort();
    });
    QVERIFY(waitForTask(call, 60000));
    // The clock is invalid if the download ended before the timer fired, and that has to fail too.
    // The bound is the same second the other run's page takes, so an abort held up for a whole
    // answer would exceed it.
    QVERIFY2(clock.isValid() && clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(call.result().number, FtpControl::ErrAborted);
    QVERIFY(other.running());
    QCOMPARE(readFile(target), QByteArray("kept"));
    const int checks = other.checks();
    // A rising count shows that the other run goes on working, which running() alone would not
    // prove.
    QVERIFY(waitUntil([&] { return other.checks() > checks; }, 5000));
    other.stop();
    QVERIFY(waitUntil([&other] { return !other.running(); }));
}


namespace {

// A TLS server that names no size: only the end of the TLS stream tells a
// whole download from one cut short.
const char TLS_SERVER[] = R"PY(# A TLS FTP server for one client that ends the download's data stream
# either with TLS's close (close_notify) or by just closing the connection.
import socket
import ssl
import sys

cert, key, mode = sys.argv[1:4]
content = bytes(range(256)) * 4096
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
control = socket.socket()
control.bind(("127.0.0.1", 0))
control.listen(1)
data = socket.socket()
data.bind(("127.0.0.1", 0))
data.listen(1)
print("PORT %d" % control.getsockname()[1], flush=True)
sock, _ = control.accept()
buf = b""


def send(line):
    sock.sendall((line + "\r\n").encode())


def readline():
    global buf
    while b"\n" not in buf:
        got = sock.recv(4096)
        if not got:
            sys.exit(0)
        buf += got
    line, _, buf = buf.partition(b"\n")
    return line.strip().decode()


send("220 ready")
while True:
    line = readline()
    verb = line.split(" ")[0].upper()
    if verb == "AUTH":
        send("234 go ahead")
        sock = ctx.wrap_socket(sock, server_side=True)
    elif verb in ("PBSZ", "PROT", "TYPE"):
        send("200 ok")
    elif verb == "USER":
        send("331 password")
    elif verb == "PASS":
        send("230 in")
    elif verb == "PWD":
        send('257 "/" is the folder')
    elif verb == "EPSV":
        send("229 Entering Extended Passive Mode (|||%d|)" % data.getsockname()[1])
    elif verb == "RETR":
        plain, _ = data.accept()
        send("150 Opening BINARY mode data connection.")
        stream = ctx.wrap_socket(plain, server_side=True)
        if mode == "cut":
            stream.sendall(content[: len(content) // 2])
            # A close without TLS's goodbye: the socket under TLS is shut.
            plain_fd = socket.socket(fileno=stream.detach())
            plain_fd.shutdown(socket.SHUT_RDWR)
            plain_fd.close()
        else:
            stream.sendall(content)
            try:
                stream.unwrap().close()
            except (ssl.SSLError, OSError):
                stream.close()
        send("226 Transfer complete.")
    elif verb == "QUIT":
        send("221 bye")
        break
    else:
        send("502 not here")
)PY";

} // namespace

void TestFtpControl::aTlsDownloadMustEndWithTheTlsClose_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("whole");
    // The mode is handed to the script: "cut" shuts the socket under TLS after half the content,
    // and any other word sends all of it and closes TLS properly.
    QTest::newRow("TLS close") << "close" << true;
    QTest::newRow("connection closed under TLS") << "cut" << false;
}

void TestFtpControl::aTlsDownloadMustEndWithTheTlsClose()
{
    QFETCH(QString, mode);
    QFETCH(bool, whole);
    QTemporaryDir dir;
    QProcess openssl;
    openssl.setWorkingDirectory(dir.path());
    // Makes a key and a certificate signed by itself for this run, valid for two days. -nodes
    // leaves the key unencrypted, as the script loads it without a passphrase.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=tarnwick test server"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"),
                   QStringLiteral("cert.pem")});
    QVERIFY(openssl.waitForFinished(20000) && openssl.exitCode() == 0);
    QVERIFY(writeFile(dir.filePath(QStringLiteral("server.py")), TLS_SERVER));
    QProcess server;
    quint16 port = 0;
    QString why;
    // The script binds to a free port and prints it; the number comes back through port, and why
    // holds the reason if the start fails.
    QVERIFY2(PythonPeer::start(server,
                               {dir.filePath(QStringLiteral("server.py")), dir.filePath(QStringLiteral("cert.pem")),
                                dir.filePath(QStringLiteral("key.pem")), mode},
                               QStringLiteral("The TLS FTP server"), 10000, &port, &why),
             qPrintable(why));
    const QString target = dir.filePath(QStringLiteral("data.bin"));
    QVERIFY(writeFile(target, "the user's own file"));

    Client client;
    client.ftp.setTimeout(10000);
    // The certificate signs itself, so without an accepting answer the login would end in a
    // security error before the download is tried.
    client.ftp.setCertificateQuestion([](const FtpCertificateQuestion &) { return true; });
    QCOMPARE(ended(client.ftp.Login(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("u"), QStringLiteral("p")))
                 .description,
             QString());
    QVERIFY(client.ftp.Secure());
    const FtpError error = ended(client.ftp.Retrieve(QStringLiteral("data.bin"), target));
    if (whole) {
        QCOMPARE(error.description, QString());
        // The script's content is 256 byte values repeated 4096 times, 1048576 bytes.
        QCOMPARE(QFileInfo(target).size(), 1048576);
    } else {
        // Neither a listing nor the 150 reply named a size and the server confirmed the transfer,
        // so the missing TLS close is the one sign that data is lacking.
        QCOMPARE(error.number, FtpControl::ErrConnectionReset);
        QCOMPARE(error.description, QStringLiteral("The download of data.bin was cut short: the data connection "
                                                   "closed without ending TLS."));
        QCOMPARE(readFile(target), QByteArray("the user's own file"));
    }
    std::ignore = ended(client.ftp.Logoff()); // only tidies up: the file is what is checked
    // The process may have ended after QUIT already. Waiting for it keeps the QProcess from being
    // destroyed while its program still runs.
    server.kill();
    server.waitForFinished(5000);
}

// The sockets, timers and processes need an application object with an event loop, but no display.
QTEST_GUILESS_MAIN(TestFtpControl)
#include "testftpcontrol.moc"
