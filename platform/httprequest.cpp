#include "platform/httprequest.h"

#include "platform/curlmulti.h"

#include <QHash>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <vector>

// The requests' own side, in the engine's thread: the libcurl handles, the
// transfers and their buffers. It hands each end and each progress to
// HttpRequest, which shows them in the caller's thread.
class HttpRequest::Engine final : public QObject
{
public:
    Engine(HttpRequest &owner, int index);
    ~Engine() override;

    void setConnectionLimits(int total, int perHost);
    void start(int id, const HttpEasySetup &setup, Options options);
    // Drops the transfer without an end: the caller has given it one.
    void cancel(int id);
    // What the caller sent meanwhile, in its order.
    void runCommands();

private:
    struct Transfer;
    struct EasyDeleter
    {
        void operator()(CURL *e) const { curl_easy_cleanup(e); }
    };

    static size_t writeCallback(char *data, size_t size, size_t count, void *transfer);
    static size_t headerCallback(char *data, size_t size, size_t count, void *transfer);

    void fail(int id, int number, const QString &description);
    void transferDone(CURL *easy, CURLcode result);
    // The transfer goes; its handle is kept for a later request.
    void recycle(Transfer *transfer);
    void activity();
    void reportProgress();

    HttpRequest &m_owner;
    const int m_index;
    CurlMulti *m_multi = nullptr;
    // Handles of ended transfers, reset for the next requests: a new
    // handle for each of thousands of requests (a link check) costs more
    // than the request's own work on a kept-alive connection.
    std::vector<std::unique_ptr<CURL, EasyDeleter>> m_spare;
    QHash<int, Transfer *> m_transfers;
    QHash<CURL *, int> m_byHandle;
    bool m_progressDue = false;
    QTimer m_progressTimer;
};

struct HttpRequest::Engine::Transfer
{
    int id = 0;
    HttpEasySetup setup;
    Options options;
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, HttpEasy::SlistDeleter> headers;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    HttpResponse response;
    bool headersDone = false;
    bool skipping = false;
    bool tooLarge = false;
    bool cutShort = false; // keepPartial: the body reached the limit
    bool moved = false;    // bytes came since the last progress
};

namespace {

// Progress reaches the screen at most this often.
constexpr int PROGRESS_EVERY_MS = 50;
// Spare handles kept at most.
constexpr size_t MAX_SPARE = 64;

bool isHtmlType(const QString &contentType)
{
    const QString type = contentType.section(u';', 0, 0).trimmed().toLower();
    return type.isEmpty() || type == QLatin1String("text/html") || type == QLatin1String("application/xhtml+xml");
}

} // namespace

HttpRequest::Engine::Engine(HttpRequest &owner, int index)
    : m_owner(owner)
    , m_index(index)
    , m_multi(new CurlMulti(this))
    , m_progressTimer(this)
{
    connect(m_multi, &CurlMulti::finished, this, &Engine::transferDone);
    connect(m_multi, &CurlMulti::activity, this, &Engine::activity);
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(PROGRESS_EVERY_MS);
    connect(&m_progressTimer, &QTimer::timeout, this, &Engine::reportProgress);
}

HttpRequest::Engine::~Engine()
{
    for (Transfer *transfer : std::as_const(m_transfers)) {
        m_multi->remove(transfer->easy.get());
        delete transfer;
    }
    m_transfers.clear();
    m_spare.clear();
}

void HttpRequest::Engine::setConnectionLimits(int total, int perHost)
{
    m_multi->setConnectionLimits(total, perHost);
}

void HttpRequest::Engine::start(int id, const HttpEasySetup &setup, Options options)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->id = id;
    transfer->setup = setup;
    transfer->options = options;
    if (!m_spare.empty()) {
        transfer->easy = std::move(m_spare.back());
        m_spare.pop_back();
    } else {
        transfer->easy.reset(curl_easy_init());
    }
    CURL *easy = transfer->easy.get();
    if (!easy) {
        fail(id, HttpControl::ErrCannotConnect, QStringLiteral("Out of memory"));
        return;
    }
    curl_slist *headers = nullptr;
    QString why;
    const bool ok = HttpEasy::setUp(easy, setup, &headers, &why);
    transfer->headers.reset(headers);
    if (!ok) {
        fail(id, HttpControl::ErrCannotConnect, why);
        return;
    }
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    // The limit is kept while the body comes, where the part before it
    // can be kept; a declared length over it refuses nothing.
    if (options.keepPartial)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(0));
    if (!m_multi->add(easy)) {
        fail(id, HttpControl::ErrCannotConnect, QStringLiteral("The request could not be started."));
        return;
    }
    m_byHandle.insert(easy, id);
    // Bytes that came inside add() are shown as progress from the event loop.
    if (transfer->moved)
        m_multi->handOnLater();
    m_transfers.insert(id, transfer.release());
}

void HttpRequest::Engine::cancel(int id)
{
    Transfer *transfer = m_transfers.take(id);
    if (!transfer)
        return;
    m_byHandle.remove(transfer->easy.get());
    m_multi->remove(transfer->easy.get());
    recycle(transfer);
}

