#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

class QFile;
class WholeFile;
class QSocketNotifier;
class QSslSocket;
class QTcpServer;

// One data connection of the FTP control: opened to the server (passive)
// or accepted from it (active), TLS on it when the session is protected,
// and one transfer over it: received into a file or into memory, or sent
// from a file. ASCII transfers turn CR LF into LF on the way in and LF into
// CR LF on the way out.
//
// A plain connection is read and written on its descriptor directly, a
// megabyte at a time, which keeps up with loopback; under TLS a QSslSocket
// takes the descriptor over.
//
// It raises Connected once, Encrypted once when TLS was started, Progress
// as data moves, and then exactly one of Finished (the whole stream went
// through and the connection is closed) or Failed.
class FtpDataConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FtpDataConnection)

public:
    explicit FtpDataConnection(QObject *parent = nullptr);
    ~FtpDataConnection() override;

    // Passive: connects to the server's data port.
    void connectTo(const QHostAddress &address, quint16 port);
    // Active: listens on the control connection's own address and returns
    // the port (0 when that failed); only the server's address may connect.
    quint16 listen(const QHostAddress &local, const QHostAddress &server);
    bool isConnected() const { return m_connected; }

    // Starts TLS as the client with the control connection's configuration
    // (its session is resumed, which servers may require). The server must
    // show the certificate of the control connection.
    void startTls(const QSslConfiguration &configuration, const QString &peerName, const QByteArray &expectedDigest);
    bool isEncrypted() const { return m_encrypted; }
    // Under TLS: the server ended the stream with TLS's close (close_notify),
    // not merely by closing the connection, which a cut looks like too.
    bool endedByTlsClose() const { return m_tlsClosed; }

    void receiveToFile(WholeFile *file, bool ascii);
    // Keeps what arrives in memory, failing past limit bytes.
    void receiveToMemory(qint64 limit);
    void sendFile(QFile *file, bool ascii);

    const QByteArray &received() const { return m_memory; }
    qint64 bytesMoved() const { return m_bytes; }
    bool isFinished() const { return m_finished; }
    bool hasFailed() const { return m_failed; }
    int errorNumber() const { return m_errorNumber; }
    QString errorText() const { return m_errorText; }

    // For a receiver still at work on what arrived: when the server has
    // closed its end and nothing is left to read, this end is closed for
    // sending too (plain connections), so that a server that waits for
    // that before it confirms (vsftpd) does so meanwhile. The stream still
    // ends as usual when it is next read.
    void endSendingIfServerDone();

    // Drops the connection at once, without a TLS goodbye.
    void abort();

Q_SIGNALS:
    void Connected();
    void Encrypted();
    void Progress(qint64 bytes);
    void Finished();
    void Failed();

private:
    enum class Mode { None, ToFile, ToMemory, FromFile };

    void adopt(QSslSocket *socket);
    void takeDescriptor(int fd);
    void onConnectWritable();
    void rawRead();
    void rawWrite();
    void dropDescriptor();
    void onReadyRead();
    void onBytesWritten();
    void onDisconnected();
    void onSocketError();
    void onEncrypted();
    void fillSocket();
    void readAll();
    // An upload piece in ASCII mode, into m_converted.
    void toCrLf(const char *data, qsizetype size);
    bool take(const char *data, qsizetype size);
    // A received ASCII piece to "to" with LF line ends; how many bytes.
    qsizetype toLf(const char *data, qsizetype size, char *to);
    // m_memory ends `added` bytes past `before`, the bytes placed there kept;
    // false (and failed) when that is past the limit.
    bool kept(qsizetype before, qsizetype added);
    void finishIfDone();
    void fail(int number, const QString &text);

    // The plain connection, until TLS takes it over.
    int m_fd = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    // The upload's bytes not yet sent: a view into m_buffer or m_converted.
    const char *m_out = nullptr;
    qsizetype m_outLeft = 0;
    QSslSocket *m_socket = nullptr;
    QTcpServer *m_listener = nullptr;
    QHostAddress m_server;
    QByteArray m_expectedDigest;
    Mode m_mode = Mode::None;
    bool m_ascii = false;
    bool m_connected = false;
    bool m_tls = false;
    bool m_encrypted = false;
    bool m_tlsClosed = false;
    bool m_remoteClosed = false;
    bool m_sourceDone = false;
    bool m_finished = false;
    bool m_failed = false;
    bool m_pendingCr = false;
    bool m_lastWasCr = false;
    bool m_halfClosed = false;
    bool m_sendingEnded = false;
    int m_lingerFd = -1;
    int m_errorNumber = 0;
    QString m_errorText;
    WholeFile *m_file = nullptr;
    QFile *m_source = nullptr;
    qint64 m_limit = 0;
    qint64 m_bytes = 0;
    QByteArray m_memory;
    QByteArray m_buffer;
    // Its first m_convertedSize bytes are the piece converted last.
    QByteArray m_converted;
    qsizetype m_convertedSize = 0;
};
