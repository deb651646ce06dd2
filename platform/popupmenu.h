#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QMenu;

// Named popup menus built item by item, stored and restored by name, shown
// at a point of the owner window. An item's caption "-" is a separator,
// "-Text" a heading, "&" marks the access key. Items are numbered from 1 in
// the order added, submenu items included (they follow their submenu
// item). The chosen item's index comes back to the caller, which acts on
// its key itself. While the user moves through a menu, ItemHighlight
// names the item under the pointer.
class PopupMenu final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PopupMenu)

public:
    // Item marks the callers test.
    static constexpr qint32 WebLinkMark = -32768;
    static constexpr qint32 ToolShortcutMark = -34816;

    struct Item
    {
        QString caption;
        QString helpText;
        qint32 itemData = 0;
        qint32 parentIndex = 0;
        int icon = -1;
        bool checked = false;
        bool enabled = true;
        QString key;
        bool ownerDraw = false;
    };

    explicit PopupMenu(QObject *parent = nullptr);
    ~PopupMenu() override;

    void Clear();
    void SetOwner(QWidget *owner) { m_owner = owner; }
    QWidget *owner() const { return m_owner; }
    // Icon number n shows the n-th picture of the list, counted from 1 as
    // the menus' tables count; 0 and -1 show none.
    void SetImageList(const QList<QIcon> &images)
    {
        m_images = images;
        m_heights.clear();
    }
    QIcon icon(int number) const;
    int AddItem(const QString &caption, const QString &helpText, qint32 itemData, qint32 parentIndex,
                int icon, bool checked, bool enabled, const QString &key);
    void SetOwnerDraw(int index, bool ownerDraw);
    void Store(const QString &name);
    // False when no menu of that name was stored; the current menu stays.
    bool Restore(const QString &name);

    // Shows the current menu at (x, y) of the owner window and waits for the
    // user. Returns the chosen index, or 0 when nothing was chosen. The area
    // and the last number are accepted for the callers' sake.
    int ShowPopupMenu(int x, int y, int areaLeft = 0, int areaTop = 0, int areaRight = 0, int areaBottom = 0,
                      int last = 0);

    QString ItemKey(int index) const;
    qint32 ItemData(int index) const;
    QString ItemCaption(int index) const;
    void SetItemCaption(int index, const QString &caption);
    void ItemOff(int index, bool enabled);
    int ItemCount() const { return int(m_items.size()); }
    int ItemParentIndex(int index) const;
    // The item's height in pixels as the menu shows it (measured on the
    // menu that ShowPopupMenu would show).
    int ItemHeight(int index) const;
    const Item *item(int index) const;

    // A picture painted down the left edge of the owner-drawn items (the
    // top level of the main menu), unscaled from the first item's top;
    // those items move right by its width and one pixel more. Set it after
    // the items: it is kept with the menu being built and stored with it.
    void setSideBar(const QPixmap &picture)
    {
        m_sideBar = picture;
        m_heights.clear();
    }
    QPixmap sideBar() const { return m_sideBar; }

    // Tests answer the menu instead of a person: the function is called in
    // place of showing the menu and returns the chosen index (below 1 for
    // none). It may call highlight() to move over items first.
    using Chooser = std::function<int(PopupMenu &)>;
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }
    void highlight(int index);

    // The menu that ShowPopupMenu would show, built from the current items.
    QMenu *buildMenu(QWidget *parent);

Q_SIGNALS:
    void ItemHighlight(int index);

private:
    struct Menu
    {
        QList<Item> items;
        QPixmap sideBar;
    };
    void changed() { m_heights.clear(); }

    QList<Item> m_items;
    QHash<QString, Menu> m_stored;
    mutable QList<int> m_heights;
    QList<QIcon> m_images;
    QPointer<QWidget> m_owner;
    QPixmap m_sideBar;
    Chooser m_chooser;
};
