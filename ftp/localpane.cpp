/*
 * Shows one local folder and does the deleting, renaming and opening in it, while transfers are
 * only asked for by signals. setFolder stores the path in m_path, fills the folder list and calls
 * refresh, which fills the file list; nothing is listed until its first call. The file actions
 * start from the names marked in m_files and turn them into paths through pathOf. Files whose
 * names are not UTF-8 are the special case: refresh keeps open descriptors for them in m_rawNames,
 * and deleting and renaming reach them by their bytes.
 */
#include "ftp/localpane.h"

#include "frame/iconlist16.h"
#include "frame/toolcontext.h"
#include "ftp/localfilelist.h"
#include "ftp/remotelistview.h"
#include "platform/popupmenu.h"
#include "platform/shellservice.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString PRODUCT = QStringLiteral("Tarnwick");
const QString FTP_TITLE = QStringLiteral("Tarnwick - FTP");
const QString PARENT_ENTRY = QStringLiteral("..");
constexpr int SHOW_NO_ACTIVATE = 4;
// The item role that holds a place's bare path, since the item's text is a caption with the path
// in brackets.
constexpr int PATH_ROLE = Qt::UserRole + 1;

// This system's places in the stead of drive letters: the user's folders,
// the file system's root and the mounted volumes.
QList<QPair<QString, QString>> places()
{
    QList<QPair<QString, QString>> out;
    // The first caption given to a path wins. If the desktop location is the home folder itself,
    // only Home is listed.
    const auto add = [&out](const QString &caption, const QString &path) {
        if (path.isEmpty() || !QFileInfo(path).isDir())
            return;
        for (const auto &p : std::as_const(out)) {
            if (p.second == path)
                return;
        }
        out.append({caption, path});
    };
    add(QStringLiteral("Home"), QDir::homePath());
    add(QStringLiteral("Desktop"), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    add(QStringLiteral("Documents"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    add(QStringLiteral("Downloads"), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    add(QStringLiteral("File System"), QDir::rootPath());
    // Volumes count only below the usual mount folders, which keeps system mounts such as /proc or
    // /boot out. Because of the trailing slash, a volume mounted at /mnt itself is not taken, one
    // at /mnt/data is.
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        if (volume.isValid() && volume.isReady()
            && (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/mnt/"))
                || root.startsWith(QLatin1String("/run/media/"))))
            add(volume.displayName(), root);
    }
    return out;
}

} // namespace

LocalPane::LocalPane(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    QWidget *frame = this;
    frame->setObjectName(QStringLiteral("Frame4"));
    m_drives = new QComboBox(frame);
    m_drives->setObjectName(QStringLiteral("Drive1"));
    m_drives->setAccessibleName(QStringLiteral("Local place"));
    // The panes start in the current folder: the place that holds it is
    // the one chosen.
    const QString current = QDir::currentPath();
    int holding = -1;
    qsizetype holdingLength = -1;
    for (const auto &place : places()) {
        m_drives->addItem(place.first + QStringLiteral(" (") + place.second + u')');
        m_drives->setItemData(m_drives->count() - 1, place.second, PATH_ROLE);
        // The closing slash stops /data/ab from counting as inside /data/a. The root already ends
        // in one, and a second would match nothing.
        const QString prefix = place.second.endsWith(u'/') ? place.second : place.second + u'/';
        // The deepest place wins. For /home/u/Documents/x the root matches with length 1, Home
        // with 7 and Documents with 17, so Documents is chosen.
        if ((current == place.second || current.startsWith(prefix)) && place.second.size() > holdingLength) {
            holding = m_drives->count() - 1;
            holdingLength = place.second.size();
        }
    }
    // Setting the index in code does not emit activated, so placeChosen does not run here and no
    // folder is read.
    if (holding >= 0)
        m_drives->setCurrentIndex(holding);
    m_dirs = new QListWidget(frame);
    m_dirs->setObjectName(QStringLiteral("Dir1"));
    m_dirs->setAccessibleName(QStringLiteral("Local folders"));
    m_files = new LocalFileList(frame);

    m_recycle = new QLabel(frame);
    m_recycle->setObjectName(QStringLiteral("Image1"));
    m_recycle->setPixmap(style()->standardIcon(QStyle::SP_TrashIcon).pixmap(32, 32));
    m_recycle->setToolTip(QStringLiteral("Drop here to delete files"));
    m_recycle->setAccessibleName(QStringLiteral("Drop here to delete files"));
    m_recycle->setAcceptDrops(true);
    // A plain label does nothing with drops, so eventFilter handles the drag events sent to it.
    m_recycle->installEventFilter(this);
    m_recycle->hide();

    const QList<QIcon> icons = IconList16::create();
    m_batchButton = new QToolButton(frame);
    m_batchButton->setObjectName(QStringLiteral("Command49"));
    // The icon constants count from one, the list from zero; value() gives an empty icon when the
    // index is out of range.
    m_batchButton->setIcon(icons.value(IconList16::AddToBatch - 1));
    m_batchButton->setToolTip(QStringLiteral("Open Batch Window"));
    m_batchButton->setAccessibleName(QStringLiteral("Open Batch Window"));

    auto *bottom = new QHBoxLayout;
    m_buttons = bottom;
    bottom->addWidget(m_batchButton);
    bottom->addStretch();
    bottom->addWidget(m_recycle);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_drives);
    layout->addWidget(m_dirs, 1);
    layout->addWidget(m_files, 2);
    layout->addLayout(bottom);

    connect(m_drives, &QComboBox::activated, this, &LocalPane::placeChosen);
    connect(m_dirs, &QListWidget::itemActivated, this, &LocalPane::dirActivated);
    connect(m_files, &LocalFileList::keyReleased, this, &LocalPane::keyReleased);
    connect(m_batchButton, &QToolButton::clicked, this, &LocalPane::batchWindowRequested);
    m_files->onDrag = [this](bool active) { dragChanged(active); };
    m_files->onDrop = [this] { dropOnFiles(); };
    m_files->onRightRelease = [this](const QPoint &pos) { rightRelease(pos); };
}

LocalPane::~LocalPane()
{
    // The descriptors are plain numbers in the hash, which would not close them when it is
    // destroyed.
    dropRawNames();
}

void LocalPane::addButton(QWidget *button)
{
    button->setParent(this);
    // Each new button goes directly after the batch button, ahead of those added before: adding A,
    // then B, gives batch, B, A.
    m_buttons->insertWidget(m_buttons->indexOf(m_batchButton) + 1, button);
}

bool LocalPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_recycle) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (drag->mimeData()->hasFormat(RemoteListView::LocalMime))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (drop->mimeData()->hasFormat(RemoteListView::LocalMime)) {
                drop->acceptProposedAction();
                // The question waits until the drag has ended.
                QTimer::singleShot(0, this, &LocalPane::dropOnRecycle);
            }
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString LocalPane::selectedDriveFolder() const
{
    // The working directory is preferred when it lies inside the chosen place. With /home/u chosen
    // and /home/u/docs current, the result is /home/u/docs; with /media/disk chosen, it is
    // /media/disk.
    const QString place = m_drives->currentData(PATH_ROLE).toString();
    const QString current = QDir::currentPath();
    if (place.isEmpty() || current == place || current.startsWith(place.endsWith(u'/') ? place : place + u'/'))
        return current;
    return place;
}

