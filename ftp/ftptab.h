#pragma once

#include "ftp/batchfiles.h"
#include "ftp/ftpbatchwindow.h"
#include "ftp/ftpsessionstate.h"
#include "platform/task.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QString>
#include <QWidget>

#include <memory>

class FtpControl;
class LocalFileList;
class PasswordStore;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class RemoteListView;
class ZipCommandHost;
class ZipCommands;
struct ErrorCode;
using FtpError = ErrorCode; // as in platform/ftpcontrol.h
struct RemoteEntry;
struct ToolContext;

// The FTP tab: a two-pane FTP client. The remote pane lists the server's
// current folder (ListView1 with its view toolbar Toolbar1), the local pane
// (Frame4) one folder of this system (places Drive1, folders Dir1, files
// File1, the recycle image Image1). Above them the sub-tabs SSTab3:
// "Controls" with Log in (Command1), Log off (Command6), Create Directory
// (Command28), Delete (Command30), Rename (Command34), Execute (Command33),
// Refresh (Command29), the session log List4 and its copy button
// Command16; "Options" with the time-out Text19, "Use PASV" Check1, the
// transfer mode optTransferMode(0..2) and "Show 'path' as tooltips"
// Check2. Between the panes the splitter Picture5; below the remote list
// the transfer row: upload Command17, download Command18, Abort Command32,
// the bar Progress, the size Label49 and the rate lblrate; Command49 opens
// the batch window.
//
// One FTP operation at a time: every command that talks to the server
// refuses to start while another one runs (also drops, the batch and the
// compress command). The implementation is split by subject:
// ftptab.cpp (layout, session, options, log, transfers), ftptabremote.cpp
// (listing and remote operations), ftptablocal.cpp (local panes).
class FtpTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FtpTab)

