#include "platform/httprequest.h"

#include "platform/curlmulti.h"

#include <QMetaObject>

struct HttpRequest::Transfer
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

HttpRequest::HttpRequest(QObject *parent)
    : QObject(parent)
    , m_multi(new CurlMulti(this))
{
    connect(m_multi, &CurlMulti::finished, this, &HttpRequest::transferDone);
    connect(m_multi, &CurlMulti::activity, this, &HttpRequest::activity);
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(PROGRESS_EVERY_MS);
    connect(&m_progressTimer, &QTimer::timeout, this, &HttpRequest::reportProgress);
}

HttpRequest::~HttpRequest()
{
    for (Transfer *transfer : std::as_const(m_transfers)) {
        m_multi->remove(transfer->easy.get());
        delete transfer;
    }
    m_transfers.clear();
    m_spare.clear();
}

void HttpRequest::setConnectionLimits(int total, int perHost)
{
    m_multi->setConnectionLimits(qMax(1, total), qMax(1, perHost));
}

int HttpRequest::start(const HttpEasySetup &setup, Options options)
{
    const int id = m_nextId++;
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
        finishLater(id, HttpResponse::failure(HttpControl::ErrCannotConnect, QStringLiteral("Out of memory")));
        return id;
    }
    curl_slist *headers = nullptr;
    QString why;
    const bool ok = HttpEasy::setUp(easy, setup, &headers, &why);
    transfer->headers.reset(headers);
    if (!ok) {
        finishLater(id, HttpResponse::failure(HttpControl::ErrCannotConnect, why));
        return id;
    }
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpRequest::writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpRequest::headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    // The limit is kept while the body comes, where the part before it
    // can be kept; a declared length over it refuses nothing.
    if (options.keepPartial)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(0));
    if (!m_multi->add(easy)) {
        finishLater(id, HttpResponse::failure(HttpControl::ErrCannotConnect, QStringLiteral("The request could not be started.")));
        return id;
    }
    m_byHandle.insert(easy, id);
    // Bytes that came inside add() are shown as progress from the event loop.
    if (transfer->moved)
        m_multi->handOnLater();
    m_transfers.insert(id, transfer.release());
    return id;
}

void HttpRequest::cancel(int id)
{
    Transfer *transfer = m_transfers.take(id);
    if (!transfer)
        return;
    m_byHandle.remove(transfer->easy.get());
    m_multi->remove(transfer->easy.get());
    recycle(transfer);
    finishLater(id, HttpResponse::failure(HttpControl::ErrInterrupted, QStringLiteral("The transfer was interrupted.")));
}

void HttpRequest::cancelAll()
{
    const QList<int> ids = m_transfers.keys();
    for (const int id : ids)
        cancel(id);
}

void HttpRequest::finishLater(int id, HttpResponse response)
{
    // Never from inside the caller's own call: the handlers may start or
    // cancel requests themselves.
    QMetaObject::invokeMethod(
        this, [this, id, response = std::move(response)] { Q_EMIT finished(id, response); }, Qt::QueuedConnection);
}

size_t HttpRequest::writeCallback(char *data, size_t size, size_t count, void *self)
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

size_t HttpRequest::headerCallback(char *data, size_t size, size_t count, void *self)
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

void HttpRequest::transferDone(CURL *easy, CURLcode result)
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
    // Before the handlers, which may end this object.
    recycle(transfer);
    Q_EMIT finished(id, response);
}

void HttpRequest::recycle(Transfer *transfer)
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

void HttpRequest::activity()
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

void HttpRequest::reportProgress()
{
    m_progressDue = false;
    QList<std::pair<int, qint64>> moved;
    for (Transfer *transfer : std::as_const(m_transfers)) {
        if (!transfer->moved)
            continue;
        transfer->moved = false;
        moved.append({transfer->id, transfer->response.bytes});
    }
    // A handler may cancel requests: each is reported only while it runs.
    for (const auto &[id, bytes] : std::as_const(moved)) {
        if (m_transfers.contains(id))
            Q_EMIT progress(id, bytes);
    }
}