void LocalPane::placeChosen(int index)
{
    const QString place = m_drives->itemData(index, PATH_ROLE).toString();
    // The places are read once, in the constructor, so a volume may be gone by the time it is
    // chosen. Checking before setFolder keeps the old folder listed in that case.
    const QFileInfo info(place);
    if (!info.isDir() || !info.isReadable()) {
        m_context.services.dialogs.message(QStringLiteral("Drive ") + m_drives->itemText(index)
                                               + QStringLiteral(" not available."),
                                           MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    setFolder(place);
}

void LocalPane::setFolder(const QString &path)
{
    // The stored path is absolute and has no dot parts or closing slash, so /a/b/../c/ becomes
    // /a/c. Only the root ends in a slash, which pathOf relies on.
    m_path = QDir::cleanPath(QDir(path).absolutePath());
    const QDir folder(m_path);
    m_dirs->clear();
    if (!folder.isRoot())
        m_dirs->addItem(PARENT_ENTRY);
    m_dirs->addItems(folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
    refresh();
    m_dirs->setToolTip(m_pathTips ? m_path : QString());
}

void LocalPane::dropRawNames()
{
    // From here on, the /proc/self/fd paths that pathOf gave out for these files are no longer
    // valid. Such a path must not be kept across a refresh.
    for (const RawName &raw : std::as_const(m_rawNames))
        ::close(raw.fd);
    m_rawNames.clear();
}

void LocalPane::refresh()
{
    // The marked names must be read before clear() destroys the items; they are marked again at
    // the end by name, so a file that has gone simply drops out.
    const QStringList selected = m_files->selectedNames();
    m_files->clear();
    dropRawNames();
    QStringList names = QDir(m_path).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    // A name that is not UTF-8 does not survive the trip through a QString,
    // so the folder listing above cannot see such a file: it is found by
    // its bytes, shown with replacement characters, and reached through a
    // handle opened on its bytes.
    if (DIR *dir = ::opendir(QFile::encodeName(m_path).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            // Names that come back from QString with the same bytes are already in the listing
            // above. The bytes 61 FF turn into a and a replacement character, which encodes as 61
            // EF BF BD, so that name is handled here. The test for a dot skips hidden files as
            // well as the entries . and ..
            const QByteArray bytes(entry->d_name);
            if (bytes.startsWith('.') || QString::fromUtf8(bytes).toUtf8() == bytes)
                continue;
            struct stat info;
            // With flags of 0 the call follows links, so a link to a regular file is listed and
            // one to a folder is not.
            if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
                continue;
            const QString shown = QString::fromUtf8(bytes);
            // The shown name is the key for every later lookup, so it must be unique. Of two names
            // that look alike once decoded, the first one read is kept.
            if (m_rawNames.contains(shown) || names.contains(shown))
                continue;
            // O_PATH only marks the file and needs no read permission on it; the contents are
            // opened later through /proc/self/fd. O_CLOEXEC keeps the descriptor out of programs
            // started from here.
            const int fd = ::openat(::dirfd(dir), entry->d_name, O_PATH | O_CLOEXEC);
            if (fd < 0)
                continue;
            m_rawNames.insert(shown, {bytes, fd});
            names.append(shown);
        }
        ::closedir(dir);
        // The names found by their bytes were appended at the end, so the whole list is sorted
        // again, ignoring case as the listing did.
        std::stable_sort(names.begin(), names.end(),
                         [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    }
    m_files->addItems(names);
    for (int i = 0; i < m_files->count(); ++i) {
        if (selected.contains(m_files->item(i)->text()))
            m_files->item(i)->setSelected(true);
    }
}

QStringList LocalPane::selectedPaths() const
{
    QStringList out;
    for (const QString &name : m_files->selectedNames())
        out.append(pathOf(name));
    return out;
}

void LocalPane::dirActivated()
{
    const QListWidgetItem *item = m_dirs->currentItem();
    if (!item)
        return;
    // The text is copied out because setFolder clears m_dirs and destroys the item. The parent
    // entry is resolved by cutting the last part of m_path: /home/u leads to /home.
    const QString name = item->text();
    setFolder(name == PARENT_ENTRY ? QFileInfo(m_path).absolutePath() : pathOf(name));
}

QString LocalPane::deleteQuestion() const
{
    const QStringList names = m_files->selectedNames();
    // One file is asked about by name, several by their number.
    if (names.size() == 1)
        return QStringLiteral("Are you sure you wish to delete ") + names.first() + u'?';
    return QStringLiteral("Are you sure you wish to delete these ") + QString::number(names.size())
           + QStringLiteral(" files?");
}

void LocalPane::keyReleased(int key)
{
    if (key == Qt::Key_Delete)
        deleteSelection(deleteQuestion(), QString());
    else if (key == Qt::Key_F2)
        renameFile();
}

void LocalPane::deleteSelection(const QString &question, const QString &title)
{
    DialogService &dialogs = m_context.services.dialogs;
    if (dialogs.message(question, MsgButtons::YesNo, MsgIcon::Question, title) != MsgAnswer::Yes)
        return;
    // A failure does not stop the loop. The failures are gathered and reported in one message,
    // after the list has been read again.
    QStringList failed;
    for (const QString &name : m_files->selectedNames()) {
        const QString path = pathOf(name);
        // A raw name has to be unlinked by its bytes in the folder: the path from pathOf names an
        // entry of /proc, not the file's own directory entry. A file that is already gone (ENOENT)
        // is not a failure.
        if (const auto raw = m_rawNames.constFind(name); raw != m_rawNames.cend()) {
            const QByteArray bytes = QFile::encodeName(m_path) + '/' + raw->bytes;
            if (::unlink(bytes.constData()) != 0 && errno != ENOENT)
                failed.append(m_path + u'/' + name + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errno)) + u')');
            continue;
        }
        QFile file(path);
        // exists() follows links and is false for one whose target is missing, so isSymLink() is
        // asked too and the link itself gets removed. A file that has vanished passes neither test
        // and is not reported.
        if ((file.exists() || QFileInfo(path).isSymLink()) && !file.remove())
            failed.append(path + QStringLiteral(" (") + file.errorString() + u')');
    }
    refresh();
    if (!failed.isEmpty())
        dialogs.message(QStringLiteral("These files could not be deleted:\n") + failed.join(u'\n'), MsgButtons::Ok,
                        MsgIcon::Exclamation);
}

void LocalPane::renameFile()
{
    const QStringList names = m_files->selectedNames();
    if (names.size() != 1)
        return;
    const QString name = names.first();
    const std::optional<QString> answer =
        m_context.services.dialogs.inputBox(QStringLiteral("Rename ") + name + QStringLiteral(" to..."), QString(), name);
    if (!answer || answer->isEmpty())
        return;
    const QString target = pathOf(*answer);
    // This must come before the rename, since ::rename replaces an existing target without a word.
    // The link test covers a link with a missing target, which exists() does not see.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        m_context.services.dialogs.message(
            QStringLiteral("This file already exists. Please delete the original before renaming this file."),
            MsgButtons::Ok, MsgIcon::Information);
        return;
    }
    // The old name is given by its bytes and the new one is encoded from the QString, so after the
    // refresh the file is listed as an ordinary name. The iterator must not be used past refresh,
    // which empties the hash.
    if (const auto raw = m_rawNames.constFind(name); raw != m_rawNames.cend()) {
        const QByteArray folder = QFile::encodeName(m_path) + '/';
        ::rename((folder + raw->bytes).constData(), QFile::encodeName(target).constData());
    } else {
        QFile::rename(pathOf(name), target);
    }
    refresh();
}

void LocalPane::rightRelease(const QPoint &pos)
{
    PopupMenu &menus = m_context.menus;
    // Stays 0 when the menu could not be restored; then only the caption is set.
    int chosen = 0;
    if (menus.Restore(QStringLiteral("LocalFTP"))) {
        // The point comes in the viewport's coordinates and is carried over the screen's into
        // those of the menu's owner, or left in the screen's if there is no owner.
        const QPoint global = m_files->viewport()->mapToGlobal(pos);
        QWidget *owner = menus.owner();
        const QPoint at = owner ? owner->mapFromGlobal(global) : global;
        chosen = menus.ShowPopupMenu(at.x(), at.y());
    }
    if (chosen > 0) {
        const QString key = menus.ItemKey(chosen);
        if (key == QLatin1String("Execute")) {
            // Opening takes the current entry, while the other commands work on the selected ones.
            if (!m_files->currentName().isEmpty())
                m_context.services.shell.OpenWithShell(pathOf(m_files->currentName()), SHOW_NO_ACTIVATE,
                                                       QString(), m_path, QString());
        } else if (key == QLatin1String("Upload")) {
            Q_EMIT uploadRequested();
        } else if (key == QLatin1String("Delete")) {
            deleteSelection(deleteQuestion(), QString());
        } else if (key == QLatin1String("uploadprep")) {
            Q_EMIT batchAddRequested(selectedPaths());
        }
    }
    m_context.setCaption(PRODUCT);
}

void LocalPane::dragChanged(bool active)
{
    // The question is worded at the start of the drag and kept for dropOnRecycle, which runs from
    // the event loop once the drag is over and the image is hidden again.
    m_dragActive = active;
    if (active)
        m_dropDeleteQuestion = deleteQuestion();
    m_recycle->setVisible(active);
}

void LocalPane::dropOnRecycle()
{
    deleteSelection(m_dropDeleteQuestion, FTP_TITLE);
}

void LocalPane::dropOnFiles()
{
    // A drag that started in this pane must not ask for a download.
    if (m_dragActive)
        return;
    Q_EMIT downloadRequested();
}

QString LocalPane::pathOf(const QString &name) const
{
    // A file whose name is not UTF-8 is opened through its handle.
    if (const auto raw = m_rawNames.constFind(name); raw != m_rawNames.cend())
        return QStringLiteral("/proc/self/fd/%1").arg(raw->fd);
    // Nothing is looked up on disk, so this also serves for names that do not exist yet, such as
    // the target of a rename. At the root, x gives /x and not //x.
    return m_path.endsWith(u'/') ? m_path + name : m_path + u'/' + name;
}

QList<FtpSession::LocalFile> LocalPane::selectedForUpload() const
{
    // A file with a raw name is sent under its shown name, replacement characters included, but
    // read through its descriptor.
    QList<FtpSession::LocalFile> out;
    for (const QString &name : m_files->selectedNames())
        out.append({name, pathOf(name)});
    return out;
}

void LocalPane::selectOnly(const QStringList &names)
{
    // Entries not named lose their mark, and names that are not in the list have no effect.
    for (int i = 0; i < m_files->count(); ++i)
        m_files->item(i)->setSelected(names.contains(m_files->item(i)->text()));
}

void LocalPane::hideRecycle()
{
    // m_dragActive is left alone; it changes only when dragChanged is called.
    m_recycle->hide();
}

void LocalPane::setPathTips(bool on)
{
    m_pathTips = on;
    // Applied at once to the folder shown; setFolder does the same for each later one.
    m_dirs->setToolTip(m_pathTips ? m_path : QString());
}
