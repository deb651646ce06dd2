/*
 * Shows the entries of one remote folder as a table or as icons and reports what the user does,
 * leaving the work on the server to its receivers. Both views are pages of one stack and share one
 * model and one selection, so switching between them keeps the rows and the selected one. An event
 * filter on the views turns keys, mouse moves and drops into signals, callbacks and drags. A name
 * edited in place goes from the model's setData through a zero timer to nameEdited.
 */
#include "ftp/remotelistview.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QAbstractTableModel>
#include <QHash>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

namespace {

constexpr int NAME_COLUMN = 0;
constexpr int SIZE_COLUMN = 1;
constexpr int DATE_COLUMN = 2;

QIcon kindIcon(const QString &kind)
{
    QStyle *style = QApplication::style();
    // A kind not named below keeps the plain file icon.
    QStyle::StandardPixmap pixmap = QStyle::SP_FileIcon;
    if (kind == FtpFormat::Cdup)
        pixmap = QStyle::SP_FileDialogToParent;
    else if (kind == FtpFormat::FolderClose)
        pixmap = QStyle::SP_DirClosedIcon;
    else if (kind == FtpFormat::FolderLink)
        pixmap = QStyle::SP_DirLinkIcon;
    else if (kind == FtpFormat::Link)
        pixmap = QStyle::SP_FileLinkIcon;
    else if (kind == FtpFormat::ExeFile)
        pixmap = QStyle::SP_MediaPlay;
    else if (kind == FtpFormat::TextFile)
        pixmap = QStyle::SP_FileDialogDetailedView;
    else if (kind == FtpFormat::ZipFile)
        pixmap = QStyle::SP_DriveFDIcon;
    return style->standardIcon(pixmap);
}

} // namespace

// The rows of the list as plain values: a folder of 10,000 files is shown
// in one reset, not 30,000 items inserted one by one.
class RemoteListView::Model final : public QAbstractTableModel
{
public:
    explicit Model(QObject *parent)
        : QAbstractTableModel(parent)
    {
    }

    // Called, from the event loop, when an edit gave a row a new name.
    std::function<void(int, const QString &, const QString &)> edited;

    // The outer class also writes to this list directly. After a change to something data() shows,
    // it must call changed(), or the views keep painting the old value.
    QList<RemoteEntry> rows;

    // The table is flat: a valid parent is a row, and rows have no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows.size())
            return {};
        const RemoteEntry &e = rows[index.row()];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return index.column() == NAME_COLUMN ? e.name : index.column() == SIZE_COLUMN ? e.size : e.date;
        case Qt::DecorationRole:
            return index.column() == NAME_COLUMN ? QVariant(icon(e.kind)) : QVariant();
        case Qt::TextAlignmentRole:
            return index.column() == SIZE_COLUMN ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static constexpr const char *HEADERS[] = {"Name", "Size", "Date"};
        return section >= 0 && section < 3 ? QString::fromLatin1(HEADERS[section]) : QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
        // Only the name can be edited. Without this flag, the edit() call in editNameAt would open
        // no editor.
        return index.column() == NAME_COLUMN ? f | Qt::ItemIsEditable : f;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || index.column() != NAME_COLUMN || index.row() >= rows.size())
            return false;
        const QString oldName = rows[index.row()].name;
        const QString newName = value.toString();
        // An edit that changes nothing ends here, so no rename is asked for.
        if (newName == oldName)
            return false;
        // The row shows the new name before anyone has acted on it. That is why the old name is
        // passed along: the row no longer holds it.
        rows[index.row()].name = newName;
        Q_EMIT dataChanged(index, index);
        // The rename talks to the server: not from inside the editor's commit.
        const int row = index.row();
        // By the time the timer fires, the rows may have been replaced or removed, so the row
        // number alone proves nothing. If row 4 was edited and a new listing has 3 rows, or
        // another name in row 4, nothing is reported. With this as context, the timer is dropped
        // if the model is destroyed first.
        QTimer::singleShot(0, this, [this, row, newName, oldName] {
            if (row < rows.size() && rows[row].name == newName && edited)
                edited(row, newName, oldName);
        });
        return true;
    }

    void reset(const QList<RemoteEntry> &entries)
    {
        // The reset also empties the shared selection, so selectedRow() gives -1 after a new
        // listing.
        beginResetModel();
        rows = entries;
        endResetModel();
    }

    int append(const RemoteEntry &entry)
    {
        // The new row's number is the count before the append, and the views must be told of it
        // before the list grows.
        const int row = int(rows.size());
        beginInsertRows({}, row, row);
        rows.append(entry);
        endInsertRows();
        return row;
    }

    void remove(int row)
    {
        // The row must be in range; removeRow checks that before calling.
        beginRemoveRows({}, row, row);
        rows.removeAt(row);
        endRemoveRows();
    }

    // Covers the whole row, columns 0 to 2.
    void changed(int row) { Q_EMIT dataChanged(index(row, 0), index(row, 2)); }

