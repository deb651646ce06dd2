#include "linkcheck/linkcrawl.h"

#include <algorithm>
#include <utility>

#include "linkcheck/linktree.h"
#include "linkcheck/pagescanner.h"
#include "platform/textcodec.h"

#include <QSet>

namespace {

const QString FILE_PREFIX = QStringLiteral("FILE:");
const QString MULTIPLE = QStringLiteral("   (Multiple Instances)");
const QString WARNING = QStringLiteral("warning");

// The event loop runs (the window repaints, other runs go on, Stop is
// seen) at least this often while nodes are added.
constexpr qint64 YIELD_EVERY_MS = 25;
// Answers fetched ahead and not yet taken; each holds a page's links, not
// its body, so this bounds the memory of reading ahead.
constexpr int MAX_WAITING = 256;
// Pages fetched ahead go to a reader this many at a time: each hand-over
// wakes a sleeping thread, which costs the run's thread more than a small
// page costs the reader; the page the run waits for goes at once.
constexpr int READ_BATCH = 8;

bool isPageEntry(const QString &entry)
{
    return entry.startsWith(FILE_PREFIX);
}

QString pathOf(const QString &url)
{
    const QUrl parsed(url);
    QString path = parsed.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (parsed.hasQuery())
        path += u'?' + parsed.query(QUrl::FullyEncoded);
    return path;
}

// A page past the page limit exists: it is marked found, and the links of
// the part that was read are checked; its node says so.
QString truncatedText(qint64 limit)
{
    return QStringLiteral("Only the first %1 of this page were read (PageLimitMB in the [Network] section of "
                          "endpoints.ini).")
        .arg(HttpEasy::sizeText(limit));
}

} // namespace

struct LinkCrawl::Fetch
{
    QString key;
    QString url;
    bool head = false;
    int level = 0;
    int id = 0;
    bool done = false;
    bool taken = false;
    bool retried = false;
    bool isStart = false;
    HttpResponse response; // its body is dropped once the page is read
    Page page;
};

LinkCrawl::LinkCrawl(LinkTree &tree, QObject *parent)
    : QObject(parent)
    , m_tree(tree)
    , m_http(new HttpRequest(this))
{
    connect(m_http, &HttpRequest::finished, this, &LinkCrawl::onFinished);
    connect(m_http, &HttpRequest::progress, this, &LinkCrawl::onProgress);
}

LinkCrawl::~LinkCrawl()
{
    // A run still waiting ends here, with its locals.
    m_task.reset();
    // A reader still at work posts its result to us; once none runs, the
    // posted results go with this object.
    m_readers.waitForDone();
    qDeleteAll(m_fetches);
}

QString LinkCrawl::checkingText(const QString &path)
{
    if (path.size() <= 42)
        return QStringLiteral("Checking ") + path;
    return QStringLiteral("Checking ") + path.left(42) + QStringLiteral("... ");
}

bool LinkCrawl::isDownload(const QUrl &url)
{
    const QString path = url.path();
    return path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)
           || path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

void LinkCrawl::stop()
{
    m_stop = true;
    if (!m_running)
        return;
    m_http->cancelAll();
    Q_EMIT awaitedReady();
}

void LinkCrawl::start(const Settings &settings)
{
    if (m_running)
        return;
    m_task = run(settings);
    m_task.start([this] {
        const End end = m_task.result();
        // From the event loop, so a handler may start the next run or
        // destroy this object.
        QMetaObject::invokeMethod(this, [this, end] { Q_EMIT finished(end); }, Qt::QueuedConnection);
    });
}

