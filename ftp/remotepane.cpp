/*
 * Wires the remote list and its transfer row to the FTP session in both directions. User actions
 * (buttons, keys, the popup menu, double clicks, in-place edits) are checked here and then handed
 * to the session as commands. The outcome comes back as session signals, which connectSession()
 * turns into changes of the rows, the progress bar and the labels, so a command does not add or
 * remove rows itself. Two checks guard the commands: idleAndLoggedIn() and the session's
 * refuseCommand(), where true means stop. The context, session and local folder are held by
 * reference and must outlive the pane.
 */
#include "ftp/remotepane.h"

#include "frame/iconlist16.h"
#include "frame/picturebutton.h"
#include "frame/toolcontext.h"
#include "ftp/ftpformat.h"
#include "ftp/ftpsession.h"
#include "ftp/localfolderaccess.h"
#include "ftp/remotelistview.h"
#include "platform/popupmenu.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString PRODUCT = QStringLiteral("Tarnwick");
// In pixels of 15 twips: the remote list ends 30 twips before the
// splitter's bar, the transfer row 60.
constexpr int TWIPS_PER_PIXEL = 15;
// 30 / 15 gives 2 pixels, and ROW_GAP below 60 / 15 gives 4. Both are integer divisions, so a twip
// value that is not a multiple of 15 would be rounded down.
constexpr int LIST_GAP = 30 / TWIPS_PER_PIXEL;
constexpr int ROW_GAP = 60 / TWIPS_PER_PIXEL;

} // namespace

