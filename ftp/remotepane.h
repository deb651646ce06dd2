#pragma once

#include <QWidget>

class FtpSession;
class LocalFolderAccess;
class QLabel;
class QProgressBar;
class QToolBar;
class QToolButton;
class RemoteListView;
struct RemoteEntry;
struct ToolContext;

// The FTP tab's remote pane: the view buttons (Toolbar1), the listing of
// the server's current folder (ListView1) and the transfer row below it:
// upload Command17, download Command18, Abort Command32, the bar Progress,
// the size Label49 and the rate lblrate. It starts the session's commands
// on its entries and shows what the session signals; downloads go to the
// local folder it is given.
class RemotePane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemotePane)

public:
    RemotePane(ToolContext &context, FtpSession &session, LocalFolderAccess &local, QWidget *parent = nullptr);
    ~RemotePane() override;

    RemoteListView *list() const { return m_list; }

    // The commands on the list, as the buttons, keys and the menu start
    // them; each refuses while another FTP operation runs.
    void createFolder();
    void deleteSelected();
    void renameSelected();
    void executeSelected();
    void downloadSelected();
    // The selected entry opened (a double click, Enter).
    void activateSelected(bool busyCursor);

    // The list's tool tip names the current remote folder when path tips
    // are on and a session is open.
    void setPathTips(bool on);
    void updateTip();

    // The drags and drops, as the list hands them over (tests call them
    // directly).
    bool dragActive() const { return m_dragActive; }
    void dragChanged(bool active) { m_dragActive = active; }
    void dropOnList();

Q_SIGNALS:
    // Command17, or files of the local pane dropped on the list.
    void uploadRequested(bool dropped);

private:
    void buildTransferRow(class QVBoxLayout *layout);
    void connectSession();
    // Another operation runs, or no session is open: the quiet checks of
    // the keys, the menu and double clicks.
    bool idleAndLoggedIn() const;
    void executeRow(int row);
    void nameEdited(int row, const QString &newName, const QString &oldName);
    void keyReleased(int key);
    void rightRelease(const QPoint &pos);
    void folderMade(const QString &name);

    ToolContext &m_context;
    FtpSession &m_session;
    LocalFolderAccess &m_local;
    bool m_pathTips = true;
    bool m_dragActive = false;

    QToolBar *m_viewBar = nullptr;
    RemoteListView *m_list = nullptr;
    QToolButton *m_upload = nullptr;
    QToolButton *m_download = nullptr;
    QToolButton *m_abort = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QLabel *m_rateLabel = nullptr;
};
