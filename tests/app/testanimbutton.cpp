/*
 * Checks a button that plays the frames of a picture strip: how Step walks and holds them, where a
 * frame is drawn, which presses and releases emit Click, and how the pointer starts and stops the
 * animation. Each test sets its button up with setUpLikeTheMainWindow, so 27 frames, resting frame
 * 21 and a size of 97 x 21 underlie the expected numbers. Apart from the last two tests the button
 * is never shown: Step is called by hand or events are sent to it directly, so nothing waits for
 * the timer.
 */
#include "app/animbutton.h"

#include <QCursor>
#include <QSignalSpy>
#include <QTest>

namespace {

// The main window's button: 27 frames of 90 x 16 stacked top to bottom,
// resting on frame 21.
QPixmap strip()
{
    // The strip is read from the source tree. A file that does not load gives a null pixmap of
    // size 0 x 0, which the size check in the first test would report.
    QPixmap picture(QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/menubutton.png"));
    return picture;
}

void setUpLikeTheMainWindow(uAnimButton &button)
{
    button.setBackColor(Qt::black);
    button.setXCells(1);
    button.setYCells(27);
    button.setDefaultCell(21);
    button.setPicture(strip());
    button.setInterval(40);
    // The points used by the mouse tests depend on this size: x 97 is the first column outside the
    // button, and y 30 lies below its 21 rows.
    button.resize(97, 21);
}

} // namespace

class TestAnimButton final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shippedStripHas27Frames()
    {
        const QPixmap picture = strip();
        QCOMPARE(picture.size(), QSize(90, 27 * 16));
        uAnimButton button;
        setUpLikeTheMainWindow(button);
        QCOMPARE(button.CellCount(), 27);
        QCOMPARE(button.Cell(), 21);
        QCOMPARE(button.sizeHint(), QSize(97, 21));
    }

    void stepsHoldFramesForTheirCount_data()
    {
        QTest::addColumn<int>("hold");
        QTest::addColumn<int>("ticksOnFrame");
        // A hold counts the extra ticks on a frame, so a frame stays for hold + 1 ticks. With hold
        // 2 the first Step reaches frame 5, the next two stay there and the fourth goes on to 6.
        QTest::newRow("no hold") << 0 << 1;
        QTest::newRow("hold 2") << 2 << 3;
    }

    void stepsHoldFramesForTheirCount()
    {
        QFETCH(int, hold);
        QFETCH(int, ticksOnFrame);
        uAnimButton button;
        setUpLikeTheMainWindow(button);
        // Setting the default also moves the resting button to that frame, so the first Step goes
        // from 4 to 5.
        button.setDefaultCell(4);
        QVERIFY(button.setCellSteps(5, hold));
        button.Step();
        QCOMPARE(button.Cell(), 5);
        // Starts at 1 because the Step above was already the first tick on frame 5. Without a hold
        // the loop does not run.
        for (int i = 1; i < ticksOnFrame; ++i) {
            button.Step();
            QCOMPARE(button.Cell(), 5);
        }
        button.Step();
        QCOMPARE(button.Cell(), 6);
    }

    void afterTheLastFrameComesTheFirst()
    {
        uAnimButton button;
        setUpLikeTheMainWindow(button);
        // Frames count from 0, so 26 is the last of 27. The next one is 0, not the default frame.
        button.setDefaultCell(26);
        button.Step();
        QCOMPARE(button.Cell(), 0);
    }

    void stepsOutsideTheFramesAreRefused()
    {
        uAnimButton button;
        setUpLikeTheMainWindow(button);
        QVERIFY(!button.setCellSteps(27, 1));
        QVERIFY(!button.setCellSteps(-1, 1));
        QVERIFY(button.setCellSteps(26, 1));
    }

    // Shrinking to 9 frames keeps the hold of frame 3 and drops that of frame 20. Growing back to
    // 27 brings frame 20 back with a hold of 0, not its old 9.
    void writingYCellsKeepsTheRemainingHolds()
    {
        uAnimButton button;
        setUpLikeTheMainWindow(button);
        button.setCellSteps(3, 7);
        button.setCellSteps(20, 9);
        button.setYCells(9);
        QCOMPARE(button.CellCount(), 9);
        QCOMPARE(button.CellSteps(3), 7);
        QVERIFY(!button.setCellSteps(20, 1));
        button.setYCells(27);
        QCOMPARE(button.CellSteps(3), 7);
        QCOMPARE(button.CellSteps(20), 0);
    }

