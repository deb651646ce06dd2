#include "app/sidebarlogo.h"

#include <cmath>

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace {

// The longest face name a font description holds.
constexpr int FACE_NAME_LIMIT = 31;

// A colour as plain red, green and blue: system colours (the palette's
// roles) are resolved when they are written, not when drawn.
QColor plain(const QColor &color)
{
    return color.toRgb();
}

} // namespace

cLogo::cLogo()
    : m_startColor(Qt::black)
    , m_endColor(plain(QGuiApplication::palette().color(QPalette::Button)))
{
}

void cLogo::setStartColor(const QColor &color)
{
    if (plain(color) == m_startColor)
        return;
    m_startColor = plain(color);
    if (m_surface)
        Draw();
}

void cLogo::setEndColor(const QColor &color)
{
    if (plain(color) == m_endColor)
        return;
    m_endColor = plain(color);
    if (m_surface)
        Draw();
}

void cLogo::Draw()
{
    if (!m_surface || m_surface->picture.isNull())
        return;
    QPixmap &picture = m_surface->picture;
    const int H = int(picture.height() / picture.devicePixelRatio());
    const int W = int(picture.width() / picture.devicePixelRatio());
    if (H <= 0 || W <= 0)
        return;

    QPainter painter(&picture);
    int band = H / 255;
    if (band == 0)
        band = 1;

    const int startRed = m_startColor.red(), startGreen = m_startColor.green(), startBlue = m_startColor.blue();
    const double diffRed = m_endColor.red() - startRed;
    const double diffGreen = m_endColor.green() - startGreen;
    const double diffBlue = m_endColor.blue() - startBlue;
    int red = startRed, green = startGreen, blue = startBlue;

    // Bottom up: the first two bands both get the start colour, and the
    // colour reaches the end colour toward the top.
    int bottom = H;
    for (int y = H; y >= 0; y -= band) {
        const int top = bottom - band;
        painter.fillRect(QRect(0, top, W, band), QColor(red, green, blue));
        bottom = top;
        red = int(std::lround(startRed + (H - y) * diffRed / H));
        green = int(std::lround(startGreen + (H - y) * diffGreen / H));
        blue = int(std::lround(startBlue + (H - y) * diffBlue / H));
    }

    int captionStart = H - 2;
    if (m_imageList && m_iconIndex >= 1 && m_iconIndex < m_imageList->size()) {
        (*m_imageList)[m_iconIndex].paint(&painter, QRect((W - 16) / 2, H - 18, 16, 16));
        captionStart = H - 20;
    }

    if (m_caption.isEmpty())
        return;
    const QFont &source = m_surface->font;
    if (source.family().size() > FACE_NAME_LIMIT)
        return;
    QFont font(source.family());
    const int points = int(std::lround(source.pointSizeF() > 0 ? source.pointSizeF() : source.pixelSize() * 72.0 / picture.logicalDpiY()));
    font.setPixelSize(qMax(1, int(std::lround(points * picture.logicalDpiY() / 72.0))));
    font.setWeight(source.bold() ? QFont::Bold : QFont::Normal);
    font.setItalic(source.italic());
    font.setUnderline(source.underline());
    font.setStrikeOut(source.strikeOut());

    // Written upward: turned 90 degrees counter-clockwise about the start
    // point, the text's top edge lies on the left.
    painter.setFont(font);
    painter.setPen(m_surface->foreColor);
    painter.translate(0, captionStart);
    painter.rotate(-90);
    painter.drawText(QRect(0, 0, H, W), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_caption);
}
