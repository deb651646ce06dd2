#include "platform/ftpdataconnection.h"

#include "platform/ftpcontrol.h"
#include "platform/wholefile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpServer>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Loopback moves several hundred MB a second: the file is read and
// written a megabyte at a time, the socket may hold a few of them, and
// memory stays flat whatever the file's size.
constexpr qint64 CHUNK = 1024 * 1024;
// Under TLS the socket decrypts into its own buffer and we copy out of
// it: small pieces stay in the processor's cache between the two
// (measured: faster than megabytes, and 12 MB less memory).
constexpr qint64 TLS_READ_BUFFER = 128 * 1024;
constexpr qint64 TLS_READ = 64 * 1024;
constexpr qint64 WRITE_AHEAD = 4 * CHUNK;
// How much one wake-up of the event loop moves at most, so that the window
// keeps repainting during a fast transfer.
constexpr int CHUNKS_PER_WAKE = 16;
// Uploads go out in pieces that stay in the processor's cache between the
// file read and the send (measured: faster than a megabyte at a time).
constexpr qint64 SEND_CHUNK = 64 * 1024;
constexpr int SEND_CHUNKS_PER_WAKE = 128;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// QTcpServer hands out plain sockets; a protected session needs a
// QSslSocket on the accepted descriptor.
class DataListener final : public QTcpServer
{
public:
    std::function<void(qintptr)> incoming;

protected:
    void incomingConnection(qintptr descriptor) override { incoming(descriptor); }
};

} // namespace

FtpDataConnection::FtpDataConnection(QObject *parent)
    : QObject(parent)
{
    m_buffer.resize(CHUNK);
}

FtpDataConnection::~FtpDataConnection()
{
    if (m_socket)
        m_socket->abort();
    dropDescriptor();
    if (m_lingerFd >= 0)
        ::close(m_lingerFd);
}

void FtpDataConnection::endSendingIfServerDone()
{
    if (m_tls || m_fd < 0 || m_mode == Mode::FromFile || m_sendingEnded)
        return;
    char next = 0;
    if (::recv(m_fd, &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
        ::shutdown(m_fd, SHUT_WR);
        m_sendingEnded = true;
    }
}

void FtpDataConnection::dropDescriptor()
{
    // This may run inside a notifier's own signal: disabled now, deleted later.
    for (QSocketNotifier *notifier : {m_readNotifier, m_writeNotifier}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void FtpDataConnection::takeDescriptor(int fd)
{
    m_fd = fd;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_readNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    m_readNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &FtpDataConnection::rawRead);
    m_writeNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] {
        if (m_connected)
            rawWrite();
        else
            onConnectWritable();
    });
}

void FtpDataConnection::adopt(QSslSocket *socket)
{
    m_socket = socket;
    m_socket->setParent(this);
    m_socket->setReadBufferSize(TLS_READ_BUFFER);
    connect(m_socket, &QSslSocket::readyRead, this, &FtpDataConnection::onReadyRead);
    connect(m_socket, &QSslSocket::bytesWritten, this, &FtpDataConnection::onBytesWritten);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &FtpDataConnection::onBytesWritten);
    connect(m_socket, &QSslSocket::disconnected, this, &FtpDataConnection::onDisconnected);
    connect(m_socket, &QSslSocket::errorOccurred, this, &FtpDataConnection::onSocketError);
    connect(m_socket, &QSslSocket::encrypted, this, &FtpDataConnection::onEncrypted);
}

void FtpDataConnection::connectTo(const QHostAddress &address, quint16 port)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
        in6->sin6_scope_id = address.scopeId().toUInt();
        length = sizeof(sockaddr_in6);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail(FtpControl::ErrConnectionReset, systemError(errno));
        return;
    }
    takeDescriptor(fd);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&storage), length) == 0) {
        m_connected = true;
        Q_EMIT Connected();
        return;
    }
    if (errno != EINPROGRESS) {
        const int error = errno;
        fail(error == ECONNREFUSED ? FtpControl::ErrRefused : FtpControl::ErrConnectionReset,
             QStringLiteral("The data connection failed: %1").arg(systemError(error)));
        return;
    }
    // A near server (loopback, the same network) has often answered by
    // now: looked at once here, the transfer goes on without waiting for
    // the event loop's next turn.
    pollfd ready{fd, POLLOUT, 0};
    if (::poll(&ready, 1, 0) == 1) {
        onConnectWritable();
        return;
    }
    m_writeNotifier->setEnabled(true);
}

