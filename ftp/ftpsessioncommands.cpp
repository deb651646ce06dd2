// The session's commands: each one a run of the steps in ftpsession.cpp,
// started by its call and ended with one finished().
#include "ftp/ftpsession.h"

#include "frame/toolcontext.h"
#include "platform/dialogservice.h"
#include "platform/shellservice.h"

namespace {

// The log-in waits this long whatever the user's time-out; the next
// operation brings the user's back.
constexpr int LOGIN_TIMEOUT_MS = 60000;
// Create Directory gives up after this many names that the server says
// exist already.
constexpr int MAX_FOLDER_ATTEMPTS = 100;
constexpr int SHOW_NO_ACTIVATE = 4;

// Begins with a blank line, so the server's words stand as their own paragraph below the sentence
// the caller puts in front.
QString serverAnswer(const FtpError &error)
{
    return QStringLiteral("\n\nThe server answered: ") + error.description;
}

} // namespace

void FtpSession::logIn(bool passive)
{
    start(Command::LogIn, logInRun(passive));
}

// The result is Login()'s alone: a start folder that is refused, or a listing that goes wrong
// after it, still ends the command with the empty error of a log-in that worked.
Task<FtpError> FtpSession::logInRun(bool passive)
{
    // Both guards live in the coroutine's frame, so each co_return below, the shutdown ones
    // included, takes the operation count back and emits waiting(false).
    const Operation running(*this);
    const Waiting cursor(*this);
    Q_EMIT loginStarted();
    clearLog();
    Q_EMIT buttonsBusy(true);
    appendLog(QStringLiteral("Connecting ..."));
    SetFtpProperties();
    // Has to follow SetFtpProperties(), which would otherwise put the user's time-out back before
    // the log-in.
    m_ftp->setTimeout(LOGIN_TIMEOUT_MS);
    m_settings.transferType = 1;
    // "Use PASV" counts from the first operation after the log-in on.
    m_settings.passive = passive;
    const FtpError error = co_await m_ftp->Login(m_settings.host, m_settings.user, m_settings.password);
    // Shutdown may have come during the wait. The same test follows the other waits, so that a
    // closing session sends no further commands, shows no box and leaves the buttons as they are.
    if (m_shuttingDown)
        co_return error;
    if (error) {
        co_await showFtpError(error.description, error.number);
        if (m_shuttingDown)
            co_return error;
        // Brings the control back to a closed state after the failed log-in. The outcome is
        // dropped so that finished() carries the reason the log-in failed, not that of the
        // clean-up.
        const FtpError closed = co_await m_ftp->Logoff();
        Q_UNUSED(closed);
        if (m_shuttingDown)
            co_return error;
        Q_EMIT buttonsBusy(false);
        co_return error;
    }
    // A start folder that cannot be entered gives way to the server's own.
    bool serverFolder = m_settings.startDir.isEmpty();
    // With startDir empty nothing is sent and the server's folder is taken. With "/pub" the folder
    // is tried first, and only a refusal sets serverFolder.
    if (!serverFolder) {
        const FtpError entered = co_await m_ftp->setCurrentDirectory(m_settings.startDir);
        serverFolder = entered.failed();
    }
    // Overwrites the shared setting, so a refused start folder is not tried again at the next
    // log-in unless it is set anew.
    if (serverFolder)
        m_settings.startDir = m_ftp->CurrentDirectory();
    if (m_shuttingDown)
        co_return error;
    m_settings.remoteDir = m_settings.startDir;
    co_await DoRefresh();
    if (m_shuttingDown)
        co_return error;
    Q_EMIT buttonsBusy(false);
    Q_EMIT remoteFolderShown();
    co_return error;
}

void FtpSession::logOff()
{
    start(Command::LogOff, logOffRun());
}

Task<FtpError> FtpSession::logOffRun()
{
    const Operation running(*this);
    co_return co_await m_ftp->Logoff();
}

void FtpSession::refresh()
{
    start(Command::Refresh, refreshRun());
}

Task<FtpError> FtpSession::refreshRun()
{
    const Operation running(*this);
    // DoRefresh() hands back no error, so this command ends as a success whatever became of the
    // listing.
    co_await DoRefresh();
    co_return FtpError{};
}

void FtpSession::upload(QList<LocalFile> files)
{
    start(Command::Upload, uploadRun(std::move(files)));
}

