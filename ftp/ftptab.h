#pragma once

#include "ftp/batchfiles.h"
#include "ftp/ftpbatchwindow.h"
#include "platform/task.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class FtpControl;
class FtpSession;
class LocalPane;
class PasswordStore;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class RemotePane;
class ZipCommandHost;
class ZipCommands;
struct ToolContext;

// The FTP tab: a two-pane FTP client, composed of the session (the
// control, the log, the commands one at a time), the remote pane (the
// listing and the transfer row), the local pane (Frame4) and the
// compress command (Command42, in the local pane's button row). The tab
// itself holds the sub-tabs SSTab3: "Controls" with Log in (Command1),
// Log off (Command6), Create Directory (Command28), Delete (Command30),
// Rename (Command34), Execute (Command33), Refresh (Command29), the
// session log List4 and its copy button Command16; "Options" with the
// time-out Text19, "Use PASV" Check1, the transfer mode
// optTransferMode(0..2) and "Show 'path' as tooltips" Check2; and the
// splitter Picture5 between the panes.
//
// One FTP operation at a time: every command that talks to the server
// refuses to start while another one runs (also drops, the batch and the
// compress command).
class FtpTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FtpTab)

public:
    explicit FtpTab(ToolContext &context, QWidget *parent = nullptr);
    ~FtpTab() override;

    FtpSession &session() { return *m_session; }
    FtpControl &ftpControl();
    RemotePane &remotePane() const { return *m_remotePane; }
    LocalPane &localPane() const { return *m_localPane; }
    // The compress button Command42 and its commands.
    ZipCommands &zipCommands() { return *m_zipCommands; }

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

    // The local pane's folder (the program sets it at start).
    QString selectedDriveFolder() const;
    QString dirPath() const;
    void setDirPath(const QString &path);

    // The lines of the session log List4.
    QStringList logLines() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class ZipHost;

    void buildControls();
    void connectSession();
    void appendLog(const QString &line);
    void setButtonsBusy(bool busy);

    void logIn();
    void logOff();
    void refresh();
    void uploadCommand(bool dropped);
    void copyLog();
    void timeoutEdited(const QString &text);
    void transferModeChosen(int index);
    void pathTipsToggled();
    void connectionChanged(int state);
    void openBatchWindow();
    Task<FtpBatchWindow::StoreResult> batchStore(QString localPath, QString remoteName);
    Task<> batchRefresh();

    ToolContext &m_context;
    // A child of the tab, so the control "Ftp2" is found under the window.
    FtpSession *m_session = nullptr;
    BatchFiles m_batchFiles;
    std::unique_ptr<PasswordStore> m_ownPasswords;
    PasswordStore *m_passwords = nullptr;
    QPointer<FtpBatchWindow> m_batchWindow;
    std::unique_ptr<ZipCommandHost> m_zipHost;
    ZipCommands *m_zipCommands = nullptr;
    bool m_timeoutWarning = false;

    LocalPane *m_localPane = nullptr;
    RemotePane *m_remotePane = nullptr;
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
    QSplitter *m_splitter = nullptr;
};
