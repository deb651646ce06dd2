#include "platform/httpcontrol.h"

#include "platform/curlmulti.h"
#include "platform/wholefile.h"

#include <QMetaMethod>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>
#include <tuple>

namespace {

// libcurl reads a fast socket dry before it returns; past this much
// undelivered body the transfer pauses until the handlers have had it, so
// memory stays flat however large the body is.
constexpr qsizetype PAUSE_AT = 128 * 1024;

const QString DEFAULT_USER_AGENT = QStringLiteral("Mozilla/5.0 (compatible; Tarnwick/1.016)");

QUrl parsedUrl(const QString &text)
{
    return QUrl(text.trimmed(), QUrl::TolerantMode);
}

} // namespace

HttpControl::HttpControl(QObject *parent)
    : QObject(parent)
    , m_multi(new CurlMulti(this))
{
    m_userAgent = DEFAULT_USER_AGENT;
    connect(m_multi, &CurlMulti::activity, this, &HttpControl::flush);
    connect(m_multi, &CurlMulti::finished, this, &HttpControl::transferDone);
}

HttpControl::~HttpControl()
{
    if (m_easy)
        dropTransfer();
}

QString HttpControl::URLScheme() const
{
    return parsedUrl(m_url).scheme();
}

void HttpControl::setURLScheme(const QString &scheme)
{
    const QString current = URLScheme().toLower();
    if (current == QLatin1String("http") || current == QLatin1String("https"))
        return;
    if (current.isEmpty() && !m_url.trimmed().isEmpty())
        m_url = scheme + QStringLiteral("://") + m_url.trimmed();
}

QString HttpControl::URLHost() const
{
    return parsedUrl(m_url).host();
}

QString HttpControl::URLPath() const
{
    const QUrl url = parsedUrl(m_url);
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (url.hasQuery())
        path += u'?' + url.query(QUrl::FullyEncoded);
    return path;
}

void HttpControl::setTimeouts(int connectSeconds, int stallSeconds)
{
    m_connectTimeout = qMax(1, connectSeconds);
    m_stallTimeout = qMax(1, stallSeconds);
}

