// The FTP tab's remote pane: the listing and the operations on its entries.

#include "frame/toolcontext.h"
#include "ftp/ftpformat.h"
#include "ftp/ftptab.h"
#include "ftp/remotelistview.h"
#include "platform/ftpcontrol.h"
#include "platform/popupmenu.h"
#include "platform/shellservice.h"
#include "platform/waitcursor.h"

#include <QAbstractItemView>
#include <QLabel>

#include <optional>

namespace {

const QString PRODUCT = QStringLiteral("Tarnwick");
// Create Directory gives up after this many names that the server says
// exist already.
constexpr int MAX_FOLDER_ATTEMPTS = 100;
constexpr int SHOW_NO_ACTIVATE = 4;

// Tail for a failure message: two line ends set it off, so the text reads as what failed, a blank
// line, then the server's own words.
QString serverAnswer(const FtpError &error)
{
    return QStringLiteral("\n\nThe server answered: ") + error.description;
}

} // namespace

// Starts no Operation of its own, so a caller already inside one, such as finishRemoteDirChange,
// can await it. Without a log-in it skips the listing but still releases the buttons.
Task<> FtpTab::DoRefresh()
{
    if (m_shuttingDown)
        co_return;
    if (m_ftp->State() == FtpControl::LoggedIn) {
        SetFtpButtons(true);
        SetFtpProperties();
        // The listing is fetched in mode 0 and the mode is set to 1 right after it, ahead of the
        // tests below, so neither closing nor an error leaves 0 behind.
        m_ftp->setTransferType(0);
        const FtpError error = co_await m_ftp->List();
        m_ftp->setTransferType(1);
        if (m_shuttingDown)
            co_return;
        if (error) {
            co_await showFtpError(error.description, error.number);
            // The message was awaited, and the program may have begun to close meanwhile, so the
            // flag is read again before the buttons are touched.
            if (!m_shuttingDown)
                SetFtpButtons(false);
            co_return;
        }
        co_await showRemoteListing();
        if (m_shuttingDown)
            co_return;
    }
    SetFtpButtons(false);
    m_remote->limitSizeColumn();
}

Task<> FtpTab::showRemoteListing()
{
    // A reference into the control's own data; it is read in full before the message below
    // suspends the coroutine, and not afterwards.
    const FtpListing &listing = m_ftp->Listing();
    m_remote->setEntries(FtpFormat::remoteEntries(listing));
    // Names that could not be a file name here ("..", "a/b") are not listed;
    // the log says which lines were left out.
    for (const QString &line : listing.Rejected)
        appendLog(QStringLiteral("Not listed (not a usable name): ") + line);
    m_remote->clearSelection();
    // An empty text is simply an empty folder. The message is for text that did arrive but whose
    // style was not recognised.
    if (listing.Style == FtpListing::StyleUnknown && !listing.Text.isEmpty()) {
        DialogService &dialogs = m_context.services.dialogs;
        co_await dialogs.ask(FtpFormat::badListingMessage(listing.Text), MsgButtons::Ok, MsgIcon::Information);
    }
}

// Commands here come in pairs: a plain function that checks and may refuse, and a coroutine given
// to startRun that does the work.
void FtpTab::createRemoteFolder()
{
    if (refuseCommand())
        return;
    startRun(createRemoteFolderRun());
}

