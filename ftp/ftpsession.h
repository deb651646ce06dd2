#pragma once

#include "ftp/ftpformat.h"
#include "ftp/ftpsessionstate.h"
#include "platform/ftpcontrol.h"
#include "platform/task.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

struct ToolContext;

// The FTP tab's session, without a widget: the FTP control ("Ftp2"), the
// settings the dialogs share, the session log, the transfer progress and
// the commands that talk to the server, one at a time. A command is
// started by its call and ends with exactly one finished(); stop() aborts
// the running call, shutdown() ends everything without a word. The panes
// show what it signals; the rows they hand in come back in the signals
// as they were given (the session never looks at a widget).
//
// The steps other runs await (the batch window's uploads, the compress
// command's download and upload) are the Task-returning members; they run
// inside the caller's run and count as its operation.
class FtpSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FtpSession)

public:
    enum class Command { LogIn, LogOff, Refresh, Upload, Download, Execute, MakeFolder, Delete, Rename, Open };
    Q_ENUM(Command)

    // A local file to upload: the remote name and the local path.
    using LocalFile = QPair<QString, QString>;

    explicit FtpSession(ToolContext &context, QObject *parent = nullptr);
    ~FtpSession() override;

    FtpControl &control() { return *m_ftp; }
    const FtpControl &control() const { return *m_ftp; }
    FtpSessionState &settings() { return m_settings; }
    bool loggedIn() const { return m_ftp->State() == FtpControl::LoggedIn; }

    // An FTP operation is running (a command, a batch, a compress
    // command's transfer).
    bool operationRunning() const { return m_operations > 0; }
    // An operation runs, or the control is in a call.
    bool busy() const { return operationRunning() || m_ftp->Busy(); }
    // Refuses, with a message, while busy; the compress and extract
    // commands ask this before they start.
    bool refuseWhileBusy();
    // As refuseWhileBusy(), and also while another run that uses the
    // session (the compress command) works.
    bool refuseCommand();
    void setOtherRunCheck(std::function<bool()> running) { m_otherRunning = std::move(running); }
    bool otherRunning() const { return m_otherRunning && m_otherRunning(); }
    // A command started by the session runs (finished() is still to come).
    bool commandRunning() const { return m_run.isStarted() && !m_run.isDone(); }

    // Counts an operation for as long as it lives.
    class Operation final
    {
    public:
        explicit Operation(FtpSession &session) : m_session(session) { ++m_session.m_operations; }
        ~Operation() { --m_session.m_operations; }
        Q_DISABLE_COPY_MOVE(Operation)

    private:
        FtpSession &m_session;
    };
    // The same for a run that marks itself (the batch window).
    void setRunning(bool on) { m_operations += on ? 1 : -1; }

    // The commands. Each is ignored while another command runs; the caller
    // has asked refuseCommand() where the user should hear why.
    // passive: "Use PASV" as the box shows it now.
    void logIn(bool passive);
    void logOff();
    void refresh();
    // Every file, one by one; an aborted one stops the ones after it.
    void upload(QList<LocalFile> files);
    void download(RemoteEntry entry, QString localPath);
    // Downloads the file and hands it to the desktop's handler for its
    // type, opened in localFolder.
    void execute(RemoteEntry entry, QString localPath, QString localFolder);
    // A new folder with the first free name not among taken.
    void makeFolder(QStringList taken);
    void remove(int row, RemoteEntry entry);
    void rename(int row, QString oldName, QString newName);
    // What a double click or Enter does with the entry: up, into the
    // folder or the folder link, probes a link, downloads a file (to
    // localPath). busyCursor: show the wait cursor meanwhile.
    void open(int row, RemoteEntry entry, QString localPath, bool busyCursor);

    // Asks, then aborts the running transfer; the question does not hold
    // the transfer, which may have ended by the answer.
    void abortTransfer();
    // Aborts the running call at once; the command ends with ErrAborted.
    void stop();
    // The program is closing: the running call is aborted at once and ends
    // without talking to the server again, without messages; the session
    // is not logged off.
    void shutdown();
    bool shuttingDown() const { return m_shuttingDown; }

    // The steps other runs await.
    void SetFtpProperties();
    Task<> DoRefresh();
    // Uploads localPath under remoteName into the current remote folder;
    // the listing is read again afterwards unless refreshAfter is false.
    Task<FtpError> DoStore(QString localPath, QString remoteName, bool refreshAfter = true);
    // Downloads the entry into localPath, asking before it replaces a file.
    Task<FtpError> DoRetrieve(RemoteEntry entry, QString localPath);
    Task<> uploadFiles(QList<LocalFile> files);

    QStringList logLines() const { return m_log; }

