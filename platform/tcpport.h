#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

// A TCP client that answers through events: setConnected(true) returns at
// once, and the outcome comes back as Connection (status 0 = open). What
// the peer sends arrives one line per DataIn, split at the end-of-line
// character; a last line without one is delivered when the peer closes.
// Disconnected says that an open connection has ended, by the peer or
// after an Error; closing it with setConnected(false) raises nothing.
//
// A connection that does not open within the connect limit ends with
// Connection(TimedOut); one on which nothing arrives for the stall limit,
// or that brings more than the byte limit, ends with an Error.
class TcpPort final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TcpPort)

public:
    // Status and error numbers, after the socket numbers of the platform
    // the tools were first written for.
    static constexpr int TimedOut = 10060;
    static constexpr int Refused = 10061;
    static constexpr int TooLong = 10040;
    static constexpr int HostNotFound = 11001;
    static constexpr int Failed = 10050;

    static constexpr qint64 DefaultMaxBytes = 1024 * 1024;

    explicit TcpPort(QObject *parent = nullptr);
    ~TcpPort() override;

    // Kept for the callers' sake: the network is always there.
    void setNetLoaded(bool loaded) { m_netLoaded = loaded; }
    bool NetLoaded() const { return m_netLoaded; }
    // Only the first character counts; a CR before it is dropped from the
    // line as well.
    void setEOL(const QByteArray &eol);

    bool Connected() const;
    void setConnected(bool connected);

    void setRemoteHost(const QString &host) { m_host = host; }
    QString RemoteHost() const { return m_host; }
    void setRemotePort(quint16 port) { m_port = port; }
    quint16 RemotePort() const { return m_port; }

    // Sends the bytes on the open connection; false when none is open.
    bool setDataToSend(const QByteArray &data);

    // In milliseconds; 0 waits without limit.
    void setTimeouts(int connectMs, int stallMs);
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }

Q_SIGNALS:
    void Connection(int statusCode, const QString &description);
    void DataIn(const QString &line);
    void Error(int number, const QString &description);
    void Disconnected();

private:
    void onConnected();
    void onReadyRead();
    void onSocketError();
    void onRemoteClosed();
    void onConnectTimeout();
    void onStall();
    void deliverLines();
    void deliverLine(QByteArray line);
    void close();
    void endWith(int number, const QString &description);

    QTcpSocket *m_socket = nullptr;
    QTimer *m_connectTimer = nullptr;
    QTimer *m_stallTimer = nullptr;
    QString m_host;
    quint16 m_port = 0;
    char m_eol = '\n';
    bool m_netLoaded = false;
    bool m_open = false;
    bool m_connecting = false;
    int m_connectMs = 30000;
    int m_stallMs = 60000;
    qint64 m_maxBytes = DefaultMaxBytes;
    qint64 m_received = 0;
    QByteArray m_buffer;
};
