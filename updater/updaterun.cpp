#include "updater/updaterun.h"

#include "platform/apppaths.h"
#include "platform/dialogservice.h"
#include "platform/endpoints.h"
#include "platform/textcodec.h"
#include "platform/textfile.h"
#include "updater/updatecheck.h"

#include <QCoreApplication>

namespace {

const QString MARKER_FILE = QStringLiteral("trk_appver.dat");

const QString CONNECT_ERROR = QStringLiteral(
    "There was an error connecting. If you have previously cancelled your connection, then please reconnect "
    "manually.");

} // namespace

UpdateRun::UpdateRun(const AppPaths &paths, const Endpoints &endpoints, DialogService &dialogs, QObject *parent)
    : QObject(parent)
    , m_paths(paths)
    , m_endpoints(endpoints)
    , m_dialogs(dialogs)
{
    connect(&m_http, &HttpControl::DataArrived, this,
            [this](qint64, const QByteArray &chunk) { m_filetext.append(chunk); });
}

void UpdateRun::stop()
{
    m_stopped = true;
    if (m_http.busy())
        m_http.setAction(HttpControl::ActionCancel);
}

UpdateRun::Outcome UpdateRun::run()
{
    if (m_stopped)
        return Outcome::Stopped;
    m_http.setNetLoaded(true);
    Outcome outcome = updateDataFile(
        {QStringLiteral("se.dat"), QStringLiteral("Checking Knowledge Base Data"),
         QStringLiteral("The Tarnwick integrated Knowledge Base needs updating. We strongly recommend you exit "
                        "Tarnwick before continuing. Do you wish to proceed with this update now?")});
    if (outcome != Outcome::Completed)
        return outcome;
    Q_EMIT statusChanged(QStringLiteral("OK"));
    QCoreApplication::processEvents();
    if (m_stopped)
        return Outcome::Stopped;

    m_http.setAction(HttpControl::ActionReset);
    outcome = updateDataFile(
        {QStringLiteral("pos.dat"), QStringLiteral("Checking Search Engine Data"),
         QStringLiteral("The Tarnwick search data needs updating. We strongly recommend you exit Tarnwick before "
                        "continuing. Do you wish to proceed with this update now?")});
    if (outcome != Outcome::Completed)
        return outcome;
    Q_EMIT statusChanged(QStringLiteral("OK"));
    QCoreApplication::processEvents();
    if (m_stopped)
        return Outcome::Stopped;

    return checkProgramVersion();
}

UpdateRun::Outcome UpdateRun::updateDataFile(const DataFile &file)
{
    Q_EMIT statusChanged(file.status);
    Outcome failure = Outcome::Failed;
    const std::optional<QByteArray> body = fetch(file.name, failure);
    if (!body)
        return failure;

    const QString text = TextCodec::decodePage(*body, m_http.responseContentType());
    const std::optional<QString> line = UpdateCheck::firstLine(text);
    const std::optional<int> published = line ? UpdateCheck::dataVersion(*line) : std::nullopt;
    if (!published)
        return fail(QStringLiteral("The published %1 does not begin with a valid version line. Your copy of %1 "
                                   "was left unchanged.\n\n%2")
                        .arg(file.name, siteUrl(file.name)));

    const QString localPath = m_paths.resourceFile(file.name);
    QStringList lines;
    QString error;
    if (!TextFile::readLines(localPath, lines, &error))
        return fail(QStringLiteral("Your copy of %1 could not be read (%2), so it was not updated.")
                        .arg(file.name, error));
    const std::optional<int> local = lines.isEmpty() ? std::nullopt : UpdateCheck::dataVersion(lines.first());
    if (!local)
        return fail(QStringLiteral("Your copy of %1 does not begin with a valid version line, so it was not "
                                   "updated.")
                        .arg(file.name));

    if (*published > *local
        && m_dialogs.message(file.question, MsgButtons::YesNo, MsgIcon::None, title()) == MsgAnswer::Yes) {
        // The published bytes as they came, whole or not at all: the data
        // readers take either encoding, and a failed write keeps the old file.
        if (!TextFile::writeBytes(localPath, *body + QByteArrayLiteral("\r\n"), &error))
            return fail(QStringLiteral("%1 could not be written (%2). Your copy was left unchanged.")
                            .arg(file.name, error));
    }
    return Outcome::Completed;
}

