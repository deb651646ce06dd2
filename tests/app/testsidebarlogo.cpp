/*
 * Lets cLogo paint a vertical colour gradient, an icon and upright text on a small pixmap, then
 * judges the result by sampling pixels. The logo works on the PictureBox whose address it was
 * given, so each test declares the box before the logo and the box is destroyed last. Setting a
 * changed colour repaints at once; the tests that set a caption or icon call Draw() afterwards.
 */
#include "frame/iconlist16.h"
#include "app/sidebarlogo.h"

#include <QTest>

namespace {

// A new QPixmap has undefined contents, so it is filled before use. The font is fixed because the
// caption tests depend on how far the text reaches.
PictureBox surface(int width, int height)
{
    PictureBox box;
    box.picture = QPixmap(width, height);
    box.picture.fill(Qt::black);
    box.font = QFont(QStringLiteral("Arial"));
    box.font.setPointSizeF(9.75);
    box.font.setBold(true);
    box.foreColor = Qt::white;
    return box;
}

// Converts the whole pixmap on each call; the loops over many pixels therefore take one image of
// their own.
QColor at(const PictureBox &box, int x, int y)
{
    return box.picture.toImage().pixelColor(x, y);
}

// The limit of 200 separates text from background: START has a grey value of about 111 and the
// gradient runs from there to black. QRect::bottom() and right() are the last row and column
// inside, hence <=.
bool hasWhite(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) > 200)
                return true;
    return false;
}

const QColor START(77, 121, 159);

} // namespace

class TestSideBarLogo final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A band is the height divided by 255, but at least one row: 510 gives 2, 255 gives 1, and 100
    // still gives 1.
    void bandHeightFollowsTheSurface_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("band");
        QTest::newRow("255 high") << 255 << 1;
        QTest::newRow("100 high") << 100 << 1;
        QTest::newRow("510 high") << 510 << 2;
    }

    void bandHeightFollowsTheSurface()
    {
        QFETCH(int, height);
        QFETCH(int, band);
        PictureBox box = surface(17, height);
        cLogo logo;
        logo.setDrawingObject(&box);
        logo.setStartColor(START);
        logo.setEndColor(Qt::black);
        const QImage image = box.picture.toImage();
        // The two bottom bands both carry the start colour; the next one
        // has moved toward the end colour.
        for (int y = height - 2 * band; y < height; ++y)
            QCOMPARE(image.pixelColor(8, y), START);
        QVERIFY(image.pixelColor(8, height - 2 * band - 1) != START);
        // The next band must have one colour throughout. At height 510 the rows 506 to 509 are
        // START, and this loop compares rows 505 and 504.
        for (int y = height - 2 * band - 1; y > height - 3 * band - 1; --y)
            QCOMPARE(image.pixelColor(8, y), image.pixelColor(8, height - 2 * band - 1));
        // Toward black at the top.
        QVERIFY(qGray(image.pixel(8, 0)) < qGray(image.pixel(8, height / 2)));
    }

    void iconAndCaption()
    {
        PictureBox box = surface(17, 300);
        // The logo is handed the address of this list, so the list has to stay alive until Draw()
        // is done.
        const QList<QIcon> icons = IconList16::create();
        cLogo logo;
        logo.setDrawingObject(&box);
        logo.setStartColor(START);
        logo.setEndColor(Qt::black);
        logo.setCaption(QStringLiteral("Tarnwick"));
        logo.setHImageList(&icons);
        logo.setIconIndex(1);
        logo.Draw();
        const QImage image = box.picture.toImage();
        // The icon (index 1, the emblem) at x 0, y H - 18.
        const QColor ring = image.pixelColor(3, 300 - 18 + 8);
        // The sample is row 290, eight rows below the icon's top at 282. Strong red with little
        // blue cannot be the background, since START has more blue than red.
        QVERIFY(ring.red() > 200 && ring.blue() < 100);
        // The caption runs upward from 20 pixels above the bottom.
        QVERIFY(hasWhite(image, QRect(0, 150, 17, 300 - 20 - 150)));
        QVERIFY(!hasWhite(image, QRect(0, 0, 17, 100)));
    }

    void noIconLeavesTheCaptionTwoPixelsUp()
    {
        PictureBox box = surface(17, 300);
        cLogo logo;
        logo.setDrawingObject(&box);
        logo.setStartColor(START);
        logo.setEndColor(Qt::black);
        logo.setCaption(QStringLiteral("Tarnwick"));
        // No image list was set, so the index has nothing to refer to and the caption moves down
        // into the icon's place.
        logo.setIconIndex(0);
        logo.Draw();
        const QImage image = box.picture.toImage();
        // Text is expected within rows 286 to 297, while the last two rows, 298 and 299, stay free
        // of it.
        QVERIFY(hasWhite(image, QRect(0, 300 - 14, 17, 12)));
        QVERIFY(!hasWhite(image, QRect(0, 298, 17, 2)));
    }

    void emptyCaptionDrawsNoText()
    {
        PictureBox box = surface(17, 300);
        cLogo logo;
        logo.setDrawingObject(&box);
        logo.setStartColor(START);
        logo.setEndColor(Qt::black);
        logo.Draw();
        QVERIFY(!hasWhite(box.picture.toImage(), box.picture.rect()));
        QCOMPARE(at(box, 8, 299), START);
    }

    void sameColourDoesNotRedraw()
    {
        PictureBox box = surface(17, 100);
        cLogo logo;
        logo.setDrawingObject(&box);
        logo.setStartColor(START);
        // Green serves as a marker that the logo does not paint itself: if it is still there, no
        // redraw took place.
        box.picture.fill(Qt::green);
        logo.setStartColor(START);
        QCOMPARE(at(box, 8, 50), QColor(Qt::green));
        // A new end colour does repaint, so the bottom row changes from the marker to the start
        // colour.
        logo.setEndColor(Qt::black);
        QCOMPARE(at(box, 8, 99), START);
    }

    // Drawing must do nothing both without a drawing object and with one whose pixmap is null, and
    // it must not create a pixmap in the second case.
    void nothingToPaintOnIsQuiet()
    {
        cLogo logo;
        logo.Draw();
        logo.setStartColor(Qt::red);
        PictureBox empty;
        logo.setDrawingObject(&empty);
        logo.Draw();
        QVERIFY(empty.picture.isNull());
    }
};

QTEST_MAIN(TestSideBarLogo)
#include "testsidebarlogo.moc"