Task<> FtpTab::createRemoteFolderRun()
{
    // Lives in the coroutine frame, so it lasts across each co_await and ends at whichever
    // co_return is taken.
    Operation running(*this);
    m_makeDirDone = false;
    m_makeDirOk = false;
    SetFtpButtons(true);
    SetFtpProperties();
    // The first free name of the listing; a server that still says the name
    // exists gets the next one, any other refusal is the answer.
    QStringList taken = m_remote->names();
    // Kept outside the loop and passed by address, so the count in freeFolderName carries over
    // from one attempt to the next.
    int counter = 0;
    QString name;
    for (int attempt = 0; attempt < MAX_FOLDER_ATTEMPTS && !m_makeDirDone; ++attempt) {
        name = FtpFormat::freeFolderName(taken, &counter);
        const FtpError error = co_await m_ftp->MakeDirectory(name);
        if (m_shuttingDown)
            co_return;
        if (!error) {
            m_makeDirDone = m_makeDirOk = true;
            break;
        }
        // Another name cannot help once the user has aborted or the session is lost.
        if (error.number == FtpControl::ErrAborted || m_ftp->State() != FtpControl::LoggedIn)
            break;
        taken.append(name);
    }
    if (m_makeDirDone && m_makeDirOk) {
        // The new row is built from the name and the folder kind, without fetching the listing
        // again, then opened for editing so the user can replace the made-up name.
        const int row = m_remote->addEntry({name, QString(), QString(), FtpFormat::FolderClose, QString()});
        m_remote->selectRow(row);
        m_remote->editNameAt(row);
    }
    SetFtpButtons(false);
}

void FtpTab::deleteRemoteItem()
{
    const int row = m_remote->selectedRow();
    if (row < 0)
        return;
    const RemoteEntry entry = m_remote->entry(row);
    const bool folder = entry.kind == FtpFormat::FolderClose;
    // The up-dir entry and links fall out here without a message; folders and file kinds go on.
    if ((!folder && !FtpFormat::isFileKind(entry.kind)) || entry.name.isEmpty())
        return;
    if (refuseCommand())
        return;
    // Asked before anything starts.
    DialogService &dialogs = m_context.services.dialogs;
    if (dialogs.message(QStringLiteral("Are you sure you wish to delete ") + entry.name
                            + QStringLiteral(" from the server?"),
                        MsgButtons::YesNo, MsgIcon::Question)
        != MsgAnswer::Yes)
        return;
    // The question was open for as long as the user took, so closing or another command may have
    // come in between and both are checked again.
    if (m_shuttingDown || refuseCommand())
        return;
    startRun(deleteRemoteRun(row));
}

Task<> FtpTab::deleteRemoteRun(int row)
{
    // A copy, because the name is needed after the server's answer, when the row may hold
    // something else.
    const RemoteEntry entry = m_remote->entry(row);
    const bool folder = entry.kind == FtpFormat::FolderClose;
    Operation running(*this);
    WaitCursor cursor;
    SetFtpProperties();
    SetFtpButtons(true);
    FtpError error;
    if (folder)
        error = co_await m_ftp->RemoveDirectory(entry.name);
    else
        error = co_await m_ftp->DeleteFile(entry.name);
    if (m_shuttingDown)
        co_return;
    if (!error) {
        // Rows can shift while the server works, so the entry is looked up again by its name.
        const int now = m_remote->findName(entry.name);
        m_remote->removeRow(now >= 0 ? now : row);
    } else if (error.number != FtpControl::ErrAborted) {
        DialogService &dialogs = m_context.services.dialogs;
        co_await dialogs.ask(entry.name + QStringLiteral(" could not be deleted.") + serverAnswer(error),
                             MsgButtons::Ok, MsgIcon::Exclamation);
        if (m_shuttingDown)
            co_return;
    }
    SetFtpButtons(false);
}

// Just opens the editor in the list; nothing is sent to the server until remoteNameEdited receives
// the new name.
void FtpTab::renameSelected()
{
    const int row = m_remote->selectedRow();
    if (row < 0 || m_remote->entry(row).name.isEmpty())
        return;
    m_remote->editNameAt(row);
}

// The list may already show the new name, so each refusal writes the old one back. refuseCommand
// is tested last, so an unusable name is put back without asking it.
void FtpTab::remoteNameEdited(int row, const QString &newName, const QString &oldName)
{
    const RemoteEntry entry = m_remote->entry(row);
    // The up-dir entry has no name to give the server, and an empty name
    // is no name.
    if (entry.kind == FtpFormat::Cdup || oldName.isEmpty() || newName.isEmpty() || refuseCommand()) {
        m_remote->setName(row, oldName);
        return;
    }
    startRun(renameRun(row, newName, oldName));
}

