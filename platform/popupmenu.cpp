/*
 * Keeps a flat list of menu items and turns it into a fresh Qt menu whenever one is shown or
 * measured. Parent numbers in the list decide which submenu an item lands in, and each action
 * carries its item's number as data, so that a choice, a hover or a measured height can be traced
 * back to the list. Changes that can alter the layout drop the cached heights, which the next
 * height query measures again. Stored menus are separate copies of the items and side bar.
 */
#include "platform/popupmenu.h"

#include <algorithm>
#include <memory>

#include <QAction>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace {

// A menu whose owner-drawn items show a slice of one picture at their left
// edge: together they show the whole picture from top to bottom, and each
// item's icon and text start right of it.
class SideBarMenu final : public QMenu
{
public:
    SideBarMenu(const QPixmap &sideBar, QWidget *parent)
        : QMenu(parent)
        , m_sideBar(sideBar)
    {
        // The extra unit leaves a gap between picture and items. Without a picture the menu keeps
        // its usual margins.
        if (!m_sideBar.isNull())
            setContentsMargins(logicalWidth() + 1, 0, 0, 0);
    }

protected:
    // The base class paints first, since it would otherwise draw the menu's background over the
    // picture.
    void paintEvent(QPaintEvent *event) override
    {
        QMenu::paintEvent(event);
        const QList<QAction *> items = actions();
        if (m_sideBar.isNull() || items.isEmpty())
            return;
        // The margin has already moved the first item right, so going back by the same amount
        // finds the strip's edge: with a picture 20 wide and the item at 24, it is painted at 3.
        const QRect first = actionGeometry(items.first());
        QPainter painter(this);
        painter.drawPixmap(first.left() - logicalWidth() - 1, first.top(), m_sideBar);
    }

private:
    // In layout units, not pixels: a picture 40 pixels wide with a device pixel ratio of 2 takes
    // up 20.
    int logicalWidth() const { return int(m_sideBar.width() / m_sideBar.devicePixelRatio()); }

    QPixmap m_sideBar;
};

// Also true for a separator, whose caption is the bare "-"; buildMenu() must therefore test for
// that one first.
bool isHeading(const PopupMenu::Item &item)
{
    return item.caption.startsWith(u'-');
}

} // namespace

PopupMenu::PopupMenu(QObject *parent)
    : QObject(parent)
{
}

PopupMenu::~PopupMenu() = default;

void PopupMenu::Clear()
{
    m_items.clear();
    m_sideBar = QPixmap();
    changed();
}

// Returns the new item's number, which is the list's size after appending: 1 for the first item
// after Clear(). Passing that number as a later item's parentIndex turns this item into a submenu.
int PopupMenu::AddItem(const QString &caption, const QString &helpText, qint32 itemData, qint32 parentIndex,
                       int icon, bool checked, bool enabled, const QString &key)
{
    Item item;
    item.caption = caption;
    item.helpText = helpText;
    item.itemData = itemData;
    item.parentIndex = parentIndex;
    item.icon = icon;
    item.checked = checked;
    item.enabled = enabled;
    item.key = key;
    m_items.append(item);
    changed();
    return int(m_items.size());
}

void PopupMenu::SetOwnerDraw(int index, bool ownerDraw)
{
    if (index >= 1 && index <= m_items.size()) {
        m_items[index - 1].ownerDraw = ownerDraw;
        changed();
    }
}

// Replaces an earlier menu of the same name. The copy does not follow later changes to the current
// items; they need another Store().
void PopupMenu::Store(const QString &name)
{
    m_stored.insert(name, Menu{m_items, m_sideBar});
}

bool PopupMenu::Restore(const QString &name)
{
    const auto it = m_stored.constFind(name);
    if (it == m_stored.constEnd())
        return false;
    m_items = it->items;
    m_sideBar = it->sideBar;
    changed();
    return true;
}

QIcon PopupMenu::icon(int number) const
{
    if (number < 1 || number > m_images.size())
        return {};
    return m_images[number - 1];
}

// The pointer leads into the item list, so it must not be kept across a call that adds, clears or
// restores items.
const PopupMenu::Item *PopupMenu::item(int index) const
{
    if (index < 1 || index > m_items.size())
        return nullptr;
    return &m_items[index - 1];
}

QString PopupMenu::ItemKey(int index) const
{
    const Item *i = item(index);
    return i ? i->key : QString();
}

// 0 can mean a bad index as well as an item whose data is 0.
qint32 PopupMenu::ItemData(int index) const
{
    const Item *i = item(index);
    return i ? i->itemData : 0;
}

