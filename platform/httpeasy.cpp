/*
 * Translates one request description into libcurl options on a handle, and translates the result
 * code of a failed transfer back into a sentence for the user. The set-up half parses the address,
 * refuses what may not be requested before touching the handle, then sets address, limits, proxy,
 * method and header list. The failure half reads timings and the OS error from the handle, so it
 * has to run before that handle is reset or cleaned up. Both halves must be given the same
 * HttpEasySetup, because the sentences quote its host, port and time limits.
 */
#include "platform/httpeasy.h"

#include <cerrno>

#include <QStringList>
#include <QUrl>

namespace {

constexpr qint64 MEGABYTE = 1024 * 1024;

// Shared by set-up and failure text, so both read host and port from the address in the same way,
// with surrounding blanks ignored.
QUrl parsedUrl(const QString &text)
{
    return QUrl(text.trimmed(), QUrl::TolerantMode);
}

// Prefers the error buffer, which libcurl fills with specifics of this transfer; a null or blank
// buffer falls back to the general text for the code.
QString detail(CURLcode result, const char *errorBuffer)
{
    QString text = QString::fromUtf8(errorBuffer ? errorBuffer : "").trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(result));
    return text;
}

// Gives 0 both without a handle and when libcurl recorded no OS error, so a comparison with an
// errno constant then simply fails.
long osError(CURL *easy)
{
    long error = 0;
    if (easy)
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &error);
    return error;
}

