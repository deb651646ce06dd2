#include "platform/curlmulti.h"

#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QVarLengthArray>

struct CurlMulti::Watch
{
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
};

namespace {

void switchOff(QSocketNotifier *notifier)
{
    if (notifier && notifier->isEnabled())
        notifier->setEnabled(false);
}

} // namespace

CurlMulti::CurlMulti(QObject *parent)
    : QObject(parent)
    , m_multi(curl_multi_init())
    , m_timer(this)
    , m_handOnTimer(this)
{
    static const bool globalInit = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(globalInit)

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { socketAction(CURL_SOCKET_TIMEOUT, 0); });
    m_handOnTimer.setSingleShot(true);
    m_handOnTimer.setInterval(0);
    connect(&m_handOnTimer, &QTimer::timeout, this, [this] {
        if (handOn())
            socketAction(CURL_SOCKET_TIMEOUT, 0);
    });

    curl_multi_setopt(m_multi.get(), CURLMOPT_SOCKETFUNCTION, &CurlMulti::socketCallback);
    curl_multi_setopt(m_multi.get(), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi.get(), CURLMOPT_TIMERFUNCTION, &CurlMulti::timerCallback);
    curl_multi_setopt(m_multi.get(), CURLMOPT_TIMERDATA, this);
}

CurlMulti::~CurlMulti()
{
    for (Watch *watch : std::as_const(m_watches)) {
        delete watch->read;
        delete watch->write;
        delete watch;
    }
    m_watches.clear();
}

bool CurlMulti::add(CURL *easy)
{
    if (curl_multi_add_handle(m_multi.get(), easy) != CURLM_OK)
        return false;
    // libcurl wants to run the new transfer at once (a timeout of 0): it
    // does so now, so a request on a kept-alive connection is on its way
    // before the caller returns, not an event-loop turn later. Only
    // libcurl's own work runs here; what it leaves for the handlers (data,
    // a transfer that ended at once, such as a refused connection) is
    // handed on from the event loop, never inside the caller's call.
    const int expected = m_running + 1;
    curl_multi_socket_action(m_multi.get(), CURL_SOCKET_TIMEOUT, 0, &m_running);
    if (m_running < expected)
        handOnLater();
    return true;
}

void CurlMulti::remove(CURL *easy)
{
    curl_multi_remove_handle(m_multi.get(), easy);
}

void CurlMulti::setConnectionLimits(long total, long perHost)
{
    curl_multi_setopt(m_multi.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, total);
    curl_multi_setopt(m_multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, perHost);
    curl_multi_setopt(m_multi.get(), CURLMOPT_MAXCONNECTS, total);
}

int CurlMulti::socketCallback(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    static_cast<CurlMulti *>(self)->watchSocket(socket, what);
    return 0;
}

int CurlMulti::timerCallback(CURLM *, long timeoutMs, void *self)
{
    auto *multi = static_cast<CurlMulti *>(self);
    if (timeoutMs < 0)
        multi->m_timer.stop();
    else
        multi->m_timer.start(int(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void CurlMulti::watchSocket(curl_socket_t socket, int what)
{
    Watch *&watch = m_watches[socket];
    if (!watch)
        watch = new Watch;
    // A notifier that is switched off is never served, whatever becomes
    // of the socket number afterwards, and may be switched on again for a
    // later socket of the same number.
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    watchFor(watch->read, socket, QSocketNotifier::Read, wantRead);
    watchFor(watch->write, socket, QSocketNotifier::Write, wantWrite);
}

void CurlMulti::watchFor(QSocketNotifier *&notifier, curl_socket_t socket, QSocketNotifier::Type type, bool wanted)
{
    if (!wanted) {
        switchOff(notifier);
        return;
    }
    if (notifier) {
        if (!notifier->isEnabled())
            notifier->setEnabled(true);
        return;
    }
    const int events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
    notifier = new QSocketNotifier(qintptr(socket), type, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, socket, events] { socketAction(socket, events); });
}

void CurlMulti::socketAction(curl_socket_t socket, int events)
{
    // A few rounds at most before the event loop gets its turn again, so a
    // fast transfer never keeps the window from repainting.
    constexpr int MAX_ROUNDS = 8;
    const QPointer<CurlMulti> alive(this);
    for (int round = 0; round < MAX_ROUNDS; ++round) {
        curl_multi_socket_action(m_multi.get(), socket, events, &m_running);
        if (!handOn() || !alive)
            return;
        socket = CURL_SOCKET_TIMEOUT;
        events = 0;
    }
}

bool CurlMulti::handOn()
{
    m_handOnTimer.stop();
    m_again = false;
    const QPointer<CurlMulti> alive(this);
    // A handler of activity() may end the control that owns us.
    Q_EMIT activity();
    if (!alive)
        return false;
    collectFinished();
    return alive && m_again;
}

void CurlMulti::handOnLater()
{
    if (!m_handOnTimer.isActive())
        m_handOnTimer.start();
}

void CurlMulti::collectFinished()
{
    QVarLengthArray<std::pair<CURL *, CURLcode>, 16> done;
    int queued = 0;
    while (CURLMsg *msg = curl_multi_info_read(m_multi.get(), &queued)) {
        if (msg->msg == CURLMSG_DONE)
            done.append({msg->easy_handle, msg->data.result});
    }
    const QPointer<CurlMulti> alive(this);
    for (const auto &[easy, result] : done) {
        if (!alive)
            return;
        curl_multi_remove_handle(m_multi.get(), easy);
        Q_EMIT finished(easy, result);
    }
}
