#include "ftp/remotelistview.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

namespace {

constexpr int KIND_ROLE = Qt::UserRole + 1;
constexpr int TARGET_ROLE = Qt::UserRole + 2;
constexpr int NAME_ROLE = Qt::UserRole + 3; // the name before an edit
constexpr int NAME_COLUMN = 0;
constexpr int SIZE_COLUMN = 1;
constexpr int DATE_COLUMN = 2;

QIcon kindIcon(const QString &kind)
{
    QStyle *style = QApplication::style();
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

const QString RemoteListView::RemoteMime = QStringLiteral("application/x-tarnwick-ftp-remote");
const QString RemoteListView::LocalMime = QStringLiteral("application/x-tarnwick-ftp-local");

RemoteListView::RemoteListView(QWidget *parent)
    : QStackedWidget(parent)
    , m_model(new QStandardItemModel(0, 3, this))
    , m_tree(new QTreeView(this))
    , m_icons(new QListView(this))
{
    setObjectName(QStringLiteral("ListView1"));
    setAccessibleName(QStringLiteral("Remote files"));
    m_model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date")});

    m_tree->setModel(m_model);
    m_tree->setRootIsDecorated(false);
    m_tree->setUniformRowHeights(true);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setAccessibleName(accessibleName());
    m_tree->header()->resizeSection(NAME_COLUMN, 220);
    m_tree->header()->resizeSection(SIZE_COLUMN, MaxSizeColumnWidth);
    m_icons->setModel(m_model);
    m_icons->setSelectionModel(m_tree->selectionModel());
    m_icons->setAccessibleName(accessibleName());
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_tree), static_cast<QAbstractItemView *>(m_icons)}) {
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Drags start here by hand, with a format of their own.
        view->setDragEnabled(false);
        view->setAcceptDrops(true);
        view->setDropIndicatorShown(false);
        view->setContextMenuPolicy(Qt::NoContextMenu);
        view->viewport()->installEventFilter(this);
        view->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this, &RemoteListView::activated);
        addWidget(view);
    }
    setCurrentWidget(m_tree);
    connect(m_model, &QStandardItemModel::itemChanged, this, &RemoteListView::itemChanged);
}

RemoteListView::~RemoteListView() = default;

void RemoteListView::clear()
{
    m_model->removeRows(0, m_model->rowCount());
    // A new listing starts at its top, whatever the last one showed.
    m_tree->scrollToTop();
    m_icons->scrollToTop();
}

int RemoteListView::addEntry(const RemoteEntry &entry)
{
    auto *name = new QStandardItem(kindIcon(entry.kind), entry.name);
    name->setData(entry.kind, KIND_ROLE);
    name->setData(entry.target, TARGET_ROLE);
    name->setData(entry.name, NAME_ROLE);
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled
                   | Qt::ItemIsDropEnabled);
    auto *size = new QStandardItem(entry.size);
    size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *date = new QStandardItem(entry.date);
    for (QStandardItem *item : {size, date})
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    m_settingName = true;
    m_model->appendRow({name, size, date});
    m_settingName = false;
    return m_model->rowCount() - 1;
}

int RemoteListView::rowCount() const
{
    return m_model->rowCount();
}

RemoteEntry RemoteListView::entry(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const QStandardItem *name = m_model->item(row, NAME_COLUMN);
    return {name->text(), m_model->item(row, SIZE_COLUMN)->text(), m_model->item(row, DATE_COLUMN)->text(),
            name->data(KIND_ROLE).toString(), name->data(TARGET_ROLE).toString()};
}

void RemoteListView::removeRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        m_model->removeRow(row);
}

void RemoteListView::setKind(int row, const QString &kind)
{
    if (QStandardItem *item = m_model->item(row, NAME_COLUMN)) {
        m_settingName = true;
        item->setData(kind, KIND_ROLE);
        item->setIcon(kindIcon(kind));
        m_settingName = false;
    }
}

void RemoteListView::setTarget(int row, const QString &target)
{
    if (QStandardItem *item = m_model->item(row, NAME_COLUMN)) {
        m_settingName = true;
        item->setData(target, TARGET_ROLE);
        m_settingName = false;
    }
}

void RemoteListView::setName(int row, const QString &name)
{
    if (QStandardItem *item = m_model->item(row, NAME_COLUMN)) {
        m_settingName = true;
        item->setText(name);
        item->setData(name, NAME_ROLE);
        m_settingName = false;
    }
}

int RemoteListView::findName(const QString &name) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->item(row, NAME_COLUMN)->text() == name)
            return row;
    }
    return -1;
}

QStringList RemoteListView::names() const
{
    QStringList out;
    for (int row = 0; row < m_model->rowCount(); ++row)
        out.append(m_model->item(row, NAME_COLUMN)->text());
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
    currentView()->scrollTo(index);
}

void RemoteListView::clearSelection()
{
    m_tree->selectionModel()->clearSelection();
}

void RemoteListView::editNameAt(int row)
{
    const QModelIndex index = m_model->index(row, NAME_COLUMN);
    if (!index.isValid())
        return;
    QAbstractItemView *view = currentView();
    view->setFocus();
    view->setCurrentIndex(index);
    view->edit(index);
}

void RemoteListView::setView(View view)
{
    m_view = view;
    switch (view) {
    case View::Details:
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
    m_icons->setMovement(QListView::Static);
    m_icons->setResizeMode(QListView::Adjust);
    setCurrentWidget(m_icons);
}

QAbstractItemView *RemoteListView::currentView() const
{
    return static_cast<QAbstractItemView *>(currentWidget());
}

void RemoteListView::limitSizeColumn()
{
    if (m_tree->header()->sectionSize(SIZE_COLUMN) > MaxSizeColumnWidth)
        m_tree->header()->resizeSection(SIZE_COLUMN, MaxSizeColumnWidth);
}

void RemoteListView::itemChanged(QStandardItem *item)
{
    if (m_settingName || item->column() != NAME_COLUMN)
        return;
    const QString oldName = item->data(NAME_ROLE).toString();
    const QString newName = item->text();
    if (newName == oldName)
        return;
    const int row = item->row();
    // The rename talks to the server: not from inside the editor's commit.
    QTimer::singleShot(0, this, [this, row, newName, oldName] {
        const QStandardItem *now = m_model->item(row, NAME_COLUMN);
        if (!now || now->text() != newName)
            return;
        if (QStandardItem *stored = m_model->item(row, NAME_COLUMN)) {
            m_settingName = true;
            stored->setData(newName, NAME_ROLE);
            m_settingName = false;
        }
        Q_EMIT nameEdited(row, newName, oldName);
    });
}

void RemoteListView::startRemoteDrag()
{
    auto *drag = new QDrag(this);
    auto *data = new QMimeData;
    data->setData(RemoteMime, QByteArray::number(selectedRow()));
    drag->setMimeData(data);
    if (onDrag)
        onDrag(true);
    drag->exec(Qt::CopyAction);
    if (onDrag)
        onDrag(false);
}

bool RemoteListView::eventFilter(QObject *watched, QEvent *event)
{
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
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Enter works as the double-click does.
                Q_EMIT keyReleased(key->key());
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
        if ((mouse->buttons() & Qt::LeftButton) && selectedRow() >= 0 && m_dragStart
            && (mouse->position().toPoint() - *m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragStart.reset();
            startRemoteDrag();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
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
        drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (drop->mimeData()->hasFormat(LocalMime)) {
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