void FtpDataConnection::onConnectWritable()
{
    m_writeNotifier->setEnabled(false);
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) {
        fail(error == ECONNREFUSED ? FtpControl::ErrRefused : FtpControl::ErrConnectionReset,
             QStringLiteral("The data connection failed: %1").arg(systemError(error)));
        return;
    }
    m_connected = true;
    Q_EMIT Connected();
}

quint16 FtpDataConnection::listen(const QHostAddress &local, const QHostAddress &server)
{
    auto *listener = new DataListener;
    listener->setParent(this);
    m_listener = listener;
    m_server = server;
    listener->incoming = [this](qintptr descriptor) {
        const int fd = int(descriptor);
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length);
        // The address that PORT names is open to anyone who finds it; only
        // the server we talk to may deliver the data.
        if (m_connected || !QHostAddress(reinterpret_cast<sockaddr *>(&peer)).isEqual(m_server, QHostAddress::ConvertV4MappedToIPv4)) {
            ::close(fd);
            return;
        }
        takeDescriptor(fd);
        m_listener->close();
        m_connected = true;
        Q_EMIT Connected();
    };
    if (!listener->listen(local, 0))
        return 0;
    return listener->serverPort();
}

void FtpDataConnection::startTls(const QSslConfiguration &configuration, const QString &peerName,
                                 const QByteArray &expectedDigest)
{
    if (m_fd < 0)
        return;
    m_tls = true;
    m_expectedDigest = expectedDigest;
    // The socket takes the descriptor over.
    const int fd = m_fd;
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    m_fd = -1;
    auto *socket = new QSslSocket(this);
    adopt(socket);
    socket->setSocketDescriptor(fd);
    m_socket->setSslConfiguration(configuration);
    m_socket->setPeerVerifyMode(QSslSocket::QueryPeer);
    m_socket->setPeerVerifyName(peerName);
    m_socket->startClientEncryption();
}

void FtpDataConnection::onEncrypted()
{
    const QByteArray digest = m_socket->peerCertificate().digest(QCryptographicHash::Sha256);
    if (digest != m_expectedDigest) {
        fail(FtpControl::ErrSecurity,
             QStringLiteral("The data connection showed another certificate than the server."));
        return;
    }
    m_encrypted = true;
    Q_EMIT Encrypted();
    if (m_mode == Mode::FromFile)
        fillSocket();
    else
        readAll();
    finishIfDone();
}

void FtpDataConnection::receiveToFile(WholeFile *file, bool ascii)
{
    m_mode = Mode::ToFile;
    m_file = file;
    m_ascii = ascii;
    if (m_socket) {
        readAll();
        finishIfDone();
    } else if (m_readNotifier) {
        m_readNotifier->setEnabled(true);
        rawRead();
    }
}

void FtpDataConnection::receiveToMemory(qint64 limit)
{
    m_mode = Mode::ToMemory;
    m_limit = limit;
    if (m_socket) {
        readAll();
        finishIfDone();
    } else if (m_readNotifier) {
        m_readNotifier->setEnabled(true);
        rawRead();
    }
}

void FtpDataConnection::sendFile(QFile *file, bool ascii)
{
    m_mode = Mode::FromFile;
    m_source = file;
    m_ascii = ascii;
    if (m_socket)
        fillSocket();
    else if (m_fd >= 0)
        rawWrite();
}

void FtpDataConnection::abort()
{
    m_mode = Mode::None;
    if (m_listener)
        m_listener->close();
    if (m_socket)
        m_socket->abort();
    dropDescriptor();
}

