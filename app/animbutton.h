#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QWidget>

class QTimer;

// A button that shows one frame of a picture strip inside a 3-D edge,
// plays the frames in turn while the pointer rests on it, looks pressed
// while held down and raises Click when released over itself. Frames lie
// in YCells rows of XCells columns; frame n is at column n mod XCells, row
// n / XCells. Painting only paints: it never lets other events run.
class uAnimButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(uAnimButton)

public:
    explicit uAnimButton(QWidget *parent = nullptr);
    ~uAnimButton() override;

    int Interval() const;
    void setInterval(int milliseconds);
    int CellSteps(int index) const;
    // False (and nothing changes) for an index outside 0 to CellCount - 1.
    bool setCellSteps(int index, int holdTicks);
    QColor BackColor() const { return m_backColor; }
    void setBackColor(const QColor &color);
    int CellCount() const { return m_cellCount; }
    int DefaultCell() const { return m_defaultCell; }
    void setDefaultCell(int cell);
    int XCells() const { return m_xCells; }
    void setXCells(int cells);
    int YCells() const { return m_yCells; }
    void setYCells(int cells);
    void setPicture(const QPixmap &picture);
    QPixmap Picture() const { return m_picture; }
    int Cell() const { return m_cell; }

    // Advances the animation by one timer tick.
    void Step();
    // Shows the current frame (schedules a repaint).
    void Draw();

    bool isPressed() const { return m_pressed; }
    bool isAnimating() const;
    // Where the frame is drawn now, in the button's pixels.
    QRect frameRect() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void hoverTick();
    void press();
    void release(const QPoint &at);
    bool inside(const QPoint &at) const;
    void resizeSteps();

    QTimer *m_timer = nullptr;
    QPixmap m_picture;
    QColor m_backColor = Qt::black;
    int m_xCells = 1;
    int m_yCells = 1;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    int m_cell = 0;
    int m_cellCount = 1;
    int m_defaultCell = 0;
    QList<int> m_cellSteps{0};
    int m_ticks = 0;
    bool m_pressed = false;
    bool m_released = false;
    // What pressed the button: a release clicks only after a press of the
    // same kind here. The Return that chooses a menu item is pressed in the
    // menu, and its release lands on this button when the menu closes.
    bool m_mouseDown = false;
    int m_keyDown = 0;
};