Task<FtpError> FtpSession::uploadRun(QList<LocalFile> files)
{
    // uploadFiles() returns nothing, so finished() carries an empty error even when a file did not
    // arrive.
    co_await uploadFiles(std::move(files));
    co_return FtpError{};
}

void FtpSession::download(RemoteEntry entry, QString localPath)
{
    start(Command::Download, downloadRun(std::move(entry), std::move(localPath)));
}

Task<FtpError> FtpSession::downloadRun(RemoteEntry entry, QString localPath)
{
    const Operation running(*this);
    const Waiting cursor(*this);
    // Folders, links and the parent entry are passed over quietly: the command still ends, without
    // an error and without a transfer.
    if (!FtpFormat::isFileKind(entry.kind))
        co_return FtpError{};
    co_return co_await DoRetrieve(std::move(entry), std::move(localPath));
}

void FtpSession::execute(RemoteEntry entry, QString localPath, QString localFolder)
{
    start(Command::Execute, executeRun(std::move(entry), std::move(localPath), std::move(localFolder)));
}

Task<FtpError> FtpSession::executeRun(RemoteEntry entry, QString localPath, QString localFolder)
{
    const Operation running(*this);
    const FtpError error = co_await DoRetrieve(std::move(entry), std::move(localPath));
    // A failed download must not open anything. localPath was moved into DoRetrieve() above, which
    // is why the path opened next comes from the shared settings.
    if (error || m_shuttingDown)
        co_return error;
    // Handed to the desktop's handler for its type; never run.
    m_context.services.shell.OpenWithShell(m_settings.transferLocalPath, SHOW_NO_ACTIVATE, QString(), localFolder,
                                           QString());
    co_return error;
}

void FtpSession::makeFolder(QStringList taken)
{
    start(Command::MakeFolder, makeFolderRun(std::move(taken)));
}

Task<FtpError> FtpSession::makeFolderRun(QStringList taken)
{
    const Operation running(*this);
    m_makeDirDone = false;
    m_makeDirOk = false;
    Q_EMIT buttonsBusy(true);
    SetFtpProperties();
    // The first free name of the listing; a server that still says the name
    // exists gets the next one, any other refusal is the answer.
    int counter = 0;
    QString name;
    FtpError error;
    for (int attempt = 0; attempt < MAX_FOLDER_ATTEMPTS && !m_makeDirDone; ++attempt) {
        // The counter is kept across attempts, and taken grows by each refused name, so the search
        // moves on instead of offering the same name twice.
        name = FtpFormat::freeFolderName(taken, &counter);
        error = co_await m_ftp->MakeDirectory(name);
        if (m_shuttingDown)
            co_return error;
        if (!error) {
            m_makeDirDone = m_makeDirOk = true;
            break;
        }
        // Another name cannot help after an abort or once the connection is gone, so the loop ends
        // with that error.
        if (error.number == FtpControl::ErrAborted || m_ftp->State() != FtpControl::LoggedIn)
            break;
        taken.append(name);
    }
    if (m_makeDirDone && m_makeDirOk) {
        error = {};
        Q_EMIT folderMade(name);
    }
    Q_EMIT buttonsBusy(false);
    co_return error;
}

void FtpSession::remove(int row, RemoteEntry entry)
{
    start(Command::Delete, removeRun(row, std::move(entry)));
}

Task<FtpError> FtpSession::removeRun(int row, RemoteEntry entry)
{
    // Only a real folder goes to RemoveDirectory(). A folder link is deleted as a file, by its own
    // name, so the folder it points to is not what gets removed.
    const bool folder = entry.kind == FtpFormat::FolderClose;
    const Operation running(*this);
    const Waiting cursor(*this);
    SetFtpProperties();
    Q_EMIT buttonsBusy(true);
    FtpError error;
    if (folder)
        error = co_await m_ftp->RemoveDirectory(entry.name);
    else
        error = co_await m_ftp->DeleteFile(entry.name);
    if (m_shuttingDown)
        co_return error;
    if (!error) {
        Q_EMIT removed(row, entry.name);
    } else if (error.number != FtpControl::ErrAborted) {
        // An abort skips this box, as the user asked for it. Otherwise the buttons stay disabled
        // and the operation stays counted until the box is answered.
        DialogService &dialogs = m_context.services.dialogs;
        const QString text = entry.name + QStringLiteral(" could not be deleted.") + serverAnswer(error);
        co_await dialogs.ask(text, MsgButtons::Ok, MsgIcon::Exclamation);
        if (m_shuttingDown)
            co_return error;
    }
    Q_EMIT buttonsBusy(false);
    co_return error;
}

