#pragma once

#include <QListWidget>

#include <functional>

// The local file list File1: several files selectable, a drag source of
// the local-files format, a drop target for drags from the remote list,
// and key and right-button releases handed to the tab.
class LocalFileList final : public QListWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalFileList)

public:
    explicit LocalFileList(QWidget *parent = nullptr);

    // The selected names, in list order.
    QStringList selectedNames() const;
    // The name of the current entry (the one with the focus frame).
    QString currentName() const;

    // Hooks of the tab: a drag from this list (true at its start, false at
    // its end), a drop on it, a right-button release at a point.
    std::function<void(bool)> onDrag;
    std::function<void()> onDrop;
    std::function<void(const QPoint &)> onRightRelease;

Q_SIGNALS:
    void keyReleased(int key);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