// Both names are taken by value, as they are used again after the server has answered.
Task<> FtpTab::renameRun(int row, QString newName, QString oldName)
{
    Operation running(*this);
    SetFtpProperties();
    const FtpError error = co_await m_ftp->Rename(oldName, newName);
    if (m_shuttingDown)
        co_return;
    if (error) {
        // The old name returns after an abort as well; the abort just gets no message.
        m_remote->setName(row, oldName);
        if (error.number != FtpControl::ErrAborted) {
            DialogService &dialogs = m_context.services.dialogs;
            co_await dialogs.ask(oldName + QStringLiteral(" could not be renamed to ") + newName + u'.'
                                     + serverAnswer(error),
                                 MsgButtons::Ok, MsgIcon::Exclamation);
        }
        co_return;
    }
    // A folder link is entered under its new name from now on.
    m_remote->setTarget(row, FtpFormat::remotePath(m_ftp->CurrentDirectory(), newName));
}

void FtpTab::executeSelected()
{
    const int row = m_remote->selectedRow();
    if (row >= 0)
        executeRemoteFile(row);
}

void FtpTab::executeRemoteFile(int row)
{
    // Only files are fetched and opened; the up-dir entry and folders have
    // nothing to open.
    if (!FtpFormat::isFileKind(m_remote->entry(row).kind) || refuseCommand())
        return;
    startRun(executeRun(row));
}

Task<> FtpTab::executeRun(int row)
{
    Operation running(*this);
    // DoRetrieve has to finish first: the path opened below is the one the session holds for that
    // transfer.
    const FtpError error = co_await DoRetrieve(row);
    if (error || m_shuttingDown)
        co_return;
    // Handed to the desktop's handler for its type; never run.
    m_context.services.shell.OpenWithShell(m_session.transferLocalPath, SHOW_NO_ACTIVATE, QString(), m_path,
                                           QString());
}

// A double action on a busy or logged-off list is ignored quietly, where the button commands would
// go through refuseCommand.
void FtpTab::remoteActivated()
{
    const int row = m_remote->selectedRow();
    if (m_ftp->Busy() || operationRunning() || zipRunning() || m_ftp->State() != FtpControl::LoggedIn || row < 0)
        return;
    startRun(activateRun(row, true));
}

Task<> FtpTab::activateRun(int row, bool waitCursor)
{
    Operation running(*this);
    {
        // The optional makes the cursor depend on the caller: remoteActivated passes true, the
        // Enter key false. The inner block ends it before the tip is updated.
        std::optional<WaitCursor> cursor;
        if (waitCursor)
            cursor.emplace();
        co_await dispatchRemote(row);
    }
    if (!m_shuttingDown)
        updateRemoteTip();
}

// Chooses the action by kind. A plain link needs two activations: the first probes it and changes
// its kind to FolderLink or File, the second then enters or downloads it.
Task<> FtpTab::dispatchRemote(int row)
{
    const RemoteEntry entry = m_remote->entry(row);
    if (entry.kind == FtpFormat::Cdup)
        co_await remoteDirUp();
    else if (entry.kind == FtpFormat::FolderClose)
        co_await changeRemoteDir(entry.name);
    else if (entry.kind == FtpFormat::FolderLink)
        co_await changeRemoteDir(entry.target);
    else if (entry.kind == FtpFormat::Link)
        co_await probeRemoteLink(row);
    else
        co_await DoRetrieve(row);
}

void FtpTab::remoteKeyReleased(int key)
{
    // Tested ahead of the switch, so F2 cannot open an editor during a running operation either.
    if (m_ftp->State() != FtpControl::LoggedIn || m_ftp->Busy() || operationRunning() || zipRunning())
        return;
    const int row = m_remote->selectedRow();
    switch (key) {
    case Qt::Key_Delete:
        deleteRemoteItem();
        break;
    case Qt::Key_F2:
        if (row >= 0)
            m_remote->editNameAt(row);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (row >= 0)
            startRun(activateRun(row, false));
        break;
    default:
        break;
    }
}

