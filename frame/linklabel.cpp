/*
 * Gives a label its link colours and opens its target on a click or key press. Moving over the
 * label makes it hot; leaving it does not cool it. That takes a setHot(false), which comes from a
 * neighbour's mouseMoveEvent() or from a CoolingZone filter on a surrounding widget. Mouse and
 * keyboard both end in open(), which calls the shell before it emits clicked().
 */
#include "frame/linklabel.h"

#include "platform/shellservice.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Watches one zone's mouse movements for the labels it cools.
class CoolingZone final : public QObject
{
public:
    CoolingZone(QWidget *zone, const QList<LinkLabel *> &labels)
        : QObject(zone)
    {
        for (LinkLabel *label : labels)
            m_labels.append(label);
        // Without tracking, moves would arrive only while a button is held down.
        zone->setMouseTracking(true);
        zone->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove) {
            for (const QPointer<LinkLabel> &label : std::as_const(m_labels)) {
                if (label)
                    label->setHot(false);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QPointer<LinkLabel>> m_labels;
};

} // namespace

LinkLabel::LinkLabel(ShellService &shell, const QString &objectName, const QString &caption, const QString &target,
                     const QString &toolTip, QWidget *parent)
    : QLabel(caption, parent)
    , m_shell(shell)
    , m_target(target)
{
    setObjectName(objectName);
    setToolTip(toolTip);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(caption);
    setHot(false);
}

void LinkLabel::setHot(bool hot)
{
    m_hot = hot;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, hot ? Red : DarkBlue);
    setPalette(colours);
}

void LinkLabel::cools(const QList<LinkLabel *> &labels)
{
    for (LinkLabel *label : labels)
        m_cools.append(label);
}

void LinkLabel::coolOver(QWidget *zone, const QList<LinkLabel *> &labels)
{
    // The zone becomes the filter's parent and deletes it.
    new CoolingZone(zone, labels);
}

void LinkLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_hot)
        setHot(true);
    for (const QPointer<LinkLabel> &label : std::as_const(m_cools)) {
        if (label && label->isHot())
            label->setHot(false);
    }
    // An ignored move would pass on to the parent; if that is a cooling zone, its filter would
    // turn this label dark blue again at once.
    event->accept();
}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // The label holds the mouse grab after a press, so the release arrives even when the pointer
    // has left; the rectangle check drops those.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        open();
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    // Reachable without a mouse: Enter or Space on the focused link.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open();
        return;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::open()
{
    setCursor(Qt::WaitCursor);
    m_shell.OpenWithShell(m_target, 1, QString(), QString(), QString());
    // The pointing hand does not come back once the link has been used.
    setCursor(Qt::ArrowCursor);
    Q_EMIT clicked();
}
