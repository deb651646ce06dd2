/*
 * Draws the whole icon list with QPainter, so no picture is loaded from a file. create() asks
 * render() for two pixmaps per number, render() prepares a transparent, scaled painter, and
 * paint() picks the drawing for that number, often by combining the shape helpers above it. The
 * helpers share that painter and leave their pen and brush set on it, so a later shape has to
 * choose its own. The order of calls is also the stacking order: later shapes cover earlier ones.
 */
#include "frame/iconlist16.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

// Every picture is drawn in a 16-unit square; the painter is scaled for
// the larger pixmap. Strokes sit on half pixels so that 1× lines are sharp.
namespace {

const QColor OUTLINE(60, 60, 60);
const QColor PAPER(250, 250, 250);
const QColor FOLDER(238, 196, 80);
const QColor FOLDER_DARK(176, 132, 34);
const QColor GREEN(46, 160, 67);
const QColor BLUE(47, 111, 184);
const QColor RED(204, 46, 46);

// The top right corner is cut off by 3 units and two short lines then draw the folded flap. With
// the default rectangle the cut runs from (9.5, 1.5) to (12.5, 4.5).
void page(QPainter &p, const QRectF &r = QRectF(3.5, 1.5, 9, 13))
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 3, r.top());
    path.lineTo(r.right(), r.top() + 3);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(OUTLINE, 1));
    p.setBrush(PAPER);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - 3, r.top()), QPointF(r.right() - 3, r.top() + 3));
    p.drawLine(QPointF(r.right() - 3, r.top() + 3), QPointF(r.right(), r.top() + 3));
}

// Lines lie 2 units apart, so the last one is at top + 2 * (count - 1): four lines from 6.5 end at
// 12.5, inside the default page, whose lower edge is at 14.5.
void textLines(QPainter &p, qreal left, qreal right, qreal top, int count)
{
    p.setPen(QPen(QColor(150, 150, 150), 1));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + 2 * i), QPointF(right, top + 2 * i));
}

void folder(QPainter &p, bool open)
{
    p.setPen(QPen(FOLDER_DARK, 1));
    // Back and tab come first in the darker shade; the front then covers all but a strip of them.
    p.setBrush(FOLDER_DARK.lighter(130));
    p.drawRect(QRectF(1.5, 3.5, 13, 10));
    p.drawRect(QRectF(1.5, 2.5, 5, 2));
    p.setBrush(FOLDER);
    if (open) {
        // The upper edge is shifted 2 units to the right of the lower one, which makes the front
        // seem to tilt forward.
        QPolygonF front({QPointF(3.5, 6.5), QPointF(15.5, 6.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)});
        p.drawPolygon(front);
    } else {
        p.drawRect(QRectF(1.5, 5.5, 13, 8));
    }
}

void arrow(QPainter &p, bool up, const QColor &color, const QRectF &r)
{
    const qreal cx = r.center().x();
    const qreal head = r.height() * 0.55;
    // Both branches list the points from the tip onwards in the same order; the second only swaps
    // top and bottom. drawPolygon() closes the shape.
    QPolygonF shape;
    if (up)
        shape << QPointF(cx, r.top()) << QPointF(r.right(), r.top() + head) << QPointF(cx + r.width() / 5, r.top() + head)
              << QPointF(cx + r.width() / 5, r.bottom()) << QPointF(cx - r.width() / 5, r.bottom())
              << QPointF(cx - r.width() / 5, r.top() + head) << QPointF(r.left(), r.top() + head);
    else
        shape << QPointF(cx, r.bottom()) << QPointF(r.right(), r.bottom() - head) << QPointF(cx + r.width() / 5, r.bottom() - head)
              << QPointF(cx + r.width() / 5, r.top()) << QPointF(cx - r.width() / 5, r.top())
              << QPointF(cx - r.width() / 5, r.bottom() - head) << QPointF(r.left(), r.bottom() - head);
    p.setPen(QPen(color.darker(150), 1));
    p.setBrush(color);
    p.drawPolygon(shape);
}

void tray(QPainter &p)
{
    p.setPen(QPen(OUTLINE, 1.5));
    p.setBrush(Qt::NoBrush);
    QPolygonF shape({QPointF(1.5, 10), QPointF(1.5, 14.5), QPointF(14.5, 14.5), QPointF(14.5, 10)});
    // A polyline does not join its last point to the first, so the tray stays open at the top.
    p.drawPolyline(shape);
}

