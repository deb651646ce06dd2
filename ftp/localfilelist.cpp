/*
 * Lists local file names and passes the user's actions on through three callbacks and one signal,
 * without touching the disk itself. A drag out carries the selected names in the LocalMime format.
 * Drags without RemoteMime or LocalMime are refused on entry, and a drop holding LocalMime ends
 * without onDrop. A callback may be left unset, as it is checked before use.
 */
#include "ftp/localfilelist.h"

#include "ftp/remotelistview.h"

#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

LocalFileList::LocalFileList(QWidget *parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("File1"));
    setAccessibleName(QStringLiteral("Local files"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setContextMenuPolicy(Qt::NoContextMenu);
}

QStringList LocalFileList::selectedNames() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->isSelected())
            out.append(item(i)->text());
    }
    return out;
}

QString LocalFileList::currentName() const
{
    return currentItem() ? currentItem()->text() : QString();
}

void LocalFileList::startDrag(Qt::DropActions)
{
    auto *drag = new QDrag(this);
    auto *data = new QMimeData;
    // The names travel as UTF-8 with a newline between them: with a and b selected, the data is a,
    // a newline, b.
    data->setData(RemoteListView::LocalMime, selectedNames().join(u'\n').toUtf8());
    drag->setMimeData(data);
    if (onDrag)
        onDrag(true);
    // exec returns only when the drag is over, so the two onDrag calls bracket it.
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    if (onDrag)
        onDrag(false);
}

void LocalFileList::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data->hasFormat(RemoteListView::RemoteMime) || data->hasFormat(RemoteListView::LocalMime))
        event->acceptProposedAction();
    else
        event->ignore();
}

void LocalFileList::dragMoveEvent(QDragMoveEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data->hasFormat(RemoteListView::RemoteMime) || data->hasFormat(RemoteListView::LocalMime))
        event->acceptProposedAction();
    else
        event->ignore();
}

void LocalFileList::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    // A drag that began here, dropped back here, does nothing.
    if (event->mimeData()->hasFormat(RemoteListView::LocalMime))
        return;
    // The download runs after the drag has ended, not inside it.
    if (onDrop)
        QTimer::singleShot(0, this, [this] { onDrop(); });
}

void LocalFileList::keyReleaseEvent(QKeyEvent *event)
{
    // The base class goes first, so a receiver of the signal finds the list as the key left it.
    QListWidget::keyReleaseEvent(event);
    Q_EMIT keyReleased(event->key());
}

void LocalFileList::mouseReleaseEvent(QMouseEvent *event)
{
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton && onRightRelease)
        onRightRelease(event->position().toPoint());
}