QString HttpControl::responseHeader(const QString &name) const
{
    for (const auto &[key, value] : m_responseHeaders) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpError HttpControl::setAction(int action)
{
    switch (action) {
    case ActionCancel:
        if (m_easy && !m_cancelled) {
            m_cancelled = true;
            // Never end a transfer from inside libcurl's own call stack:
            // the write callback sees the flag at once, the rest is done
            // from the event loop.
            QMetaObject::invokeMethod(this, &HttpControl::abortTransfer, Qt::QueuedConnection);
        }
        return {};
    case ActionReset:
        if (m_easy)
            std::ignore = setAction(ActionCancel); // the awaiting run gets the end, 20302
        reset();
        return {};
    case ActionGet:
    case ActionPost:
    case ActionHead:
        return start(action);
    default:
        return {ErrBusy, QStringLiteral("Unknown action %1.").arg(action)};
    }
}

void HttpControl::reset()
{
    m_url.clear();
    m_proxyServer.clear();
    m_proxyPort = 0;
    m_contentType.clear();
    m_postData.clear();
    m_referer.clear();
    m_userAgent = DEFAULT_USER_AGENT;
    m_otherHeaders.clear();
    m_localFile.clear();
}

Task<HttpError> HttpControl::perform(int action)
{
    const HttpError refused = start(action);
    if (refused)
        co_return refused;
    const QPointer<HttpControl> self(this);
    const quint64 request = m_request;
    // Ended from outside (the run that awaits it was destroyed): the
    // transfer goes with it, so the control takes the next request.
    auto dropIfLeft = qScopeGuard([self, request] {
        if (self && self->m_easy && self->m_request == request)
            self->dropTransfer();
    });
    for (;;) {
        const auto done = co_await signalOf(this, &HttpControl::finished);
        if (!self) {
            dropIfLeft.dismiss();
            co_return HttpError{ErrInterrupted, QStringLiteral("The control was closed during the transfer.")};
        }
        // A finished() of this request, not of one started after it.
        if (done && std::get<1>(*done) == request)
            co_return std::get<0>(*done);
        if (!done)
            co_return HttpError{ErrInterrupted, QStringLiteral("The control was closed during the transfer.")};
    }
}

HttpError HttpControl::start(int action)
{
    if (m_easy)
        return {ErrBusy, QStringLiteral("The control is busy with another request.")};
    if (action != ActionGet && action != ActionPost && action != ActionHead)
        return {ErrBusy, QStringLiteral("Unknown action %1.").arg(action)};

    m_statusCode = 0;
    m_statusLine.clear();
    m_responseHeaders.clear();
    m_pending.resize(0); // keeps its capacity for the next body
    m_holdBody = isSignalConnected(QMetaMethod::fromSignal(&HttpControl::DataArrived));
    m_uncounted = 0;
    m_bytes = 0;
    m_accepted = 0;
    m_cancelled = false;
    m_fileFailed = false;
    m_paused = false;
    m_tooLarge = false;
    m_encoded = false;
    m_result = CURLE_OK;
    m_errorBuffer[0] = 0;
    m_requestTime = -1;

    m_setup = HttpEasySetup();
    m_setup.url = m_url;
    m_setup.method = action == ActionPost ? HttpEasySetup::Method::Post
        : action == ActionHead            ? HttpEasySetup::Method::Head
                                          : HttpEasySetup::Method::Get;
    m_setup.proxyServer = m_proxyServer;
    m_setup.proxyPort = m_proxyPort;
    m_setup.userAgent = m_userAgent;
    m_setup.referer = m_referer;
    m_setup.otherHeaders = m_otherHeaders;
    m_setup.contentType = m_contentType;
    m_setup.postData = m_postData;
    m_setup.connectTimeout = m_connectTimeout;
    m_setup.stallTimeout = m_stallTimeout;
    m_setup.timeLimit = m_timeLimit;
    m_setup.pageLimit = m_pageLimit;

    // One handle for all the control's requests, its options set afresh
    // each time: a reset keeps what a new handle would have to build again
    // (its buffers, the TLS sessions), and the connections wait in the
    // multi handle either way.
    if (m_easyHandle)
        curl_easy_reset(m_easyHandle.get());
    else
        m_easyHandle.reset(curl_easy_init());
    CURL *easy = m_easyHandle.get();
    if (!easy)
        return {ErrCannotConnect, QStringLiteral("Out of memory")};

    QString refused;
    if (!HttpEasy::setUp(easy, m_setup, &m_made, &refused))
        return {ErrCannotConnect, refused};
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpControl::writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpControl::headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpControl::progressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // Reads of a fast server this large: half the system calls and
    // callbacks of 64 KB for a large page, the same one read for a small.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 128L * 1024);

    m_file.reset();
    if (!m_localFile.isEmpty() && action != ActionHead) {
        m_file = std::make_unique<WholeFile>(m_localFile);
        if (!m_file->open()) {
            const QString why = m_file->errorString();
            m_file.reset();
            return {ErrLocalFile, QStringLiteral("Path/file access error: %1").arg(why)};
        }
    }

    // The request's time starts here, as libcurl's own clock does: setting
    // the handle up was the program's own work.
    m_requestClock.start();
    if (!m_multi->add(easy)) {
        m_file.reset();
        return {ErrCannotConnect, QStringLiteral("The request could not be started.")};
    }
    m_easy = easy;
    ++m_request;
    // The answer may have begun to come inside add(); its handlers have it
    // from the event loop, also when no further socket event follows.
    if (m_paused || !m_pending.isEmpty() || m_uncounted > 0)
        m_multi->handOnLater();
    return {};
}

void HttpControl::complete()
{
    HttpError error = outcome(m_result);
    if (m_file) {
        // The file is replaced only by a complete, successful body.
        if (error.failed())
            m_file->cancel();
        else if (!m_file->commit())
            error = {ErrLocalFile, QStringLiteral("Path/file access error: %1").arg(m_file->errorString())};
        m_file.reset();
    }
    Q_EMIT finished(error, m_request);
}

void HttpControl::dropTransfer()
{
    m_cancelled = true;
    m_multi->remove(m_easy);
    m_easy = nullptr;
    m_pending.resize(0);
    m_uncounted = 0;
    m_paused = false;
    m_result = CURLE_ABORTED_BY_CALLBACK;
    if (m_file)
        m_file->cancel();
    m_file.reset();
}

HttpError HttpControl::outcome(CURLcode result) const
{
    if (m_cancelled)
        return {ErrInterrupted, QStringLiteral("The transfer was interrupted.")};
    // libcurl runs out of room only for an answer no page has: a header
    // of over 100 KB, or a paused body that unpacks past its holding
    // buffer. Both are the page limit to the user, not a lack of memory.
    const bool oversized = result == CURLE_OUT_OF_MEMORY && m_statusCode != 0;
    if (m_tooLarge || oversized || result == CURLE_FILESIZE_EXCEEDED)
        return {ErrPageTooLarge,
                QStringLiteral("The page is too large: it is over the limit of %1 for one page "
                               "(PageLimitMB in the [Network] section of endpoints.ini).")
                    .arg(HttpEasy::sizeText(m_pageLimit))};
    if (result == CURLE_OK) {
        if (m_statusCode >= 400) {
            QString text = m_statusLine.section(u' ', 1);
            if (text.isEmpty())
                text = QString::number(m_statusCode);
            return {ErrStatus, text};
        }
        return {};
    }
    if (result == CURLE_WRITE_ERROR && m_fileFailed)
        return {ErrLocalFile, QStringLiteral("Path/file access error: %1").arg(m_file ? m_file->errorString() : QString())};
    // Every transport failure (name, connection, TLS, time-out, a reply cut
    // short) means to the callers that the server could not be reached;
    // the description says which it was.
    return {ErrCannotConnect, HttpEasy::transportFailure(m_easyHandle.get(), result, m_errorBuffer, m_setup)};
}

size_t HttpControl::writeCallback(char *data, size_t size, size_t count, void *self)
{
    auto *control = static_cast<HttpControl *>(self);
    const size_t bytes = size * count;
    if (control->m_cancelled)
        return 0;
    // Decide to pause before taking anything: libcurl keeps a paused chunk
    // and hands the whole of it over again on resume, so a chunk taken in
    // part (written to the file, say) would arrive twice.
    // An unpacked (gzip, brotli) body cannot pause: libcurl would hold all
    // that one packed chunk unpacks to, and a small chunk may unpack to
    // gigabytes. The page limit bounds what is held instead.
    if (control->m_holdBody && control->m_pending.size() >= PAUSE_AT
        && !(control->m_encoded && control->m_pageLimit > 0)) {
        control->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (control->m_pageLimit > 0 && control->m_accepted + qint64(bytes) > control->m_pageLimit) {
        control->m_tooLarge = true;
        return 0;
    }
    if (control->m_file && !control->m_file->write(QByteArrayView(data, qsizetype(bytes)))) {
        control->m_fileFailed = true;
        return 0;
    }
    control->m_accepted += qint64(bytes);
    if (control->m_holdBody)
        control->m_pending.append(data, qsizetype(bytes));
    else
        control->m_uncounted += qint64(bytes);
    return bytes;
}

size_t HttpControl::headerCallback(char *data, size_t size, size_t count, void *self)
{
    auto *control = static_cast<HttpControl *>(self);
    const size_t bytes = size * count;
    const QString line = QString::fromLatin1(data, qsizetype(bytes)).trimmed();
    if (line.startsWith(QLatin1String("HTTP/"), Qt::CaseInsensitive)) {
        // A new response begins (after a redirect or a 100 Continue).
        control->m_statusLine = line;
        control->m_statusCode = line.section(u' ', 1, 1).toInt();
        control->m_responseHeaders.clear();
        control->m_encoded = false;
    } else if (const qsizetype colon = line.indexOf(u':'); colon > 0) {
        const QString name = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (name.compare(QLatin1String("Content-Encoding"), Qt::CaseInsensitive) == 0
            && value.compare(QLatin1String("identity"), Qt::CaseInsensitive) != 0)
            control->m_encoded = true;
        control->m_responseHeaders.append({name, value});
    }
    return bytes;
}

int HttpControl::progressCallback(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<HttpControl *>(self)->m_cancelled ? 1 : 0;
}

void HttpControl::flush()
{
    const QPointer<HttpControl> alive(this);
    for (;;) {
        if (!m_pending.isEmpty()) {
            if (m_cancelled)
                return;
            // Handlers run here, outside libcurl, and may cancel or even end
            // us. They get the holding buffer itself, not a copy; it comes
            // back afterwards with its capacity, so a long transfer neither
            // copies every byte again nor faults in fresh memory for every
            // chunk. A handler that keeps the chunk keeps its own share.
            QByteArray chunk;
            chunk.swap(m_pending);
            m_bytes += chunk.size();
            Q_EMIT DataArrived(m_bytes, chunk);
            if (!alive)
                return;
            if (!m_cancelled) {
                Q_EMIT Received(m_bytes);
                if (!alive)
                    return;
            }
            if (m_pending.isEmpty() && chunk.isDetached()) {
                chunk.resize(0);
                m_pending.swap(chunk);
            }
        }
        if (m_uncounted > 0) {
            if (m_cancelled)
                return;
            m_bytes += m_uncounted;
            m_uncounted = 0;
            Q_EMIT Received(m_bytes);
            if (!alive)
                return;
        }
        if (!m_paused || !m_easy || m_cancelled)
            return;
        m_paused = false;
        // Resuming delivers the held chunk at once (into m_pending) and
        // may pause again.
        curl_easy_pause(m_easy, CURLPAUSE_CONT);
        m_multi->runAgain();
    }
}

void HttpControl::abortTransfer()
{
    // The transfer that was cancelled may have ended on its own before this
    // queued call came; the next request must not be ended in its place.
    if (!m_easy || !m_cancelled)
        return;
    m_multi->remove(m_easy);
    transferDone(m_easy, CURLE_ABORTED_BY_CALLBACK);
}

void HttpControl::transferDone(CURL *easy, CURLcode result)
{
    if (easy != m_easy)
        return;
    const QPointer<HttpControl> alive(this);
    flush();
    if (!alive)
        return;
    m_requestTime = m_requestClock.nsecsElapsed() / 1000;
    m_result = result;
    m_easy = nullptr;
    complete();
}
