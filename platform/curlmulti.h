#pragma once

#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <memory>

// libcurl's multi interface driven by the Qt event loop: libcurl tells us
// which sockets to watch and when to wake it, the event loop tells libcurl
// when a socket is ready. Every control (HTTP, SMTP, FTP) owns one, so the
// transfers of one control never wait for another's. No code of ours runs
// inside libcurl's callbacks except buffering: activity() is emitted after
// libcurl has returned, which is when a control hands data to its handlers.
class CurlMulti final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CurlMulti)

public:
    explicit CurlMulti(QObject *parent = nullptr);
    ~CurlMulti() override;

    // Starts the transfer; finished() follows exactly once unless the
    // handle is removed first.
    bool add(CURL *easy);
    void remove(CURL *easy);
    // For controls with many transfers at once: at most total connections,
    // at most perHost to one host; further transfers wait inside libcurl
    // for a free connection. Connections are kept alive and reused.
    void setConnectionLimits(long total, long perHost);
    // Asks for another round of libcurl's work as soon as the handlers of
    // activity() are done (a resumed transfer has data waiting), without a
    // trip through the event loop each time.
    void runAgain() { m_again = true; }
    // Asks for activity(), and the rest of a round's hand-on, from the
    // event loop: for a transfer that add() left with work for the
    // handlers (a pause, say) and no socket event to come.
    void handOnLater();

Q_SIGNALS:
    void activity();
    void finished(CURL *easy, CURLcode result);

private:
    struct Watch;
    struct MultiDeleter
    {
        void operator()(CURLM *m) const { curl_multi_cleanup(m); }
    };

    static int socketCallback(CURL *easy, curl_socket_t socket, int what, void *self, void *socketData);
    static int timerCallback(CURLM *multi, long timeoutMs, void *self);

    void watchSocket(curl_socket_t socket, int what);
    // Switches the socket's notifier of this type on (made when first
    // wanted) or off.
    void watchFor(QSocketNotifier *&notifier, curl_socket_t socket, QSocketNotifier::Type type, bool wanted);
    void socketAction(curl_socket_t socket, int events);
    // What libcurl's work left for us: data for the handlers (activity()),
    // ended transfers, another round asked for by runAgain().
    bool handOn();
    void collectFinished();

    std::unique_ptr<CURLM, MultiDeleter> m_multi;
    // Children, so that they move with us to another thread.
    QTimer m_timer;
    QTimer m_handOnTimer;
    int m_running = 0; // transfers under way after libcurl's last round
    // One watch per socket number libcurl has used, kept (switched off)
    // when libcurl stops watching it: a kept-alive connection is given up
    // and taken again for every request, and a notifier made and deleted
    // each time would cost more than the request's own work.
    QHash<curl_socket_t, Watch *> m_watches;
    bool m_again = false;

};