Task<LinkCrawl::End> LinkCrawl::run(Settings settings)
{
    if (m_running)
        co_return End::Stopped;
    m_settings = settings;
    m_running = true;
    m_stop = false;
    m_ahead = settings.connections > 1;
    m_http->setConnectionLimits(settings.connections, settings.connectionsPerHost);
    m_readers.setMaxThreadCount(qMax(1, settings.connections));
    for (QStringList &list : m_levels)
        list = QStringList{QString()};
    m_imageCursor.fill(0);
    m_planCursor.fill(0);
    m_missingTitles = QStringList{QString()};
    m_unreachable.clear();
    m_startError = {};
    m_startKeys.clear();
    m_startOutcome = {};
    m_level = 0;
    m_currentLevel = 0;
    m_currentIndex = 0;
    m_requestsSent = 0;
    m_sinceYield.start();
    m_tree.clear();

    const auto finish = [this](End end) {
        m_http->cancelAll();
        qDeleteAll(m_fetches);
        m_fetches.clear();
        m_byId.clear();
        m_reading.clear();
        m_toRead.clear();
        m_imagePlans.clear();
        m_inFlight = 0;
        m_waiting = 0;
        m_running = false;
        Q_EMIT status(QString());
        return end;
    };

    const QString start = settings.startUrl.trimmed();
    m_siteRoot = QUrl(start);
    const QString scheme = m_siteRoot.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || m_siteRoot.host().isEmpty())
        co_return finish(End::NotWeb);

    m_tree.add(0, settings.startUrl, settings.startUrl, QStringLiteral("htmlfile"));
    if (m_stop)
        co_return finish(End::Stopped);

    // The start page: an error status still gives a body to read.
    startFetch(start, false, 0, true)->isStart = true;
    const std::unique_ptr<Fetch> page = co_await take(start, false, 0);
    if (!page)
        co_return finish(End::Stopped);
    const int number = page->response.error.number;
    if (number != 0 && number != HttpControl::ErrStatus) {
        m_startError = page->response.error;
        co_return finish(End::StartUnreachable);
    }
    // A link back to the start page, from any page, is the start page: it
    // is not fetched again (which would mark every link on it as found
    // twice), and its node shows how the start page answered.
    m_startKeys = QStringList{LinkResolver::keyOf(QUrl(start))};
    if (!page->response.effectiveUrl.isEmpty())
        m_startKeys << LinkResolver::keyOf(QUrl(page->response.effectiveUrl));
    m_startOutcome = page->response.error;
    if (!page->page.hasTitle && !page->response.bodySkipped)
        m_missingTitles.append(start);
    co_await addFound(std::move(page->page), settings.startUrl, 0);
    co_await checkImages(0);
    if (m_stop)
        co_return finish(End::Stopped);
    dropLevel(0);

    for (int depth = 1; depth <= qBound(1, settings.depth, 5); ++depth) {
        co_await levelRoutine(depth);
        if (m_stop)
            co_return finish(End::Stopped);
    }
    co_return finish(End::Finished);
}