void globe(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(BLUE.darker(140), 1));
    p.setBrush(QColor(92, 160, 224));
    p.drawEllipse(r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(230, 240, 255), 1));
    p.drawEllipse(QRectF(r.center().x() - r.width() / 5, r.top(), r.width() * 2 / 5, r.height()));
    p.drawLine(QPointF(r.left() + 0.5, r.center().y()), QPointF(r.right() - 0.5, r.center().y()));
    // The upper and lower parallels are shortened by a seventh of the width at each end, which
    // keeps them inside the circle at a quarter of its height.
    p.drawLine(QPointF(r.left() + r.width() / 7, r.top() + r.height() / 4), QPointF(r.right() - r.width() / 7, r.top() + r.height() / 4));
    p.drawLine(QPointF(r.left() + r.width() / 7, r.bottom() - r.height() / 4), QPointF(r.right() - r.width() / 7, r.bottom() - r.height() / 4));
    p.setPen(QPen(BLUE.darker(140), 1));
    // The rim is drawn again because the light grid lines touch it. The brush must still be empty
    // here, or the fill would hide the grid.
    p.drawEllipse(r);
}

void magnifier(QPainter &p, const QPointF &centre, qreal radius)
{
    p.setPen(QPen(OUTLINE, 2, Qt::SolidLine, Qt::RoundCap));
    // The handle goes first so that the lens covers its inner end, which starts about 0.99 radius
    // from the centre, just within the rim.
    p.drawLine(centre + QPointF(radius * 0.7, radius * 0.7), centre + QPointF(radius * 1.9, radius * 1.9));
    p.setPen(QPen(OUTLINE, 1.2));
    p.setBrush(QColor(210, 232, 250, 220));
    p.drawEllipse(centre, radius, radius);
}

