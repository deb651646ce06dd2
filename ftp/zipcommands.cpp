#include "ftp/zipcommands.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include "frame/toolshutdown.h"
#include "ftp/ziparchivesupport.h"
#include "platform/dialogservice.h"

namespace {

const QString SELECT_ONE = QStringLiteral("You must select at least 1 file to compress!");
const QString ASK_COMPRESS = QStringLiteral("Compress these files?");
const QString TOO_MANY = QStringLiteral("You cannot add more than 100 files to a ZIP file. This operation will be cancelled.");
const QString ASK_NAME = QStringLiteral("Please enter a filename for this ZIP file...");
const QString ASK_OVERWRITE = QStringLiteral("This file already exists. Do you want to overwrite it?");
const QString SINGLE_FILE = QStringLiteral("You can only drop a single file onto the Unzip button.");
const QString ZIP_ONLY = QStringLiteral("The Unzip operation can only be performed on files with a .zip extension.");
const QString UNZIPPED = QStringLiteral("Number of files successfully unzipped: ");

// A box taller than the screen hides its OK button: the listing shows its
// header and first entries, and says how many more there are.
constexpr int SHOWN_ENTRIES = 30;

QString shownListing(const QString &listing)
{
    const QString lineEnd = QStringLiteral("\r\n");
    QStringList lines = listing.split(lineEnd);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const qsizetype entries = lines.size() - 1;
    if (entries <= SHOWN_ENTRIES)
        return listing;
    lines = lines.mid(0, SHOWN_ENTRIES + 1);
    lines << QStringLiteral("... and %1 more").arg(entries - SHOWN_ENTRIES);
    return lines.join(lineEnd) + lineEnd;
}

// Counts the command's own modal boxes while one is open.
class SyncBox final
{
public:
    explicit SyncBox(int &depth) : m_depth(depth) { ++m_depth; }
    ~SyncBox() { --m_depth; }
    Q_DISABLE_COPY_MOVE(SyncBox)

private:
    int &m_depth;
};

QString joinPath(const QString &folder, const QString &name)
{
    return QDir::cleanPath(folder + u'/' + name);
}

} // namespace