    void frameSitsInsideTheEdge()
    {
        uAnimButton button;
        setUpLikeTheMainWindow(button);
        // The drawn frame is 15 rows high although a frame in the strip has 16. It leaves 4
        // columns on the left, 3 on the right, and 3 rows above and below.
        QCOMPARE(button.frameRect(), QRect(4, 3, 90, 15));
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(button.isPressed());
        // While pressed, the frame moves one pixel right and down and keeps its size.
        QCOMPARE(button.frameRect(), QRect(5, 4, 90, 15));
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 10));
    }

    void framesAreCopiedFromTheStrip()
    {
        uAnimButton button;
        setUpLikeTheMainWindow(button);
        const QImage shown = button.grab().toImage();
        // Frame 21 starts at row 21 * 16 = 336 of the strip. Only 15 rows are taken, to match the
        // height of frameRect.
        const QImage frame = strip().toImage().copy(0, 21 * 16, 90, 15);
        // Images in different formats compare as unequal even when they look alike, so both are
        // brought to the same one.
        QCOMPARE(shown.copy(4, 3, 90, 15).convertToFormat(QImage::Format_RGB32), frame.convertToFormat(QImage::Format_RGB32));
    }

    void clickOnlyOnAReleaseInside_data()
    {
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<int>("clicks");
        QTest::newRow("inside") << QPoint(20, 10) << 1;
        // Column 0 and row 0 belong to the widget, yet a release there does not count as inside.
        QTest::newRow("left edge") << QPoint(0, 10) << 0;
        QTest::newRow("top edge") << QPoint(20, 0) << 0;
        QTest::newRow("right of it") << QPoint(97, 10) << 0;
        QTest::newRow("below it") << QPoint(20, 30) << 0;
    }

    void clickOnlyOnAReleaseInside()
    {
        QFETCH(QPoint, release);
        QFETCH(int, clicks);
        uAnimButton button;
        setUpLikeTheMainWindow(button);
        QSignalSpy spy(&button, &uAnimButton::Click);
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(spy.count(), 0);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, release);
        QCOMPARE(spy.count(), clicks);
        // A release outside ends the press too; it only withholds the Click.
        QVERIFY(!button.isPressed());
    }

    void pressStopsOnTheDefaultFrame()
    {
        uAnimButton button;
        setUpLikeTheMainWindow(button);
        button.Step();
        button.Step();
        // Two steps lead from 21 to 23, so the return to 21 below must come from the press. The
        // right button does this as well as the left.
        QCOMPARE(button.Cell(), 23);
        QTest::mousePress(&button, Qt::RightButton, {}, QPoint(20, 10));
        QCOMPARE(button.Cell(), 21);
        QVERIFY(!button.isAnimating());
        QTest::mouseRelease(&button, Qt::RightButton, {}, QPoint(20, 10));
        QVERIFY(button.isAnimating());
    }

    void keysClickOnRelease_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void keysClickOnRelease()
    {
        QFETCH(int, key);
        uAnimButton button;
        setUpLikeTheMainWindow(button);
        QSignalSpy spy(&button, &uAnimButton::Click);
        // Press and release are sent separately so that the moment between them can be checked:
        // the button is down but has not clicked yet.
        QTest::sendKeyEvent(QTest::KeyAction::Press, &button, Qt::Key(key), QString(), {});
        QCOMPARE(spy.count(), 0);
        QVERIFY(button.isPressed());
        QTest::sendKeyEvent(QTest::KeyAction::Release, &button, Qt::Key(key), QString(), {});
        QCOMPARE(spy.count(), 1);
    }

    // A release clicks only after a press of the same kind on this button.
    void aReleaseWithoutItsPressDoesNotClick_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("Return released alone") << "return";
        QTest::newRow("Enter released alone") << "enter";
        QTest::newRow("Space released alone") << "space";
        QTest::newRow("Space pressed, Return released") << "space-return";
        QTest::newRow("mouse released alone") << "mouse";
        QTest::newRow("key pressed, focus gone, key released") << "focus";
    }
    void aReleaseWithoutItsPressDoesNotClick()
    {
        QFETCH(QString, what);
        uAnimButton button;
        setUpLikeTheMainWindow(button);
        QSignalSpy spy(&button, &uAnimButton::Click);
        if (what == QLatin1String("return")) {
            QTest::sendKeyEvent(QTest::KeyAction::Release, &button, Qt::Key_Return, QString(), {});
        } else if (what == QLatin1String("enter")) {
            QTest::sendKeyEvent(QTest::KeyAction::Release, &button, Qt::Key_Enter, QString(), {});
        } else if (what == QLatin1String("space")) {
            QTest::sendKeyEvent(QTest::KeyAction::Release, &button, Qt::Key_Space, QString(), {});
        } else if (what == QLatin1String("space-return")) {
            QTest::sendKeyEvent(QTest::KeyAction::Press, &button, Qt::Key_Space, QString(), {});
            // Each of these keys clicks when it is both pressed and released, but a Return release
            // does not complete a Space press.
            QTest::sendKeyEvent(QTest::KeyAction::Release, &button, Qt::Key_Return, QString(), {});
        } else if (what == QLatin1String("mouse")) {
            QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 10));
        } else {
            QTest::sendKeyEvent(QTest::KeyAction::Press, &button, Qt::Key_Space, QString(), {});
            // Sent by hand, since a button that is not shown has no focus to lose. It cancels the
            // pending key press, so the release that follows finds none.
            QFocusEvent out(QEvent::FocusOut);
            QCoreApplication::sendEvent(&button, &out);
            QTest::sendKeyEvent(QTest::KeyAction::Release, &button, Qt::Key_Space, QString(), {});
        }
        QCOMPARE(spy.count(), 0);
    }

    void keysNeedRoomForTheirPoint()
    {
        uAnimButton button;
        setUpLikeTheMainWindow(button);
        // Only the width differs from the setup in which Space clicks. At 15 pixels the key has no
        // effect.
        button.resize(15, 21);
        QSignalSpy spy(&button, &uAnimButton::Click);
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(spy.count(), 0);
    }

    void hoverAnimatesAndLeavingRests()
    {
        uAnimButton button;
        setUpLikeTheMainWindow(button);
        button.show();
        // The window has to be on screen before the cursor is placed over it through mapToGlobal.
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCursor::setPos(button.mapToGlobal(QPoint(30, 10)));
        QTest::mouseMove(&button, QPoint(30, 10));
        QVERIFY(button.isAnimating());
        // The timer changes the frame every 40 ms, so this waits for it instead of checking once.
        QTRY_VERIFY(button.Cell() != 21);
        QCursor::setPos(button.mapToGlobal(QPoint(300, 300)));
        QTRY_VERIFY(!button.isAnimating());
        QCOMPARE(button.Cell(), 21);
    }

    void afterAReleaseTheFrameWaitsForTheLeave()
    {
        uAnimButton button;
        setUpLikeTheMainWindow(button);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCursor::setPos(button.mapToGlobal(QPoint(30, 10)));
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(30, 10));
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(30, 10));
        QVERIFY(button.isAnimating());
        // 150 ms cover more than three intervals of 40 ms, enough for a playing animation to leave
        // frame 21. The button counts as animating here but holds its frame.
        QTest::qWait(150);
        QCOMPARE(button.Cell(), 21);
        // Leaving ends the wait, and only the next entry plays the frames again.
        QCursor::setPos(button.mapToGlobal(QPoint(300, 300)));
        QTRY_VERIFY(!button.isAnimating());
        QCursor::setPos(button.mapToGlobal(QPoint(30, 10)));
        QTest::mouseMove(&button, QPoint(30, 10));
        QTRY_VERIFY(button.Cell() != 21);
    }
};

QTEST_MAIN(TestAnimButton)
#include "testanimbutton.moc"
