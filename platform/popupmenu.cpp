#include "platform/popupmenu.h"

#include <algorithm>

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace {

// A menu whose left edge shows a picture from top to bottom, with the items
// moved right of it.
class SideBarMenu final : public QMenu
{
public:
    SideBarMenu(const QPixmap &sideBar, QWidget *parent)
        : QMenu(parent)
        , m_sideBar(sideBar)
    {
        if (!m_sideBar.isNull())
            setContentsMargins(m_sideBar.width() / int(qMax<qreal>(1, m_sideBar.devicePixelRatio())) + 1, 0, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QMenu::paintEvent(event);
        if (m_sideBar.isNull())
            return;
        QPainter painter(this);
        const int w = contentsMargins().left() - 1;
        painter.drawPixmap(QRect(0, 0, w, height()), m_sideBar);
    }

private:
    QPixmap m_sideBar;
};

} // namespace

PopupMenu::PopupMenu(QObject *parent)
    : QObject(parent)
{
}

PopupMenu::~PopupMenu() = default;

void PopupMenu::Clear()
{
    m_items.clear();
}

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
    return int(m_items.size());
}

void PopupMenu::SetOwnerDraw(int index, bool ownerDraw)
{
    if (index >= 1 && index <= m_items.size())
        m_items[index - 1].ownerDraw = ownerDraw;
}

void PopupMenu::Store(const QString &name)
{
    m_stored.insert(name, m_items);
}

bool PopupMenu::Restore(const QString &name)
{
    const auto it = m_stored.constFind(name);
    if (it == m_stored.constEnd())
        return false;
    m_items = *it;
    return true;
}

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
    if (index >= 1 && index <= m_items.size())
        m_items[index - 1].caption = caption;
}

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
    const Item *i = item(index);
    if (!i)
        return 0;
    QWidget *reference = m_owner;
    const QFontMetrics metrics = reference ? reference->fontMetrics() : QFontMetrics(QFont());
    if (i->caption == QLatin1String("-"))
        return qMax(3, metrics.height() / 2);
    return qMax(metrics.height() + 6, 22);
}

void PopupMenu::highlight(int index)
{
    if (index >= 1 && index <= m_items.size())
        Q_EMIT ItemHighlight(index);
}

QMenu *PopupMenu::buildMenu(QWidget *parent)
{
    bool ownerDrawn = false;
    for (const Item &i : std::as_const(m_items))
        ownerDrawn = ownerDrawn || i.ownerDraw;
    auto *top = new SideBarMenu(ownerDrawn ? m_sideBar : QPixmap(), parent);

    QHash<int, QMenu *> submenus;
    for (int index = 1; index <= m_items.size(); ++index) {
        const Item &i = m_items[index - 1];
        QMenu *menu = i.parentIndex > 0 ? submenus.value(i.parentIndex, top) : top;
        const bool hasChildren = std::any_of(m_items.cbegin(), m_items.cend(),
                                             [index](const Item &other) { return other.parentIndex == index; });
        const QIcon icon = (i.icon >= 0 && i.icon < m_images.size()) ? m_images[i.icon] : QIcon();

        QAction *action = nullptr;
        if (i.caption == QLatin1String("-")) {
            action = menu->addSeparator();
        } else if (i.caption.startsWith(u'-')) {
            action = menu->addSection(i.caption.mid(1).trimmed());
        } else if (hasChildren) {
            QMenu *sub = menu->addMenu(icon, i.caption);
            submenus.insert(index, sub);
            action = sub->menuAction();
        } else {
            action = menu->addAction(icon, i.caption);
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
    if (m_chooser) {
        const int chosen = m_chooser(*this);
        return chosen >= 1 && chosen <= m_items.size() ? chosen : 0;
    }
    QWidget *owner = m_owner;
    QMenu *menu = buildMenu(owner);
    const QPoint at = owner ? owner->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
    const QAction *chosen = menu->exec(at);
    const int index = chosen ? chosen->data().toInt() : 0;
    menu->deleteLater();
    const Item *i = item(index);
    // Headings and separators are not choices.
    if (!i || i->caption.startsWith(u'-'))
        return 0;
    return index;
}
