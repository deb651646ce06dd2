#include "servertools/tuneuprun.h"

#include "frame/proxysettings.h"
#include "platform/apppaths.h"
#include "platform/services.h"
#include "platform/textcodec.h"
#include "servertools/tuneupscan.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <tuple>

namespace {

const QString PRODUCT = QStringLiteral("Tarnwick");
// The scan needs the page's text, not a whole huge download in memory:
// the size still counts every byte, the images are looked for in the
// first part only.
constexpr qsizetype MAX_SCANNED_BYTES = 8 * 1024 * 1024;

// A server that took the connection and then said nothing is there, just
// not answering: "the address was invalid" would send the user hunting for
// a typing error.
const QString MSG_NO_ANSWER =
    QStringLiteral("The server did not answer in time. Please check that it is running, then try again.");

// The HTTP control's 26002 descriptions for a connection that timed out
// and for a server that went silent.
bool isTimeOut(const HttpError &error)
{
    return error.description.contains(QLatin1String("timed out"), Qt::CaseInsensitive)
           || error.description.contains(QLatin1String("stopped sending"), Qt::CaseInsensitive);
}

// A certificate that was refused, or a secure connection that failed: the
// address may be exactly right.
bool isSecureFailure(const HttpError &error)
{
    return error.description.contains(QLatin1String("certificate"), Qt::CaseInsensitive)
           || error.description.contains(QLatin1String("TLS"))
           || error.description.contains(QLatin1String("SSL"));
}

// The control refuses every scheme but http and https. For an http or
// https address that refusal came from a redirect of the server's, not
// from what was entered.
bool isRefusedRedirect(const HttpError &error, const QString &requestedUrl)
{
    const QString scheme = QUrl(requestedUrl.trimmed(), QUrl::TolerantMode).scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && error.description.contains(QLatin1String("Only http and https"), Qt::CaseInsensitive);
}

} // namespace

TuneUpRun::TuneUpRun(Services &services, std::function<void(const QString &)> setCaption, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_setCaption(std::move(setCaption))
{
    connect(&m_http, &HttpControl::DataArrived, this, [this](qint64, const QByteArray &chunk) {
        if (m_keepBody && m_pageBytes.size() < MAX_SCANNED_BYTES)
            m_pageBytes.append(chunk.left(MAX_SCANNED_BYTES - m_pageBytes.size()));
    });
}

TuneUpRun::~TuneUpRun()
{
    m_task.reset();
}

void TuneUpRun::start(const QString &url)
{
    if (m_running)
        return;
    m_running = true;
    m_stopped = false;
    m_files.clear();
    m_pageBytes.clear();
    m_task = run(url);
    m_task.start();
}

void TuneUpRun::stop()
{
    if (!m_running || m_stopped)
        return;
    m_stopped = true;
    if (m_http.busy())
        std::ignore = m_http.setAction(HttpControl::ActionCancel); // the awaiting run gets the end, 20302
    // Ended from the event loop, never inside one of the run's own signals
    // (the run may be on the stack below the caller); the download under
    // way and a box the run has open go with its task.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_running)
                return;
            m_task.reset();
            m_keepBody = false;
            m_pageBytes = QByteArray();
            setCaption(PRODUCT);
            finish({{HttpControl::ErrInterrupted, QStringLiteral("The run was stopped.")}, true});
        },
        Qt::QueuedConnection);
}

void TuneUpRun::setCaption(const QString &text) const
{
    if (m_setCaption)
        m_setCaption(text);
}

void TuneUpRun::finish(const Result &result)
{
    if (!m_running)
        return;
    m_running = false;
    Q_EMIT finished(result);
}

