/*
 * Carries out an update as a chain of coroutines. steps() takes se.dat, pos.dat and the program
 * version in that order and goes on only while the outcome is Completed. The steps get their bytes
 * from fetch(), which collects the chunks of one shared HTTP control in m_filetext, and report
 * most trouble through fail(). m_stopped can change during a wait, so it is tested again before
 * the run acts further, and end() is where finished() is emitted.
 */
#include "updater/updaterun.h"

#include "platform/apppaths.h"
#include "platform/dialogservice.h"
#include "platform/endpoints.h"
#include "platform/textcodec.h"
#include "platform/textfile.h"
#include "updater/datafilecheck.h"
#include "updater/updatecheck.h"

#include <QTimer>
#include <tuple>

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
    // This one connection serves all downloads of the run, so they must follow one another, and
    // fetch() has to empty the buffer before it begins.
    connect(&m_http, &HttpControl::DataArrived, this,
            [this](qint64, const QByteArray &chunk) { m_filetext.append(chunk); });
}

void UpdateRun::start()
{
    if (m_running)
        return;
    // Set before the task starts, because end() ignores an outcome that arrives while this is
    // false.
    m_running = true;
    m_task = steps();
    m_task.start([this] { end(m_task.result()); });
}

void UpdateRun::stop()
{
    // The flag goes up before the cancel, so that fetch(), once resumed, sees a stop and shows no
    // box. It stays up even when nothing is running, and a later start() then ends at the first
    // test in steps().
    m_stopped = true;
    if (m_http.busy())
        std::ignore = m_http.setAction(HttpControl::ActionCancel); // the awaiting run gets the end, 20302
    if (!m_running)
        return;
    // stop() may be called from a handler of the run's own signals, while
    // its coroutine is on the stack: it is ended from the event loop, where
    // it waits (a download, a box), and the box goes with it.
    QTimer::singleShot(0, this, [this] {
        // The cancelled download may have let the coroutine finish before this timer fires. end()
        // has then been called already and nothing is left to clear away.
        if (!m_running)
            return;
        m_task.reset();
        end(Outcome::Stopped);
    });
}

void UpdateRun::end(Outcome outcome)
{
    // Both the task's callback and the timer in stop() can lead here. The first to come wins,
    // which keeps finished() to one emission for a run.
    if (!m_running)
        return;
    m_running = false;
    // A stop outranks whatever the steps returned, even if they had just completed.
    Q_EMIT finished(m_stopped ? Outcome::Stopped : outcome);
}

Task<UpdateRun::Outcome> UpdateRun::steps()
{
    if (m_stopped)
        co_return Outcome::Stopped;
    m_http.setNetLoaded(true);
    Outcome outcome = co_await updateDataFile(
        {QStringLiteral("se.dat"), QStringLiteral("Checking Knowledge Base Data"),
         QStringLiteral("The Tarnwick integrated Knowledge Base needs updating. We strongly recommend you exit "
                        "Tarnwick before continuing. Do you wish to proceed with this update now?")});
    if (outcome != Outcome::Completed)
        co_return outcome;
    Q_EMIT statusChanged(QStringLiteral("OK"));
    co_await nextTurn();
    // The wait hands control back to the event loop, where stop() may have been called, so the
    // flag is read afresh before the next file is begun.
    if (m_stopped)
        co_return Outcome::Stopped;

    // The same control has just served se.dat and is put back before it is used for pos.dat.
    std::ignore = m_http.setAction(HttpControl::ActionReset); // a reset cannot fail
    outcome = co_await updateDataFile(
        {QStringLiteral("pos.dat"), QStringLiteral("Checking Search Engine Data"),
         QStringLiteral("The Tarnwick search data needs updating. We strongly recommend you exit Tarnwick before "
                        "continuing. Do you wish to proceed with this update now?")});
    if (outcome != Outcome::Completed)
        co_return outcome;
    Q_EMIT statusChanged(QStringLiteral("OK"));
    co_await nextTurn();
    if (m_stopped)
        co_return Outcome::Stopped;

    co_return co_await checkProgramVersion();
}

