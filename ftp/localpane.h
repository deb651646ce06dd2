#pragma once

#include "ftp/localfolderaccess.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

class LocalFileList;
class QComboBox;
class QLabel;
class QListWidget;
class QToolButton;
struct ToolContext;

// The FTP tab's local pane (Frame4): the places of this system (Drive1),
// the folders (Dir1) and files (File1) of one folder, the recycle image
// (Image1) shown while files are dragged, the batch button (Command49)
// and whatever buttons the tab adds beside it. Deleting, renaming and
// opening local files are its own; uploads, downloads and the batch queue
// are asked for by signals.
class LocalPane final : public QWidget, public LocalFolderAccess
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalPane)

public:
    explicit LocalPane(ToolContext &context, QWidget *parent = nullptr);
    ~LocalPane() override;

    // A button placed after the batch button.
    void addButton(QWidget *button);

    // The current folder of the place chosen in Drive1.
    QString selectedDriveFolder() const;
    // Setting the path shows that folder's subfolders in Dir1 and its files
    // in File1, and its path as Dir1's tool tip when path tips are on.
    QString folder() const override { return m_path; }
    void setFolder(const QString &path);
    QString pathOf(const QString &name) const override;
    QList<FtpSession::LocalFile> selectedForUpload() const override;
    void setPathTips(bool on);

    // File1 reads its folder again.
    void refresh();
    LocalFileList *files() const { return m_files; }
    // The selected files' paths.
    QStringList selectedPaths() const;
    // Selects exactly the named entries of File1.
    void selectOnly(const QStringList &names);

    // The drags and drops, as File1 and the recycle image hand them over
    // (tests call them directly).
    bool dragActive() const { return m_dragActive; }
    void dragChanged(bool active);
    void dropOnFiles();
    void dropOnRecycle();
    // The recycle image goes (a drag ended on the remote list).
    void hideRecycle();

Q_SIGNALS:
    // "Upload" of the popup menu.
    void uploadRequested();
    // A drag from the remote list was dropped on File1.
    void downloadRequested();
    // "Add to batch upload" of the popup menu.
    void batchAddRequested(const QStringList &paths);
    void batchWindowRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeChosen(int index);
    void dirActivated();
    void keyReleased(int key);
    void deleteSelection(const QString &question, const QString &title);
    void renameFile();
    void rightRelease(const QPoint &pos);
    QString deleteQuestion() const;
    void dropRawNames();

    ToolContext &m_context;
    QString m_path;
    bool m_pathTips = true;
    bool m_dragActive = false;
    QString m_dropDeleteQuestion;
    // Files of the folder whose names are not UTF-8: the name shown (with
    // replacement characters) and the name's bytes, and a handle on each
    // file through which the program reaches it by its bytes.
    struct RawName
    {
        QByteArray bytes;
        int fd = -1;
    };
    QHash<QString, RawName> m_rawNames;

    QComboBox *m_drives = nullptr;
    QListWidget *m_dirs = nullptr;
    LocalFileList *m_files = nullptr;
    QLabel *m_recycle = nullptr;
    QToolButton *m_batchButton = nullptr;
    class QHBoxLayout *m_buttons = nullptr;
};
