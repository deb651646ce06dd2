#pragma once

#include "platform/httpcontrol.h"
#include "platform/httpeasy.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <array>
#include <functional>

// What one finished request brought.
struct HttpResponse
{
    // What a transport failure (26002) was: the server could not be
    // reached or stopped sending, the request passed its total time limit,
    // or the address redirects without end.
    enum class Cause { None, Unreachable, TimeLimit, RedirectLoop };

    HttpError error;      // 0, or the numbers of HttpControl (26002, 20152, 20160, 20302)
    Cause cause = Cause::None;
    int statusCode = 0;
    QString statusLine;
    QString contentType;
    QString effectiveUrl; // after redirects
    QByteArray body;      // empty for HEAD and for a body that was not wanted
    qint64 bytes = 0;     // body bytes received
    bool bodySkipped = false; // the body was not HTML and was not read
    bool truncated = false;   // with keepPartial: the body was cut at the page limit

    static HttpResponse failure(int number, const QString &description)
    {
        HttpResponse response;
        response.error = {number, description};
        return response;
    }
};

// How one request of HttpRequest reads its answer.
struct HttpRequestOptions
{
    // Read the body only when the answer is HTML (a Content-Type of
    // text/html or application/xhtml+xml, or none); any other body is left
    // unread and the request still succeeds.
    bool htmlOnly = false;
    // With htmlOnly: read the body of an error answer (404 and the like)
    // too, when it is HTML.
    bool errorBodies = false;
    // A body past the page limit is cut there and the request succeeds
    // with the part kept (truncated set), instead of failing with 20160.
    bool keepPartial = false;
};

// The non-blocking mode of the HTTP control: start() hands back at once,
// finished() follows once per request, and many requests are in flight
// together over one libcurl multi handle. Connections are kept alive and
// shared between requests; past the limits, requests wait inside libcurl
// for a free connection. The requests follow the rules of HttpControl
// (HttpEasy): the same schemes, proxy, user agent, time limits, page limit
// and error numbers.
//
// libcurl and the sockets are worked on threads of their own, so that
// thousands of requests (a link check) cost the caller's thread only the
// hand-over of each request and of its answer; the signals come in the
// thread the object lives in, from its event loop. Where the limits allow
// two connections, two threads share the requests, each with its own
// connections and its share of both limits: a new request goes to the
// thread with fewer, and waits for a connection of that thread's.
class HttpRequest final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpRequest)

public:
    using Options = HttpRequestOptions;

    explicit HttpRequest(QObject *parent = nullptr);
    ~HttpRequest() override;

    // At most total connections at once, at most perHost to one host.
    void setConnectionLimits(int total, int perHost);

    // A number above 0 that names the request in finished(). A refused
    // address (another scheme, no host) finishes too, from the event loop.
    int start(const HttpEasySetup &setup, Options options = {});
    // The request ends with 20302; finished() follows from the event loop.
    void cancel(int id);
    void cancelAll();
    int inFlight() const { return int(m_live.size()); }

Q_SIGNALS:
    void finished(int id, const HttpResponse &response);
    // Body bytes received so far by a request under way; at a screen's
    // pace, not once per piece.
    void progress(int id, qint64 bytes);

private:
    class Engine;
    // What the engine's thread hands back: an end, or progress.
    struct Result
    {
        int id = 0;
        bool end = false;
        qint64 bytes = 0;
        HttpResponse response;
    };

    // Two libcurl threads at most: one cannot keep up with thousands of
    // small answers on loopback, and each more is a thread for little.
    static constexpr int MAX_ENGINES = 2;

    // In the caller's thread.
    void send(int engine, std::function<void(Engine &)> command);
    void deliver();
    void finishLater(int id, HttpResponse response);
    // From the engine's thread.
    void post(Result result);

    // Started, not finished or cancelled: the engine each went to, and how
    // many each engine has.
    QHash<int, int> m_live;
    std::array<int, MAX_ENGINES> m_load{};
    int m_nextId = 1;
    // The engines in use: one unless the limits allow a connection to
    // each.
    int m_engineCount = 1;
    std::array<QThread, MAX_ENGINES> m_threads;
    std::array<Engine *, MAX_ENGINES> m_engines{};
    // The hand-over both ways. A list that was empty wakes the other side
    // once; what comes meanwhile goes with it.
    QMutex m_mutex;
    std::array<QList<std::function<void(Engine &)>>, MAX_ENGINES> m_commands;
    QList<Result> m_results;
};