// The local file is not touched until the published version, the local version, the check of the
// whole text and the user's Yes have all been passed. Completed also covers a copy that is already
// current and a user who declines, so the run goes on to its next step in both cases. The
// parameter is taken by value so that its strings live in the coroutine across the waits.
Task<UpdateRun::Outcome> UpdateRun::updateDataFile(DataFile file)
{
    Q_EMIT statusChanged(file.status);
    const Fetched fetched = co_await fetch(file.name);
    // fetch() has already told the user where that was due, so the outcome is passed on without
    // another box.
    if (!fetched.body)
        co_return fetched.failure;
    const QByteArray body = *fetched.body;

    // The content type belongs to the control's latest response, so it must be read before another
    // download begins. The decoded text serves the checks, while the raw bytes are what gets
    // written.
    const QString text = TextCodec::decodePage(body, m_http.responseContentType());
    const std::optional<QString> line = UpdateCheck::firstLine(text);
    const std::optional<int> published = line ? UpdateCheck::dataVersion(*line) : std::nullopt;
    if (!published) {
        const QString message = QStringLiteral("The published %1 does not begin with a valid version line. Your "
                                               "copy of %1 was left unchanged.\n\n%2")
            .arg(file.name, siteUrl(file.name));
        co_return co_await fail(message);
    }

    const QString localPath = m_paths.resourceFile(file.name);
    QStringList lines;
    QString error;
    if (!TextFile::readLines(localPath, lines, &error)) {
        const QString message = QStringLiteral("Your copy of %1 could not be read (%2), so it was not updated.")
            .arg(file.name, error);
        co_return co_await fail(message);
    }
    // An empty local file yields no lines, and first() may not be called on an empty list.
    const std::optional<int> local = lines.isEmpty() ? std::nullopt : UpdateCheck::dataVersion(lines.first());
    if (!local) {
        const QString message = QStringLiteral("Your copy of %1 does not begin with a valid version line, so it "
                                               "was not updated.")
            .arg(file.name);
        co_return co_await fail(message);
    }
    // Equal versions need no update and an older one does not replace a newer: published 12
    // against local 12 or 13 ends here, 13 against 12 goes on.
    if (*published <= *local)
        co_return Outcome::Completed;

    // A version line alone makes no data file: a body cut short without a
    // length, or junk behind the line, would empty every engine list.
    if (const std::optional<QString> why = DataFileCheck::problem(file.name, text)) {
        const QString message = QStringLiteral("The published %1 is not a whole data file: %2. Your copy of %1 "
                                               "was left unchanged.\n\n%3")
            .arg(file.name, *why, siteUrl(file.name));
        co_return co_await fail(message);
    }

    const MsgAnswer answer = co_await m_dialogs.ask(file.question, MsgButtons::YesNo, MsgIcon::None, title());
    if (m_stopped)
        co_return Outcome::Stopped;
    // Any other answer leaves the file alone. The CR LF added to the body makes one more empty
    // line at the end and does not affect the version line.
    if (answer == MsgAnswer::Yes) {
        // The published bytes as they came, whole or not at all: the data
        // readers take either encoding, and a failed write keeps the old file.
        if (!TextFile::writeBytes(localPath, body + QByteArrayLiteral("\r\n"), &error)) {
            const QString message = QStringLiteral("%1 could not be written (%2). Your copy was left unchanged.")
                .arg(file.name, error);
            co_return co_await fail(message);
        }
    }
    co_return Outcome::Completed;
}

