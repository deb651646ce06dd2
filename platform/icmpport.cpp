/*
 * Sends ICMP echo requests over IPv4 and hands on the echo replies. A host is looked up first and
 * a socket opened; setDataToSend() refuses to work until both are there. Replies come back through
 * the event loop: a socket notifier calls onReadable(), which takes out the payload and emits it
 * with its arrival time. Whether the socket is of the datagram or the raw kind is settled at
 * opening, and decides how onReadable() parses and filters each packet.
 */
#include "platform/icmpport.h"

#include <QHostInfo>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int HEADER_SIZE = 8;
// An IPv4 packet holds at most 65535 bytes, so no reply is cut.
constexpr int MAX_PACKET = 65536;

// Ones' complement sum over big-endian 16-bit words, an odd last byte counting as the high half of
// a word. The bytes 08 00 00 00 12 34 00 01 add up to 0x1A35, which gives 0xE5CA.
quint16 checksum(const QByteArray &packet)
{
    quint32 sum = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(packet.constData());
    const qsizetype size = packet.size();
    for (qsizetype i = 0; i + 1 < size; i += 2)
        sum += quint32(bytes[i]) << 8 | bytes[i + 1];
    if (size % 2)
        sum += quint32(bytes[size - 1]) << 8;
    // Carries are added back in at the low end: 0x10001 becomes 0x0002. One pass can leave a new
    // carry, hence the loop.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 wallClockNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

quint16 readWord(const unsigned char *at)
{
    return quint16(at[0] << 8 | at[1]);
}

} // namespace

// The upper bound is exclusive, so the identifier is 1 to 65535.
IcmpPort::IcmpPort(QObject *parent)
    : QObject(parent)
    , m_identifier(quint16(QRandomGenerator::global()->bounded(1, 0x10000)))
{
}

IcmpPort::~IcmpPort()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    close();
}

void IcmpPort::setRemoteHost(const QString &host)
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    m_host = host;
    // Until the new lookup succeeds, sending is refused rather than going to the previous host.
    m_address.clear();
    m_lookupId = QHostInfo::lookupHost(host, this, [this](const QHostInfo &info) {
        // An answer to a lookup that has since been replaced must not set the address.
        if (info.lookupId() != m_lookupId)
            return;
        // Cleared before the signal, so that a handler may call setRemoteHost() again.
        m_lookupId = -1;
        for (const QHostAddress &address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                m_address = address;
                Q_EMIT HostResolved(0, {});
                return;
            }
        }
        const QString why = info.error() != QHostInfo::NoError ? info.errorString()
                                                                : QStringLiteral("The host has no IPv4 address.");
        Q_EMIT HostResolved(HostUnusable, why);
    });
}

int IcmpPort::openSocket(bool &datagram)
{
    // The datagram kind needs no privilege where the system grants it to
    // our group; the raw kind is the way for root when it does not.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    datagram = fd >= 0;
    if (fd < 0)
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    return fd;
}

// Finds out by trying: the test socket is closed at once, and the port's own socket is not
// touched.
bool IcmpPort::canOpenSocket()
{
    bool datagram = false;
    const int fd = openSocket(datagram);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

IcmpError IcmpPort::setActive(bool active)
{
    if (!active) {
        close();
        return {};
    }
    if (m_fd >= 0)
        return {};
    m_fd = openSocket(m_datagram);
    if (m_fd < 0) {
        // Kept before any other call can change errno. It belongs to the raw attempt, the last one
        // made.
        const int error = errno;
        if (error == EACCES || error == EPERM)
            return {NotAllowed, QStringLiteral("The system does not allow ping for this user.")};
        return {NotAllowed, QStringLiteral("No ICMP socket could be opened: ") + QString::fromLocal8Bit(std::strerror(error))};
    }
    // Each reply carries the time it reached the socket; where the system
    // cannot stamp it, the time of reading stands in.
    const int on = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &IcmpPort::onReadable);
    return {};
}

void IcmpPort::close()
{
    // The notifier goes before its descriptor is closed, so it never watches a number the system
    // may have given to another file.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

IcmpError IcmpPort::setDataToSend(const QByteArray &payload)
{
    if (m_fd < 0)
        return {NotActive, QStringLiteral("The ICMP port is not active.")};
    if (m_address.isNull())
        return {HostUnusable, QStringLiteral("The host has not been resolved.")};

    QByteArray packet(HEADER_SIZE, '\0');
    packet[0] = char(m_type);
    packet[1] = char(m_code);
    // A datagram socket puts its own identifier in; a raw one carries ours,
    // by which its replies are told from other processes' ones.
    packet[4] = char(m_identifier >> 8);
    packet[5] = char(m_identifier & 0xFF);
    ++m_sequence;
    packet[6] = char(m_sequence >> 8);
    packet[7] = char(m_sequence & 0xFF);
    packet += payload;
    // Taken last, over header and payload, while the checksum field still holds zeros.
    const quint16 sum = checksum(packet);
    packet[2] = char(sum >> 8);
    packet[3] = char(sum & 0xFF);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(m_address.toIPv4Address());
    // Read from the same realtime clock as the arrival stamps, so the two can be subtracted. It is
    // set even when the send then fails.
    m_lastSendTime = wallClockNow();
    const ssize_t sent = ::sendto(m_fd, packet.constData(), size_t(packet.size()), 0,
                                  reinterpret_cast<const sockaddr *>(&to), sizeof to);
    if (sent != packet.size())
        return {SendFailed, QStringLiteral("The echo request could not be sent: ")
                                + QString::fromLocal8Bit(std::strerror(errno))};
    return {};
}

void IcmpPort::onReadable()
{
    QByteArray buffer(MAX_PACKET, '\0');
    // Read all that is waiting; a reply handler may close the socket.
    while (m_fd >= 0) {
        sockaddr_in from{};
        iovec part{buffer.data(), size_t(buffer.size())};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(m_fd, &message, MSG_DONTWAIT);
        // The socket does not block: an empty queue ends the loop here, as does a real error.
        if (got < 0)
            return;
        qint64 receivedAt = 0;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                receivedAt = nanoseconds(stamp);
            }
        }
        if (receivedAt == 0)
            receivedAt = wallClockNow();
        const auto *bytes = reinterpret_cast<const unsigned char *>(buffer.constData());
        qsizetype offset = 0;
        if (!m_datagram) {
            // A raw socket hands over the IP header too, and sees every
            // ICMP packet of the host, our own requests to 127.0.0.1 among them.
            if (got < 20)
                continue;
            // The low four bits count the header's length in 32-bit words: 0x45 gives 5 * 4 = 20
            // bytes, more when IP options are present.
            offset = (bytes[0] & 0x0F) * 4;
        }
        if (got < offset + HEADER_SIZE)
            continue;
        const unsigned char *icmp = bytes + offset;
        const int type = icmp[0];
        if (type != EchoReply)
            continue;
        if (!m_datagram && readWord(icmp + 4) != m_identifier)
            continue;
        // A copy, since the next pass reads into the same buffer. An echo without payload gives an
        // empty array.
        const QByteArray data(reinterpret_cast<const char *>(icmp + HEADER_SIZE), got - offset - HEADER_SIZE);
        const QString address = QHostAddress(ntohl(from.sin_addr.s_addr)).toString();
        // Latin-1 turns each byte into one character, so no payload byte is lost or merged.
        Q_EMIT ReplyReceived(address, type, QString::fromLatin1(data), receivedAt);
    }
}
