#pragma once

#include "linkcheck/linkresolver.h"
#include "platform/httpeasy.h"
#include "platform/httprequest.h"
#include "platform/task.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <array>
#include <memory>

class LinkTree;

// One link check of a site: the start page, then one level routine per
// depth down to the chosen one (1 to 5). Each level fetches the pages the
// level above queued, marks their nodes, queues their links for the next
// level and checks the images of each page before the next page.
//
// The work is done in that order, as if one request ran at a time, and
// the tree, the queues and the missing titles are exactly those of such a
// run. Meanwhile the requests that the run will need next (the current
// page's images, the following pages of this level and of the next) are
// already on their way, several at once, and a fetched page is read as
// soon as it arrives; its result waits until the run comes to it. A
// request that the run turns out not to need is dropped at the end of its
// level. With one connection nothing is fetched ahead. Pages are read
// (decoded, scanned, their links resolved) on worker threads, one per
// connection; only the tree, the queues and the marks are worked on in
// the user-interface thread, in the run's order.
//
// The run is a coroutine: where it needs an answer that has not come yet
// it waits without holding the stack, so runs of other tabs go on and end
// on their own time meanwhile, and Stop ends it at once.
class LinkCrawl final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkCrawl)

public:
    struct Settings
    {
        QString startUrl;
        int depth = 2;
        bool internalOnly = true;
        int connections = 8;
        int connectionsPerHost = 8;
        // Proxy, user agent, time limits and page limit of every request;
        // url and method are set per request.
        HttpEasySetup request;
    };

    enum class End {
        Finished,
        Stopped,
        NotWeb,          // the start address is no http or https address
        StartUnreachable // the start page could not be fetched at all
    };

    // A page or image that could not be reached, for the message at the end.
    struct Unreachable
    {
        QString url;
        QString reason;
    };

    explicit LinkCrawl(LinkTree &tree, QObject *parent = nullptr);
    ~LinkCrawl() override;

    // Starts the whole check; finished() follows once, from the event loop.
    void start(const Settings &settings);
    // The whole check as a task (what start() runs): its value is how it
    // ended. One run at a time.
    Task<End> run(Settings settings);
    // Ends the run under way at once: transfers are cancelled, nodes not
    // checked stay "warning".
    void stop();
    bool running() const { return m_running; }

    const HttpError &startError() const { return m_startError; }
    const QStringList &missingTitles() const { return m_missingTitles; }
    const QStringList &levelList(int depth) const { return m_levels.at(depth); }
    int level() const { return m_level; }
    const QList<Unreachable> &unreachable() const { return m_unreachable; }
    int requestsSent() const { return m_requestsSent; }

    // "Checking " and at most 42 characters of the path, as the status line
    // shows an image check.
    static QString checkingText(const QString &path);
    // An address whose path ends in .exe or .zip is checked with HEAD.
    static bool isDownload(const QUrl &url);

Q_SIGNALS:
    // The status line: "N Bytes (path)" for a page, "Checking ..." for an
    // image, "" between requests.
    void status(const QString &text);
    void finished(LinkCrawl::End end);
    // The answer the run waits for has come (or the run was stopped); the
    // run resumes on it.
    void awaitedReady();

private:
    struct Found
    {
        QString text;
        LinkResolver::Kind kind;
        QString url;
        bool repeated = false;
    };
    struct Page
    {
        bool hasTitle = false;
        // Each address once, in the order first met; repeated says it
        // occurred again on the page.
        QList<Found> links;
        QList<Found> images;
    };
    struct Fetch;
    // A fetched page that waits for a reader.
    struct ToRead
    {
        int id = 0;
        HttpResponse response;
        QString url;
    };

    bool stopped() const { return m_stop; }
    Task<> levelRoutine(int depth);
    Task<> checkImages(int depth);
    Task<> addFound(Page page, QString pageKey, int depth);
    void markMultiple(const QString &url);
    // Pure, so it runs on a worker thread: the page's text decoded, its
    // links and images resolved and filtered.
    static Page readPage(HttpResponse response, const QUrl &requested, bool internalOnly, const QUrl &siteRoot);
    void pageRead(int id, Page page);
    // Hands the pages waiting for a reader to one, the awaited one first.
    void startReading();
    void complete(Fetch *fetch);

    // The answer to a request that the run needs now: taken from what was
    // fetched ahead, or fetched now. Nothing when the run was stopped.
    Task<std::unique_ptr<Fetch>> take(QString url, bool head, int level);
    Fetch *startFetch(const QString &url, bool head, int level, bool errorBody = false);
    void onFinished(int id, const HttpResponse &response);
    void onProgress(int id, qint64 bytes);
    void dropLevel(int level);
    void pump();
    bool planImage(const QString &url, int level);
    bool planPage(const QString &entry, int level);
    bool isStartPage(const QString &url) const { return m_startKeys.contains(url); }
    // True at most every few milliseconds: the run then lets the event loop
    // run once (the window repaints, Stop is seen).
    bool dueForTurn();
    QString requestKey(const QString &url, bool head) const { return (head ? u'H' : u'G') + url; }

    LinkTree &m_tree;
    HttpRequest *m_http = nullptr;
    Settings m_settings;
    QUrl m_siteRoot;
    QStringList m_startKeys; // the start page's address as typed and after redirects
    HttpError m_startOutcome;
    bool m_running = false;
    bool m_stop = false;
    bool m_ahead = false;
    int m_level = 0;
    int m_currentLevel = 0;
    int m_currentIndex = 0;
    std::array<QStringList, 7> m_levels;
    std::array<int, 7> m_imageCursor{};
    std::array<int, 7> m_planCursor{};
    QStringList m_missingTitles;
    QList<Unreachable> m_unreachable;
    HttpError m_startError;
    int m_requestsSent = 0;

    QHash<QString, Fetch *> m_fetches; // by requestKey
    QHash<int, Fetch *> m_byId;
    QHash<int, Fetch *> m_reading; // fetched, being read on a worker thread or waiting for one
    QList<ToRead> m_toRead;        // fetched, not yet handed to a reader
    QList<std::pair<QString, int>> m_imagePlans; // images of pages fetched ahead
    int m_inFlight = 0;
    int m_waiting = 0; // fetched ahead, not taken yet
    Fetch *m_awaited = nullptr;
    QElapsedTimer m_sinceYield;
    QThreadPool m_readers;
    Task<End> m_task; // last: a run ends before what it uses goes
};