private:
    QIcon icon(const QString &kind) const
    {
        // data() is called again and again while painting, so the icon of each kind is built once
        // and kept, also across resets. The hash is mutable because data() is const.
        auto it = m_icons.find(kind);
        if (it == m_icons.end())
            it = m_icons.insert(kind, kindIcon(kind));
        return *it;
    }

    mutable QHash<QString, QIcon> m_icons;
};

// The two formats tell the lists whose drag they are offered: this list takes LocalMime only, and
// LocalFileList starts a download for RemoteMime.
const QString RemoteListView::RemoteMime = QStringLiteral("application/x-tarnwick-ftp-remote");
const QString RemoteListView::LocalMime = QStringLiteral("application/x-tarnwick-ftp-local");

RemoteListView::RemoteListView(QWidget *parent)
    : QStackedWidget(parent)
    , m_model(new Model(this))
    , m_tree(new QTreeView(this))
    , m_icons(new QListView(this))
{
    setObjectName(QStringLiteral("ListView1"));
    setAccessibleName(QStringLiteral("Remote files"));
    // The model declares no signals of its own, so its callback is turned into the view's signal
    // here.
    m_model->edited = [this](int row, const QString &newName, const QString &oldName) {
        Q_EMIT nameEdited(row, newName, oldName);
    };

    m_tree->setModel(m_model);
    m_tree->setRootIsDecorated(false);
    // Equal row heights spare the tree from measuring each row, which matters for large folders.
    m_tree->setUniformRowHeights(true);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setAccessibleName(accessibleName());
    m_tree->header()->resizeSection(NAME_COLUMN, 220);
    m_tree->header()->resizeSection(SIZE_COLUMN, MaxSizeColumnWidth);
    m_icons->setModel(m_model);
    // This has to follow both setModel calls, because setModel gives a view a new selection model
    // and a shared one must belong to the same model. Since it is shared, the methods below can
    // ask the tree even while the icons are shown.
    m_icons->setSelectionModel(m_tree->selectionModel());
    m_icons->setAccessibleName(accessibleName());
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_tree), static_cast<QAbstractItemView *>(m_icons)}) {
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        // Whole rows must be selected in the icon view too: selectedRows() counts a row only when
        // all its columns are selected.
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        // No click or key opens an editor; renaming starts only through editNameAt.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Drags start here by hand, with a format of their own.
        view->setDragEnabled(false);
        view->setAcceptDrops(true);
        view->setDropIndicatorShown(false);
        view->setContextMenuPolicy(Qt::NoContextMenu);
        // Mouse events arrive at the viewport and keys at the view itself, so the filter is needed
        // on both.
        view->viewport()->installEventFilter(this);
        view->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this, &RemoteListView::activated);
        addWidget(view);
    }
    setCurrentWidget(m_tree);
}

RemoteListView::~RemoteListView() = default;

void RemoteListView::clear()
{
    setEntries({});
}

void RemoteListView::setEntries(const QList<RemoteEntry> &entries)
{
    m_model->reset(entries);
    // A new listing starts at its top, whatever the last one showed.
    m_tree->scrollToTop();
    m_icons->scrollToTop();
}

int RemoteListView::addEntry(const RemoteEntry &entry)
{
    return m_model->append(entry);
}

int RemoteListView::rowCount() const
{
    return int(m_model->rows.size());
}

RemoteEntry RemoteListView::entry(int row) const
{
    // Any row out of range gives an empty entry, so the -1 from selectedRow() or findName() may be
    // passed straight in.
    return row >= 0 && row < m_model->rows.size() ? m_model->rows[row] : RemoteEntry{};
}

void RemoteListView::removeRow(int row)
{
    if (row >= 0 && row < m_model->rows.size())
        m_model->remove(row);
}

void RemoteListView::setKind(int row, const QString &kind)
{
    if (row >= 0 && row < m_model->rows.size()) {
        // The kind decides the icon, so the row has to be painted again.
        m_model->rows[row].kind = kind;
        m_model->changed(row);
    }
}

void RemoteListView::setTarget(int row, const QString &target)
{
    // No column shows the target, so the views need no notice.
    if (row >= 0 && row < m_model->rows.size())
        m_model->rows[row].target = target;
}

void RemoteListView::setName(int row, const QString &name)
{
    if (row >= 0 && row < m_model->rows.size()) {
        // Writing to the rows directly bypasses setData, so a name set by the program does not
        // come back as nameEdited.
        m_model->rows[row].name = name;
        m_model->changed(row);
    }
}

int RemoteListView::findName(const QString &name) const
{
    // The comparison is exact, case included, and the first match wins; -1 means there is none.
    for (int row = 0; row < m_model->rows.size(); ++row) {
        if (m_model->rows[row].name == name)
            return row;
    }
    return -1;
}

QStringList RemoteListView::names() const
{
    QStringList out;
    out.reserve(m_model->rows.size());
    for (const RemoteEntry &e : std::as_const(m_model->rows))
        out.append(e.name);
    return out;
}

int RemoteListView::selectedRow() const
{
    const QModelIndexList rows = m_tree->selectionModel()->selectedRows(NAME_COLUMN);
    return rows.isEmpty() ? -1 : rows.first().row();
}

