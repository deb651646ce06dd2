/*
 * Clicks the button groups of a real main window and checks what reaches the shell, the message
 * boxes and the screen. A Fixture holds the environment and the window built on its services;
 * tests find a button by name, often through FrameButtons::memberName, fill an address box where
 * one is involved, and read the result from env.shell and env.dialogs. Menus are answered by a
 * chooser function, which has to be set before the click. Outcomes that need the event loop are
 * awaited with the QTRY macros, the others are checked right after the click.
 */
#include "frame/framebuttons.h"
#include "app/helppages.h"
#include "app/mainwindow.h"
#include "app/reportconfigdialog.h"
#include "frame/remindercalendar.h"
#include "tests/support/testenvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

const QString LOCATION_MESSAGE =
    QStringLiteral("You must enter a valid file location (Internet or Local) to view in a browser.");
const QString REMOTE_EDIT = QStringLiteral(
    "You cannot edit a 'remote' file from here. Please press the open button, and then edit once the file is shown "
    "in your browser.");
const QString REMOTE_PRINT = QStringLiteral(
    "You cannot print a 'remote' file from here. Please press the open button, and then print once the file is "
    "shown in your browser.");

// The environment is declared before the window, so it is built first and destroyed last, and the
// services the window was given outlive it.
struct Fixture
{
    TestEnvironment env;
    MainWindow window{env.services};

    Fixture()
    {
        // Set before load, so that the function that does nothing is already in place when the
        // window starts up.
        window.setEndProgram([] {});
        window.load();
        window.show();
        window.activateWindow();
    }

    // Gives null when no button has that name, so a test of the names themselves has to check the
    // result before using it.
    QAbstractButton *button(const QString &name) const { return window.findChild<QAbstractButton *>(name); }
    QLineEdit *box(const QString &name) const { return window.findChild<QLineEdit *>(name); }
    // Shows the tab that holds the widget, so that it can take the focus.
    void reveal(QWidget *widget)
    {
        // Climbs to the top of the window rather than stopping at the first tab, so that with
        // nested tab widgets each level is switched to the right page.
        for (QWidget *w = widget; w; w = w->parentWidget()) {
            // A QTabWidget keeps its pages in an inner stack, so the tab widget is the grandparent
            // of a page, not its parent. The inner condition covers a widget without a parent at
            // the top of the climb.
            if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
                tabs->setCurrentWidget(w);
        }
    }
    // Answers the FileStuff menu with the item of that key (none for empty).
    void choose(const QString &key)
    {
        // The key is captured by value because the menu opens only after choose has returned.
        // Items count from 1, which leaves 0 to mean that nothing was chosen.
        window.menus().setChooser([key](PopupMenu &cP) {
            for (int i = 1; i <= cP.ItemCount(); ++i) {
                if (!key.isEmpty() && cP.ItemKey(i) == key) {
                    // Highlights the item before choosing it, as a user's pointer would. This
                    // writes into the window caption, which fileButtons then expects to find set
                    // back.
                    cP.highlight(i);
                    return i;
                }
            }
            return 0;
        });
    }
};

} // namespace