UpdateRun::Outcome UpdateRun::checkProgramVersion()
{
    QCoreApplication::processEvents();
    if (m_stopped)
        return Outcome::Stopped;
    Q_EMIT statusChanged(QStringLiteral("Checking current version Data"));
    Outcome failure = Outcome::Failed;
    const std::optional<QByteArray> body = fetch(QStringLiteral("appver.dat"), failure);
    if (!body)
        return failure;
    const std::optional<QString> published =
        UpdateCheck::programVersion(TextCodec::decodePage(*body, m_http.responseContentType()));
    if (!published)
        return fail(QStringLiteral("The published program version is not valid, so the version of Tarnwick "
                                   "could not be checked."));

    const QString folder = m_paths.GetSysDir();
    const QString markerPath = folder.isEmpty() ? QString() : folder + u'/' + MARKER_FILE;
    QStringList lines;
    QString error;
    if (markerPath.isEmpty() || !TextFile::readLines(markerPath, lines, &error))
        return fail(QStringLiteral("The installed version of Tarnwick could not be found (%1). Start Tarnwick "
                                   "once, then run the update again.")
                        .arg(markerPath.isEmpty() ? QStringLiteral("no system directory") : error));
    const std::optional<QString> installed =
        lines.isEmpty() ? std::nullopt : UpdateCheck::programVersion(lines.first());
    if (!installed)
        return fail(QStringLiteral("The installed version of Tarnwick could not be read from %1. Start Tarnwick "
                                   "once, then run the update again.")
                        .arg(markerPath));

    if (UpdateCheck::isNewerProgram(*published, *installed))
        m_dialogs.message(QStringLiteral("Your copy of Tarnwick appears to be out of date. Please feel free to "
                                         "visit ")
                              + UpdateCheck::updatePage(m_endpoints.endpoint(QStringLiteral("ProductSite")))
                              + QStringLiteral(" and download the latest upgrade. All upgrades to Tarnwick are "
                                               "FREE."),
                          MsgButtons::Ok, MsgIcon::None, title());
    return Outcome::Completed;
}

std::optional<QByteArray> UpdateRun::fetch(const QString &fileName, Outcome &failure)
{
    m_filetext.clear();
    // Plain GETs: the updater uses neither the proxy nor extra header lines.
    m_http.setTimeouts(m_endpoints.connectTimeout(), m_endpoints.stallTimeout());
    // A published file is kept whole in memory: no more of it than the
    // page limit, whatever the server sends.
    m_http.setPageLimit(m_endpoints.pageLimit());
    const QString url = siteUrl(fileName);
    m_http.setURL(url);
    const HttpError error = m_http.setAction(HttpControl::ActionGet);
    if (m_stopped) {
        // The window was closed while the download ran: nobody to tell.
        failure = Outcome::Stopped;
        return std::nullopt;
    }
    if (!error)
        return m_filetext;
    if (error.number == HttpControl::ErrCannotConnect) {
        // The classic text, then where and why, which the user needs to
        // tell a typing error in the site setting from a network down.
        m_dialogs.message(CONNECT_ERROR + QStringLiteral("\n\n") + url + QStringLiteral(": ") + error.description,
                          MsgButtons::Ok, MsgIcon::Information, title());
        failure = Outcome::ConnectionFailed;
    } else if (error.number == HttpControl::ErrInterrupted) {
        failure = Outcome::Stopped;
    } else {
        failure = fail(QStringLiteral("%1 could not be fetched from the Tarnwick web site (%2). Nothing was "
                                      "changed by this step.\n\n%3")
                           .arg(fileName, error.description, url));
    }
    return std::nullopt;
}

QString UpdateRun::siteUrl(const QString &fileName) const
{
    return UpdateCheck::publishedUrl(m_endpoints.endpoint(QStringLiteral("ProductSite")), fileName);
}

UpdateRun::Outcome UpdateRun::fail(const QString &text)
{
    m_dialogs.message(text, MsgButtons::Ok, MsgIcon::Exclamation, title());
    return Outcome::Failed;
}