TuneUpRun::Failure TuneUpRun::failureFor(const HttpError &error, const QString &requestedUrl)
{
    if (error.number == HttpControl::ErrStatus && error.description.contains(QLatin1String("404")))
        return {QStringLiteral("This file could not be found. Please try again."), MsgIcon::Information};
    if (error.number == HttpControl::ErrCannotConnect && isTimeOut(error))
        return {MSG_NO_ANSWER + QStringLiteral("\n\n") + error.description, MsgIcon::Information};
    // The control's own sentence names the limit and where it is set.
    if (error.number == HttpControl::ErrPageTooLarge)
        return {error.description, MsgIcon::Information};
    // "The address was invalid" would be untrue here: the control's reason
    // says what was refused.
    if (error.number == HttpControl::ErrCannotConnect
        && (isSecureFailure(error) || isRefusedRedirect(error, requestedUrl)))
        return {error.description, MsgIcon::Information};
    if (error.number == HttpControl::ErrCannotConnect)
        return {QStringLiteral("Sorry, the server address you entered was invalid. Please try again."),
                MsgIcon::Information};
    return {QString::number(error.number) + QStringLiteral(", ") + error.description, MsgIcon::None};
}

Task<> TuneUpRun::run(QString url)
{
    const HttpError error = co_await weigh(url);
    if (m_stopped)
        co_return;
    setCaption(PRODUCT);
    Q_EMIT downloadsOver(error);
    if (error) {
        const Failure failure = failureFor(error, m_requested);
        co_await m_services.dialogs.ask(failure.text, MsgButtons::Ok, failure.icon);
        if (m_stopped)
            co_return;
    }
    finish({error, false});
}

Task<HttpError> TuneUpRun::weigh(QString url)
{
    m_http.setNetLoaded(true);
    m_http.setURL(url);
    m_files.append({m_http.URLPath(), {}});
    Q_EMIT fileListed(0);

    const Fetched page = co_await fetch(url, true);
    if (page.error)
        co_return page.error;
    m_files[0].size = page.size != 0 ? QString::number(page.size) : QStringLiteral("Unknown");
    Q_EMIT sizeKnown(0);
    const QString text = TextCodec::decodePage(m_pageBytes, m_http.responseContentType());
    m_pageBytes = QByteArray();

    // A browser fetches an image once however often the page names it, so
    // each one is listed and weighed once: the first time it is named.
    QList<std::pair<int, QString>> images;
    QSet<QString> listed;
    for (const QString &address : TuneUpScan::findImages(text)) {
        const QString image = TuneUpScan::resolve(url, address);
        const QString key = image.isEmpty() ? QStringLiteral("written:") + address : image;
        if (listed.contains(key))
            continue;
        listed.insert(key);
        m_files.append({address, {}});
        const int index = int(m_files.size() - 1);
        images.append({index, image});
        Q_EMIT fileListed(index);
        // The window shows each row as it comes.
        co_await nextTurn();
        if (m_stopped)
            co_return HttpError{HttpControl::ErrInterrupted, QStringLiteral("The run was stopped.")};
    }

    for (const auto &[index, image] : images) {
        // Only web addresses are fetched; any other keeps its row without
        // a size.
        if (image.isEmpty())
            continue;
        const Fetched file = co_await fetch(image, false);
        if (file.error)
            co_return file.error;
        if (file.size != 0) {
            m_files[index].size = QString::number(file.size);
            Q_EMIT sizeKnown(index);
        }
    }
    co_return HttpError{};
}

Task<TuneUpRun::Fetched> TuneUpRun::fetch(QString url, bool page)
{
    m_http.setURL(url);
    if (!page) {
        m_http.setURLScheme(QStringLiteral("http"));
        setCaption(PRODUCT + QStringLiteral(" - retrieving ") + m_http.URL());
    }
    m_requested = m_http.URL();
    const QString scratch = m_services.paths.resourceFile(QStringLiteral("tmp.tmp"));
    m_http.setLocalFile(scratch);
    if (const HttpError e = ProxySettings::apply(m_http, m_services.appSettings))
        co_return Fetched{e, 0};
    // The weight of a file is its bytes as stored and sent: a server that
    // compresses on the fly would send fewer, and the decoded count would
    // then be no count of what crossed the network.
    m_http.setOtherHeaders(QStringLiteral("Host: ") + m_http.URLHost() + QStringLiteral("\r\n")
                           + QStringLiteral("Accept-Encoding: identity\r\n"));
    m_keepBody = page;
    const HttpError error = co_await m_http.perform(HttpControl::ActionGet);
    m_keepBody = false;
    const QFileInfo info(scratch);
    const qint64 size = info.exists() ? info.size() : 0;
    QFile::remove(scratch);
    co_return Fetched{error, size};
}
