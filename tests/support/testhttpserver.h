#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// An HTTP/1.1 server on 127.0.0.1 for tests, running in the test's own
// event loop, beside the runs it serves.
// It records every request and answers from routes; an unknown path gets
// 404. A request whose target is an absolute URL is a proxy request: it is
// recorded as such and answered from the routes by its path, so the server
// can act as the proxy of a test.
class TestHttpServer final : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // as sent: a path, or an absolute URL through a proxy
        QByteArray path;   // without the query
        QByteArray query;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const;
        bool viaProxy() const { return target.startsWith("http://") || target.startsWith("https://"); }
    };

    struct Response
    {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray contentType = "text/html";
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Sent with Transfer-Encoding: chunked in pieces of this size, one
        // piece per delay; 0 sends the body whole.
        int chunkSize = 0;
        int chunkDelayMs = 0;
        // Never answer; the connection stays open until the client goes.
        bool stall = false;
        // With chunkSize: the body is sent again and again, without end,
        // until the client goes (an endless page).
        bool endless = false;
        // Declares the whole body's length but sends only this many bytes
        // of it, then closes (a reply cut short); -1 sends it all.
        qsizetype cutAfter = -1;
        // Answers only after this long (a slow server); the connection
        // stays open meanwhile.
        int delayMs = 0;
    };

    using Handler = std::function<Response(const Request &)>;

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path = QStringLiteral("/")) const;

    void route(const QString &path, Handler handler);
    void serve(const QString &path, const QByteArray &body, const QByteArray &contentType = "text/html",
               int status = 200, const QByteArray &reason = "OK");

    const QList<Request> &requests() const { return m_requests; }
    Request lastRequest() const { return m_requests.isEmpty() ? Request() : m_requests.last(); }
    void clearRequests() { m_requests.clear(); }

    static QByteArray reasonFor(int status);

private:
    struct Connection;

    void onNewConnection();
    void onReadyRead(Connection *c);
    bool parseRequest(Connection *c);
    void respond(Connection *c, const Request &request);
    void sendNextChunk(Connection *c);
    void answer(Connection *c, bool isHead, const Response &response);

    QTcpServer m_server;
    QHash<QString, Handler> m_routes;
    QList<Request> m_requests;
    QList<Connection *> m_connections;
};
