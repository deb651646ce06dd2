#pragma once

#include "ftp/ftpformat.h"

#include <QPointer>
#include <QStackedWidget>

#include <functional>
#include <optional>

class QAbstractItemView;
class QListView;
class QTreeView;

// The remote list ListView1: rows of name, size and date, each with the
// icon of its kind, in one of four views (large icons, small icons, list,
// details), all over one model and one selection. Names are edited in
// place only when editNameAt() asks; drags start with a type of their own
// and the list takes drops of local files only.
class RemoteListView final : public QStackedWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteListView)

public:
    enum class View { LargeIcons, SmallIcons, List, Details };

    // The drag formats of the two panes.
    static const QString RemoteMime;
    static const QString LocalMime;

    explicit RemoteListView(QWidget *parent = nullptr);
    ~RemoteListView() override;

    void clear();
    // Replaces every row at once.
    void setEntries(const QList<RemoteEntry> &entries);
    int addEntry(const RemoteEntry &entry);
    int rowCount() const;
    RemoteEntry entry(int row) const;
    void removeRow(int row);
    void setKind(int row, const QString &kind);
    void setTarget(int row, const QString &target);
    void setName(int row, const QString &name);
    int findName(const QString &name) const;
    QStringList names() const;

    // The selected row, or -1.
    int selectedRow() const;
    void selectRow(int row);
    void clearSelection();
    void editNameAt(int row);

    View view() const { return m_view; }
    void setView(View view);
    QAbstractItemView *currentView() const;
    QTreeView *details() const { return m_tree; }
    // The "Size" column is never wider than this after a refresh.
    static constexpr int MaxSizeColumnWidth = 99;
    void limitSizeColumn();

    // Hooks of the tab: a drag leaving the list (true at its start, false at
    // its end), a drop of local files on it, a right-button release.
    std::function<void(bool)> onDrag;
    std::function<void()> onDrop;
    std::function<void(const QPoint &)> onRightRelease;

Q_SIGNALS:
    void activated();
    void keyReleased(int key);
    // An in-place edit ended with a new text; the tab renames and calls
    // setName() with the old name when the server refused.
    void nameEdited(int row, const QString &newName, const QString &oldName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Model;

    void startRemoteDrag();

    Model *m_model = nullptr;
    QTreeView *m_tree = nullptr;
    QListView *m_icons = nullptr;
    // The name editor opened by editNameAt, while it is open.
    QPointer<QWidget> m_editor;
    View m_view = View::Details;
    std::optional<QPoint> m_dragStart;
};