// A number without a case draws nothing and leaves its icon transparent, so a new picture needs a
// case here as well as a higher Count.
void paint(QPainter &p, int number)
{
    switch (number) {
    case IconList16::Edit: {
        page(p);
        textLines(p, 5.5, 10.5, 6.5, 4);
        p.save();
        // The pencil is drawn upright around the origin. Moving before rotating makes it turn
        // about (11, 9), and its tip at (0, 5) lands near (7.5, 12.5), pointing down to the left.
        p.translate(11, 9);
        p.rotate(45);
        p.setPen(QPen(OUTLINE, 1));
        p.setBrush(QColor(240, 180, 40));
        p.drawRect(QRectF(-1.5, -7, 3, 9));
        p.setBrush(QColor(230, 120, 120));
        p.drawRect(QRectF(-1.5, -8.5, 3, 1.5));
        QPolygonF tip({QPointF(-1.5, 2), QPointF(1.5, 2), QPointF(0, 5)});
        p.setBrush(QColor(240, 220, 180));
        p.drawPolygon(tip);
        p.restore();
        break;
    }
    case IconList16::Emblem: {
        p.setPen(QPen(QColor(120, 60, 0), 1));
        p.setBrush(QColor(245, 150, 30));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        // Without a pen the bars keep exactly the size of their rectangles; a 1-unit outline would
        // add half a unit on each side.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 4.5, 7, 2));
        p.drawRect(QRectF(7, 4.5, 2, 7.5));
        break;
    }
    case IconList16::Open:
        folder(p, true);
        break;
    case IconList16::Save: {
        p.setPen(QPen(QColor(20, 50, 110), 1));
        p.setBrush(QColor(56, 98, 170));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
        p.setBrush(PAPER);
        p.drawRect(QRectF(3.5, 1.5, 9, 6));
        p.setBrush(QColor(190, 190, 200));
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        // The slot takes the body's colour again, so it looks cut through the grey plate.
        p.setBrush(QColor(56, 98, 170));
        p.drawRect(QRectF(9.5, 11.5, 1, 2));
        break;
    }
    case IconList16::Delete: {
        p.setPen(QPen(RED, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    case IconList16::WebLink:
        globe(p, QRectF(1.5, 1.5, 13, 13));
        break;
    case IconList16::Page:
    case IconList16::Document:
        page(p);
        textLines(p, 5.5, 10.5, 6.5, 4);
        break;
    case IconList16::WebSearch:
        page(p, QRectF(1.5, 1.5, 9, 12));
        textLines(p, 3.5, 8.5, 5.5, 3);
        magnifier(p, QPointF(9.5, 9.5), 3);
        break;
    case IconList16::Mail: {
        p.setPen(QPen(OUTLINE, 1));
        p.setBrush(PAPER);
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
        p.setPen(QPen(QColor(150, 150, 150), 1));
        // The lower folds stop at y 8, just under the flap, whose edge is at about y 7.3 there.
        p.drawLine(QPointF(1.5, 12.5), QPointF(6, 8));
        p.drawLine(QPointF(14.5, 12.5), QPointF(10, 8));
        break;
    }
    case IconList16::Help: {
        p.setPen(QPen(BLUE.darker(140), 1));
        p.setBrush(BLUE);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        QFont font;
        // A pixel size follows the painter's scale; a point size would also depend on the
        // resolution of the paint device.
        font.setPixelSize(12);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case IconList16::Download:
        tray(p);
        arrow(p, false, GREEN, QRectF(3.5, 1.5, 9, 11));
        break;
    case IconList16::Execute: {
        p.setPen(QPen(OUTLINE, 1));
        p.setBrush(PAPER);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setBrush(BLUE);
        p.drawRect(QRectF(1.5, 2.5, 13, 2.5));
        p.setPen(QPen(GREEN.darker(140), 1));
        p.setBrush(GREEN);
        p.drawPolygon(QPolygonF({QPointF(6, 6.5), QPointF(11, 9.25), QPointF(6, 12)}));
        break;
    }
    case IconList16::AddToBatch: {
        p.setPen(QPen(OUTLINE, 1));
        p.setBrush(PAPER);
        p.drawRect(QRectF(1.5, 1.5, 10, 12));
        textLines(p, 3.5, 9.5, 4.5, 4);
        p.setPen(QPen(GREEN.darker(130), 1));
        p.setBrush(GREEN);
        // The badge is centred on (12, 12), as are the two strokes of the plus sign, and covers
        // the lower right corner of the sheet.
        p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
        p.setPen(QPen(Qt::white, 1.5));
        p.drawLine(QPointF(12, 10), QPointF(12, 14));
        p.drawLine(QPointF(10, 12), QPointF(14, 12));
        break;
    }
    case IconList16::Upload:
        tray(p);
        arrow(p, true, GREEN, QRectF(3.5, 1.5, 9, 11));
        break;
    case IconList16::Folder:
        folder(p, false);
        break;
    case IconList16::UploadFolder:
        folder(p, false);
        arrow(p, true, GREEN, QRectF(5, 5, 7, 9));
        break;
    case IconList16::MoveUp:
        arrow(p, true, BLUE, QRectF(2.5, 2.5, 11, 11));
        break;
    case IconList16::MoveDown:
        arrow(p, false, BLUE, QRectF(2.5, 2.5, 11, 11));
        break;
    case IconList16::Print: {
        p.setPen(QPen(OUTLINE, 1));
        p.setBrush(PAPER);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        // The upper sheet is already drawn, so the body hides its lower edge; the lower sheet
        // follows the body and lies over it. This makes the paper seem to pass through.
        p.setBrush(QColor(170, 170, 175));
        p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1, 1);
        p.setBrush(PAPER);
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        textLines(p, 5.5, 10.5, 11.5, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(GREEN);
        p.drawRect(QRectF(12, 7, 1.5, 1.5));
        break;
    }
    case IconList16::View: {
        QPainterPath eye;
        eye.moveTo(1, 8);
        // A quadratic curve reaches only halfway to its control point here: with the ends at y 8
        // and the control points at y 1 and 15, the lids peak at 4.5 and 11.5, leaving room for
        // the iris of radius 3.
        eye.quadTo(8, 1, 15, 8);
        eye.quadTo(8, 15, 1, 8);
        p.setPen(QPen(OUTLINE, 1));
        p.setBrush(PAPER);
        p.drawPath(eye);
        p.setBrush(BLUE);
        p.drawEllipse(QPointF(8, 8), 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(8, 8), 1.3, 1.3);
        break;
    }
    default:
        break;
    }
}

QPixmap render(int number, int scale)
{
    QPixmap pixmap(16 * scale, 16 * scale);
    // A new pixmap has undefined content, so it is cleared before the painter starts.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pen widths are scaled too: a 1-unit line becomes 2 pixels wide at scale 2.
    painter.scale(scale, scale);
    paint(painter, number);
    return pixmap;
}

} // namespace

// Picture number n ends up at index n - 1, so View, number 21, is at index 20. Pixmaps need a
// running QGuiApplication, so this cannot be called before one exists.
QList<QIcon> IconList16::create()
{
    QList<QIcon> icons;
    for (int number = 1; number <= Count; ++number) {
        QIcon icon;
        // The 16 and 32 pixel pixmaps go into one icon, and QIcon chooses between them by the size
        // asked for.
        icon.addPixmap(render(number, 1));
        icon.addPixmap(render(number, 2));
        icons.append(icon);
    }
    return icons;
}
