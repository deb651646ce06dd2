#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class Endpoints;
class TcpPort;

// One whois look-up over TCP: connects to the server of the endpoints
// file, sends the query line and passes the answer on line by line until
// the server closes. The texts it emits are what the answer box shows:
// replaced() sets the box, appended() adds at its end (lines end in CR LF).
// Every look-up ends in exactly one of timedOut() and finished().
class WhoisLookup final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WhoisLookup)

public:
    static constexpr quint16 WhoisPort = 43;

    explicit WhoisLookup(const Endpoints &endpoints, QObject *parent = nullptr);

    // Closes a look-up that still runs and starts one for the name, which
    // the caller has checked (WhoisQuery::nameProblem).
    void start(const QString &name);
    // Gives a running look-up up: the connection is closed and neither
    // timedOut() nor finished() follows.
    void stop();
    bool isRunning() const { return m_running; }
    TcpPort &port() const { return *m_port; }

Q_SIGNALS:
    void replaced(const QString &text);
    void appended(const QString &text);
    // No connection within the connect limit.
    void timedOut();
    // The connection failed or ended; the box shows the whole answer.
    void finished();

private:
    void onConnection(int statusCode, const QString &description);
    void onDataIn(const QString &line);
    void onError(int number, const QString &description);
    void onDisconnected();

    const Endpoints &m_endpoints;
    TcpPort *m_port = nullptr;
    QByteArray m_query;
    bool m_running = false;
};