Q_SIGNALS:
    void logAppended(const QString &line);
    void logCleared();
    // The command buttons are to be disabled (busy) or enabled again.
    void buttonsBusy(bool busy);
    // The wait cursor, on and off in pairs.
    void waiting(bool on);
    // A log-in starts: the remote list and the size are cleared.
    void loginStarted();
    // The session opened (LoggedIn) or closed (Closed); logged already.
    void connectionChanged(int state);
    // The remote folder's new listing.
    void listed(const QList<RemoteEntry> &entries);
    // The current remote folder may have changed (its tool tip follows).
    void remoteFolderShown();
    // The transfer display: started with the bar's maximum, moved to a
    // value of it, the size and rate texts, cleared when it ends.
    void transferStarted(int barMaximum);
    void transferProgress(int barValue);
    void transferStatus(const QString &size, const QString &rate);
    void transferEnded();
    // An answered abort: the bar and its texts are cleared at once.
    void transferCleared();
    // A download arrived whole at localPath.
    void downloaded(const QString &localPath);
    // The outcome of a command on a row.
    void folderMade(const QString &name);
    void removed(int row, const QString &name);
    void renamed(int row, const QString &newTarget);
    void renameRefused(int row, const QString &oldName);
    void linkProbed(int row, bool folder);
    // Every command started by the session ends here once, unless the
    // session is shut down under it.
    void finished(FtpSession::Command command, const FtpError &error);

private:
    // The wait cursor for as long as it lives.
    class Waiting final
    {
    public:
        explicit Waiting(FtpSession &session, bool on = true) : m_session(on ? &session : nullptr)
        {
            if (m_session)
                Q_EMIT m_session->waiting(true);
        }
        ~Waiting()
        {
            if (m_session)
                Q_EMIT m_session->waiting(false);
        }
        Q_DISABLE_COPY_MOVE(Waiting)

    private:
        FtpSession *m_session;
    };

    void start(Command command, Task<FtpError> run);
    void appendLog(const QString &line);
    void clearLog();
    void controlStateChanged();
    void operationStatus(int operation, int status, const QString &reply, qint64 count);
    Task<> showFtpError(QString message, int code);
    Task<bool> askCertificate(FtpCertificateQuestion question);
    Task<bool> confirmReplace(QString localPath);
    Task<> showRemoteListing();
    void startTransferDisplay(qint64 size);
    void setProgress(qint64 bytes);
    void endTransferDisplay();

    Task<FtpError> logInRun(bool passive);
    Task<FtpError> logOffRun();
    Task<FtpError> refreshRun();
    Task<FtpError> uploadRun(QList<LocalFile> files);
    Task<FtpError> downloadRun(RemoteEntry entry, QString localPath);
    Task<FtpError> executeRun(RemoteEntry entry, QString localPath, QString localFolder);
    Task<FtpError> makeFolderRun(QStringList taken);
    Task<FtpError> removeRun(int row, RemoteEntry entry);
    Task<FtpError> renameRun(int row, QString oldName, QString newName);
    Task<FtpError> openRun(int row, RemoteEntry entry, QString localPath, bool busyCursor);
    Task<FtpError> dispatch(int row, RemoteEntry entry, QString localPath);
    Task<FtpError> changeDir(QString path, bool toParent);
    Task<FtpError> probeLink(int row, QString name);
    Task<> askAbort();

    ToolContext &m_context;
    FtpControl *m_ftp = nullptr;
    FtpSessionState m_settings;
    QStringList m_log;
    std::function<bool()> m_otherRunning;
    int m_operations = 0;
    // Modal boxes of the session's own that are open now.
    int m_syncBoxes = 0;
    bool m_shuttingDown = false;
    bool m_makeDirDone = false;
    bool m_makeDirOk = false;
    QElapsedTimer m_transferClock;
    qint64 m_progressMaximum = 0;
    qint64 m_progressBytes = 0;
    Command m_command = Command::Refresh;

    // Last: they end before anything they use.
    Task<> m_abortQuestion;
    Task<FtpError> m_run;
};
