#include "platform/ftpcontrol.h"
#include "tests/fuzz/fuzzinput.h"
#include "tests/support/taskwait.h"

#include <QCoreApplication>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// A hostile FTP server on loopback that answers from the fuzzer's script:
// the input's first line is the greeting, and each command the control
// sends gets the next line (a line may hold several replies, split at
// "|", or none). The control logs in, lists the folder and downloads a
// file, each call bounded by a short time-out; whatever the replies, every
// call must end, and the download must leave no file unless it succeeded.
namespace {

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "fuzz_ftpreplies";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class ScriptedServer final
{
public:
    explicit ScriptedServer(QList<QByteArray> script)
        : m_script(std::move(script))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                sendNext(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray got = socket->readAll();
                    for (qsizetype i = 0; i < got.count('\n'); ++i)
                        sendNext(socket);
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    void sendNext(QTcpSocket *socket)
    {
        if (m_next >= m_script.size()) {
            socket->disconnectFromHost();
            return;
        }
        QByteArray line = m_script.at(m_next++);
        line.replace('|', "\r\n");
        socket->write(line + "\r\n");
    }

    QTcpServer m_server;
    QList<QByteArray> m_script;
    qsizetype m_next = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    if (size > 4096)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    ScriptedServer server(input.split('\n'));
    FtpControl ftp;
    ftp.setTimeout(60);
    ftp.setCertificateQuestion([](const FtpCertificateQuestion &) { return false; });
    const QString target = FuzzInput::folder() + QStringLiteral("/tarnwick-fuzz-ftp-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(target);
    const auto login = awaitTask(ftp.Login(QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("u"),
                                           QStringLiteral("p")), 10000);
    if (!login)
        __builtin_trap(); // a call that never ends
    if (login->number == 0) {
        if (!awaitTask(ftp.List(), 10000))
            __builtin_trap();
        const auto got = awaitTask(ftp.Retrieve(QStringLiteral("file.bin"), target), 10000);
        if (!got)
            __builtin_trap();
        if (got->number != 0 && QFile::exists(target))
            __builtin_trap(); // a failed download left a file behind
    }
    QFile::remove(target);
    return 0;
}