bool isTlsFailure(CURLcode result)
{
    switch (result) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace HttpEasy {

// The request's own header lines, with the Content-Type of a POST.
curl_slist *headerList(const HttpEasySetup &setup, const QString &host);

// Starts from an empty Made, so the address is parsed and the list built on each call. Ownership
// of the list passes to the caller through release(); after a refusal *headers is null.
bool setUp(CURL *easy, const HttpEasySetup &setup, curl_slist **headers, QString *why)
{
    Made made;
    const bool ok = setUp(easy, setup, &made, why);
    *headers = made.headers.release();
    return ok;
}

bool setUp(CURL *easy, const HttpEasySetup &setup, Made *made, QString *why)
{
    // The second half of the test catches a fresh Made whose url equals an empty setup.url:
    // neither a result nor a refusal is stored, so the address is still parsed. A refusal is
    // remembered too, and the same bad address is refused again without parsing.
    if (made->url != setup.url || (made->encodedUrl.isEmpty() && made->refusal.isEmpty())) {
        made->url = setup.url;
        made->encodedUrl.clear();
        made->host.clear();
        made->refusal.clear();
        const QUrl url = parsedUrl(setup.url);
        const QString scheme = url.scheme().toLower();
        // An address without a scheme, such as "example.com/a", is refused here as well, since its
        // scheme is empty.
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            made->refusal = QStringLiteral("Only http and https addresses can be requested: %1").arg(setup.url);
        else if (url.host().isEmpty())
            made->refusal = QStringLiteral("The address names no host: %1").arg(setup.url);
        else {
            made->encodedUrl = url.toEncoded();
            made->host = url.host();
        }
    }
    if (!made->refusal.isEmpty()) {
        *why = made->refusal;
        return false;
    }

    // libcurl copies string options, so the temporaries passed here and below may die after the
    // call. The header list is the exception.
    curl_easy_setopt(easy, CURLOPT_URL, made->encodedUrl.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    // The sentence for CURLE_TOO_MANY_REDIRECTS in transportFailure spells out this 10; change
    // both together.
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // At least 1, because libcurl takes 0 as its own default connect timeout, and a low-speed time
    // of 0 as no stall check.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long(qMax(1, setup.connectTimeout)));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(qMax(1, setup.stallTimeout)));
    if (setup.pageLimit > 0)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(setup.pageLimit));
    // A page that trickles stays above the low-speed limit for ever; the
    // total limit ends it.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, long(qMax(0, setup.timeLimit)));

    // An empty proxy text switches proxies off altogether, also those the
    // environment names: with "UseProxy" off no request goes through one.
    QByteArray proxy;
    if (!setup.proxyServer.trimmed().isEmpty()) {
        QString server = setup.proxyServer.trimmed();
        if (!server.contains(QLatin1String("://")))
            server.prepend(QStringLiteral("http://"));
        proxy = server.toUtf8();
        curl_easy_setopt(easy, CURLOPT_PROXYPORT, long(setup.proxyPort));
    }
    // constData() of an empty QByteArray points to an empty string, not null; a null pointer would
    // let libcurl take a proxy from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.constData());

    if (!setup.userAgent.isEmpty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, setup.userAgent.toUtf8().constData());
    if (!setup.referer.isEmpty())
        curl_easy_setopt(easy, CURLOPT_REFERER, setup.referer.toUtf8().constData());

    // Compares exactly the inputs headerList reads; a new input there must be added here, or a
    // stale list is sent. headersMade is needed because a null list is a valid result, for example
    // for a GET without extra lines.
    const bool sameHeaders = made->headersMade && made->otherHeaders == setup.otherHeaders
                             && made->method == setup.method && made->contentType == setup.contentType
                             && made->headerHost == made->host;
    if (!sameHeaders) {
        // Frees the old list while the handle may still point to it, until CURLOPT_HTTPHEADER is
        // set below. So this must not run while a transfer on the handle is under way.
        made->headers.reset(headerList(setup, made->host));
        made->headersMade = true;
        made->otherHeaders = setup.otherHeaders;
        made->method = setup.method;
        made->contentType = setup.contentType;
        made->headerHost = made->host;
    }
    switch (setup.method) {
    case HttpEasySetup::Method::Post:
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The size goes first: COPYPOSTFIELDS copies that many bytes at once, and without it would
        // stop at the first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(setup.postData.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, setup.postData.constData());
        break;
    case HttpEasySetup::Method::Head:
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        break;
    case HttpEasySetup::Method::Get:
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        break;
    }
    // libcurl keeps only the pointer, so the list must outlive the transfer. Null is allowed and
    // drops an earlier list.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, made->headers.get());
    return true;
}

// Returns a list the caller must free, or null when there is nothing to add.
curl_slist *headerList(const HttpEasySetup &setup, const QString &host)
{
    curl_slist *list = nullptr;
    const QStringList extra = setup.otherHeaders.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString &rawLine : extra) {
        QString line = rawLine;
        // Splitting took only CR LF pairs; a lone CR or LF is removed so that one piece stays one
        // header: "A: 1\nB: 2" gives "A: 1B: 2".
        line.remove(u'\r').remove(u'\n');
        if (line.trimmed().isEmpty())
            continue;
        // The callers add "Host: " with the URL's host. libcurl writes that
        // header itself, with the port and anew for each redirect target,
        // which a fixed copy would get wrong.
        if (line.startsWith(QLatin1String("Host:"), Qt::CaseInsensitive)
            && line.mid(5).trimmed().compare(host, Qt::CaseInsensitive) == 0)
            continue;
        // A Host line that differs from the URL's host, even just by a port as in "Host:
        // example.com:8080", gets this far and replaces libcurl's own.
        list = curl_slist_append(list, line.toUtf8().constData());
    }
    if (setup.method == HttpEasySetup::Method::Post) {
        const QString type = setup.contentType.isEmpty() ? QStringLiteral("application/x-www-form-urlencoded")
                                                         : setup.contentType;
        list = curl_slist_append(list, ("Content-Type: " + type).toUtf8().constData());
        // A name without a value suppresses libcurl's own "Expect: 100-continue", and with it the
        // wait for the server's go-ahead before a large body.
        list = curl_slist_append(list, "Expect:");
    }
    return list;
}

// The total time limit is tested first because it shares CURLE_OPERATION_TIMEDOUT with the connect
// and stall limits. A null handle is accepted, but then a timeout reads as a connection that never
// came about.
QString transportFailure(CURL *easy, CURLcode result, const char *errorBuffer, const HttpEasySetup &setup)
{
    const QUrl url = parsedUrl(setup.url);
    const QString host = url.host();
    const int port = url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    const QString why = detail(result, errorBuffer);

    if (pastTimeLimit(easy, result, setup))
        return QStringLiteral("The request took too long: it had not ended after %1 seconds "
                              "(RequestTimeLimitSeconds in the [Network] section of endpoints.ini).")
            .arg(setup.timeLimit);

    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("The host name was not found: %1.").arg(host);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("The proxy server's name was not found: %1.").arg(setup.proxyServer.trimmed());
    case CURLE_COULDNT_CONNECT:
        if (osError(easy) == ECONNREFUSED)
            return QStringLiteral("The connection was refused by %1 port %2.").arg(host).arg(port);
        return QStringLiteral("The server could not be reached (%1).").arg(why);
    case CURLE_OPERATION_TIMEDOUT: {
        // Stays 0 until the connection is made, which tells a connect timeout from a stall.
        curl_off_t connected = 0;
        if (easy)
            curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
        if (connected == 0)
            return QStringLiteral("The connection timed out: %1 did not answer within %2 seconds.")
                .arg(host)
                .arg(setup.connectTimeout);
        // The stall limit is a speed: less than a byte a second over the
        // stall time. A server that trickles has sent something.
        curl_off_t body = 0;
        long head = 0;
        if (easy) {
            curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &body);
            curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &head);
        }
        // Header bytes count too: with 180 bytes of headers and no body the text says 180 bytes
        // had arrived, not that the server was silent.
        if (body + head > 0)
            return QStringLiteral("The server sent too slowly: less than a byte a second for %1 seconds, "
                                  "after %2 bytes had arrived.")
                .arg(setup.stallTimeout)
                .arg(qint64(body + head));
        return QStringLiteral("The server stopped sending: nothing arrived for %1 seconds.").arg(setup.stallTimeout);
    }
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        if (osError(easy) == ECONNRESET)
            return QStringLiteral("The connection was cut short: the server reset it.");
        return QStringLiteral("The connection was cut short (%1).").arg(why);
    case CURLE_UNSUPPORTED_PROTOCOL:
        // libcurl gives the same code for an answer that is no HTTP at all
        // (the server sent bytes before or instead of a status line).
        if (why.contains(QLatin1String("HTTP/0.9")))
            return QStringLiteral("The server's answer was not HTTP: it did not begin with a status line (%1).").arg(why);
        return QStringLiteral("Only http and https addresses can be requested (%1).").arg(why);
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("The address redirects in a loop: it was still redirected after 10 redirects (%1).")
            .arg(why);
    default:
        break;
    }
    // Codes not listed in isTlsFailure end with libcurl's bare text.
    if (isTlsFailure(result))
        return QStringLiteral("The secure (TLS) connection failed (%1).").arg(why);
    return why;
}

bool pastTimeLimit(CURL *easy, CURLcode result, const HttpEasySetup &setup)
{
    if (result != CURLE_OPERATION_TIMEDOUT || setup.timeLimit <= 0 || !easy)
        return false;
    // The other time limits (connection, stall) end the transfer with the
    // same code; only this one ends it at the whole time.
    curl_off_t total = 0;
    curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &total);
    // Microseconds, with a tenth of a second of slack for a measured time just under the limit:
    // for 30 seconds the threshold is 29900000. The cast comes before the multiplication because
    // 3600 * 1000000 would overflow an int.
    return total >= curl_off_t(setup.timeLimit) * 1000000 - 100000;
}

// 33554432 gives "32 MB" and 1572864 gives "1572864 bytes". The lower bound keeps 0, also
// divisible, at "0 bytes".
QString sizeText(qint64 bytes)
{
    if (bytes >= MEGABYTE && bytes % MEGABYTE == 0)
        return QStringLiteral("%1 MB").arg(bytes / MEGABYTE);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace HttpEasy