void FtpDataConnection::rawRead()
{
    // One progress signal for what this wake-up moved.
    const qint64 before = m_bytes;
    const auto reportProgress = [this, before] {
        if (m_bytes != before && !m_failed)
            Q_EMIT Progress(m_bytes);
    };
    for (int i = 0; i < CHUNKS_PER_WAKE && m_fd >= 0 && !m_failed; ++i) {
        // A listing is read straight onto the end of what came before: no
        // second buffer to fault in and copy out of.
        const bool toMemory = m_mode == Mode::ToMemory && !m_ascii;
        const qsizetype before = m_memory.size();
        if (toMemory)
            m_memory.resize(before + CHUNK);
        const ssize_t got = ::read(m_fd, toMemory ? m_memory.data() + before : m_buffer.data(), size_t(CHUNK));
        if (toMemory && got <= 0)
            m_memory.truncate(before);
        if (got > 0) {
            if (toMemory) {
                m_bytes += got;
                if (!kept(before, qsizetype(got)))
                    return;
            } else if (!take(m_buffer.constData(), qsizetype(got))) {
                return;
            }
            continue;
        }
        if (got == 0) {
            // The server has sent everything; some (vsftpd) wait for this
            // end to close before they confirm the transfer.
            dropDescriptor();
            m_remoteClosed = true;
            reportProgress();
            finishIfDone();
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        fail(FtpControl::ErrConnectionReset, QStringLiteral("The data connection failed: %1").arg(systemError(errno)));
        return;
    }
    reportProgress();
}

void FtpDataConnection::rawWrite()
{
    if (m_fd < 0 || m_failed || m_finished)
        return;
    for (int i = 0; i < SEND_CHUNKS_PER_WAKE; ++i) {
        if (m_outLeft == 0) {
            if (m_sourceDone)
                break;
            const qint64 got = m_source->read(m_buffer.data(), SEND_CHUNK);
            if (got < 0) {
                fail(FtpControl::ErrLocalFile, QStringLiteral("Path/file access error: %1").arg(m_source->errorString()));
                return;
            }
            if (got == 0) {
                m_sourceDone = true;
                break;
            }
            m_bytes += got;
            m_out = m_buffer.constData();
            m_outLeft = qsizetype(got);
            if (m_ascii) {
                toCrLf(m_out, m_outLeft);
                m_out = m_converted.constData();
                m_outLeft = m_convertedSize;
            }
        }
        const ssize_t sent = ::send(m_fd, m_out, size_t(m_outLeft), MSG_NOSIGNAL);
        if (sent > 0) {
            m_out += sent;
            m_outLeft -= sent;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writeNotifier->setEnabled(true);
            Q_EMIT Progress(m_bytes);
            return;
        }
        fail(FtpControl::ErrConnectionReset, QStringLiteral("The data connection failed: %1").arg(systemError(errno)));
        return;
    }
    Q_EMIT Progress(m_bytes);
    if (m_sourceDone && m_outLeft == 0) {
        // The end of the file is the end of the stream (STOR in stream
        // mode). The descriptor stays open until the transfer is over.
        m_writeNotifier->setEnabled(false);
        ::shutdown(m_fd, SHUT_WR);
        m_remoteClosed = true;
        finishIfDone();
        return;
    }
    // More to send: come back when the event loop has had its turn.
    m_writeNotifier->setEnabled(true);
}

void FtpDataConnection::onReadyRead()
{
    readAll();
}

void FtpDataConnection::readAll()
{
    if (!m_socket || m_failed || m_finished)
        return;
    if (m_mode != Mode::ToFile && m_mode != Mode::ToMemory)
        return; // kept in the socket until the transfer is set up
    if (m_tls && !m_encrypted)
        return;
    const qint64 before = m_bytes;
    if (m_mode == Mode::ToFile && !m_ascii) {
        // A binary download is read straight into the file's buffer: the
        // socket's decrypted bytes are copied once on their way to the disk.
        for (;;) {
            const qint64 available = m_socket->bytesAvailable();
            if (available <= 0)
                break;
            qsizetype room = 0;
            char *to = m_file->room(qsizetype(available), &room);
            if (!to) {
                fail(FtpControl::ErrLocalFile, QStringLiteral("Path/file access error: %1").arg(m_file->errorString()));
                return;
            }
            const qint64 got = m_socket->read(to, room);
            m_file->filled(got > 0 ? qsizetype(got) : 0);
            if (got <= 0)
                break;
            m_bytes += got;
        }
    } else {
        for (;;) {
            const qint64 got = m_socket->read(m_buffer.data(), TLS_READ);
            if (got <= 0)
                break;
            if (!take(m_buffer.constData(), qsizetype(got)))
                return;
        }
    }
    if (m_bytes != before)
        Q_EMIT Progress(m_bytes);
}

void FtpDataConnection::toCrLf(const char *data, qsizetype size)
{
    // A lone LF becomes CR LF; a CR LF already there stays as it is, also
    // when the CR ended the previous piece.
    if (m_converted.size() < size * 2)
        m_converted.resize(size * 2);
    char *out = m_converted.data();
    bool lastWasCr = m_lastWasCr;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n' && !lastWasCr)
            *out++ = '\r';
        *out++ = c;
        lastWasCr = c == '\r';
    }
    m_lastWasCr = lastWasCr;
    m_convertedSize = out - m_converted.constData();
}

