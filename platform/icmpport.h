#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include "platform/errorcode.h"

class QSocketNotifier;

// Failure of an ICMP control operation; number 0 means none.
using IcmpError = ErrorCode;

// An ICMP echo client that answers through events. setRemoteHost() starts
// the name look-up and reports its outcome as HostResolved; setActive(true)
// opens the socket, and each write to setDataToSend() sends one echo
// request and returns at once. Every echo reply to this port arrives as
// ReplyReceived with the echoed data.
//
// The socket is an unprivileged datagram ICMP socket where the system
// allows one (Linux net.ipv4.ping_group_range), else a raw socket, which
// needs root or CAP_NET_RAW. IPv4 only.
class IcmpPort final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IcmpPort)

public:
    // Error numbers, after those the tools were first written for.
    static constexpr int HostUnusable = 26002;
    static constexpr int NotAllowed = 10013;
    static constexpr int SendFailed = 10050;
    static constexpr int NotActive = 10057;

    static constexpr int EchoRequest = 8;
    static constexpr int EchoReply = 0;

    explicit IcmpPort(QObject *parent = nullptr);
    ~IcmpPort() override;

    // Kept for the callers' sake: the network is always there.
    void setNetLoaded(bool loaded) { m_netLoaded = loaded; }
    bool NetLoaded() const { return m_netLoaded; }

    // Starts resolving the host (a pending look-up is given up); the
    // outcome comes as HostResolved. Sends go nowhere until it succeeded.
    void setRemoteHost(const QString &host);
    QString RemoteHost() const { return m_host; }
    QHostAddress remoteAddress() const { return m_address; }

    bool Active() const { return m_fd >= 0; }
    // True opens the socket (an open one is kept); false closes it, after
    // which no replies arrive.
    IcmpError setActive(bool active);

    void setICMPType(int type) { m_type = type; }
    int ICMPType() const { return m_type; }
    void setICMPCode(int code) { m_code = code; }
    int ICMPCode() const { return m_code; }

    // Sends one packet of the current type and code with this payload.
    IcmpError setDataToSend(const QByteArray &payload);
    // When the last packet left: the wall clock in nanoseconds, read just
    // before the send call, on the clock of the replies' time stamps.
    qint64 lastSendTime() const { return m_lastSendTime; }

    // Whether this process may open either kind of ICMP socket here.
    static bool canOpenSocket();

Q_SIGNALS:
    void HostResolved(int errorNumber, const QString &description);
    // The replying address, the reply's type, its data text and when it
    // arrived: the kernel's receive time stamp of the packet (nanoseconds
    // of the wall clock, as lastSendTime), so the time does not depend on
    // how soon the window got round to reading it.
    void ReplyReceived(const QString &from, int type, const QString &data, qint64 receivedAt);

private:
    void onReadable();
    static int openSocket(bool &datagram);
    void close();

    QString m_host;
    QHostAddress m_address;
    int m_lookupId = -1;
    bool m_netLoaded = false;
    int m_type = EchoRequest;
    int m_code = 0;
    int m_fd = -1;
    bool m_datagram = false;
    quint16 m_identifier = 0;
    quint16 m_sequence = 0;
    qint64 m_lastSendTime = 0;
    QSocketNotifier *m_notifier = nullptr;
};