RemotePane::RemotePane(ToolContext &context, FtpSession &session, LocalFolderAccess &local, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_session(session)
    , m_local(local)
{
    m_viewBar = new QToolBar(this);
    m_viewBar->setObjectName(QStringLiteral("Toolbar1"));
    m_viewBar->setIconSize(QSize(16, 16));
    m_list = new RemoteListView(this);
    const struct
    {
        const char *key;
        const char *tip;
        QStyle::StandardPixmap pixmap;
        RemoteListView::View view;
    } VIEWS[] = {{"Lgi", "View Large Icons", QStyle::SP_FileDialogContentsView, RemoteListView::View::LargeIcons},
                 {"Smi", "View Small Icons", QStyle::SP_FileDialogListView, RemoteListView::View::SmallIcons},
                 {"List", "View List", QStyle::SP_FileDialogListView, RemoteListView::View::List},
                 {"Det", "View Details", QStyle::SP_FileDialogDetailedView, RemoteListView::View::Details}};
    // The key becomes the action's object name and the tip serves as both its text and its tool
    // tip.
    for (const auto &v : VIEWS) {
        QAction *action = m_viewBar->addAction(style()->standardIcon(v.pixmap), QString::fromLatin1(v.tip));
        action->setObjectName(QString::fromLatin1(v.key));
        action->setToolTip(QString::fromLatin1(v.tip));
        // The view is copied into the lambda, because v refers to an element of a local array that
        // is gone when the button is pressed.
        connect(action, &QAction::triggered, this, [this, view = v.view] { m_list->setView(view); });
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, LIST_GAP, 0);
    layout->addWidget(m_viewBar);
    layout->addWidget(m_list, 1);
    // Has to run before the connections below, since it creates the upload, download and abort
    // buttons they use.
    buildTransferRow(layout);

    connect(m_list, &RemoteListView::activated, this, [this] { activateSelected(true); });
    connect(m_list, &RemoteListView::keyReleased, this, &RemotePane::keyReleased);
    connect(m_list, &RemoteListView::nameEdited, this, &RemotePane::nameEdited);
    m_list->onDrag = [this](bool active) { dragChanged(active); };
    m_list->onDrop = [this] { dropOnList(); };
    m_list->onRightRelease = [this](const QPoint &pos) { rightRelease(pos); };
    // The argument is fixed to false, meaning "not dropped"; a direct connection would pass on the
    // button's checked flag in its place.
    connect(m_upload, &QToolButton::clicked, this, [this] { Q_EMIT uploadRequested(false); });
    connect(m_download, &QToolButton::clicked, this, &RemotePane::downloadSelected);
    connect(m_abort, &QToolButton::clicked, &m_session, &FtpSession::abortTransfer);
    connectSession();
}

RemotePane::~RemotePane() = default;

void RemotePane::buildTransferRow(QVBoxLayout *layout)
{
    const QList<QIcon> icons = IconList16::create();
    // Icon numbers count from 1, so number 1 is icons[0]. A number outside the list gives an empty
    // icon instead of an access out of bounds.
    const auto icon = [&icons](int number) { return number >= 1 && number <= icons.size() ? icons[number - 1] : QIcon(); };
    m_upload = PictureButton::create(this, QStringLiteral("Command17"), icon(IconList16::Upload),
                                     QStringLiteral("Upload current file"));
    m_download = PictureButton::create(this, QStringLiteral("Command18"), icon(IconList16::Download),
                                       QStringLiteral("Download current remote file"));
    m_abort = PictureButton::create(this, QStringLiteral("Command32"), style()->standardIcon(QStyle::SP_BrowserStop),
                                    QStringLiteral("Abort"));
    // Abort is enabled only between the session's transferStarted and transferEnded signals.
    m_abort->setEnabled(false);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setAccessibleName(QStringLiteral("Transfer progress"));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_sizeLabel = new QLabel(this);
    m_sizeLabel->setObjectName(QStringLiteral("Label49"));
    m_sizeLabel->setMinimumWidth(80);
    m_rateLabel = new QLabel(this);
    m_rateLabel->setObjectName(QStringLiteral("lblrate"));
    m_rateLabel->setMinimumWidth(80);
    auto *row = new QHBoxLayout;
    // The row lies inside the outer layout, which already keeps LIST_GAP free on the right. Adding
    // only the difference, 4 - 2 = 2 pixels, puts the row's end 4 pixels from the edge.
    row->setContentsMargins(0, 0, ROW_GAP - LIST_GAP, 0);
    row->addWidget(m_upload);
    row->addWidget(m_download);
    row->addWidget(m_abort);
    row->addWidget(m_progress, 1);
    row->addWidget(m_sizeLabel);
    row->addWidget(m_rateLabel);
    layout->addLayout(row);
}

void RemotePane::connectSession()
{
    FtpSession *session = &m_session;
    connect(session, &FtpSession::loginStarted, this, [this] {
        m_sizeLabel->clear();
        m_sizeLabel->setVisible(true);
        m_list->clear();
    });
    connect(session, &FtpSession::connectionChanged, this, [this](int state) {
        if (state != FtpControl::Closed)
            return;
        m_list->clear();
        updateTip();
    });
    connect(session, &FtpSession::listed, this, [this](const QList<RemoteEntry> &entries) {
        m_list->setEntries(entries);
        m_list->clearSelection();
        // Comes after setEntries(), so that the limit applies to the column as it stands with the
        // new rows.
        m_list->limitSizeColumn();
    });
    connect(session, &FtpSession::remoteFolderShown, this, &RemotePane::updateTip);
    connect(session, &FtpSession::transferStarted, this, [this](int maximum) {
        // The range is set before the value, because QProgressBar ignores a value outside its
        // current range. A maximum of 0 makes the bar show a busy indicator instead of a share.
        m_progress->setRange(0, maximum);
        m_progress->setValue(0);
        m_abort->setEnabled(true);
    });
    connect(session, &FtpSession::transferProgress, m_progress, &QProgressBar::setValue);
    connect(session, &FtpSession::transferStatus, this, [this](const QString &size, const QString &rate) {
        m_rateLabel->setText(rate);
        m_sizeLabel->setText(size);
    });
    connect(session, &FtpSession::transferEnded, this, [this] {
        m_progress->setValue(0);
        m_abort->setEnabled(false);
        m_rateLabel->clear();
        m_sizeLabel->clear();
    });
    // Resets the same displays as transferEnded but leaves the Abort button as it is.
    connect(session, &FtpSession::transferCleared, this, [this] {
        m_rateLabel->clear();
        m_sizeLabel->clear();
        m_progress->setValue(0);
    });
    connect(session, &FtpSession::folderMade, this, &RemotePane::folderMade);
    connect(session, &FtpSession::removed, this, [this](int row, const QString &name) {
        // Rows may have moved since the command was started, so the name decides: if the entry was
        // at row 5 and is now found at row 3, row 3 is removed. The reported row is used only when
        // the name is not found.
        const int now = m_list->findName(name);
        m_list->removeRow(now >= 0 ? now : row);
    });
    connect(session, &FtpSession::renameRefused, this,
            [this](int row, const QString &oldName) { m_list->setName(row, oldName); });
    connect(session, &FtpSession::renamed, this,
            [this](int row, const QString &target) { m_list->setTarget(row, target); });
    connect(session, &FtpSession::linkProbed, this, [this](int row, bool folder) {
        m_list->setKind(row, folder ? FtpFormat::FolderLink : FtpFormat::File);
    });
}

bool RemotePane::idleAndLoggedIn() const
{
    // All three conditions must hold. Callers simply return on false, without going through
    // refuseCommand().
    return m_session.loggedIn() && !m_session.busy() && !m_session.otherRunning();
}

void RemotePane::setPathTips(bool on)
{
    m_pathTips = on;
    updateTip();
}

void RemotePane::updateTip()
{
    const bool show = m_pathTips && m_session.loggedIn();
    // An empty string removes the tool tip, so a closed session or switched-off path tips leave no
    // old folder name behind.
    m_list->setToolTip(show ? m_session.control().CurrentDirectory() : QString());
}

void RemotePane::createFolder()
{
    if (m_session.refuseCommand())
        return;
    // Only starts the command; the new row appears when the session answers with folderMade.
    m_session.makeFolder(m_list->names());
}

void RemotePane::folderMade(const QString &name)
{
    // Only the name and the kind are filled in. The editor opened on the new row lets the user
    // replace the given name, and a changed text then takes the usual way through nameEdited().
    const int row = m_list->addEntry({name, QString(), QString(), FtpFormat::FolderClose, QString()});
    m_list->selectRow(row);
    m_list->editNameAt(row);
}

void RemotePane::deleteSelected()
{
    const int row = m_list->selectedRow();
    if (row < 0)
        return;
    const RemoteEntry entry = m_list->entry(row);
    const bool folder = entry.kind == FtpFormat::FolderClose;
    if ((!folder && !FtpFormat::isFileKind(entry.kind)) || entry.name.isEmpty())
        return;
    if (m_session.refuseCommand())
        return;
    // Asked before anything starts.
    DialogService &dialogs = m_context.services.dialogs;
    if (dialogs.message(QStringLiteral("Are you sure you wish to delete ") + entry.name
                            + QStringLiteral(" from the server?"),
                        MsgButtons::YesNo, MsgIcon::Question)
        != MsgAnswer::Yes)
        return;
    // Checked a second time, as the session may have begun to shut down or taken up another
    // command while the question was open.
    if (m_session.shuttingDown() || m_session.refuseCommand())
        return;
    m_session.remove(row, m_list->entry(row));
}

void RemotePane::renameSelected()
{
    const int row = m_list->selectedRow();
    if (row < 0 || m_list->entry(row).name.isEmpty())
        return;
    // Opens the editor only. The session is asked in nameEdited(), once a new text has been
    // entered.
    m_list->editNameAt(row);
}

void RemotePane::nameEdited(int row, const QString &newName, const QString &oldName)
{
    const RemoteEntry entry = m_list->entry(row);
    // The up-dir entry has no name to give the server, and an empty name
    // is no name.
    if (entry.kind == FtpFormat::Cdup || oldName.isEmpty() || newName.isEmpty() || m_session.refuseCommand()) {
        m_list->setName(row, oldName);
        return;
    }
    m_session.rename(row, oldName, newName);
}

void RemotePane::executeSelected()
{
    const int row = m_list->selectedRow();
    if (row >= 0)
        executeRow(row);
}

void RemotePane::executeRow(int row)
{
    // Only files are fetched and opened; the up-dir entry and folders have
    // nothing to open.
    const RemoteEntry entry = m_list->entry(row);
    // The kind is tested first, so refuseCommand() is not called for an entry that could not be
    // opened anyway.
    if (!FtpFormat::isFileKind(entry.kind) || m_session.refuseCommand())
        return;
    m_session.execute(entry, m_local.pathOf(entry.name), m_local.folder());
}

void RemotePane::downloadSelected()
{
    const int row = m_list->selectedRow();
    if (!idleAndLoggedIn() || row < 0)
        return;
    const RemoteEntry entry = m_list->entry(row);
    // The kind is not tested here, unlike in executeRow(); the session receives the entry as it
    // is, with the local path for its name.
    m_session.download(entry, m_local.pathOf(entry.name));
}

// busyCursor is true when the list reports an activation and false for the Enter keys; it is
// passed on to the session unchanged.
void RemotePane::activateSelected(bool busyCursor)
{
    const int row = m_list->selectedRow();
    if (!idleAndLoggedIn() || row < 0)
        return;
    const RemoteEntry entry = m_list->entry(row);
    m_session.open(row, entry, m_local.pathOf(entry.name), busyCursor);
}

void RemotePane::keyReleased(int key)
{
    // This check covers all the keys, including F2, whose branch opens the editor without a check
    // of its own.
    if (!idleAndLoggedIn())
        return;
    const int row = m_list->selectedRow();
    switch (key) {
    case Qt::Key_Delete:
        deleteSelected();
        break;
    case Qt::Key_F2:
        if (row >= 0)
            m_list->editNameAt(row);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (row >= 0)
            activateSelected(false);
        break;
    default:
        break;
    }
}

void RemotePane::rightRelease(const QPoint &pos)
{
    if (!idleAndLoggedIn() || m_list->rowCount() == 0)
        return;
    PopupMenu &menus = m_context.menus;
    // Stays 0 when the menu cannot be restored, and 0 runs no command.
    int chosen = 0;
    if (menus.Restore(QStringLiteral("FTP"))) {
        // pos is relative to the viewport of the view now shown. It goes through global
        // coordinates into those of the menu's owner; without an owner the global point is used
        // directly.
        const QPoint global = m_list->currentView()->viewport()->mapToGlobal(pos);
        QWidget *owner = menus.owner();
        const QPoint at = owner ? owner->mapFromGlobal(global) : global;
        chosen = menus.ShowPopupMenu(at.x(), at.y());
    }
    if (chosen > 0) {
        const QString key = menus.ItemKey(chosen);
        if (key == QLatin1String("Download"))
            downloadSelected();
        else if (key == QLatin1String("Delete"))
            deleteSelected();
        else if (key == QLatin1String("Rename"))
            renameSelected();
        else if (key == QLatin1String("Execute"))
            executeSelected();
    }
    // Reached whether or not an item was chosen, but not when the check at the top returned early.
    m_context.setCaption(PRODUCT);
}

void RemotePane::dropOnList()
{
    // While a drag that began in this list is active, a drop on the list is its own entries coming
    // back, not local files to upload.
    if (m_dragActive)
        return;
    Q_EMIT uploadRequested(true);
}
