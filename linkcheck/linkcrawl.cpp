#include "linkcheck/linkcrawl.h"

#include "linkcheck/linktree.h"
#include "linkcheck/pagescanner.h"
#include "platform/textcodec.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

namespace {

const QString FILE_PREFIX = QStringLiteral("FILE:");
const QString MULTIPLE = QStringLiteral("   (Multiple Instances)");
const QString WARNING = QStringLiteral("warning");

// The window repaints and Stop is seen at least this often while pages
// are read and nodes added.
constexpr qint64 YIELD_EVERY_MS = 25;
// Answers fetched ahead and not yet taken; each holds a page's links, not
// its body, so this bounds the memory of reading ahead.
constexpr int MAX_WAITING = 256;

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
}

LinkCrawl::~LinkCrawl()
{
    // A reader still at work posts its result to us; once none runs, the
    // posted results go with this object.
    m_readers.waitForDone();
    qDeleteAll(m_fetches);
    if (m_loop)
        m_loop->quit();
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
    if (m_loop)
        m_loop->quit();
}

LinkCrawl::End LinkCrawl::run(const Settings &settings)
{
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
        return finish(End::NotWeb);

    m_tree.add(0, settings.startUrl, settings.startUrl, QStringLiteral("htmlfile"));
    if (m_stop)
        return finish(End::Stopped);

    // The start page: an error status still gives a body to read.
    startFetch(start, false, 0, true)->isStart = true;
    const std::unique_ptr<Fetch> page = take(start, false, 0);
    if (!page)
        return finish(End::Stopped);
    const int number = page->response.error.number;
    if (number != 0 && number != HttpControl::ErrStatus) {
        m_startError = page->response.error;
        return finish(End::StartUnreachable);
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
    addFound(page->page, settings.startUrl, 0);
    checkImages(0, 1);
    if (m_stop)
        return finish(End::Stopped);
    dropLevel(0);

    // The driver calls every level down to the depth, also after a stop:
    // each stopped level only counts itself.
    for (int depth = 1; depth <= qBound(1, settings.depth, 5); ++depth) {
        levelRoutine(depth);
        if (m_stop)
            return finish(End::Stopped);
    }
    return finish(End::Finished);
}

void LinkCrawl::levelRoutine(int depth)
{
    ++m_level;
    m_currentLevel = depth;
    QStringList &queue = m_levels[depth];
    const int count = int(queue.size());
    if (count == 1)
        return;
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
            return;
        const bool head = isDownload(QUrl(url));
        const std::unique_ptr<Fetch> page = take(url, head, depth);
        if (!page)
            return;
        const HttpResponse &response = page->response;
        if (response.error) {
            m_tree.setReason(node, response.error.description);
            m_tree.setImage(node, QStringLiteral("error"));
            if (response.error.number == HttpControl::ErrCannotConnect)
                m_unreachable.append({url, response.error.description});
            continue;
        }
        m_tree.setImage(node, QStringLiteral("ok"));
        Q_EMIT status(QString::number(response.bytes) + QStringLiteral(" Bytes (") + pathOf(url) + u')');
        // A download checked with HEAD, or a file that is no HTML page (a
        // PDF, a text file), has no title to miss and no links to read.
        if (head || response.bodySkipped)
            continue;
        if (!page->page.hasTitle)
            m_missingTitles.append(url);
        addFound(page->page, entry, depth);
        checkImages(depth, node);
        if (m_stop)
            return;
    }
    dropLevel(depth);
}

void LinkCrawl::checkImages(int depth, int owner)
{
    Q_UNUSED(owner)
    QStringList &queue = m_levels[depth + 1];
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
            return;
        Q_EMIT status(checkingText(pathOf(entry)));
        const std::unique_ptr<Fetch> image = take(entry, true, depth);
        if (!image)
            return;
        m_levels[depth + 1][k] = QString();
        m_imageCursor[depth + 1] = k + 1;
        Q_EMIT status(QString());
        if (node != 0) {
            const HttpError &error = image->response.error;
            if (error) {
                m_tree.setReason(node, error.description);
                m_tree.setImage(node, QStringLiteral("error"));
                if (error.number == HttpControl::ErrCannotConnect)
                    m_unreachable.append({entry, error.description});
            } else {
                m_tree.setImage(node, QStringLiteral("img"));
            }
        }
        yieldNow();
    }
}