public:
    explicit FtpTab(ToolContext &context, QWidget *parent = nullptr);
    ~FtpTab() override;

    FtpControl &ftpControl() { return *m_ftp; }
    FtpSessionState &session() { return m_session; }
    // The program's one batch upload queue; the Generator adds to it.
    BatchFiles &batchFiles() { return m_batchFiles; }
    // What the batch windows use to upload through this tab.
    FtpBatchWindow::Uploader batchUploader();
    // Where saved passwords go; the tab keeps them in the desktop's keyring
    // unless told otherwise (the tests hand in their own).
    void setPasswordStore(PasswordStore &store) { m_passwords = &store; }

    // Closing the program: the running operation is aborted at once and
    // ends without talking to the server again, without messages; the
    // session is not logged off.
    void shutdown();
    bool shuttingDown() const { return m_shuttingDown; }
    // An FTP operation is running (a log-in, listing, transfer, batch...).
    bool operationRunning() const { return m_operations > 0; }
    // Refuses, with a message, when an operation runs; the compress and
    // extract commands ask this before they start.
    bool refuseWhileBusy();

    // The current folder of the place chosen in Drive1.
    QString selectedDriveFolder() const;
    // Dir1's path; setting it shows that folder's subfolders in Dir1 and
    // its files in File1, and its path as Dir1's tool tip when Check2 is
    // ticked.
    QString dirPath() const { return m_path; }
    void setDirPath(const QString &path);
    // File1 reads its folder again.
    void refreshLocalFiles();
    QStringList selectedLocalFiles() const;
    bool remoteDragActive() const { return m_remoteDragActive; }
    bool localDragActive() const { return m_localDragActive; }

    // The session routines other parts of the program await in their runs
    // (the tab's own commands, the batch window, the compress command).
    void SetFtpProperties();
    void SetFtpButtons(bool busy);
    Task<> DoRefresh();
    // Uploads storeLocalPath under storeRemoteName into the current remote
    // folder; the listing is read again afterwards unless a batch asks not.
    Task<FtpError> DoStore(bool refreshAfter = true);
    // Downloads the row of the remote list into the local folder.
    Task<FtpError> DoRetrieve(int row);
    // "Upload current file": every selected local file, one by one.
    Task<> uploadSelectedFiles();

    RemoteListView *remoteList() const { return m_remote; }
    // The compress button Command42 and its commands.
    ZipCommands &zipCommands() { return *m_zipCommands; }
    LocalFileList *localFiles() const { return m_files; }
    QStringList logLines() const;

    // The drops, as the panes hand them over (tests call them directly).
    void dropOnRemoteList();
    void dropOnLocalFiles();
    void dropOnRecycle();
    void localDragChanged(bool active);
    void remoteDragChanged(bool active);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Counts the running FTP operation for as long as it lives.
    class Operation final
    {
    public:
        explicit Operation(FtpTab &tab)
            : m_tab(tab)
        {
            ++m_tab.m_operations;
        }
        ~Operation() { --m_tab.m_operations; }
        Q_DISABLE_COPY_MOVE(Operation)

    private:
        FtpTab &m_tab;
    };

    // As refuseWhileBusy(), and also while the compress command works: for
    // the commands the user starts, never for the ones that command runs.
    bool refuseCommand();
    bool zipRunning() const;
    void uploadCommand();

    // The tab's own command runs, one at a time; each ends by itself, by
    // Abort, or with the tab.
    void startRun(Task<> run);
    Task<> refreshRun();
    Task<> uploadRun();
    Task<> downloadRun(int row);
    Task<> logOffRun();
    Task<> askAbort();
    Task<FtpBatchWindow::StoreResult> batchStore(QString localPath, QString remoteName);
    Task<> batchRefresh();

    void buildControls();
    QWidget *buildLocalPane();
    void appendLog(const QString &line);
    void clearFtpLog();
    Task<> showFtpError(QString message, int code);
    void startTransferDisplay(qint64 size);
    void endTransferDisplay();
    void setProgress(qint64 bytes);
    Task<bool> confirmReplace(QString localPath);
    QString localPathOf(const QString &name) const;

    // Session (ftptab.cpp).
    void logIn();
    Task<> FtpConnect();
    void logOff();
    void copyLog();
    void timeoutEdited(const QString &text);
    void transferModeChosen(int index);
    void pathTipsToggled();
    void ftpStateChanged();
    void ftpOperationStatus(int operation, int status, const QString &reply, qint64 count);
    Task<bool> askCertificate(struct FtpCertificateQuestion question);
    void downloadSelected();
    void abortTransfer();
    void openBatchWindow();

    // Remote pane (ftptabremote.cpp).
    Task<> showRemoteListing();
    void createRemoteFolder();
    Task<> createRemoteFolderRun();
    void deleteRemoteItem();
    Task<> deleteRemoteRun(int row);
    void renameSelected();
    void remoteNameEdited(int row, const QString &newName, const QString &oldName);
    Task<> renameRun(int row, QString newName, QString oldName);
    void executeSelected();
    void executeRemoteFile(int row);
    Task<> executeRun(int row);
    void remoteActivated();
    Task<> activateRun(int row, bool waitCursor);
    void remoteKeyReleased(int key);
    Task<> dispatchRemote(int row);
    Task<> remoteDirUp();
    Task<> changeRemoteDir(QString path);
    // After a folder change: the error shown, or the new folder listed.
    Task<> finishRemoteDirChange(FtpError error);
    Task<> probeRemoteLink(int row);
    void remoteRightRelease(const QPoint &pos);
    void updateRemoteTip();

    // Local pane (ftptablocal.cpp).
    void placeChosen(int index);
    void dirActivated();
    void localKeyReleased(int key);
    void deleteLocalSelection(const QString &question, const QString &title);
    void renameLocalFile();
    void localRightRelease(const QPoint &pos);
    QString deleteQuestion() const;

    ToolContext &m_context;
    FtpControl *m_ftp = nullptr;
    FtpSessionState m_session;
    BatchFiles m_batchFiles;
    std::unique_ptr<PasswordStore> m_ownPasswords;
    PasswordStore *m_passwords = nullptr;
    QPointer<FtpBatchWindow> m_batchWindow;
    std::unique_ptr<ZipCommandHost> m_zipHost;
    ZipCommands *m_zipCommands = nullptr;

    int m_operations = 0;
    // Modal boxes opened from the tab's code that are open now.
    int m_syncBoxes = 0;
    auto countSyncBox()
    {
        ++m_syncBoxes;
        return qScopeGuard([this] { --m_syncBoxes; });
    }
    bool m_shuttingDown = false;
    bool m_makeDirDone = false;
    bool m_makeDirOk = false;
    bool m_remoteDragActive = false;
    bool m_localDragActive = false;
    bool m_timeoutWarning = false;
    QString m_dropDeleteQuestion;
    QString m_path;
    // Files of the local folder whose names are not UTF-8: the name shown
    // (with replacement characters) and the name's bytes, and a handle on
    // each file through which the program reaches it by its bytes.
    struct RawLocalName
    {
        QByteArray bytes;
        int fd = -1;
    };
    QHash<QString, RawLocalName> m_rawLocalNames;
    void dropRawLocalNames();
    QElapsedTimer m_transferClock;
    qint64 m_progressMaximum = 0;
    qint64 m_progressBytes = 0;

    QTabWidget *m_subTabs = nullptr;
    QPushButton *m_logIn = nullptr;
    QPushButton *m_logOff = nullptr;
    QPushButton *m_makeDir = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_rename = nullptr;
    QPushButton *m_execute = nullptr;
    QPushButton *m_refresh = nullptr;
    QListWidget *m_log = nullptr;
    QToolButton *m_copyLog = nullptr;
    QLineEdit *m_timeout = nullptr;
    QCheckBox *m_passive = nullptr;
    QButtonGroup *m_transferMode = nullptr;
    QCheckBox *m_pathTips = nullptr;
    QToolBar *m_viewBar = nullptr;
    RemoteListView *m_remote = nullptr;
    QSplitter *m_splitter = nullptr;
    QToolButton *m_upload = nullptr;
    QToolButton *m_download = nullptr;
    QToolButton *m_abort = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QLabel *m_rateLabel = nullptr;
    QComboBox *m_drives = nullptr;
    QListWidget *m_dirs = nullptr;
    LocalFileList *m_files = nullptr;
    QLabel *m_recycle = nullptr;
    QToolButton *m_batchButton = nullptr;

    // Last: they end before anything they use.
    Task<> m_abortQuestion;
    Task<> m_run;
};