void RemoteListView::selectRow(int row)
{
    const QModelIndex index = m_model->index(row, NAME_COLUMN);
    m_tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The selection is shared but the scroll position is not, so the view on show is the one
    // scrolled.
    currentView()->scrollTo(index);
}

void RemoteListView::clearSelection()
{
    // Only the selection goes; the current index stays where it was.
    m_tree->selectionModel()->clearSelection();
}

void RemoteListView::editNameAt(int row)
{
    const QModelIndex index = m_model->index(row, NAME_COLUMN);
    if (!index.isValid())
        return;
    QAbstractItemView *view = currentView();
    // The view gets the focus and the current row before the editor opens on top of it.
    view->setFocus();
    view->setCurrentIndex(index);
    view->edit(index);
    // Kept so that eventFilter can tell an Enter that ends this edit from one that opens an item.
    m_editor = view->indexWidget(index);
}

void RemoteListView::setView(View view)
{
    m_view = view;
    switch (view) {
    case View::Details:
        // The settings after the switch concern the icon view alone, so the table returns here.
        setCurrentWidget(m_tree);
        return;
    case View::LargeIcons:
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setIconSize(QSize(32, 32));
        break;
    case View::SmallIcons:
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setIconSize(QSize(16, 16));
        break;
    case View::List:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setIconSize(QSize(16, 16));
        m_icons->setFlow(QListView::TopToBottom);
        m_icons->setWrapping(true);
        break;
    }
    // Icon mode by itself lets items be moved about by the mouse; Static pins them. Adjust lays
    // them out again when the view is resized.
    m_icons->setMovement(QListView::Static);
    m_icons->setResizeMode(QListView::Adjust);
    setCurrentWidget(m_icons);
}

QAbstractItemView *RemoteListView::currentView() const
{
    // The cast holds because the constructor adds just the two item views as pages; any other page
    // would break it.
    return static_cast<QAbstractItemView *>(currentWidget());
}

void RemoteListView::limitSizeColumn()
{
    if (m_tree->header()->sectionSize(SIZE_COLUMN) > MaxSizeColumnWidth)
        m_tree->header()->resizeSection(SIZE_COLUMN, MaxSizeColumnWidth);
}

void RemoteListView::startRemoteDrag()
{
    auto *drag = new QDrag(this);
    auto *data = new QMimeData;
    // The data is the selected row's number as text, so row 7 travels as "7". The caller makes
    // sure that a row is selected, or this would be -1.
    data->setData(RemoteMime, QByteArray::number(selectedRow()));
    drag->setMimeData(data);
    if (onDrag)
        onDrag(true);
    // exec returns when the drag has ended, so onDrag(false) always follows onDrag(true).
    drag->exec(Qt::CopyAction);
    if (onDrag)
        onDrag(false);
}

bool RemoteListView::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps an event from the view; a break lets the view handle it as usual.
    switch (event->type()) {
    case QEvent::KeyRelease:
        if (watched == m_tree || watched == m_icons) {
            // Enter is handled at its press.
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key != Qt::Key_Return && key != Qt::Key_Enter)
                Q_EMIT keyReleased(key);
        }
        break;
    case QEvent::KeyPress:
        if (watched == m_tree || watched == m_icons) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Enter in a name being edited ends the edit and reaches the
            // view too, as the editor passes it on: it must not also open
            // the item, or the rename meets a folder change under way.
            // The editor's own state tells, not the focus: a window that is
            // not active has no focus widget.
            const bool editing = m_editor && m_editor->isVisible()
                                 && static_cast<QWidget *>(watched)->isAncestorOf(m_editor);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !editing) {
                // Enter works as the double-click does.
                Q_EMIT keyReleased(key->key());
                // The press stops here, so the view does not act on the same Enter as well.
                return true;
            }
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton && onRightRelease)
            onRightRelease(mouse->position().toPoint());
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A drag needs the left button held, a selected row and enough distance from the press.
        // With a start distance of 10, moving from (5,5) to (11,9) gives 6 + 4 = 10 and starts it;
        // (10,9) gives 9 and does not.
        if ((mouse->buttons() & Qt::LeftButton) && selectedRow() >= 0 && m_dragStart
            && (mouse->position().toPoint() - *m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag, whose exec handles events while it runs: a further move
            // then needs a new press to start another one.
            m_dragStart.reset();
            startRemoteDrag();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only the point is noted. The press goes on to the view, which selects the row that a
        // following drag will carry.
        if (mouse->button() == Qt::LeftButton)
            m_dragStart = mouse->position().toPoint();
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (drag->mimeData()->hasFormat(LocalMime)) {
            drag->acceptProposedAction();
            return true;
        }
        // A drag without LocalMime, one from this list included, is refused, and returning true
        // keeps the view from accepting it by its own rules.
        drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (drop->mimeData()->hasFormat(LocalMime)) {
            // The drop is accepted now, but onDrop waits for the event loop, so it is not run
            // inside the drop event.
            drop->acceptProposedAction();
            if (onDrop)
                QTimer::singleShot(0, this, [this] { onDrop(); });
        }
        return true;
    }
    default:
        break;
    }
    return QStackedWidget::eventFilter(watched, event);
}