ZipCommands::ZipCommands(ZipCommandHost &host, DialogService &dialogs, ToolShutdown *shutdown, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_dialogs(dialogs)
    , m_shutdown(shutdown)
    , m_zip(dialogs)
{
    if (m_shutdown)
        m_shutdown->join(this, [this] { stop(); }, [this] { return m_running; });
}

ZipCommands::~ZipCommands()
{
    m_zip.stop();
    m_run.reset();
}

void ZipCommands::stop()
{
    m_zip.stop();
    // The program is closing: the command ends where it waits (a question
    // closes unanswered, a transfer is aborted, the archive's worker is
    // stopped and waited for). One inside a box of its own (Form3, the
    // name) is on the stack: it sees the close when the box returns.
    if (m_syncBoxes == 0)
        m_run.reset();
}

bool ZipCommands::stopped() const
{
    return m_shutdown && m_shutdown->requested();
}

void ZipCommands::Command42_Click()
{
    start(m_host.remoteDragActive());
}

void ZipCommands::Command42_OLEDragDrop()
{
    // The drag's own loop is still running inside the drop: the dialogs of
    // the command come up after it, with the origin seen now.
    const bool remoteDrop = m_host.remoteDragActive();
    QTimer::singleShot(0, this, [this, remoteDrop] { start(remoteDrop); });
}

void ZipCommands::start(bool remoteDrop)
{
    if (m_running || stopped())
        return;
    m_run = run(remoteDrop);
    m_run.start([this] { Q_EMIT finished(); });
}

Task<> ZipCommands::run(bool remoteDrop)
{
    m_running = true;
    const auto end = qScopeGuard([this] {
        m_compressAndUpload = false;
        m_compressOnly = false;
        m_running = false;
    });

    if (m_host.loggedIn()) {
        if (m_host.refuseWhileBusy())
            co_return;
        if (remoteDrop) {
            co_await UnzipRemoteZip();
            if (!stopped())
                m_host.refreshLocalFiles();
            co_return;
        }
        if (m_host.selectedLocalFiles().isEmpty()) {
            co_await m_dialogs.ask(SELECT_ONE, MsgButtons::Ok, MsgIcon::Information);
            co_return;
        }
        Choice choice = Choice::None;
        {
            const SyncBox box(m_syncBoxes);
            if (askChoice)
                choice = askChoice();
        }
        if (stopped())
            co_return;
        switch (choice) {
        case Choice::CompressAndUpload:
            m_compressAndUpload = true;
            break;
        case Choice::CompressOnly:
            m_compressOnly = true;
            break;
        case Choice::None:
            break;
        }
        if (m_compressAndUpload) {
            const QString archivePath = co_await compressPass();
            if (!archivePath.isEmpty() && !stopped())
                co_await uploadArchive(archivePath);
        }
    } else {
        MsgAnswer compress = MsgAnswer::No;
        {
            const SyncBox box(m_syncBoxes);
            compress = m_dialogs.message(ASK_COMPRESS, MsgButtons::YesNo, MsgIcon::None);
        }
        if (compress != MsgAnswer::Yes)
            co_return;
        m_compressOnly = true;
    }
    if (m_compressOnly && !stopped())
        co_await compressPass();
}

Task<QString> ZipCommands::compressPass()
{
    m_host.repaintWindow();
    const QString folder = m_host.localFolder();
    const QStringList selected = m_host.selectedLocalFiles();
    if (selected.size() > MaxFiles) {
        co_await m_dialogs.ask(TOO_MANY, MsgButtons::Ok, MsgIcon::Information);
        co_return QString();
    }
    QStringList names;
    for (const QString &name : selected)
        names << joinPath(folder, name);

    // Cancel or an empty name ends the command: an archive named ".zip"
    // is no one's intent.
    std::optional<QString> answer;
    {
        const SyncBox box(m_syncBoxes);
        answer = m_dialogs.inputBox(ASK_NAME, QString(), QString());
    }
    if (!answer || answer->trimmed().isEmpty() || stopped())
        co_return QString();
    QString name = *answer;
    if (!name.contains(u'.'))
        name += QStringLiteral(".zip");
    const QString archivePath = joinPath(folder, name);
    if (QFileInfo::exists(archivePath)) {
        const MsgAnswer overwrite = co_await m_dialogs.ask(ASK_OVERWRITE, MsgButtons::YesNo, MsgIcon::None);
        if (overwrite != MsgAnswer::Yes)
            co_return QString();
    }
    if (stopped())
        co_return QString();

    // The old archive is not deleted first: the new one replaces it only
    // when it is complete, and an archive that is one of its own inputs is
    // refused before anything is written.
    QStringList printed;
    m_zip.setZipPrintCallback([&printed](const QString &text) { printed << text; });
    // The archive is made on a worker; the window and every other run go on.
    int result = ZipArchive::ZipWriteError;
    {
        ZipSupport::Worker worker([this, &result, names, archivePath] {
            result = m_zip.ZipFiles(names, archivePath, true, false, false, false, QString());
        }, [this] { m_zip.stop(); });
        co_await worker;
    }
    m_zip.setZipPrintCallback({});
    if (stopped())
        co_return QString();
    m_host.refreshLocalFiles();
    if (result != ZipArchive::Ok) {
        QStringList problems;
        for (const QString &line : std::as_const(printed))
            if (!line.startsWith(QStringLiteral("  adding:")))
                problems << line.trimmed();
        // Warning: the archive holds the rest; the box names what it lacks.
        // The text is made before the co_await (g++ 12 and a conditional's
        // temporary in an awaited call).
        QString text = QStringLiteral("The ZIP file %1 could not be made.\n\n%2");
        if (result == ZipArchive::Warning)
            text = QStringLiteral("The ZIP file %1 was made, but these were left out:\n\n%2");
        text = text.arg(archivePath, problems.join(u'\n'));
        co_await m_dialogs.ask(text, MsgButtons::Ok, MsgIcon::Exclamation);
        if (result != ZipArchive::Warning)
            co_return QString();
    }
    co_return archivePath;
}

Task<> ZipCommands::uploadArchive(QString archivePath)
{
    // Only the archive just made: a file that is merely named like a part
    // of its path stays where it is.
    const QFileInfo archive(archivePath);
    if (QDir::cleanPath(archive.absolutePath()) != QDir::cleanPath(m_host.localFolder()))
        co_return;
    m_host.selectLocalFiles({archive.fileName()});
    if (m_host.selectedLocalFiles() == QStringList{archive.fileName()})
        co_await m_host.uploadSelected();
}

Task<> ZipCommands::UnzipRemoteZip()
{
    const QList<int> rows = m_host.selectedRemoteRows();
    if (rows.isEmpty())
        co_return;
    if (rows.size() > 1) {
        co_await m_dialogs.ask(SINGLE_FILE, MsgButtons::Ok, MsgIcon::Information);
        co_return;
    }
    const QString name = m_host.remoteName(rows.last());
    if (!name.contains(QStringLiteral(".zip"), Qt::CaseInsensitive)) {
        co_await m_dialogs.ask(ZIP_ONLY, MsgButtons::Ok, MsgIcon::Information);
        co_return;
    }
    const QString localPath = joinPath(m_host.localFolder(), name);
    // A download that failed or was declined leaves nothing to extract (an
    // older local copy of the same name is not the dropped archive).
    const bool arrived = co_await m_host.retrieve(rows.last());
    if (!arrived || stopped())
        co_return;
    co_await DoUnzip(localPath);
}

Task<> ZipCommands::DoUnzip(QString archivePath)
{
    m_host.repaintWindow();
    m_zip.resetUnzipResults();
    // Extracted on a worker; its questions ("Overwrite ...?") open without
    // holding anything, and the worker waits for their answers.
    int result = ZipArchive::Ok;
    {
        ZipSupport::Worker worker([this, &result, archivePath, folder = m_host.localFolder()] {
            result = m_zip.UnzipFiles(archivePath, folder, true, false, false, true);
        }, [this] { m_zip.stop(); });
        co_await worker;
    }
    if (stopped())
        co_return;
    if (result != ZipArchive::Ok)
        co_await m_dialogs.ask(QString::number(result), MsgButtons::Ok, MsgIcon::None);
    if (!stopped() && !m_zip.UnzipListing().isEmpty())
        co_await m_dialogs.ask(shownListing(m_zip.UnzipListing()), MsgButtons::Ok, MsgIcon::Information);
    if (!stopped() && !m_zip.UnzipMessages().isEmpty())
        co_await m_dialogs.ask(m_zip.UnzipMessages(), MsgButtons::Ok, MsgIcon::Information);
    if (!stopped() && m_zip.UnzipFileCount() > 0)
        co_await m_dialogs.ask(UNZIPPED + u' ' + QString::number(m_zip.UnzipFileCount()), MsgButtons::Ok,
                               MsgIcon::Information);
}