qsizetype FtpDataConnection::toLf(const char *data, qsizetype size, char *to)
{
    // CR LF becomes LF; a CR at the end of a piece waits for the next.
    char *const begin = to;
    bool pendingCr = m_pendingCr;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (pendingCr) {
            pendingCr = false;
            if (c != '\n')
                *to++ = '\r';
        }
        if (c == '\r')
            pendingCr = true;
        else
            *to++ = c;
    }
    m_pendingCr = pendingCr;
    return to - begin;
}

bool FtpDataConnection::kept(qsizetype before, qsizetype added)
{
    m_memory.truncate(before + added);
    if (m_memory.size() > m_limit) {
        m_memory.truncate(before);
        fail(FtpControl::ErrProtocol, QStringLiteral("The server sent a listing larger than %1 MB.").arg(m_limit >> 20));
        return false;
    }
    return true;
}

bool FtpDataConnection::take(const char *data, qsizetype size)
{
    m_bytes += size;
    if (m_mode != Mode::ToFile) {
        // Straight onto the end of what came before, converted on the way:
        // the buffer grows in place by doubling, where append() would copy
        // all of it at each step. A CR held from the last piece may add a
        // byte.
        const qsizetype before = m_memory.size();
        m_memory.resize(before + size + 1);
        char *const to = m_memory.data() + before;
        qsizetype added = size;
        if (m_ascii)
            added = toLf(data, size, to);
        else
            std::memcpy(to, data, size_t(size));
        return kept(before, added);
    }
    const char *out = data;
    qsizetype outSize = size;
    if (m_ascii) {
        if (m_converted.size() < size + 1)
            m_converted.resize(size + 1);
        outSize = toLf(data, size, m_converted.data());
        out = m_converted.constData();
    }
    if (outSize > 0 && !m_file->write(QByteArrayView(out, outSize))) {
        fail(FtpControl::ErrLocalFile, QStringLiteral("Path/file access error: %1").arg(m_file->errorString()));
        return false;
    }
    return true;
}

