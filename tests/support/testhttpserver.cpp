/*
 * Answers HTTP requests inside the test's event loop and closes the connection after a reply.
 * Bytes collect in a per-connection buffer until parseRequest() can cut out a whole request, which
 * is recorded and passed to respond(); answer() then writes the reply at once, or sendNextChunk()
 * feeds it out by timer. Connection records live until the server is destroyed, while their
 * sockets may vanish earlier, so each delayed step checks the socket first.
 */
#include "tests/support/testhttpserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

struct TestHttpServer::Connection
{
    // Becomes null when the socket deletes itself after disconnecting; the Connection stays, so
    // timers that captured it still hold a valid pointer.
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    QByteArray pendingBody;
    int chunkSize = 0;
    int chunkDelayMs = 0;
    QByteArray endlessBody; // refills pendingBody when set
};

QByteArray TestHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

TestHttpServer::~TestHttpServer()
{
    for (Connection *c : std::as_const(m_connections)) {
        if (c->socket)
            c->socket->abort();
        delete c;
    }
}

bool TestHttpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString TestHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void TestHttpServer::route(const QString &path, Handler handler)
{
    // A second handler for the same path replaces the first. Lookups leave out the query, so
    // /a?b=1 is found under /a.
    m_routes.insert(path, std::move(handler));
}

void TestHttpServer::serve(const QString &path, const QByteArray &body, const QByteArray &contentType, int status,
                           const QByteArray &reason)
{
    // Captures by copy, because the handler runs after the arguments of this call may be gone.
    route(path, [=](const Request &) {
        Response r;
        r.status = status;
        r.reason = reason;
        r.contentType = contentType;
        r.body = body;
        return r;
    });
}

QByteArray TestHttpServer::reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

void TestHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *c = new Connection;
        c->socket = socket;
        m_connections.append(c);
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { onReadyRead(c); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TestHttpServer::onReadyRead(Connection *c)
{
    if (!c->socket)
        return;
    c->buffer += c->socket->readAll();
    // One read may bring several requests, or only part of one; parseRequest() returns false when
    // the rest has yet to arrive.
    while (parseRequest(c)) {
    }
}

bool TestHttpServer::parseRequest(Connection *c)
{
    const qsizetype headEnd = c->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QList<QByteArray> lines = c->buffer.left(headEnd).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    const qsizetype length = request.header("Content-Length").toLongLong();
    // Nothing is consumed until the whole request is there: with headEnd 60 and length 10, the
    // buffer must hold 74 bytes.
    if (c->buffer.size() < headEnd + 4 + length)
        return false;
    request.body = c->buffer.mid(headEnd + 4, length);
    c->buffer.remove(0, headEnd + 4 + length);

    QByteArray target = request.target;
    // Scheme and host are dropped, so a proxy request for path /a with query b=1 becomes /a?b=1
    // and matches the same route as a direct one; request.target keeps the absolute form.
    if (request.viaProxy())
        target = QUrl::fromEncoded(target).path(QUrl::FullyEncoded).toUtf8()
            + (QUrl::fromEncoded(target).hasQuery() ? "?" + QUrl::fromEncoded(target).query(QUrl::FullyEncoded).toUtf8()
                                                   : QByteArray());
    const qsizetype q = target.indexOf('?');
    request.path = q < 0 ? target : target.left(q);
    request.query = q < 0 ? QByteArray() : target.mid(q + 1);
    // Recorded before answering, so stalled and unknown requests also show up in requests().
    m_requests.append(request);
    respond(c, request);
    return true;
}

void TestHttpServer::respond(Connection *c, const Request &request)
{
    Response response;
    const auto it = m_routes.constFind(QString::fromUtf8(request.path));
    if (it != m_routes.constEnd()) {
        response = (*it)(request);
    } else {
        response.status = 404;
        response.reason = "Not Found";
        response.body = "<html><body>Not found</body></html>";
    }
    if (response.stall)
        return;
    const bool isHead = request.method == "HEAD";
    if (response.delayMs > 0) {
        QTimer::singleShot(response.delayMs, this, [this, c, isHead, response] { answer(c, isHead, response); });
        return;
    }
    answer(c, isHead, response);
}

void TestHttpServer::answer(Connection *c, bool isHead, const Response &response)
{
    if (!c->socket)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &[key, value] : response.headers)
        head += key + ": " + value + "\r\n";
    head += "Connection: close\r\n";
    if (response.chunkSize > 0 && !isHead) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        c->socket->write(head);
        c->pendingBody = response.body;
        c->chunkSize = response.chunkSize;
        c->chunkDelayMs = response.chunkDelayMs;
        if (response.endless)
            c->endlessBody = response.body;
        sendNextChunk(c);
        return;
    }
    // HEAD also lands here when chunking is set, and gets the length of the body it does not
    // receive.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    c->socket->write(head);
    // With a 100-byte body and cutAfter 30, the head promises 100 bytes and 30 follow.
    if (!isHead)
        c->socket->write(response.cutAfter >= 0 ? response.body.left(response.cutAfter) : response.body);
    // Closes only after the queued bytes are written.
    c->socket->disconnectFromHost();
}

void TestHttpServer::sendNextChunk(Connection *c)
{
    if (!c->socket)
        return;
    // A client that reads slowly (or not at all) must not make the server
    // buffer without end.
    if (c->socket->bytesToWrite() > 1024 * 1024) {
        // At least 1 ms, so a chunk delay of 0 does not spin the event loop while the client
        // catches up.
        QTimer::singleShot(qMax(1, c->chunkDelayMs), this, [this, c] { sendNextChunk(c); });
        return;
    }
    if (c->pendingBody.isEmpty() && !c->endlessBody.isEmpty())
        c->pendingBody = c->endlessBody;
    // An endless body was refilled just above, so it does not get here and goes on until the
    // socket is gone.
    if (c->pendingBody.isEmpty()) {
        c->socket->write("0\r\n\r\n");
        c->socket->disconnectFromHost();
        return;
    }
    // A 10-byte body with chunkSize 4 goes out as 4, 4 and 2 bytes; the next call sends the
    // closing zero chunk.
    const QByteArray piece = c->pendingBody.left(c->chunkSize);
    c->pendingBody.remove(0, piece.size());
    // The chunk size is written in hexadecimal: 26 bytes are announced as 1a.
    c->socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    c->socket->flush();
    QTimer::singleShot(c->chunkDelayMs, this, [this, c] { sendNextChunk(c); });
}
