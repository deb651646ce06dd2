/*
 * Shows one frame of a picture strip as a push button and animates it under the pointer. A mouse
 * move with no button held starts the timer; hoverTick() then steps through the frames and checks
 * the cursor until it has left, when it stops the timer and goes back to the default frame. Mouse
 * and keys share press() and release(), which raises Click. Frame sizes come from the picture and
 * the cell counts, so setting one of these works them out again.
 */
#include "app/animbutton.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <qdrawutil.h>

namespace {

constexpr int DEFAULT_INTERVAL = 200;
// Keys act as a left button pressed and released at this point.
constexpr int KEY_POINT = 15;

bool isButtonKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}

} // namespace

uAnimButton::uAnimButton(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(DEFAULT_INTERVAL);
    connect(m_timer, &QTimer::timeout, this, &uAnimButton::hoverTick);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

uAnimButton::~uAnimButton()
{
    m_timer->stop();
}

int uAnimButton::Interval() const
{
    return m_timer->interval();
}

void uAnimButton::setInterval(int milliseconds)
{
    m_timer->setInterval(milliseconds);
}

int uAnimButton::CellSteps(int index) const
{
    return index >= 0 && index < m_cellSteps.size() ? m_cellSteps[index] : 0;
}

bool uAnimButton::setCellSteps(int index, int holdTicks)
{
    if (index < 0 || index >= m_cellSteps.size())
        return false;
    m_cellSteps[index] = holdTicks;
    return true;
}

void uAnimButton::setBackColor(const QColor &color)
{
    m_backColor = color;
    update();
}

void uAnimButton::setDefaultCell(int cell)
{
    m_defaultCell = cell;
    m_cell = cell;
    Draw();
}

// Sizes are whole-number divisions, so pixels left over at the strip's edge are not used. A count
// of 0 is stored, but the width and the cell count stay as they were and paintEvent() draws no
// frame.
void uAnimButton::setXCells(int cells)
{
    m_xCells = cells;
    if (cells == 0)
        return;
    m_cellWidth = m_picture.width() / cells;
    m_cellCount = cells * m_yCells;
    resizeSteps();
}

void uAnimButton::setYCells(int cells)
{
    m_yCells = cells;
    if (cells == 0)
        return;
    m_cellHeight = m_picture.height() / cells;
    m_cellCount = m_xCells * cells;
    resizeSteps();
}

void uAnimButton::resizeSteps()
{
    if (m_cellCount > 0)
        m_cellSteps.resize(m_cellCount, 0);
}

void uAnimButton::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    if (m_picture.isNull())
        return;
    setXCells(m_xCells);
    setYCells(m_yCells);
    updateGeometry();
    Draw();
}

bool uAnimButton::isAnimating() const
{
    return m_timer->isActive();
}

// A cell stays for its hold plus one tick: with a hold of 2, ticks 1 and 2 fail the test and the
// third moves on. After the last cell comes cell 0, not the default cell.
void uAnimButton::Step()
{
    ++m_ticks;
    if (m_ticks > CellSteps(m_cell)) {
        m_ticks = 0;
        ++m_cell;
        if (m_cell >= m_cellCount)
            m_cell = 0;
        Draw();
    }
}

void uAnimButton::Draw()
{
    update();
}

// For a 97 x 21 button and 90 x 16 frames, inner is 95 x 19 from (1, 1): x = 1 + 2 + 1 = 4, y = 1
// + 1 + 1 = 3, and the frame is drawn 90 wide and 15 high. A frame that would start before inner
// is pinned to its edge and cut to its size.
QRect uAnimButton::frameRect() const
{
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    int x = inner.left() + (inner.width() - m_cellWidth) / 2 + 1;
    int y = inner.top() + (inner.height() - m_cellHeight) / 2 + 1;
    int w = m_cellWidth;
    int h = m_cellHeight - 1;
    if (x < inner.left()) {
        x = inner.left();
        w = inner.width();
    }
    if (y < inner.top()) {
        y = inner.top();
        h = inner.height();
    }
    if (m_pressed) {
        ++x;
        ++y;
    }
    return QRect(x, y, w, h);
}

QSize uAnimButton::sizeHint() const
{
    // Room for the frame and the edge around it.
    return QSize(qMax(m_cellWidth, 16) + 7, qMax(m_cellHeight, 16) + 5);
}

void uAnimButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backColor);
    qDrawWinPanel(&painter, rect(), palette(), m_pressed);
    if (m_picture.isNull() || m_xCells <= 0 || m_cellCount <= 0)
        return;
    const QRect target = frameRect();
    const QPoint source((m_cell % m_xCells) * m_cellWidth, (m_cell / m_xCells) * m_cellHeight);
    painter.setClipRect(rect().adjusted(1, 1, -1, -1));
    painter.drawPixmap(target.topLeft(), m_picture, QRect(source, target.size()));
}

// After a release, m_released keeps the frame still until the pointer has left; ticks only watch
// for that. press() has already put the default frame back, so leaving then needs no new drawing.
void uAnimButton::hoverTick()
{
    const QRect onScreen(mapToGlobal(QPoint(0, 0)), size());
    if (!onScreen.contains(QCursor::pos())) {
        m_timer->stop();
        m_cell = m_defaultCell;
        if (!m_released)
            Draw();
        m_released = false;
        return;
    }
    if (!m_released) {
        Step();
        Draw();
    }
}

// Column 0 and row 0 count as outside. Key releases use (15, 15), so keys click only on a button
// more than 15 pixels wide and high; sizeHint() asks for at least 23 x 21.
bool uAnimButton::inside(const QPoint &at) const
{
    return at.x() > 0 && at.x() < width() && at.y() > 0 && at.y() < height();
}

void uAnimButton::press()
{
    m_pressed = true;
    m_timer->stop();
    m_cell = m_defaultCell;
    Draw();
}

// m_released is set before Click is raised, so if a slot runs an event loop, ticks arriving
// meanwhile do not animate the button under a resting pointer.
void uAnimButton::release(const QPoint &at)
{
    m_released = true;
    m_timer->start();
    m_pressed = false;
    if (inside(at))
        Q_EMIT Click();
    Draw();
}

// While a button is held, the pressed look follows the pointer; letting go outside raises no
// Click.
void uAnimButton::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (event->buttons() == Qt::NoButton) {
        if (!m_timer->isActive())
            m_timer->start();
        return;
    }
    if (inside(at) && !m_pressed) {
        m_pressed = true;
        Draw();
    } else if (!inside(at) && m_pressed) {
        m_pressed = false;
        Draw();
    }
}

void uAnimButton::mousePressEvent(QMouseEvent *)
{
    m_mouseDown = true;
    press();
}

void uAnimButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_mouseDown)
        return;
    m_mouseDown = false;
    release(event->position().toPoint());
}

void uAnimButton::keyPressEvent(QKeyEvent *event)
{
    if (!isButtonKey(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat()) {
        m_keyDown = event->key();
        press();
    }
}

void uAnimButton::keyReleaseEvent(QKeyEvent *event)
{
    if (!isButtonKey(event)) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    if (event->isAutoRepeat() || event->key() != m_keyDown)
        return;
    m_keyDown = 0;
    release(QPoint(KEY_POINT, KEY_POINT));
}

void uAnimButton::focusOutEvent(QFocusEvent *event)
{
    // A key held while the focus moves away is released elsewhere.
    m_keyDown = 0;
    QWidget::focusOutEvent(event);
}