class TestFrameButtons final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void validLocation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << false;
        // The bare prefixes need a rule of their own: with 7 and 8 characters they are longer than
        // the shortest accepted text, which has 6.
        QTest::newRow("only the preset") << "http://" << false;
        QTest::newRow("only https") << "https://" << false;
        // The limit lies between these two rows: 5 characters are refused and 6 are enough, with
        // no prefix asked for.
        QTest::newRow("five characters") << "a.htm" << false;
        QTest::newRow("six characters") << "a.html" << true;
        QTest::newRow("a page") << "http://example.org/" << true;
    }

    void validLocation()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(FrameButtons::isValidLocation(text), valid);
    }

    void everyButtonIsOnItsTab_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("toolTip");
        // The number in parentheses is part of the widget's object name. It does not follow the
        // order of the tabs, and a group need not start at 0: the scheduler buttons begin at 1,
        // the file buttons at 3.
        QTest::newRow("scheduler, optimizer") << "Command47(1)" << int(MainWindow::Optimizer) << "Launch Scheduler";
        QTest::newRow("scheduler, submission") << "Command47(2)" << int(MainWindow::Submission) << "Launch Scheduler";
        QTest::newRow("scheduler, position") << "Command47(3)" << int(MainWindow::Position) << "Launch Scheduler";
        QTest::newRow("report, analyzer") << "Command52(0)" << int(MainWindow::Analyzer) << "Edit Report Configuration";
        QTest::newRow("report, submission") << "Command52(1)" << int(MainWindow::Submission)
                                            << "Edit Report Configuration";
        QTest::newRow("report, link checker") << "Command52(2)" << int(MainWindow::Maintenance)
                                              << "Edit Report Configuration";
        QTest::newRow("report, position") << "Command52(3)" << int(MainWindow::Position) << "Edit Report Configuration";
        QTest::newRow("report, optimizer") << "Command52(4)" << int(MainWindow::Optimizer)
                                           << "Edit Report Configuration";
        QTest::newRow("report, ping") << "Command52(5)" << int(MainWindow::Maintenance) << "Edit Report Configuration";
        QTest::newRow("browser, link checker") << "Command54(0)" << int(MainWindow::Maintenance)
                                               << "Open this page in your browser";
        QTest::newRow("browser, analyzer") << "Command54(1)" << int(MainWindow::Analyzer)
                                           << "Open this page in your browser";
        QTest::newRow("browser, optimizer") << "Command54(2)" << int(MainWindow::Optimizer)
                                            << "Open this page in your browser";
        QTest::newRow("browser, web monitor") << "Command54(3)" << int(MainWindow::Maintenance)
                                              << "Open this page in your browser";
        QTest::newRow("browser, tune up") << "Command54(4)" << int(MainWindow::Maintenance)
                                          << "Open this page in your browser";
        QTest::newRow("browser, generator") << "Command54(5)" << int(MainWindow::Generator)
                                            << "Open this page in your browser";
        // An empty text means that the button must have no tool tip; the comparison is still made.
        QTest::newRow("file, generator") << "Command55(3)" << int(MainWindow::Generator) << "";
        QTest::newRow("file, analyzer") << "Command55(4)" << int(MainWindow::Analyzer) << "";
        QTest::newRow("file, optimizer") << "Command55(5)" << int(MainWindow::Optimizer) << "";
        QTest::newRow("help, support") << "Command20" << int(MainWindow::Support) << "Launch Help";
    }

    void everyButtonIsOnItsTab()
    {
        QFETCH(QString, name);
        QFETCH(int, tab);
        QFETCH(QString, toolTip);
        Fixture f;
        QAbstractButton *button = f.button(name);
        // Stops the test at a wrong name, before the null pointer is used.
        QVERIFY(button);
        // The button may sit at any depth inside the tab, so this asks for an ancestor and not for
        // the direct parent.
        QVERIFY(f.window.tab(MainWindow::Tab(tab))->isAncestorOf(button));
        QCOMPARE(button->toolTip(), toolTip);
        QVERIFY(!button->icon().isNull());
    }

    void browserButtons_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("box");
        // Pairs a button's index in its group with the box whose address it opens. A wrong pair
        // would show as a missing message or a wrong target.
        QTest::newRow("link checker") << 0 << "Text4";
        QTest::newRow("analyzer") << 1 << "Text22";
        QTest::newRow("optimizer") << 2 << "Text33";
        QTest::newRow("web monitor") << 3 << "tURL";
        QTest::newRow("tune up") << 4 << "Text18";
        QTest::newRow("generator") << 5 << "Text29";
    }

    void browserButtons()
    {
        QFETCH(int, index);
        QFETCH(QString, box);
        Fixture f;
        // Only a widget in the active window can have the focus, and the focus is checked further
        // down.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QLineEdit *page = f.box(box);
        QVERIFY(page);
        // A box on a hidden tab cannot take the focus, so its tab is brought to the front first.
        f.reveal(page);
        QAbstractButton *button = f.button(FrameButtons::memberName(FrameButtons::Group::OpenInBrowser, index));

        // The button gives the event loop its turn before it opens: its
        // outcome follows the click.
        page->setText(QStringLiteral("http://"));
        button->click();
        QTRY_COMPARE(f.env.dialogs.messages(), QStringList{LOCATION_MESSAGE});
        // The hourglass may go only after the message has been recorded, so it gets a wait of its
        // own.
        QTRY_VERIFY(!QApplication::overrideCursor());
        QCOMPARE(f.env.dialogs.shown().last().icon, MsgIcon::Information);
        QCOMPARE(f.env.dialogs.shown().last().title, QStringLiteral("Tarnwick"));
        QVERIFY(f.env.shell.opened().isEmpty());
        // After a refused address the focus goes to its box, ready for a correction.
        QTRY_VERIFY(page->hasFocus());

        page->setText(QStringLiteral("https://example.org/page.html"));
        button->click();
        QTRY_COMPARE(f.env.shell.opened().size(), 1);
        QCOMPARE(f.env.shell.opened().first().target, QStringLiteral("https://example.org/page.html"));
        // The browser button passes no verb, unlike the file buttons, which pass Edit or Print.
        QCOMPARE(f.env.shell.opened().first().verb, QString());
        // The one message is still that of the first click; opening a valid page adds none.
        QCOMPARE(f.env.dialogs.messages().size(), 1);
        QVERIFY(!QApplication::overrideCursor());
    }

    void fileButtons_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("verb");    // what the shell is asked, empty for nothing
        QTest::addColumn<QString>("message"); // what is shown, empty for nothing

        QTest::newRow("edit a local page") << 4 << "Text22" << "/tmp/page.html" << "Edit" << "Edit" << "";
        QTest::newRow("print a local page") << 5 << "Text33" << "/tmp/page.html" << "Print" << "Print" << "";
        // The capitals show that case does not matter when a remote address is recognised.
        QTest::newRow("edit a remote page, capitals") << 3 << "Text29" << "HTTP://example.org/" << "Edit" << ""
                                                      << REMOTE_EDIT;
        QTest::newRow("print a remote page") << 4 << "Text22" << "http://example.org/" << "Print" << ""
                                             << REMOTE_PRINT;
        QTest::newRow("print an https page") << 4 << "Text22" << "https://example.org/" << "Print" << ""
                                             << REMOTE_PRINT;
        // Leaving the menu without a choice must have no effect: no call to the shell and no
        // message.
        QTest::newRow("no choice") << 5 << "Text33" << "/tmp/page.html" << "" << "" << "";
        // Edit stands ready as the answer, yet the location message is the one expected, not the
        // one about remote files, although the text starts with http.
        QTest::newRow("preset only") << 3 << "Text29" << "http://" << "Edit" << "" << LOCATION_MESSAGE;
        QTest::newRow("five characters") << 4 << "Text22" << "a.htm" << "Edit" << "" << LOCATION_MESSAGE;
    }

    void fileButtons()
    {
        QFETCH(int, index);
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, verb);
        QFETCH(QString, message);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QLineEdit *page = f.box(box);
        f.reveal(page);
        page->setText(text);
        // The chooser must be in place before the click, since the menu is opened and answered
        // within it.
        f.choose(key);
        f.button(FrameButtons::memberName(FrameButtons::Group::FileMenu, index))->click();

        // Unlike the browser button, this one has finished when click returns, so the results are
        // compared without waiting. At most one message may appear.
        QCOMPARE(f.env.dialogs.messages(), message.isEmpty() ? QStringList{} : QStringList{message});
        if (verb.isEmpty()) {
            QVERIFY(f.env.shell.opened().isEmpty());
        } else {
            QCOMPARE(f.env.shell.opened().size(), 1);
            QCOMPARE(f.env.shell.opened().first().target, text);
            QCOMPARE(f.env.shell.opened().first().verb, verb);
        }
        // The highlighted item wrote into the caption; the button sets it back.
        QCOMPARE(f.window.windowTitle(), QStringLiteral("Tarnwick"));
        QVERIFY(!QApplication::overrideCursor());
        // The focus returns to the box whatever the outcome was, even when nothing was chosen.
        QTRY_VERIFY(page->hasFocus());
    }

    void fileMenuShowsTheStoredFileStuffMenu()
    {
        Fixture f;
        // A valid local page keeps the location message out of this test.
        f.box(QStringLiteral("Text22"))->setText(QStringLiteral("/tmp/page.html"));
        QStringList captions;
        // Records each item as caption=key and then chooses nothing. Capturing by reference is
        // enough here because the menu runs while the list is still in scope. If the menu never
        // opened, the list would stay empty and the comparison would fail.
        f.window.menus().setChooser([&captions](PopupMenu &cP) {
            for (int i = 1; i <= cP.ItemCount(); ++i)
                captions << cP.ItemCaption(i) + u'=' + cP.ItemKey(i);
            return 0;
        });
        f.button(QStringLiteral("Command55(4)"))->click();
        QCOMPARE(captions, (QStringList{"Edit=Edit", "Print=Print"}));
    }

    void schedulerButtonsTitleTheCalendar_data()
    {
        // The index says which tool asks for the calendar, and the title is what shows it to the
        // user.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::newRow("optimizer") << 1 << "Schedule future optimization";
        QTest::newRow("submission") << 2 << "Schedule future submission";
        QTest::newRow("position") << 3 << "Schedule future position analysis";
    }

    void schedulerButtonsTitleTheCalendar()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        Fixture f;
        f.button(FrameButtons::memberName(FrameButtons::Group::LaunchScheduler, index))->click();
        ReminderCalendar *calendar = f.window.frameButtons().calendar();
        // The calendar is there as soon as click returns, so no wait is needed.
        QVERIFY(calendar);
        QVERIFY(calendar->isVisible());
        QCOMPARE(calendar->windowTitle(), title);
        QVERIFY(!calendar->parentWidget()); // no owner
        QVERIFY(!calendar->isModal());
    }

    void aSecondSchedulerClickRetitlesTheSameCalendar()
    {
        Fixture f;
        f.button(QStringLiteral("Command47(1)"))->click();
        ReminderCalendar *first = f.window.frameButtons().calendar();
        f.button(QStringLiteral("Command47(3)"))->click();
        // Compares the pointers: the second click must reuse the open calendar, not create another
        // and leave the first behind.
        QCOMPARE(f.window.frameButtons().calendar(), first);
        QCOMPARE(first->windowTitle(), QStringLiteral("Schedule future position analysis"));
    }

    void everyReportButtonOpensTheReportConfiguration()
    {
        Fixture f;
        int opened = 0;
        QString title;
        for (int index = 0; index <= 5; ++index) {
            // The dialog is modal, opened without a nested loop: close it
            // as soon as it shows.
            f.button(FrameButtons::memberName(FrameButtons::Group::EditReportConfiguration, index))->click();
            // The dialog appears only once the event loop runs, so the test waits until it is the
            // active modal widget.
            QTRY_VERIFY(qobject_cast<ReportConfigDialog *>(QApplication::activeModalWidget()));
            auto *dialog = qobject_cast<ReportConfigDialog *>(QApplication::activeModalWidget());
            ++opened;
            QCOMPARE(dialog->parentWidget(), &f.window);
            dialog->reject();
            // A rejected dialog does not disappear at once. Waiting until it is gone keeps the
            // next round from finding the old dialog in place of its own.
            QTRY_VERIFY(!f.window.findChild<ReportConfigDialog *>());
        }
        QCOMPARE(opened, 6);
    }

    void reportConfigurationLeavesARunningToolsHourglass()
    {
        Fixture f;
        // A tool at work holds the hourglass while its tab stays usable.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // One group member is enough here, as the test before this one covers all six.
        f.button(FrameButtons::memberName(FrameButtons::Group::EditReportConfiguration, 3))->click();
        QTRY_VERIFY(qobject_cast<ReportConfigDialog *>(QApplication::activeModalWidget()));
        qobject_cast<ReportConfigDialog *>(QApplication::activeModalWidget())->reject();
        QTRY_VERIFY(!f.window.findChild<ReportConfigDialog *>());
        // The result is stored and checked last. A failing QVERIFY leaves the function at once,
        // which would carry the hourglass into the following tests.
        const bool kept = QApplication::overrideCursor() != nullptr;
        // Override cursors form a stack, so this restores until none is left, however many were
        // set.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        QVERIFY(kept);
    }

    void launchHelpOpensTheHelpStartPage()
    {
        Fixture f;
        f.button(QStringLiteral("Command20"))->click();
        QCOMPARE(f.env.shell.opened().size(), 1);
        // The first comparison ties the button to the window's own help pages, the second ties
        // that page to index.html in the help folder, so a wrong start page cannot pass by
        // agreeing with itself.
        QCOMPARE(f.env.shell.opened().first().target, f.window.helpPages().startPage());
        QCOMPARE(f.env.shell.opened().first().target,
                 f.env.resource(QStringLiteral("help")) + QStringLiteral("/index.html"));
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(TestFrameButtons)
#include "testframebuttons.moc"