void HttpRequest::Engine::runCommands()
{
    QList<std::function<void(Engine &)>> commands;
    {
        const QMutexLocker lock(&m_owner.m_mutex);
        commands.swap(m_owner.m_commands[m_index]);
    }
    for (const std::function<void(Engine &)> &command : std::as_const(commands))
        command(*this);
}

void HttpRequest::Engine::fail(int id, int number, const QString &description)
{
    m_owner.post({id, true, 0, HttpResponse::failure(number, description)});
}

size_t HttpRequest::Engine::writeCallback(char *data, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<Transfer *>(self);
    const size_t bytes = size * count;
    HttpResponse &response = transfer->response;
    if (!transfer->headersDone) {
        transfer->headersDone = true;
        // An error page is not read either: only its status counts.
        transfer->skipping = transfer->options.htmlOnly
                             && ((response.statusCode >= 400 && !transfer->options.errorBodies)
                                 || !isHtmlType(response.contentType));
        // A declared length is room made once, not a buffer that doubles
        // as it fills (twice the page at the worst).
        curl_off_t length = -1;
        if (!transfer->skipping
            && curl_easy_getinfo(transfer->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK
            && length > 0) {
            const qint64 limit = transfer->setup.pageLimit;
            response.body.reserve(qsizetype(limit > 0 ? qMin<qint64>(length, limit) : length));
        }
    }
    if (transfer->skipping) {
        response.bodySkipped = true;
        return 0; // ends the transfer; transferDone() counts it a success
    }
    const qint64 limit = transfer->setup.pageLimit;
    if (limit > 0 && response.bytes + qint64(bytes) > limit) {
        if (transfer->options.keepPartial) {
            const qint64 room = limit - response.bytes;
            response.bytes += room;
            response.body.append(data, qsizetype(room));
            response.truncated = true;
            transfer->cutShort = true;
            transfer->moved = true;
        } else {
            transfer->tooLarge = true;
        }
        return 0; // ends the transfer
    }
    response.bytes += qint64(bytes);
    response.body.append(data, qsizetype(bytes));
    transfer->moved = true;
    return bytes;
}

size_t HttpRequest::Engine::headerCallback(char *data, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<Transfer *>(self);
    const size_t bytes = size * count;
    // Only the status line and the Content-Type are kept: the other lines
    // are passed over as bytes, without becoming text.
    const QLatin1String line = QLatin1String(data, qsizetype(bytes)).trimmed();
    HttpResponse &response = transfer->response;
    if (line.startsWith(QLatin1String("HTTP/"), Qt::CaseInsensitive)) {
        // A new response begins (after a redirect or a 100 Continue).
        response.statusLine = line;
        response.statusCode = response.statusLine.section(u' ', 1, 1).toInt();
        response.contentType.clear();
    } else if (line.startsWith(QLatin1String("Content-Type:"), Qt::CaseInsensitive)) {
        response.contentType = line.mid(13).trimmed();
    }
    return bytes;
}

void HttpRequest::Engine::transferDone(CURL *easy, CURLcode result)
{
    const int id = m_byHandle.take(easy);
    Transfer *transfer = m_transfers.take(id);
    if (!transfer)
        return;
    HttpResponse response = std::move(transfer->response);
    const char *effective = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        response.effectiveUrl = QString::fromUtf8(effective);
    if (transfer->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        response.error = {HttpControl::ErrPageTooLarge,
                          QStringLiteral("The page is too large: it is over the limit of %1 for one page "
                                         "(PageLimitMB in the [Network] section of endpoints.ini).")
                              .arg(HttpEasy::sizeText(transfer->setup.pageLimit))};
    } else if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && (transfer->skipping || transfer->cutShort))) {
        if (response.statusCode >= 400) {
            QString text = response.statusLine.section(u' ', 1);
            if (text.isEmpty())
                text = QString::number(response.statusCode);
            response.error = {HttpControl::ErrStatus, text};
        }
    } else {
        response.error = {HttpControl::ErrCannotConnect,
                          HttpEasy::transportFailure(easy, result, transfer->errorBuffer, transfer->setup)};
        response.cause = HttpEasy::pastTimeLimit(easy, result, transfer->setup) ? HttpResponse::Cause::TimeLimit
                         : result == CURLE_TOO_MANY_REDIRECTS                   ? HttpResponse::Cause::RedirectLoop
                                                                                : HttpResponse::Cause::Unreachable;
    }
    recycle(transfer);
    m_owner.post({id, true, 0, std::move(response)});
}

void HttpRequest::Engine::recycle(Transfer *transfer)
{
    // A handle removed from the multi handle is done with its transfer.
    // Reset, it points to nothing of the transfer (its buffers, its
    // header list), which goes now.
    if (transfer->easy && m_spare.size() < MAX_SPARE) {
        curl_easy_reset(transfer->easy.get());
        m_spare.push_back(std::move(transfer->easy));
    }
    delete transfer;
}