void LinkCrawl::addFound(const Page &page, const QString &pageKey, int depth)
{
    QStringList &queue = m_levels[depth + 1];
    const int parent = m_tree.find(pageKey);
    const auto add = [&](const Found &found, bool link) {
        const QString entry = link ? FILE_PREFIX + found.url : found.url;
        queue.append(entry);
        if (m_tree.add(parent, entry, found.text, WARNING) == 0) {
            // Met before in this run: one node, marked once, and only its
            // first queue entry is fetched or checked.
            int existing = m_tree.find(FILE_PREFIX + found.url);
            if (existing == 0)
                existing = m_tree.find(found.url);
            if (existing != 0) {
                const QString &text = m_tree.node(existing).text;
                if (!text.contains(QLatin1String(" (Multiple Instances)"), Qt::CaseInsensitive))
                    m_tree.setText(existing, text + MULTIPLE);
                queue.last() = QString();
            }
        }
        yieldNow();
    };
    for (const Found &found : page.links)
        add(found, true);
    for (const Found &found : page.images)
        add(found, false);
    pump();
}

LinkCrawl::Page LinkCrawl::readPage(const HttpResponse &response, const QUrl &requested, bool internalOnly,
                                    const QUrl &siteRoot)
{
    Page page;
    if (response.bodySkipped)
        return page;
    // Relative links are relative to where the page was found after any
    // redirect, as in a browser.
    const QUrl address = response.effectiveUrl.isEmpty() ? requested : QUrl(response.effectiveUrl);
    const QString text = TextCodec::decodePage(response.body, response.contentType);
    const PageLinks links = PageScanner::scan(text);
    page.hasTitle = links.hasTitle;
    const QUrl base = links.baseHref.isEmpty() ? QUrl() : address.resolved(QUrl(links.baseHref));

    page.links.reserve(links.links.size());
    for (const QString &value : links.links) {
        const LinkResolver::Result r = LinkResolver::resolve(address, base, value);
        // Mail links are kept whatever the filter says: they are never
        // requested, and the tree offers to write to them.
        if (r.kind == LinkResolver::Kind::Mail) {
            page.links.append({value.trimmed(), r.kind, r.url});
        } else if (r.kind == LinkResolver::Kind::Web) {
            if (internalOnly && !LinkResolver::isInternal(QUrl(r.url), siteRoot))
                continue;
            page.links.append({value.trimmed(), r.kind, r.url});
        }
    }
    for (const QString &value : links.images) {
        const LinkResolver::Result r = LinkResolver::resolve(address, base, value);
        if (r.kind == LinkResolver::Kind::Web)
            page.images.append({value.trimmed(), r.kind, r.url});
    }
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
    m_fetches.insert(fetch->key, fetch);
    ++m_inFlight;
    ++m_requestsSent;
    fetch->id = m_http->start(setup, options);
    m_byId.insert(fetch->id, fetch);
    return fetch;
}

std::unique_ptr<LinkCrawl::Fetch> LinkCrawl::take(const QString &url, bool head, int level)
{
    const QString key = requestKey(url, head);
    Fetch *fetch = m_fetches.value(key);
    if (!fetch)
        fetch = startFetch(url, head, level);
    fetch->taken = true;
    if (fetch->done)
        --m_waiting;
    pump();
    if (!fetch->done && !m_stop) {
        QEventLoop loop;
        m_loop = &loop;
        m_awaited = fetch;
        const QPointer<LinkCrawl> alive(this);
        loop.exec();
        if (!alive)
            return nullptr;
        m_loop = nullptr;
        m_awaited = nullptr;
    }
    if (!fetch->done || m_stop)
        return nullptr;
    m_fetches.remove(key);
    yieldNow();
    return std::unique_ptr<Fetch>(fetch);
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
    m_readers.start([this, id, response, url = fetch->url, internalOnly = m_settings.internalOnly,
                     root = m_siteRoot] {
        Page page = readPage(response, QUrl(url), internalOnly, root);
        QMetaObject::invokeMethod(
            this, [this, id, page = std::move(page)]() mutable { pageRead(id, std::move(page)); },
            Qt::QueuedConnection);
    });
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
        if (m_loop)
            m_loop->quit();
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
            m_reading.remove(fetch->id);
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

void LinkCrawl::yieldNow(bool force)
{
    if (!force && m_sinceYield.elapsed() < YIELD_EVERY_MS)
        return;
    QCoreApplication::processEvents();
    m_sinceYield.restart();
}