Task<> LinkCrawl::levelRoutine(int depth)
{
    ++m_level;
    m_currentLevel = depth;
    QStringList &queue = m_levels[depth];
    const int count = int(queue.size());
    if (count == 1)
        co_return;
    for (int i = 0; i < count; ++i) {
        m_currentIndex = i;
        const QString entry = m_levels[depth].at(i);
        if (!isPageEntry(entry))
            continue; // empty, or an image the level above checked
        const QString url = entry.mid(FILE_PREFIX.size());
        int node = m_tree.find(entry);
        // At the first level a link that names the start page exactly as
        // typed is the start page, which is not fetched again.
        if (depth == 1 && m_tree.find(url) == 1)
            node = 1;
        if (node == 0)
            continue;
        if (m_tree.node(node).image != WARNING)
            continue;
        if (m_tree.node(node).text.contains(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
            m_tree.setImage(node, QStringLiteral("email"));
            continue;
        }
        if (isStartPage(url)) {
            if (m_startOutcome) {
                m_tree.setReason(node, m_startOutcome.description);
                m_tree.setImage(node, QStringLiteral("error"));
            } else {
                m_tree.setImage(node, QStringLiteral("ok"));
            }
            continue;
        }
        if (m_stop)
            co_return;
        const bool head = isDownload(QUrl(url));
        const std::unique_ptr<Fetch> page = co_await take(url, head, depth);
        if (!page)
            co_return;
        const HttpResponse &response = page->response;
        if (response.error) {
            m_tree.setReason(node, response.error.description);
            m_tree.setImage(node, QStringLiteral("error"));
            if (response.cause == HttpResponse::Cause::Unreachable)
                m_unreachable.append({url, response.error.description});
            continue;
        }
        m_tree.setImage(node, QStringLiteral("ok"));
        if (response.truncated)
            m_tree.setReason(node, truncatedText(m_settings.request.pageLimit));
        Q_EMIT status(QString::number(response.bytes) + QStringLiteral(" Bytes (") + pathOf(url) + u')');
        // A download checked with HEAD, or a file that is no HTML page (a
        // PDF, a text file), has no title to miss and no links to read.
        if (head || response.bodySkipped)
            continue;
        if (!page->page.hasTitle)
            m_missingTitles.append(url);
        co_await addFound(std::move(page->page), entry, depth);
        co_await checkImages(depth);
        if (m_stop)
            co_return;
    }
    dropLevel(depth);
}

Task<> LinkCrawl::checkImages(int depth)
{
    const QStringList &queue = m_levels[depth + 1];
    // Entries before the cursor are pages, checked images, or images whose
    // node was no longer pending; a later walk would pass over them again.
    for (int k = m_imageCursor[depth + 1]; k < queue.size(); ++k) {
        const QString entry = queue.at(k);
        if (entry.isEmpty() || isPageEntry(entry)) {
            m_imageCursor[depth + 1] = k + 1;
            continue;
        }
        const int node = m_tree.find(entry);
        if (node != 0) {
            if (m_tree.node(node).image != WARNING) {
                m_imageCursor[depth + 1] = k + 1;
                continue;
            }
            if (m_tree.node(node).text.contains(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
                m_tree.setImage(node, QStringLiteral("email"));
                m_imageCursor[depth + 1] = k + 1;
                continue;
            }
        }
        if (m_stop)
            co_return;
        Q_EMIT status(checkingText(pathOf(entry)));
        const std::unique_ptr<Fetch> image = co_await take(entry, true, depth);
        if (!image)
            co_return;
        m_levels[depth + 1][k] = QString();
        m_imageCursor[depth + 1] = k + 1;
        Q_EMIT status(QString());
        if (node != 0) {
            const HttpError &error = image->response.error;
            if (error) {
                m_tree.setReason(node, error.description);
                m_tree.setImage(node, QStringLiteral("error"));
                if (image->response.cause == HttpResponse::Cause::Unreachable)
                    m_unreachable.append({entry, error.description});
            } else {
                m_tree.setImage(node, QStringLiteral("img"));
            }
        }
        if (dueForTurn())
            co_await nextTurn();
    }
}

void LinkCrawl::markMultiple(const QString &url)
{
    int existing = m_tree.find(FILE_PREFIX + url);
    if (existing == 0)
        existing = m_tree.find(url);
    if (existing == 0)
        return;
    const QString &text = m_tree.node(existing).text;
    if (!text.contains(QLatin1String(" (Multiple Instances)"), Qt::CaseInsensitive))
        m_tree.setText(existing, text + MULTIPLE);
}

Task<> LinkCrawl::addFound(Page page, QString pageKey, int depth)
{
    const int parent = m_tree.find(pageKey);
    const auto add = [&](const Found &found, bool link) {
        const QString entry = link ? FILE_PREFIX + found.url : found.url;
        // Met before in this run: one node, marked once, and nothing more
        // queued, so the queues grow with the pages and images to check,
        // not with the links written.
        if (m_tree.find(entry) != 0) {
            markMultiple(found.url);
            return;
        }
        m_levels[depth + 1].append(entry);
        m_tree.add(parent, entry, found.text, WARNING);
        if (found.repeated)
            markMultiple(found.url);
    };
    for (const Found &found : std::as_const(page.links)) {
        add(found, true);
        if (dueForTurn())
            co_await nextTurn();
    }
    for (const Found &found : std::as_const(page.images)) {
        add(found, false);
        if (dueForTurn())
            co_await nextTurn();
    }
    pump();
}

LinkCrawl::Page LinkCrawl::readPage(HttpResponse response, const QUrl &requested, bool internalOnly,
                                    const QUrl &siteRoot)
{
    Page page;
    if (response.bodySkipped)
        return page;
    // Relative links are relative to where the page was found after any
    // redirect, as in a browser.
    const QUrl address = response.effectiveUrl.isEmpty() ? requested : QUrl(response.effectiveUrl);
    const QString text = TextCodec::decodePage(response.body, response.contentType);
    response.body = QByteArray(); // the text is what is read from here on

    // Each value is kept once, the first time it is met, and marked when it
    // occurs again: a page that repeats a link a million times holds one.
    struct Value
    {
        QString text;
        bool repeated = false;
    };
    QList<Value> linkValues;
    QList<Value> imageValues;
    QHash<QString, qsizetype> seenLinks;
    QHash<QString, qsizetype> seenImages;
    const PageLinks links = PageScanner::scan(text, [&](bool image, QString value) {
        QList<Value> &values = image ? imageValues : linkValues;
        QHash<QString, qsizetype> &seen = image ? seenImages : seenLinks;
        if (const auto known = seen.constFind(value); known != seen.cend()) {
            values[known.value()].repeated = true;
            return;
        }
        seen.insert(value, values.size());
        values.append({std::move(value), false});
    });
    page.hasTitle = links.hasTitle;
    const QUrl base = links.baseHref.isEmpty() ? QUrl() : address.resolved(QUrl(links.baseHref));

    // A value written the same way resolves the same way, so each is
    // resolved once; values written apart may resolve alike, and are one
    // address then.
    const auto collect = [&](const QList<Value> &values, QList<Found> &out, bool link) {
        QHash<QString, qsizetype> byUrl;
        for (const Value &value : values) {
            const LinkResolver::Result r = LinkResolver::resolve(address, base, value.text);
            bool keep = false;
            if (link) {
                // Mail links are kept whatever the filter says: they are
                // never requested, and the tree offers to write to them.
                keep = r.kind == LinkResolver::Kind::Mail
                       || (r.kind == LinkResolver::Kind::Web
                           && (!internalOnly || LinkResolver::isInternal(QUrl(r.url), siteRoot)));
            } else {
                keep = r.kind == LinkResolver::Kind::Web;
            }
            if (!keep)
                continue;
            if (const auto same = byUrl.constFind(r.url); same != byUrl.cend()) {
                out[same.value()].repeated = true;
                continue;
            }
            byUrl.insert(r.url, out.size());
            out.append({value.text.trimmed(), r.kind, r.url, value.repeated});
        }
    };
    collect(linkValues, page.links, true);
    collect(imageValues, page.images, false);
    return page;
}

LinkCrawl::Fetch *LinkCrawl::startFetch(const QString &url, bool head, int level, bool errorBody)
{
    auto *fetch = new Fetch;
    fetch->key = requestKey(url, head);
    fetch->url = url;
    fetch->head = head;
    fetch->level = level;
    HttpEasySetup setup = m_settings.request;
    setup.url = url;
    setup.method = head ? HttpEasySetup::Method::Head : HttpEasySetup::Method::Get;
    HttpRequest::Options options;
    options.htmlOnly = true;
    options.errorBodies = errorBody;
    options.keepPartial = true;
    m_fetches.insert(fetch->key, fetch);
    ++m_inFlight;
    ++m_requestsSent;
    fetch->id = m_http->start(setup, options);
    m_byId.insert(fetch->id, fetch);
    return fetch;
}

Task<std::unique_ptr<LinkCrawl::Fetch>> LinkCrawl::take(QString url, bool head, int level)
{
    const QString key = requestKey(url, head);
    Fetch *fetch = m_fetches.value(key);
    if (!fetch)
        fetch = startFetch(url, head, level);
    fetch->taken = true;
    if (fetch->done)
        --m_waiting;
    pump();
    m_awaited = fetch;
    if (!fetch->done)
        startReading();
    while (!fetch->done && !m_stop)
        co_await signalOf(this, &LinkCrawl::awaitedReady);
    m_awaited = nullptr;
    if (!fetch->done || m_stop)
        co_return nullptr;
    m_fetches.remove(key);
    std::unique_ptr<Fetch> owned(fetch);
    if (dueForTurn())
        co_await nextTurn();
    co_return owned;
}

void LinkCrawl::onFinished(int id, const HttpResponse &response)
{
    Fetch *fetch = m_byId.take(id);
    if (!fetch)
        return; // dropped or stopped
    // A server that does not answer HEAD is asked with GET, whose body is
    // not read unless it is a page.
    if (fetch->head && !fetch->retried && (response.statusCode == 405 || response.statusCode == 501)) {
        fetch->retried = true;
        HttpEasySetup setup = m_settings.request;
        setup.url = fetch->url;
        HttpRequest::Options options;
        options.htmlOnly = true;
        options.keepPartial = true;
        fetch->id = m_http->start(setup, options);
        m_byId.insert(fetch->id, fetch);
        return;
    }
    // A site whose start address moves (http to https, a host without
    // "www." to one with) is the site the start page is found at.
    if (fetch->isStart && !response.effectiveUrl.isEmpty())
        m_siteRoot = QUrl(response.effectiveUrl);
    fetch->response = response;
    fetch->response.body = QByteArray();
    if (fetch->head || response.body.isEmpty()) {
        complete(fetch);
        return;
    }
    m_reading.insert(id, fetch);
    m_toRead.append({id, response, fetch->url});
    if (fetch == m_awaited || m_toRead.size() >= READ_BATCH)
        startReading();
}

void LinkCrawl::startReading()
{
    if (m_toRead.isEmpty())
        return;
    if (m_awaited) {
        const int awaited = m_awaited->id;
        const auto first = std::find_if(m_toRead.begin(), m_toRead.end(),
                                        [awaited](const ToRead &read) { return read.id == awaited; });
        if (first != m_toRead.end() && first != m_toRead.begin())
            std::rotate(m_toRead.begin(), first, first + 1);
    }
    m_readers.start([this, batch = std::exchange(m_toRead, {}), internalOnly = m_settings.internalOnly,
                     root = m_siteRoot]() mutable {
        for (ToRead &read : batch) {
            Page page = readPage(std::move(read.response), QUrl(read.url), internalOnly, root);
            // Each page as soon as it is read: the run may be waiting for it.
            QMetaObject::invokeMethod(
                this, [this, id = read.id, page = std::move(page)]() mutable { pageRead(id, std::move(page)); },
                Qt::QueuedConnection);
        }
    });
}

void LinkCrawl::onProgress(int id, qint64 bytes)
{
    // The status line follows the page the run waits for as it arrives.
    if (!m_awaited || m_awaited->id != id || m_awaited->head || m_awaited->done)
        return;
    Q_EMIT status(QString::number(bytes) + QStringLiteral(" Bytes (") + pathOf(m_awaited->url) + u')');
}

void LinkCrawl::pageRead(int id, Page page)
{
    Fetch *fetch = m_reading.take(id);
    if (!fetch)
        return; // dropped or stopped meanwhile
    fetch->page = std::move(page);
    complete(fetch);
}

void LinkCrawl::complete(Fetch *fetch)
{
    --m_inFlight;
    fetch->done = true;
    if (fetch == m_awaited) {
        Q_EMIT awaitedReady();
        return;
    }
    if (!fetch->taken) {
        ++m_waiting;
        // Its images will be checked right after it; ask for them now.
        for (const Found &image : std::as_const(fetch->page.images))
            m_imagePlans.append({image.url, fetch->level});
    }
    pump();
}

void LinkCrawl::dropLevel(int level)
{
    for (auto it = m_fetches.begin(); it != m_fetches.end();) {
        Fetch *fetch = it.value();
        if (fetch->level > level || fetch->taken) {
            ++it;
            continue;
        }
        if (!fetch->done) {
            if (m_byId.remove(fetch->id))
                m_http->cancel(fetch->id);
            if (m_reading.remove(fetch->id)) {
                const int id = fetch->id;
                m_toRead.removeIf([id](const ToRead &read) { return read.id == id; });
            }
            --m_inFlight;
        } else {
            --m_waiting;
        }
        delete fetch;
        it = m_fetches.erase(it);
    }
    m_imagePlans.removeIf([level](const std::pair<QString, int> &plan) { return plan.second <= level; });
}

bool LinkCrawl::planImage(const QString &url, int level)
{
    const int node = m_tree.find(url);
    if (node != 0 && m_tree.node(node).image != WARNING)
        return false;
    if (Fetch *fetch = m_fetches.value(requestKey(url, true))) {
        fetch->level = qMax(fetch->level, level);
        return false;
    }
    startFetch(url, true, level);
    return true;
}

bool LinkCrawl::planPage(const QString &entry, int level)
{
    if (!isPageEntry(entry))
        return false;
    const int node = m_tree.find(entry);
    if (node == 0 || m_tree.node(node).image != WARNING
        || m_tree.node(node).text.contains(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return false;
    const QString url = entry.mid(FILE_PREFIX.size());
    if ((level == 1 && m_tree.find(url) == 1) || isStartPage(url))
        return false;
    const bool head = isDownload(QUrl(url));
    if (Fetch *fetch = m_fetches.value(requestKey(url, head))) {
        fetch->level = qMax(fetch->level, level);
        return false;
    }
    startFetch(url, head, level);
    return true;
}

void LinkCrawl::pump()
{
    if (!m_ahead || m_stop || !m_running)
        return;
    const int window = m_settings.connections * 2;
    const int depth = qBound(1, m_settings.depth, 5);
    const int d = m_currentLevel;
    const auto full = [&] { return m_inFlight >= window || m_waiting >= MAX_WAITING; };

    // 1. The images of the page in hand, checked next.
    const QStringList &next = m_levels[d + 1];
    for (int k = m_imageCursor[d + 1]; k < next.size() && !full(); ++k) {
        const QString &entry = next.at(k);
        if (!entry.isEmpty() && !isPageEntry(entry))
            planImage(entry, d);
    }
    // 2. The images of pages fetched ahead.
    while (!m_imagePlans.isEmpty() && !full()) {
        const auto [url, level] = m_imagePlans.takeFirst();
        planImage(url, level);
    }
    // 3. The following pages of this level, then 4. those of the next one.
    for (int q = d; q <= qMin(d + 1, depth) && !full(); ++q) {
        if (q == 0)
            continue;
        const QStringList &queue = m_levels[q];
        int &cursor = m_planCursor[q];
        if (q == d)
            cursor = qMax(cursor, m_currentIndex + 1);
        while (cursor < queue.size() && !full())
            planPage(queue.at(cursor++), q);
    }
}

bool LinkCrawl::dueForTurn()
{
    if (m_sinceYield.elapsed() < YIELD_EVERY_MS)
        return false;
    m_sinceYield.restart();
    return true;
}
