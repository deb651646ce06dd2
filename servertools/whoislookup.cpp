/*
 * Runs a whois query as a chain of port signals: start() prepares the query and opens the
 * connection, onConnection() sends it, onDataIn() passes the lines on and onDisconnected() ends
 * the look-up. The m_running flag ties these together. It is cleared before an ending is
 * signalled, and connection reports and disconnects that arrive while it is false are ignored.
 */
#include "servertools/whoislookup.h"

#include "platform/endpoints.h"
#include "platform/tcpport.h"
#include "servertools/whoisquery.h"

namespace {

const QString CRLF = QStringLiteral("\r\n");

} // namespace

WhoisLookup::WhoisLookup(const Endpoints &endpoints, QObject *parent)
    : QObject(parent)
    , m_endpoints(endpoints)
    , m_port(new TcpPort(this))
{
    m_port->setObjectName(QStringLiteral("IPPort1"));
    connect(m_port, &TcpPort::Connection, this, &WhoisLookup::onConnection);
    connect(m_port, &TcpPort::DataIn, this, &WhoisLookup::onDataIn);
    connect(m_port, &TcpPort::Error, this, &WhoisLookup::onError);
    connect(m_port, &TcpPort::Disconnected, this, &WhoisLookup::onDisconnected);
}

void WhoisLookup::start(const QString &name)
{
    m_query = WhoisQuery::query(name);
    m_port->setNetLoaded(true);
    m_port->setEOL(QByteArrayLiteral("\n"));
    if (m_port->Connected())
        m_port->setConnected(false);
    // Set before the connect below, because onConnection() drops a report that comes while the
    // flag is false.
    m_running = true;

    const QString server = m_endpoints.endpoint(QStringLiteral("WhoisServer")).trimmed();
    Q_EMIT replaced(QStringLiteral("Looking up host ") + server + QStringLiteral("..."));
    m_port->setRemoteHost(server);
    m_port->setRemotePort(
        quint16(m_endpoints.number(QStringLiteral("Endpoints"), QStringLiteral("WhoisPort"), WhoisPort)));
    Q_EMIT replaced(QStringLiteral("Connecting to ") + m_port->RemoteHost() + QStringLiteral("...   "));
    // The endpoints' limits are multiplied by 1000 here, so a connect limit of 20 is passed as
    // 20000.
    m_port->setTimeouts(m_endpoints.connectTimeout() * 1000, m_endpoints.stallTimeout() * 1000);
    m_port->setMaxBytes(TcpPort::DefaultMaxBytes);
    m_port->setConnected(true);
}

void WhoisLookup::stop()
{
    // Cleared before closing, so that a disconnect reported by the port stops at the test in
    // onDisconnected() and emits nothing.
    m_running = false;
    m_port->setConnected(false);
}

void WhoisLookup::onConnection(int statusCode, const QString &description)
{
    if (!m_running)
        return;
    if (statusCode == TcpPort::TimedOut) {
        m_running = false;
        Q_EMIT timedOut();
        return;
    }
    if (statusCode != 0) {
        // A refused or failed connection is final: its reason stays in the
        // box rather than being replaced by a time-out later.
        m_running = false;
        Q_EMIT appended(QStringLiteral("Connection failed: ") + description + CRLF + CRLF);
        Q_EMIT finished();
        return;
    }
    Q_EMIT appended(QStringLiteral("Connected.  Waiting for data...") + CRLF + CRLF);
    m_port->setDataToSend(m_query);
}

void WhoisLookup::onDataIn(const QString &line)
{
    Q_EMIT appended(line + CRLF);
}

// An error only adds its text to the answer; the look-up stays running until onConnection() or
// onDisconnected() ends it.
void WhoisLookup::onError(int, const QString &description)
{
    Q_EMIT appended(description + CRLF);
}

void WhoisLookup::onDisconnected()
{
    if (!m_running)
        return;
    // Cleared before the signal, so a slot that starts the next look-up does not have its flag
    // reset afterwards.
    m_running = false;
    Q_EMIT finished();
}
