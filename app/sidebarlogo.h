#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

// A picture box to paint on: the picture it keeps, and the font and text
// colour that drawing on it uses.
struct PictureBox
{
    QPixmap picture;
    QFont font;
    QColor foreColor = Qt::black;
};

// Paints a vertical colour gradient, an icon and a caption written upward
// onto whatever picture box it is given, as tall and wide as the box is.
// The menu builder paints the main menu's side bar with it.
class cLogo final
{
public:
    cLogo();

    void setHImageList(const QList<QIcon> *imageList) { m_imageList = imageList; }
    // Counted from 0, as image lists count; below 1 draws no icon.
    void setIconIndex(int index) { m_iconIndex = index; }
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption) { m_caption = caption; }
    void setDrawingObject(PictureBox *surface) { m_surface = surface; }

    // The colour at the bottom of the gradient and the one at the top.
    // Writing a new value repaints the surface at once.
    QColor startColor() const { return m_startColor; }
    void setStartColor(const QColor &color);
    QColor endColor() const { return m_endColor; }
    void setEndColor(const QColor &color);

    void Draw();

private:
    const QList<QIcon> *m_imageList = nullptr;
    int m_iconIndex = 0;
    QString m_caption;
    PictureBox *m_surface = nullptr;
    QColor m_startColor;
    QColor m_endColor;
};