// Compares and informs but writes nothing, so Completed is the outcome whether or not a newer
// program was found.
Task<UpdateRun::Outcome> UpdateRun::checkProgramVersion()
{
    co_await nextTurn();
    if (m_stopped)
        co_return Outcome::Stopped;
    Q_EMIT statusChanged(QStringLiteral("Checking current version Data"));
    const Fetched fetched = co_await fetch(QStringLiteral("appver.dat"));
    if (!fetched.body)
        co_return fetched.failure;
    const std::optional<QString> published =
        UpdateCheck::programVersion(TextCodec::decodePage(*fetched.body, m_http.responseContentType()));
    if (!published) {
        const QString message = QStringLiteral("The published program version is not valid, so the version of "
                                               "Tarnwick could not be checked.");
        co_return co_await fail(message);
    }

    const QString folder = m_paths.GetSysDir();
    // An empty folder must keep the path empty. Joined regardless, it would point to the marker's
    // name in the root folder.
    const QString markerPath = folder.isEmpty() ? QString() : folder + u'/' + MARKER_FILE;
    QStringList lines;
    QString error;
    if (markerPath.isEmpty() || !TextFile::readLines(markerPath, lines, &error)) {
        // With no path the read is skipped and error stays empty, so the message gives a reason of
        // its own.
        const QString message = QStringLiteral("The installed version of Tarnwick could not be found (%1). Start "
                                               "Tarnwick once, then run the update again.")
            .arg(markerPath.isEmpty() ? QStringLiteral("no system directory") : error);
        co_return co_await fail(message);
    }
    const std::optional<QString> installed =
        lines.isEmpty() ? std::nullopt : UpdateCheck::programVersion(lines.first());
    if (!installed) {
        const QString message = QStringLiteral("The installed version of Tarnwick could not be read from %1. Start "
                                               "Tarnwick once, then run the update again.")
            .arg(markerPath);
        co_return co_await fail(message);
    }

    if (UpdateCheck::isNewerProgram(*published, *installed)) {
        const QString text = QStringLiteral("Your copy of Tarnwick appears to be out of date. Please feel free to "
                                            "visit ")
            + UpdateCheck::updatePage(m_endpoints.endpoint(QStringLiteral("ProductSite")))
            + QStringLiteral(" and download the latest upgrade. All upgrades to Tarnwick are FREE.");
        co_await m_dialogs.ask(text, MsgButtons::Ok, MsgIcon::None, title());
        if (m_stopped)
            co_return Outcome::Stopped;
    }
    co_return Outcome::Completed;
}

// Gives back either a body or a failure. By the time a failure is returned, its box has been
// closed, or none was due because the run was stopped or interrupted.
Task<UpdateRun::Fetched> UpdateRun::fetch(QString fileName)
{
    Fetched fetched;
    // Bytes left from the previous download would otherwise stand in front of this one and be
    // taken for its version line.
    m_filetext.clear();
    // Plain GETs: the updater uses neither the proxy nor extra header lines.
    m_http.setTimeouts(m_endpoints.connectTimeout(), m_endpoints.stallTimeout());
    // A published file is kept whole in memory: no more of it than the
    // page limit, whatever the server sends.
    m_http.setPageLimit(m_endpoints.pageLimit());
    const QString url = siteUrl(fileName);
    m_http.setURL(url);
    const HttpError error = co_await m_http.perform(HttpControl::ActionGet);
    // Tested before the error, so a body that arrived in full is dropped too once the run is
    // stopped.
    if (m_stopped) {
        // The window was closed while the download ran: nobody to tell.
        fetched.failure = Outcome::Stopped;
        co_return fetched;
    }
    if (!error) {
        // The result holds its own value, so clearing the buffer for the next download leaves it
        // intact.
        fetched.body = m_filetext;
        co_return fetched;
    }
    if (error.number == HttpControl::ErrCannotConnect) {
        // The classic text, then where and why, which the user needs to
        // tell a typing error in the site setting from a network down.
        const QString text = CONNECT_ERROR + QStringLiteral("\n\n") + url + QStringLiteral(": ") + error.description;
        co_await m_dialogs.ask(text, MsgButtons::Ok, MsgIcon::Information, title());
        // The window can be closed while the box is open, in which case the stop takes the place
        // of the connection failure.
        fetched.failure = m_stopped ? Outcome::Stopped : Outcome::ConnectionFailed;
    } else if (error.number == HttpControl::ErrInterrupted) {
        // An interrupted download counts as a stop even when m_stopped is not set, and no box is
        // shown.
        fetched.failure = Outcome::Stopped;
    } else {
        const QString text = QStringLiteral("%1 could not be fetched from the Tarnwick web site (%2). Nothing was "
                                            "changed by this step.\n\n%3")
            .arg(fileName, error.description, url);
        fetched.failure = co_await fail(text);
    }
    co_return fetched;
}

QString UpdateRun::siteUrl(const QString &fileName) const
{
    return UpdateCheck::publishedUrl(m_endpoints.endpoint(QStringLiteral("ProductSite")), fileName);
}

// Waits until the box is closed and only then chooses the outcome, so a stop during the message is
// not reported as a failure. Callers return this result directly, which ends the run.
Task<UpdateRun::Outcome> UpdateRun::fail(QString text)
{
    co_await m_dialogs.ask(text, MsgButtons::Ok, MsgIcon::Exclamation, title());
    co_return m_stopped ? Outcome::Stopped : Outcome::Failed;
}
