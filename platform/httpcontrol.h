#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "platform/httpeasy.h"
#include "platform/errorcode.h"
#include "platform/task.h"

#include <curl/curl.h>

#include <memory>

class CurlMulti;
class WholeFile;

// The outcome of a request: number 0 when it went well, else one of the
// control's error numbers with a description.
using HttpError = ErrorCode;

// The HTTP client control that every tool drives: set the members one by
// one, then start the action. A run awaits perform(action), which ends when
// the transfer is over; meanwhile the event loop keeps running, so the
// window repaints, Stop buttons and other tabs' runs work, and DataArrived
// delivers the body chunk by chunk. Writing ActionCancel from any handler
// ends the transfer under way; destroying the run that awaits it too.
//
// Only http and https are spoken, on redirects too. A silent server ends
// with error 26002 after the connect timeout or the low-speed limit; the
// description of a 26002 says what happened (refused, timed out, name not
// found, TLS, cut short).
//
// A request ends with 0 only for a transfer that finished. One that ends
// any other way (a cancel, the control destroyed under it) ends with
// 20302, and the control takes the next request at once.
//
// The body of one request is bounded by the page limit (pageLimit(), set
// from endpoints.ini by ToolContext::prepareHttp): past it the transfer
// ends with ErrPageTooLarge, whatever the server sends, and a LocalFile is
// left as it was.
class HttpControl final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpControl)

public:
    enum Action { ActionCancel = 0, ActionGet = 1, ActionPost = 2, ActionHead = 3, ActionReset = 4 };

    // The server cannot be reached (also: refused scheme, time-out).
    static constexpr int ErrCannotConnect = 26002;
    // The server answered with an error status; the description holds it.
    static constexpr int ErrStatus = 20152;
    // The transfer was ended by ActionCancel.
    static constexpr int ErrInterrupted = 20302;
    // A request was started while this control was still busy.
    static constexpr int ErrBusy = 20100;
    // The local file could not be written.
    static constexpr int ErrLocalFile = 75;
    // The body passed the page limit; the description names the limit.
    static constexpr int ErrPageTooLarge = 20160;

    // The limit of a control that was never told otherwise.
    static constexpr qint64 DefaultPageLimit = 32 * 1024 * 1024;

    explicit HttpControl(QObject *parent = nullptr);
    ~HttpControl() override;

    bool NetLoaded() const { return m_netLoaded; }
    void setNetLoaded(bool loaded) { m_netLoaded = loaded; }

    QString URL() const { return m_url; }
    void setURL(const QString &url) { m_url = url; }
    QString URLScheme() const;
    // Gives a URL without a scheme the scheme; a URL that has http or
    // https keeps its own, so "http" written after an https URL is no
    // downgrade.
    void setURLScheme(const QString &scheme);
    QString URLHost() const;
    QString URLPath() const;

    QString ProxyServer() const { return m_proxyServer; }
    void setProxyServer(const QString &server) { m_proxyServer = server; }
    int ProxyPort() const { return m_proxyPort; }
    void setProxyPort(int port) { m_proxyPort = port; }

    QString ContentType() const { return m_contentType; }
    void setContentType(const QString &type) { m_contentType = type; }
    QByteArray PostData() const { return m_postData; }
    void setPostData(const QByteArray &data) { m_postData = data; }
    QString Referer() const { return m_referer; }
    void setReferer(const QString &referer) { m_referer = referer; }
    QString UserAgent() const { return m_userAgent; }
    void setUserAgent(const QString &agent) { m_userAgent = agent; }
    QString OtherHeaders() const { return m_otherHeaders; }
    void setOtherHeaders(const QString &headers) { m_otherHeaders = headers; }
    QString LocalFile() const { return m_localFile; }
    void setLocalFile(const QString &path) { m_localFile = path; }

    // 1 GET, 2 POST, 3 HEAD: the request and its outcome, once it is over.
    Task<HttpError> perform(int action);
    // Starts 1, 2 or 3 and returns at once: a refusal (busy, a bad address,
    // a local file that cannot be written) as its error, else 0 and
    // finished() follows from the event loop.
    HttpError start(int action);
    // 0 cancels the transfer under way; 4 resets every member; 1, 2 and 3
    // start as start() does.
    HttpError setAction(int action);

    bool busy() const { return m_easy != nullptr; }

    // Time limits in seconds: for the connection, and for a transfer that
    // moves no data at all.
    void setTimeouts(int connectSeconds, int stallSeconds);
    // Seconds a whole request may take; 0 (the default) sets no limit.
    void setTimeLimit(int seconds) { m_timeLimit = qMax(0, seconds); }
    // Bytes of body one request may bring (in DataArrived and LocalFile
    // together); 0 lifts the limit.
    void setPageLimit(qint64 bytes) { m_pageLimit = qMax<qint64>(0, bytes); }
    qint64 pageLimit() const { return m_pageLimit; }

    // What the last transfer answered.
    int statusCode() const { return m_statusCode; }
    QString statusLine() const { return m_statusLine; }
    QString responseHeader(const QString &name) const;
    QString responseContentType() const { return responseHeader(QStringLiteral("Content-Type")); }
    qint64 bytesReceived() const { return m_bytes; }
    // How long the last request took by the program's own clock, in
    // microseconds: from the moment it was handed to libcurl, its options
    // set, to its end, the data handlers' work on the way included, not
    // that of finished()'s handlers. -1 until that end, and for a request
    // refused at the start.
    qint64 requestTime() const { return m_requestTime; }

