/*
 * Runs one TCP client connection and turns the incoming bytes into decoded text lines.
 * setConnected() starts the attempt, and the socket and timer slots carry it on: the result is
 * reported through Connection, each line through DataIn, and the end through Disconnected,
 * preceded by Error when the port itself breaks off. m_connecting and m_open hold the phase, and
 * the slots test them so that late events do nothing. Receivers may close the port from inside a
 * signal, so m_open is tested again after lines are delivered.
 */
#include "platform/tcpport.h"

#include "platform/textcodec.h"

#include <QSignalBlocker>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

TcpPort::TcpPort(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
    , m_connectTimer(new QTimer(this))
    , m_stallTimer(new QTimer(this))
{
    m_connectTimer->setSingleShot(true);
    m_stallTimer->setSingleShot(true);
    connect(m_socket, &QTcpSocket::connected, this, &TcpPort::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpPort::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TcpPort::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpPort::onRemoteClosed);
    connect(m_connectTimer, &QTimer::timeout, this, &TcpPort::onConnectTimeout);
    connect(m_stallTimer, &QTimer::timeout, this, &TcpPort::onStall);
}

TcpPort::~TcpPort()
{
    close();
}

void TcpPort::setEOL(const QByteArray &eol)
{
    if (!eol.isEmpty())
        m_eol = eol.at(0);
}

bool TcpPort::Connected() const
{
    return m_open;
}

void TcpPort::setConnected(bool connected)
{
    // Any earlier connection is dropped first, without a Disconnected signal, so true also works
    // as a reconnect.
    close();
    if (!connected)
        return;
    m_buffer.clear();
    m_received = 0;
    m_connecting = true;
    if (m_connectMs > 0)
        m_connectTimer->start(m_connectMs);
    m_socket->connectToHost(m_host, m_port);
}

bool TcpPort::setDataToSend(const QByteArray &data)
{
    if (!m_open)
        return false;
    // True means the socket accepted all the bytes for sending, not that the peer has received
    // them.
    return m_socket->write(data) == data.size();
}

void TcpPort::setTimeouts(int connectMs, int stallMs)
{
    // A value of 0 or less starts no timer. A timer already running keeps its old interval.
    m_connectMs = connectMs;
    m_stallMs = stallMs;
}

void TcpPort::onConnected()
{
    m_connectTimer->stop();
    m_connecting = false;
    m_open = true;
    if (m_stallMs > 0)
        m_stallTimer->start(m_stallMs);
    Q_EMIT Connection(0, QStringLiteral("Connected"));
}

void TcpPort::onReadyRead()
{
    if (!m_open)
        return;
    // Each arrival restarts the stall limit, so it measures silence from the peer, not the total
    // duration.
    if (m_stallMs > 0)
        m_stallTimer->start(m_stallMs);
    const QByteArray chunk = m_socket->readAll();
    // m_received counts everything read, the buffer only what fits. With a limit of 1000, 900
    // received and 300 arriving, 100 bytes are kept, their complete lines delivered, and the total
    // of 1200 then ends the connection.
    const qint64 room = m_maxBytes - m_received;
    m_received += chunk.size();
    m_buffer += chunk.left(qMax<qint64>(room, 0));
    deliverLines();
    if (m_open && m_received > m_maxBytes) {
        // The peer keeps sending: what came within the limit is shown, the
        // rest is not read.
        m_buffer.clear();
        endWith(TooLong, QStringLiteral("The answer is longer than %1 KB; the rest was not read.")
                             .arg(m_maxBytes / 1024));
    }
}

void TcpPort::deliverLines()
{
    // The delivered lines leave the buffer in one step at the end: removing
    // each from the front would copy the rest once per line.
    qsizetype from = 0;
    qsizetype end;
    while (m_open && (end = m_buffer.indexOf(m_eol, from)) >= 0) {
        QByteArray line = m_buffer.sliced(from, end - from);
        from = end + 1;
        deliverLine(std::move(line));
    }
    // If a receiver closed the port, the buffer stays as it is; the next setConnected(true) clears
    // it.
    if (m_open)
        m_buffer.remove(0, from);
}

void TcpPort::deliverLine(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    Q_EMIT DataIn(TextCodec::decodeAnsi(line));
}

void TcpPort::onSocketError()
{
    const QAbstractSocket::SocketError error = m_socket->error();
    if (m_connecting) {
        m_connectTimer->stop();
        m_connecting = false;
        const QString description = m_socket->errorString();
        {
            // Keeps abort() from re-entering this object's slots; the error and its text were read
            // beforehand.
            const QSignalBlocker blocker(m_socket);
            m_socket->abort();
        }
        int status = Failed;
        if (error == QAbstractSocket::ConnectionRefusedError)
            status = Refused;
        else if (error == QAbstractSocket::HostNotFoundError)
            status = HostNotFound;
        else if (error == QAbstractSocket::SocketTimeoutError)
            status = TimedOut;
        Q_EMIT Connection(status, description);
        return;
    }
    // The peer's closing is the normal end; onRemoteClosed reports it.
    if (m_open && error != QAbstractSocket::RemoteHostClosedError)
        endWith(Failed, m_socket->errorString());
}

void TcpPort::onRemoteClosed()
{
    if (!m_open)
        return;
    // Whatever the socket still holds belongs to the answer.
    if (m_socket->bytesAvailable() > 0) {
        onReadyRead();
        // Reading the rest may already have ended the connection and emitted Disconnected, which
        // must not be sent twice.
        if (!m_open)
            return;
    }
    m_stallTimer->stop();
    m_open = false;
    // A last line without an end mark is still delivered.
    if (!m_buffer.isEmpty())
        deliverLine(std::exchange(m_buffer, {}));
    Q_EMIT Disconnected();
}

void TcpPort::onConnectTimeout()
{
    if (!m_connecting)
        return;
    close();
    Q_EMIT Connection(TimedOut, QStringLiteral("Connection timed out"));
}

void TcpPort::onStall()
{
    if (m_open)
        endWith(TimedOut, QStringLiteral("The server sent nothing for %1 seconds; the connection was closed.")
                              .arg(m_stallMs / 1000.0));
}

void TcpPort::endWith(int number, const QString &description)
{
    // Closing first lets receivers of both signals find the port already closed.
    close();
    Q_EMIT Error(number, description);
    Q_EMIT Disconnected();
}

void TcpPort::close()
{
    m_connectTimer->stop();
    m_stallTimer->stop();
    m_connecting = false;
    m_open = false;
    const QSignalBlocker blocker(m_socket);
    m_socket->abort();
}