Task<> FtpTab::remoteDirUp()
{
    SetFtpProperties();
    SetFtpButtons(true);
    // The inner co_await completes first, and its error is the argument of the outer one.
    co_await finishRemoteDirChange(co_await m_ftp->ChangeToParent());
}

Task<> FtpTab::changeRemoteDir(QString path)
{
    SetFtpButtons(true);
    SetFtpProperties();
    co_await finishRemoteDirChange(co_await m_ftp->setCurrentDirectory(path));
}

// Common end of both ways to change folder: report a failure, or record the new folder and list
// it.
Task<> FtpTab::finishRemoteDirChange(FtpError error)
{
    if (m_shuttingDown)
        co_return;
    if (error) {
        co_await showFtpError(error.description, error.number);
        if (!m_shuttingDown)
            SetFtpButtons(false);
        co_return;
    }
    // Taken from the control after the change, not from the requested path, and on success alone,
    // so after a failure probeRemoteLink still returns to the last folder that was entered.
    m_session.remoteDir = m_ftp->CurrentDirectory();
    co_await DoRefresh();
    if (!m_shuttingDown)
        SetFtpButtons(false);
}

Task<> FtpTab::probeRemoteLink(int row)
{
    SetFtpButtons(true);
    SetFtpProperties();
    const QString name = m_remote->entry(row).name;
    // Entering the link tells whether it leads to a folder; the way back
    // keeps the list where it was.
    FtpError error = co_await m_ftp->setCurrentDirectory(name);
    // Skipped when the link could not be entered, as the folder has not changed then. The
    // remembered folder itself is left alone by the probe.
    if (!error && !m_shuttingDown)
        error = co_await m_ftp->setCurrentDirectory(m_session.remoteDir);
    if (m_shuttingDown)
        co_return;
    m_remote->setKind(row, error ? FtpFormat::File : FtpFormat::FolderLink);
    SetFtpButtons(false);
}

void FtpTab::remoteRightRelease(const QPoint &pos)
{
    if (m_ftp->State() != FtpControl::LoggedIn || m_ftp->Busy() || operationRunning() || zipRunning()
        || m_remote->rowCount() == 0)
        return;
    PopupMenu &menus = m_context.menus;
    int chosen = 0;
    if (menus.Restore(QStringLiteral("FTP"))) {
        // The position is relative to the list's viewport; it goes through screen coordinates into
        // those of the menu's owner, or stays in screen coordinates when there is no owner.
        const QPoint global = m_remote->currentView()->viewport()->mapToGlobal(pos);
        QWidget *owner = menus.owner();
        const QPoint at = owner ? owner->mapFromGlobal(global) : global;
        chosen = menus.ShowPopupMenu(at.x(), at.y());
    }
    // 0 means no menu or no choice. The item is recognised by its key, so its place in the menu
    // does not matter, and the chosen command makes its own checks.
    if (chosen > 0) {
        const QString key = menus.ItemKey(chosen);
        if (key == QLatin1String("Download"))
            downloadSelected();
        else if (key == QLatin1String("Delete"))
            deleteRemoteItem();
        else if (key == QLatin1String("Rename"))
            renameSelected();
        else if (key == QLatin1String("Execute"))
            executeSelected();
    }
    m_context.setCaption(PRODUCT);
}

void FtpTab::remoteDragChanged(bool active)
{
    m_remoteDragActive = active;
}

void FtpTab::dropOnRemoteList()
{
    // A drag that began in the remote list and ends on it brings no local files, so it is not
    // taken as an upload.
    if (m_remoteDragActive)
        return;
    m_recycle->hide();
    uploadCommand();
}