Q_SIGNALS:
    void DataArrived(qint64 bytesSoFar, const QByteArray &chunk);
    // Body bytes so far, when DataArrived would come, without the bytes:
    // for a handler that only counts them. While no handler takes
    // DataArrived the body is not held at all (a LocalFile is written as
    // ever), so a request whose body no one reads costs no copy of it.
    void Received(qint64 bytesSoFar);
    // Once per started request, from the event loop; request counts the
    // requests of this control.
    void finished(const HttpError &error, quint64 request);

private:
    struct EasyDeleter
    {
        void operator()(CURL *e) const { curl_easy_cleanup(e); }
    };
    static size_t writeCallback(char *data, size_t size, size_t count, void *self);
    static size_t headerCallback(char *data, size_t size, size_t count, void *self);
    static int progressCallback(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    void reset();
    void complete();
    void flush();
    void abortTransfer();
    void transferDone(CURL *easy, CURLcode result);
    HttpError outcome(CURLcode result) const;
    void dropTransfer();

    bool m_netLoaded = false;
    QString m_url;
    QString m_proxyServer;
    int m_proxyPort = 0;
    QString m_contentType;
    QByteArray m_postData;
    QString m_referer;
    QString m_userAgent;
    QString m_otherHeaders;
    QString m_localFile;
    int m_connectTimeout = 30;
    int m_stallTimeout = 60;
    int m_timeLimit = 0;
    qint64 m_pageLimit = DefaultPageLimit;
    HttpEasySetup m_setup; // of the request under way, for its failure text

    CurlMulti *m_multi = nullptr;
    HttpEasy::Made m_made; // the address and header list of the last request, for the next
    std::unique_ptr<CURL, EasyDeleter> m_easyHandle; // after m_made: goes before the list it points to
    std::unique_ptr<WholeFile> m_file;
    CURL *m_easy = nullptr; // set while a transfer runs
    quint64 m_request = 0;
    QElapsedTimer m_requestClock;
    qint64 m_requestTime = -1;
    bool m_cancelled = false;
    bool m_fileFailed = false;
    bool m_paused = false;
    bool m_tooLarge = false;
    bool m_encoded = false; // the body comes packed (Content-Encoding)
    bool m_holdBody = true; // a DataArrived handler takes the bytes
    qint64 m_uncounted = 0; // body bytes taken, not yet in m_bytes, when they are not held
    qint64 m_accepted = 0; // body bytes taken from libcurl
    CURLcode m_result = CURLE_OK;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};

    QByteArray m_pending;
    qint64 m_bytes = 0;
    int m_statusCode = 0;
    QString m_statusLine;
    QList<std::pair<QString, QString>> m_responseHeaders;
};
