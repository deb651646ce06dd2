#pragma once

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <memory>

// What every HTTP request of the program shares, whichever control runs
// it (the blocking HttpControl, the non-blocking HttpRequest): one way to
// set a libcurl handle up, and one way to say why a transfer failed.
//
// The rules the set-up keeps: only http and https, on redirects too; an
// empty proxy switches proxies off, also those the environment names; a
// "Host:" line that repeats the URL's host is left to libcurl, which
// writes it with the port and anew for each redirect; time limits for the
// connection and for a transfer that moves nothing; and the page limit,
// which libcurl checks against a declared length before the body comes.
// The caller still counts the bytes it accepts against the limit, since a
// chunked or compressed body declares none.
struct HttpEasySetup
{
    enum class Method { Get, Post, Head };

    QString url;
    Method method = Method::Get;
    QString proxyServer;
    int proxyPort = 0;
    QString userAgent;
    QString referer;
    QString otherHeaders; // lines ended by CR LF
    QString contentType;  // POST only; form encoding when empty
    QByteArray postData;
    int connectTimeout = 30; // seconds
    int stallTimeout = 60;   // seconds
    // Seconds the whole request may take, redirects included; 0 = no limit.
    // The tools set RequestTimeLimitSeconds of endpoints.ini here.
    int timeLimit = 0;
    qint64 pageLimit = 0;    // bytes of body; 0 = no limit
};

namespace HttpEasy {

struct SlistDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

// What setUp made of a request, for a caller that sends the next request
// on the same handle: a request to the same address with the same header
// lines reads the address and builds the header list only once. The
// header list lives here until the next set-up that needs another one.
struct Made
{
    QString url;           // the address as given
    QByteArray encodedUrl; // what libcurl is given; empty when refused
    QString host;
    QString refusal;

    bool headersMade = false;
    QString otherHeaders;
    HttpEasySetup::Method method = HttpEasySetup::Method::Get;
    QString contentType;
    QString headerHost; // a "Host:" line naming it is left out
    std::unique_ptr<curl_slist, SlistDeleter> headers;
};

// Checks the address and sets the request's options on the handle. The
// header list goes to *headers; the caller keeps it until the transfer is
// removed. False, with the reason in *why, for an address the program does
// not request (another scheme, no host).
bool setUp(CURL *easy, const HttpEasySetup &setup, curl_slist **headers, QString *why);
// The same with what the handle's last set-up made: the list stays in
// *made, to be kept until the transfer is removed.
bool setUp(CURL *easy, const HttpEasySetup &setup, Made *made, QString *why);

// The reason a transfer failed for a transport failure (the control's
// number 26002): a sentence that says what happened, such as "The
// connection was refused by 127.0.0.1 port 8080." or "The server stopped
// sending: nothing arrived for 60 seconds.", with libcurl's own text
// where it adds something.
QString transportFailure(CURL *easy, CURLcode result, const char *errorBuffer, const HttpEasySetup &setup);

// Whether a transfer failed because it passed its total time limit.
bool pastTimeLimit(CURL *easy, CURLcode result, const HttpEasySetup &setup);

// "32 MB" for a whole number of megabytes, else the bytes.
QString sizeText(qint64 bytes);

} // namespace HttpEasy