void FtpDataConnection::fillSocket()
{
    if (!m_socket || m_mode != Mode::FromFile || m_failed || m_finished || (m_tls && !m_encrypted))
        return;
    if (!m_connected)
        return;
    while (!m_sourceDone && m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() < WRITE_AHEAD) {
        const qint64 got = m_source->read(m_buffer.data(), CHUNK);
        if (got < 0) {
            fail(FtpControl::ErrLocalFile, QStringLiteral("Path/file access error: %1").arg(m_source->errorString()));
            return;
        }
        if (got == 0) {
            m_sourceDone = true;
            if (m_ascii && m_pendingCr)
                m_pendingCr = false;
            break;
        }
        const char *out = m_buffer.constData();
        qsizetype outSize = qsizetype(got);
        if (m_ascii) {
            toCrLf(out, outSize);
            out = m_converted.constData();
            outSize = m_convertedSize;
        }
        if (m_socket->write(out, outSize) != outSize) {
            fail(FtpControl::ErrConnectionReset, m_socket->errorString());
            return;
        }
        m_bytes += got;
    }
    if (m_sourceDone && m_socket->bytesToWrite() == 0 && m_socket->encryptedBytesToWrite() == 0
        && m_socket->state() == QAbstractSocket::ConnectedState) {
        // The end of the file is the end of the stream (STOR in stream
        // mode); TLS says goodbye first.
        if (m_tls) {
            // A TLS 1.3 server may write to the data connection at any time
            // (session tickets, its own goodbye). Were our socket closed by
            // then, the kernel would answer with a reset, and the server's
            // kernel would drop the upload's tail still unread. A second
            // descriptor keeps the socket open: Qt closes its own after the
            // goodbye, we send the end of the stream, and the server's late
            // words land in a socket that is still there.
            m_lingerFd = ::dup(int(m_socket->socketDescriptor()));
        }
        m_socket->disconnectFromHost();
    }
}

void FtpDataConnection::onBytesWritten()
{
    if (m_mode != Mode::FromFile)
        return;
    Q_EMIT Progress(m_bytes - m_socket->bytesToWrite());
    fillSocket();
}

void FtpDataConnection::onDisconnected()
{
    if (m_lingerFd >= 0 && !m_halfClosed) {
        m_halfClosed = true;
        ::shutdown(m_lingerFd, SHUT_WR);
    }
    if (m_mode == Mode::ToFile || m_mode == Mode::ToMemory)
        readAll();
    m_remoteClosed = true;
    finishIfDone();
}

void FtpDataConnection::onSocketError()
{
    if (!m_socket)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // The server's TLS close says this is the end of the stream; a
        // connection that merely closed under TLS may have been cut.
        if (m_tls && m_socket->errorString() == QSslSocket::tr("The TLS/SSL connection has been closed"))
            m_tlsClosed = true;
        // The normal end of a download. Under TLS this is the server's
        // goodbye, and some servers (vsftpd) then wait for ours before they
        // close: the connection is ended from here.
        if (m_tls && m_socket->state() == QAbstractSocket::ConnectedState) {
            readAll();
            m_socket->disconnectFromHost();
        }
        return;
    }
    if (error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError
        || error == QAbstractSocket::SslInvalidUserDataError) {
        fail(FtpControl::ErrSecurity, QStringLiteral("TLS on the data connection failed: %1").arg(m_socket->errorString()));
        return;
    }
    if (error == QAbstractSocket::ConnectionRefusedError) {
        fail(FtpControl::ErrRefused, QStringLiteral("The data connection was refused."));
        return;
    }
    fail(FtpControl::ErrConnectionReset, QStringLiteral("The data connection failed: %1").arg(m_socket->errorString()));
}

void FtpDataConnection::finishIfDone()
{
    if (m_finished || m_failed || !m_remoteClosed)
        return;
    if (m_tls && !m_encrypted) {
        fail(FtpControl::ErrSecurity, QStringLiteral("The data connection closed before TLS was set up."));
        return;
    }
    if (m_mode == Mode::None)
        return; // the stream is in; it is read once the transfer is set up
    if (m_mode == Mode::FromFile && !m_sourceDone) {
        fail(FtpControl::ErrConnectionReset, QStringLiteral("The server closed the data connection during the upload."));
        return;
    }
    if (m_mode != Mode::FromFile && m_socket && m_socket->bytesAvailable() > 0)
        return;
    if (m_ascii && m_pendingCr && m_mode != Mode::FromFile) {
        m_pendingCr = false;
        const char cr = '\r';
        m_ascii = false;
        take(&cr, 1);
        m_bytes -= 1;
        if (m_failed)
            return;
    }
    m_finished = true;
    Q_EMIT Finished();
}

void FtpDataConnection::fail(int number, const QString &text)
{
    if (m_failed || m_finished)
        return;
    m_failed = true;
    m_errorNumber = number;
    m_errorText = text;
    if (m_socket)
        m_socket->abort();
    dropDescriptor();
    Q_EMIT Failed();
}