QString PopupMenu::ItemCaption(int index) const
{
    const Item *i = item(index);
    return i ? i->caption : QString();
}

void PopupMenu::SetItemCaption(int index, const QString &caption)
{
    if (index >= 1 && index <= m_items.size()) {
        m_items[index - 1].caption = caption;
        changed();
    }
}

// The flag is the new state, so true enables the item. The cached heights are left as they are.
void PopupMenu::ItemOff(int index, bool enabled)
{
    if (index >= 1 && index <= m_items.size())
        m_items[index - 1].enabled = enabled;
}

int PopupMenu::ItemParentIndex(int index) const
{
    const Item *i = item(index);
    return i ? i->parentIndex : 0;
}

int PopupMenu::ItemHeight(int index) const
{
    if (index < 1 || index > m_items.size())
        return 0;
    // An emptied cache differs in size from the item list, which triggers one measuring pass for
    // all items; later calls only look the height up.
    if (m_heights.size() != m_items.size()) {
        // Measured on the menu as it would show, so that a side bar sized
        // from these heights is exactly as tall as the items.
        std::unique_ptr<QMenu> menu(const_cast<PopupMenu *>(this)->buildMenu(nullptr));
        m_heights = QList<int>(m_items.size(), 0);
        // Works through the top menu and then each submenu found on the way, because a submenu's
        // items are not among its parent's actions.
        QList<QMenu *> pending{menu.get()};
        while (!pending.isEmpty()) {
            QMenu *current = pending.takeFirst();
            for (QAction *action : current->actions()) {
                const int i = action->data().toInt();
                if (i >= 1 && i <= m_heights.size())
                    m_heights[i - 1] = current->actionGeometry(action).height();
                if (action->menu())
                    pending.append(action->menu());
            }
        }
    }
    return m_heights[index - 1];
}

void PopupMenu::highlight(int index)
{
    if (index >= 1 && index <= m_items.size())
        Q_EMIT ItemHighlight(index);
}

// The caller owns the returned menu, and the submenus go with it. Numbers refer to the list as it
// is now, so the menu should be used before the items change.
QMenu *PopupMenu::buildMenu(QWidget *parent)
{
    const bool ownerDrawn = std::any_of(m_items.cbegin(), m_items.cend(), [](const Item &i) { return i.ownerDraw; });
    auto *top = new SideBarMenu(ownerDrawn ? m_sideBar : QPixmap(), parent);

    QHash<int, QMenu *> submenus;
    for (int index = 1; index <= m_items.size(); ++index) {
        const Item &i = m_items[index - 1];
        // A submenu must be created before its items arrive. If the parent comes later in the
        // list, or is a heading or separator, the item falls back to the top level.
        QMenu *menu = i.parentIndex > 0 ? submenus.value(i.parentIndex, top) : top;
        const bool hasChildren = std::any_of(m_items.cbegin(), m_items.cend(),
                                             [index](const Item &other) { return other.parentIndex == index; });
        const QIcon picture = icon(i.icon);

        QAction *action = nullptr;
        if (i.caption == QLatin1String("-")) {
            action = menu->addSeparator();
        } else if (isHeading(i)) {
            action = menu->addSection(i.caption.mid(1).trimmed());
        } else if (hasChildren) {
            QMenu *sub = menu->addMenu(picture, i.caption);
            submenus.insert(index, sub);
            action = sub->menuAction();
        } else {
            action = menu->addAction(picture, i.caption);
        }
        action->setData(index);
        action->setEnabled(i.enabled);
        if (i.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        connect(action, &QAction::hovered, this, [this, index] { Q_EMIT ItemHighlight(index); });
    }
    return top;
}

int PopupMenu::ShowPopupMenu(int x, int y, int, int, int, int, int)
{
    // The chooser's number is only checked for range, so it can also name a heading or a
    // separator.
    if (m_chooser) {
        const int chosen = m_chooser(*this);
        return chosen >= 1 && chosen <= m_items.size() ? chosen : 0;
    }
    QWidget *owner = m_owner;
    std::unique_ptr<QMenu> menu(buildMenu(owner));
    const QPoint at = owner ? owner->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
    const QAction *chosen = menu->exec(at);
    // Read while the menu still exists, as the action belongs to it. A dismissed menu gives 0, for
    // which item() returns null.
    const int index = chosen ? chosen->data().toInt() : 0;
    const Item *i = item(index);
    // Headings and separators are not choices.
    if (!i || isHeading(*i))
        return 0;
    return index;
}