void HttpRequest::Engine::activity()
{
    // Called after libcurl has returned, never from inside its callbacks.
    if (m_progressDue || m_progressTimer.isActive())
        return;
    for (const Transfer *transfer : std::as_const(m_transfers)) {
        if (transfer->moved) {
            m_progressDue = true;
            m_progressTimer.start();
            return;
        }
    }
}

void HttpRequest::Engine::reportProgress()
{
    m_progressDue = false;
    for (Transfer *transfer : std::as_const(m_transfers)) {
        if (!transfer->moved)
            continue;
        transfer->moved = false;
        m_owner.post({transfer->id, false, transfer->response.bytes, {}});
    }
}

HttpRequest::HttpRequest(QObject *parent)
    : QObject(parent)
{
    for (int i = 0; i < MAX_ENGINES; ++i) {
        m_engines[i] = new Engine(*this, i);
        m_threads[i].setObjectName(QStringLiteral("HttpRequest"));
        m_engines[i]->moveToThread(&m_threads[i]);
        // Its sockets and timers are the thread's: it goes there, at the end.
        connect(&m_threads[i], &QThread::finished, m_engines[i], &QObject::deleteLater);
        m_threads[i].start();
    }
}

HttpRequest::~HttpRequest()
{
    // What is under way is dropped with the engines; nothing more is
    // reported.
    for (QThread &thread : m_threads)
        thread.quit();
    for (QThread &thread : m_threads)
        thread.wait();
}

void HttpRequest::setConnectionLimits(int total, int perHost)
{
    total = qMax(1, total);
    perHost = qMax(1, perHost);
    // Each engine has its share of both limits, so that together they
    // keep them.
    m_engineCount = qMin(MAX_ENGINES, qMin(total, perHost));
    for (int i = 0; i < m_engineCount; ++i) {
        const auto share = [this, i](int limit) { return limit / m_engineCount + (i < limit % m_engineCount ? 1 : 0); };
        send(i, [total = share(total), perHost = share(perHost)](Engine &engine) {
            engine.setConnectionLimits(total, perHost);
        });
    }
}

int HttpRequest::start(const HttpEasySetup &setup, Options options)
{
    const int id = m_nextId++;
    // To the engine with fewer requests of ours, in turn when they have as
    // many: one whose connections are held up by slow answers then takes
    // no more than its share of what waits, and the other's stay busy.
    int engine = id % m_engineCount;
    for (int i = 0; i < m_engineCount; ++i) {
        if (m_load[i] < m_load[engine])
            engine = i;
    }
    m_live.insert(id, engine);
    ++m_load[engine];
    send(engine, [id, setup, options](Engine &engine) { engine.start(id, setup, options); });
    return id;
}

void HttpRequest::cancel(int id)
{
    const auto live = m_live.constFind(id);
    if (live == m_live.cend())
        return;
    const int engine = live.value();
    m_live.erase(live);
    --m_load[engine];
    send(engine, [id](Engine &engine) { engine.cancel(id); });
    finishLater(id, HttpResponse::failure(HttpControl::ErrInterrupted, QStringLiteral("The transfer was interrupted.")));
}

void HttpRequest::cancelAll()
{
    // In the order they were started.
    QList<int> ids = m_live.keys();
    std::sort(ids.begin(), ids.end());
    for (const int id : std::as_const(ids))
        cancel(id);
}

void HttpRequest::send(int engine, std::function<void(Engine &)> command)
{
    bool wake = false;
    {
        const QMutexLocker lock(&m_mutex);
        wake = m_commands[engine].isEmpty();
        m_commands[engine].append(std::move(command));
    }
    if (wake)
        QMetaObject::invokeMethod(m_engines[engine], [to = m_engines[engine]] { to->runCommands(); }, Qt::QueuedConnection);
}

void HttpRequest::post(Result result)
{
    bool wake = false;
    {
        const QMutexLocker lock(&m_mutex);
        wake = m_results.isEmpty();
        m_results.append(std::move(result));
    }
    if (wake)
        QMetaObject::invokeMethod(this, &HttpRequest::deliver, Qt::QueuedConnection);
}

void HttpRequest::deliver()
{
    QList<Result> results;
    {
        const QMutexLocker lock(&m_mutex);
        results.swap(m_results);
    }
    // A handler may cancel requests (each is reported only while it is
    // live) or end this object.
    const QPointer<HttpRequest> alive(this);
    for (Result &result : results) {
        if (result.end) {
            if (const auto live = m_live.constFind(result.id); live != m_live.cend()) {
                --m_load[live.value()];
                m_live.erase(live);
                Q_EMIT finished(result.id, result.response);
            }
        } else if (m_live.contains(result.id)) {
            Q_EMIT progress(result.id, result.bytes);
        }
        if (!alive)
            return;
    }
}

void HttpRequest::finishLater(int id, HttpResponse response)
{
    // Never from inside the caller's own call: the handlers may start or
    // cancel requests themselves.
    QMetaObject::invokeMethod(
        this, [this, id, response = std::move(response)] { Q_EMIT finished(id, response); }, Qt::QueuedConnection);
}