void FtpSession::rename(int row, QString oldName, QString newName)
{
    start(Command::Rename, renameRun(row, std::move(oldName), std::move(newName)));
}

Task<FtpError> FtpSession::renameRun(int row, QString oldName, QString newName)
{
    const Operation running(*this);
    SetFtpProperties();
    const FtpError error = co_await m_ftp->Rename(oldName, newName);
    if (m_shuttingDown)
        co_return error;
    if (error) {
        // Sent before the box and also after an abort, so the row can show its old name again
        // while the message is still open.
        Q_EMIT renameRefused(row, oldName);
        if (error.number != FtpControl::ErrAborted) {
            DialogService &dialogs = m_context.services.dialogs;
            const QString text =
                oldName + QStringLiteral(" could not be renamed to ") + newName + u'.' + serverAnswer(error);
            co_await dialogs.ask(text, MsgButtons::Ok, MsgIcon::Exclamation);
        }
        co_return error;
    }
    // A folder link is entered under its new name from now on.
    Q_EMIT renamed(row, FtpFormat::remotePath(m_ftp->CurrentDirectory(), newName));
    co_return error;
}

void FtpSession::open(int row, RemoteEntry entry, QString localPath, bool busyCursor)
{
    start(Command::Open, openRun(row, std::move(entry), std::move(localPath), busyCursor));
}

Task<FtpError> FtpSession::openRun(int row, RemoteEntry entry, QString localPath, bool busyCursor)
{
    const Operation running(*this);
    FtpError error;
    {
        // The inner block ends the wait cursor before remoteFolderShown() goes out.
        const Waiting cursor(*this, busyCursor);
        error = co_await dispatch(row, std::move(entry), std::move(localPath));
    }
    if (!m_shuttingDown)
        Q_EMIT remoteFolderShown();
    co_return error;
}

// A folder is entered by name, relative to the current one, but a folder link by its target. Any
// kind not tested here is downloaded.
Task<FtpError> FtpSession::dispatch(int row, RemoteEntry entry, QString localPath)
{
    if (entry.kind == FtpFormat::Cdup)
        co_return co_await changeDir(QString(), true);
    if (entry.kind == FtpFormat::FolderClose)
        co_return co_await changeDir(entry.name, false);
    if (entry.kind == FtpFormat::FolderLink)
        co_return co_await changeDir(entry.target, false);
    if (entry.kind == FtpFormat::Link)
        co_return co_await probeLink(row, entry.name);
    co_return co_await DoRetrieve(std::move(entry), std::move(localPath));
}

// Up to the parent, or into a folder by name or path; then the new
// folder is listed, or the error shown.
Task<FtpError> FtpSession::changeDir(QString path, bool toParent)
{
    FtpError error;
    if (toParent) {
        SetFtpProperties();
        Q_EMIT buttonsBusy(true);
        error = co_await m_ftp->ChangeToParent();
    } else {
        Q_EMIT buttonsBusy(true);
        SetFtpProperties();
        error = co_await m_ftp->setCurrentDirectory(path);
    }
    if (m_shuttingDown)
        co_return error;
    if (error) {
        co_await showFtpError(error.description, error.number);
        if (!m_shuttingDown)
            Q_EMIT buttonsBusy(false);
        co_return error;
    }
    // Asked of the control because path may be relative, or empty for the parent: entering "docs"
    // from "/pub" should give "/pub/docs". It is set only after a successful change, since
    // probeLink() relies on it to find the way back.
    m_settings.remoteDir = m_ftp->CurrentDirectory();
    co_await DoRefresh();
    if (!m_shuttingDown)
        Q_EMIT buttonsBusy(false);
    co_return error;
}

Task<FtpError> FtpSession::probeLink(int row, QString name)
{
    Q_EMIT buttonsBusy(true);
    SetFtpProperties();
    // Entering the link tells whether it leads to a folder; the way back
    // keeps the list where it was.
    FtpError error = co_await m_ftp->setCurrentDirectory(name);
    if (!error && !m_shuttingDown)
        error = co_await m_ftp->setCurrentDirectory(m_settings.remoteDir);
    if (m_shuttingDown)
        co_return error;
    // True only if both moves worked. The remote folder setting is untouched and nothing is listed
    // again, as the session is back where it began.
    Q_EMIT linkProbed(row, !error);
    Q_EMIT buttonsBusy(false);
    // A link that is a file is no failure of the command.
    co_return FtpError{};
}
