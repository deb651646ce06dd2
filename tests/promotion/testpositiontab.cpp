/*
 * Drives PositionTab the way a user would and checks what its controls, dialogs and reports show
 * afterwards. Controls are found by object name, text goes in through the line edits, and buttons
 * are clicked in code. Every test builds its own TestToolContext before the tab, so the tab is
 * destroyed first and no state passes from one test to the next. Tests that perform a run write
 * pos.dat with the address of a local HTTP server, queue the answer to the save dialog, click Go
 * and then wait until running() turns false.
 */
#include "promotion/positiontab.h"

#include "platform/popupmenu.h"
#include "platform/textfile.h"
#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testtoolcontext.h"

#include <QElapsedTimer>
#include <QFile>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The stored menu "SearchTerms" as the main window's menu builder makes it.
void buildSearchTermsMenu(PopupMenu &menu)
{
    // Items count from 1 with the heading as item 1, so the choices used in listMenus are 2 for
    // edit, 3 for remove and 4 for clear. The menu is emptied again after Store, which leaves the
    // entries only under their stored name.
    menu.Clear();
    menu.AddItem(QStringLiteral("-Search Terms"), {}, 0, 0, -1, false, true, {});
    menu.AddItem(QStringLiteral("Edit entry"), {}, 0, 0, 1, false, true, QStringLiteral("Edit"));
    menu.AddItem(QStringLiteral("Remove entry"), {}, 0, 0, 5, false, true, QStringLiteral("Delete"));
    menu.AddItem(QStringLiteral("Clear All"), {}, 0, 0, -1, false, true, QStringLiteral("Clear"));
    menu.Store(QStringLiteral("SearchTerms"));
    menu.Clear();
}

// Texts come out in row order, so comparing the result checks the sorting of a list as well as its
// contents.
QStringList items(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Sends a release without a press, so the list's own press handling does not move the current row
// that a test has set up. The event goes to the viewport because that is where an item view
// receives its mouse events. Qt::NoButton is the set of buttons still held once the right one is
// up. sendEvent delivers synchronously, so the outcome can be checked as soon as this returns.
void rightClick(QListWidget *list)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), list->viewport()->mapToGlobal(QPointF(5, 5)),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &release);
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, calling it once per row. The helpers stand in a plain private section so that they are
// not taken for tests.
class TestPositionTab final : public QObject
{
    Q_OBJECT

private:
    // The search goes through all descendants and needs both the type and the object name to
    // match. A miss logs the name and gives null, which a surrounding QVERIFY turns into a
    // failure.
    template<typename T>
    static T *control(PositionTab &tab, const char *name)
    {
        T *found = tab.findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qWarning("no control %s", name);
        return found;
    }

    // Replaces whatever the box holds, then clicks its button. click() runs the connected slots
    // before it returns, so the list can be read straight after.
    static void add(PositionTab &tab, const char *box, const char *button, const QString &text)
    {
        control<QLineEdit>(tab, box)->setText(text);
        control<QPushButton>(tab, button)->click();
    }

private Q_SLOTS:
    // Pins the object names along with the start values, since the other tests reach the controls
    // by these names. Later tests also lean on the defaults: the depth box falls back to 10, and
    // the ticked browser option is why a finished run opens its report.
    void controlsStartAsDescribed()
    {
        TestToolContext tc;
        PositionTab tab(tc.context);
        QVERIFY(control<QLabel>(tab, "Label20")->text().startsWith(
            QLatin1String("Use the Position Analyzer to monitor how well your site")));
        QVERIFY(control<QListWidget>(tab, "List3"));
        QCOMPARE(control<QLineEdit>(tab, "Text36")->text(), QString());
        QCOMPARE(control<QPushButton>(tab, "Command51")->text(), QStringLiteral("Add"));
        QVERIFY(control<QListWidget>(tab, "List11"));
        QCOMPARE(control<QPushButton>(tab, "Command8")->text(), QStringLiteral("Add"));
        QVERIFY(control<QListWidget>(tab, "List9"));
        QVERIFY(control<QCheckBox>(tab, "Check24")->isChecked());
        QCOMPARE(control<QCheckBox>(tab, "Check24")->text(), QStringLiteral("View results in browser"));
        QVERIFY(!control<QCheckBox>(tab, "Check21")->isChecked());
        QCOMPARE(control<QCheckBox>(tab, "Check21")->text(), QStringLiteral("Print results immediately"));
        QCOMPARE(control<QGroupBox>(tab, "Frame1")->title(), QStringLiteral("Options"));
        QCOMPARE(control<QLineEdit>(tab, "Text37")->text(), QStringLiteral("10"));
        QCOMPARE(control<QPushButton>(tab, "Command3")->text(), QStringLiteral("Go"));
        QCOMPARE(control<QPushButton>(tab, "Command2")->text(), QStringLiteral("Cancel"));
        QCOMPARE(control<QLabel>(tab, "Label5")->text(), QStringLiteral("0%"));
        QCOMPARE(control<QLabel>(tab, "Label11")->text(), QStringLiteral("Idle"));
        QCOMPARE(control<QLabel>(tab, "posSTATUS")->text(), QString());
        QCOMPARE(control<QProgressBar>(tab, "ProgressBar2")->value(), 0);
        QCOMPARE(tab.reportConfigurationButton()->objectName(), QStringLiteral("Command52(3)"));
        QCOMPARE(tab.schedulerButton()->objectName(), QStringLiteral("Command47(3)"));
        QVERIFY(tab.findChild<QObject *>(QStringLiteral("HTTP3")));
        QVERIFY(tab.findChild<QObject *>(QStringLiteral("Timeout")));
        QVERIFY(tab.findChild<QWidget *>(QStringLiteral("Animation3")));
    }

    // Engines keep the order in which they were added, unlike the URL and term lists: Zeta stays
    // ahead of Alpha. An engine takes part in a run only after it is ticked, so the start state
    // matters.
    void enginesAreAddedUnticked()
    {
        TestToolContext tc;
        PositionTab tab(tc.context);
        tab.addEngine(QStringLiteral("Zeta"));
        tab.addEngine(QStringLiteral("Alpha"));
        QCOMPARE(items(tab.engineList()), (QStringList{"Zeta", "Alpha"}));
        QCOMPARE(tab.engineList()->item(0)->checkState(), Qt::Unchecked);
        QVERIFY(tab.engineList()->item(0)->flags() & Qt::ItemIsUserCheckable);
    }

    void addKeepsTheListsSorted()
    {
        TestToolContext tc;
        PositionTab tab(tc.context);
        tab.show();
        add(tab, "Text36", "Command51", QStringLiteral("www.zulu.example"));
        add(tab, "Text36", "Command51", QStringLiteral("www.alpha.example"));
        add(tab, "Text36", "Command51", QStringLiteral("www.alpha.example"));
        add(tab, "Text36", "Command51", QStringLiteral("WWW.Mike.example"));
        add(tab, "Text36", "Command51", QString());
        QCOMPARE(items(control<QListWidget>(tab, "List11")),
                 (QStringList{"www.alpha.example", "www.alpha.example", "WWW.Mike.example", "www.zulu.example"}));
        QCOMPARE(control<QLineEdit>(tab, "Text36")->text(), QString());
        add(tab, "Text34", "Command8", QStringLiteral("widgets"));
        add(tab, "Text34", "Command8", QStringLiteral("blue widgets"));
        QCOMPARE(items(control<QListWidget>(tab, "List9")), (QStringList{"blue widgets", "widgets"}));
        // Adding terms must not have touched the URL list, which still has its four rows.
        QVERIFY(items(control<QListWidget>(tab, "List11")).size() == 4);
    }

    void enterPressesTheBoxsAddButton()
    {
        TestToolContext tc;
        PositionTab tab(tc.context);
        tab.show();
        // Keyboard focus takes effect only in the active window, so the test waits for activation
        // before it relies on the focus.
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        auto *termBox = control<QLineEdit>(tab, "Text34");
        termBox->setFocus();
        // Focusing the term box makes its own Add button the default one. The check is retried
        // because the focus change may need a turn of the event loop.
        QTRY_VERIFY(control<QPushButton>(tab, "Command8")->isDefault());
        QTest::keyClicks(termBox, QStringLiteral("widgets"));
        QTest::keyClick(termBox, Qt::Key_Return);
        QCOMPARE(items(control<QListWidget>(tab, "List9")), QStringList{"widgets"});
        // The default button stays when the focus moves on to the depth box.
        auto *depth = control<QLineEdit>(tab, "Text37");
        // The depth box has no Add button of its own, so Return pressed there still adds the text
        // waiting in the term box. "gadgets" then sorts ahead of "widgets".
        depth->setFocus();
        termBox->setText(QStringLiteral("gadgets"));
        QTest::keyClick(depth, Qt::Key_Return);
        QCOMPARE(items(control<QListWidget>(tab, "List9")), (QStringList{"gadgets", "widgets"}));
    }

    // Each row names the list to right-click, the item number the menu returns, the entries left
    // in that list, the text its entry box ends up with, and the caption of the menu's first item.
    // The starting entries are a, b and c.example with a.example current.
    void listMenus_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("heading");

        // Editing takes the entry out of the list and puts it in the box, ready to be changed and
        // added again. Removing, in the next row, shortens the list in the same way but leaves the
        // box empty.
        QTest::newRow("edit a URL") << "List11" << 2 << QStringList{"b.example", "c.example"} << "a.example"
                                    << "URLs";
        QTest::newRow("remove a URL") << "List11" << 3 << QStringList{"b.example", "c.example"} << ""
                                      << "URLs";
        QTest::newRow("clear the terms") << "List9" << 4 << QStringList{} << "" << "-Search Terms";
        // A choice of 0 means the menu was closed without picking anything. The empty box here
        // also shows that Add clears the box, as b.example was the last text entered.
        QTest::newRow("no choice") << "List9" << 0 << QStringList{"a.example", "b.example", "c.example"} << ""
                                   << "-Search Terms";
    }

    void listMenus()
    {
        QFETCH(QString, list);
        QFETCH(int, choice);
        QFETCH(QStringList, left);
        QFETCH(QString, box);
        QFETCH(QString, heading);

        TestToolContext tc;
        buildSearchTermsMenu(tc.menus);
        PositionTab tab(tc.context);
        const bool urls = list == QLatin1String("List11");
        // Both lists get the same three entries, so a menu action applied to the wrong list would
        // show up in the count at the end. The entries go in unsorted and end up as a, b, c.
        for (const char *text : {"c.example", "a.example", "b.example"}) {
            add(tab, urls ? "Text36" : "Text34", urls ? "Command51" : "Command8", QString::fromLatin1(text));
            add(tab, urls ? "Text34" : "Text36", urls ? "Command8" : "Command51", QString::fromLatin1(text));
        }
        auto *target = tab.findChild<QListWidget *>(list);
        // The menu opens only when an item is current. After sorting, row 0 is a.example,
        // whichever entry was added first.
        target->setCurrentRow(0);
        QString shownHeading;
        // Takes the user's place while the menu is open: it notes the heading, moves the highlight
        // to the edit item and returns the row's choice. It runs inside rightClick, so the
        // captured locals are still alive.
        tc.menus.setChooser([&shownHeading, choice](PopupMenu &menu) {
            shownHeading = menu.ItemCaption(1);
            menu.highlight(2);
            return choice;
        });
        // Starting from a longer caption means the later comparison with "Tarnwick" passes only if
        // handling the right-click put the plain caption back, even when nothing was chosen.
        tc.caption = QStringLiteral("Tarnwick - Edit entry");
        rightClick(target);
        QCOMPARE(shownHeading, heading);
        QCOMPARE(items(target), left);
        QCOMPARE(control<QLineEdit>(tab, urls ? "Text36" : "Text34")->text(), box);
        QCOMPARE(tc.caption, QStringLiteral("Tarnwick"));
        // The other list is left alone.
        QCOMPARE(items(tab.findChild<QListWidget *>(urls ? QStringLiteral("List9") : QStringLiteral("List11"))).size(),
                 3);
    }

    void noMenuWithoutASelectedItem()
    {
        TestToolContext tc;
        buildSearchTermsMenu(tc.menus);
        PositionTab tab(tc.context);
        add(tab, "Text36", "Command51", QStringLiteral("a.example"));
        int shown = 0;
        tc.menus.setChooser([&shown](PopupMenu &) {
            ++shown;
            return 0;
        });
        auto *urls = control<QListWidget>(tab, "List11");
        // Selection and current item are separate states in Qt, so both are cleared. The list
        // itself still holds one entry, which rules out emptiness as the reason for the missing
        // menu.
        urls->clearSelection();
        urls->setCurrentRow(-1);
        rightClick(urls);
        QCOMPARE(shown, 0);
    }

    // A refused entry puts the box back to 10 with a single message, while an accepted one stays
    // exactly as typed. The limit is inclusive: 200 passes and 201 does not.
    void depthChecks_data()
    {
        QTest::addColumn<QStringList>("typed"); // the box's text after each keystroke
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("icon");

        const QString tooMany = QStringLiteral("You cannot search more than 200 results.");
        const QString invalid = QStringLiteral("You must enter a valid number in this field.");
        QTest::newRow("200 accepted") << QStringList{"200"} << "200" << QStringList{} << int(MsgIcon::None);
        QTest::newRow("201 refused") << QStringList{"201"} << "10" << QStringList{tooMany}
                                     << int(MsgIcon::Information);
        // The check runs on every change, not when the entry is finished: 3 and 30 pass and 300 is
        // refused. The single expected message also shows that restoring 10 does not raise
        // another.
        QTest::newRow("3, 0, 0 typed") << QStringList{"3", "30", "300"} << "10" << QStringList{tooMany}
                                       << int(MsgIcon::Information);
        QTest::newRow("letters") << QStringList{"ten"} << "10" << QStringList{invalid} << int(MsgIcon::Critical);
        // 40000 is above 32767, the largest signed 16-bit value, so it counts as an invalid number
        // and not as more than 200 results.
        QTest::newRow("beyond 16 bits") << QStringList{"40000"} << "10" << QStringList{invalid}
                                        << int(MsgIcon::Critical);
        // There is no lower limit while typing. Zero, a negative number, an empty box and a
        // fraction all stay as they are without a message.
        QTest::newRow("zero") << QStringList{"0"} << "0" << QStringList{} << int(MsgIcon::None);
        QTest::newRow("negative") << QStringList{"-5"} << "-5" << QStringList{} << int(MsgIcon::None);
        QTest::newRow("emptied") << QStringList{""} << "" << QStringList{} << int(MsgIcon::None);
        QTest::newRow("fraction") << QStringList{"12.6"} << "12.6" << QStringList{} << int(MsgIcon::None);
    }

    void depthChecks()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, text);
        QFETCH(QStringList, messages);
        QFETCH(int, icon);
        TestToolContext tc;
        PositionTab tab(tc.context);
        auto *depth = control<QLineEdit>(tab, "Text37");
        // Each setText that alters the text emits textChanged, as a keystroke would.
        for (const QString &t : typed)
            depth->setText(t);
        QCOMPARE(depth->text(), text);
        QCOMPARE(tc.env.dialogs.messages(), messages);
        // first() needs a non-empty list, so the icon and title are read only when a message is
        // expected.
        if (!messages.isEmpty()) {
            QCOMPARE(int(tc.env.dialogs.shown().first().icon), icon);
            QCOMPARE(tc.env.dialogs.shown().first().title, QStringLiteral("Tarnwick"));
        }
        // After an invalid number the restored 10 is selected whole, so the next key typed
        // replaces it.
        if (icon == int(MsgIcon::Critical))
            QCOMPARE(depth->selectedText(), QStringLiteral("10"));
    }

    void goRunsAndTheTabShowsItsProgress()
    {
        TestToolContext tc;
        for (const char *flag : {"UseLargePic", "UseSmallPic", "showDate", "showTime"})
            tc.env.registry.saveSetting(QString::fromLatin1(flag), QStringLiteral("0"));
        TestHttpServer server;
        QVERIFY(server.listen());
        QString labelsDuringRequest;
        bool goEnabledDuringRequest = true;
        // The route handler needs the tab, but the server must be listening before its address can
        // be written to pos.dat, and that happens before the tab is built. The pointer is filled
        // in later, ahead of any request.
        PositionTab *tabPointer = nullptr;
        // Records the tab's state while the search is still waiting for its answer. This cannot be
        // checked later, because the label returns to Idle and Go is enabled again when the run
        // ends.
        server.route(QStringLiteral("/alpha"), [&](const TestHttpServer::Request &) {
            labelsDuringRequest = tabPointer->findChild<QLabel *>(QStringLiteral("Label11"))->text();
            goEnabledDuringRequest = tabPointer->findChild<QPushButton *>(QStringLiteral("Command3"))->isEnabled();
            TestHttpServer::Response r;
            r.body = "<html><li class=r><li class=r><a href='https://www.mysite.example/'>mine</a></html>";
            return r;
        });
        // The engine name matches the ticked list entry, and %1 becomes the local server's
        // address, so the search stays on this machine. Beta has no entry here and is left
        // unticked.
        QVERIFY(TextFile::writeText(tc.env.resource(QStringLiteral("pos.dat")),
                                    QStringLiteral("PD1\r\nengine=Alpha\r\nSinglephrase:%1?q=####\r\n"
                                                   "Look for in Alpha: <li class=r>\r\n")
                                        .arg(server.url(QStringLiteral("/alpha")))));
        PositionTab tab(tc.context);
        tabPointer = &tab;
        tab.addEngine(QStringLiteral("Alpha"));
        tab.addEngine(QStringLiteral("Beta"));
        tab.engineList()->item(0)->setCheckState(Qt::Checked);
        add(tab, "Text36", "Command51", QStringLiteral("www.mysite.example"));
        add(tab, "Text34", "Command8", QStringLiteral("widgets"));
        // The bar and its label are back at zero when the run is over, so the percentages are
        // collected as they change and searched for 100% afterwards.
        QStringList percents;
        QObject::connect(tab.findChild<QProgressBar *>(QStringLiteral("ProgressBar2")), &QProgressBar::valueChanged,
                         this, [&](int) { percents << control<QLabel>(tab, "Label5")->text(); });
        // The answer is queued before the click because the save dialog comes up during the run,
        // with nobody there to fill it in.
        tc.env.dialogs.answerSave(tc.env.folder() + QStringLiteral("/position.html"));

        control<QPushButton>(tab, "Command3")->click();
        // Go returns with the run still in progress. The rest happens while waitUntil waits, for
        // at most 30 seconds.
        QVERIFY(tab.running());
        QVERIFY(waitUntil([&] { return !tab.running(); }, 30000));

        QCOMPARE(labelsDuringRequest, QStringLiteral("Analyzing Alpha"));
        QVERIFY(!goEnabledDuringRequest);
        // The test never selects a row, so the current row comes from the run, which moves to the
        // engine it is working on.
        QCOMPARE(tab.engineList()->currentRow(), 0);
        QCOMPARE(control<QLabel>(tab, "Label11")->text(), QStringLiteral("Idle"));
        QCOMPARE(control<QLabel>(tab, "Label5")->text(), QStringLiteral("0%"));
        QCOMPARE(control<QLabel>(tab, "posSTATUS")->text(), QString());
        QCOMPARE(control<QProgressBar>(tab, "ProgressBar2")->value(), 0);
        QVERIFY(control<QPushButton>(tab, "Command3")->isEnabled());
        QVERIFY(!tab.running());
        QVERIFY(percents.contains(QStringLiteral("100%")));
        // The browser option is ticked by default, so the saved report is opened, once and under
        // the path given to the save dialog.
        QCOMPARE(tc.env.shell.opened().size(), 1);
        QCOMPARE(tc.env.shell.opened().first().target, tc.env.folder() + QStringLiteral("/position.html"));
    }

    // Through the tab: a run on a slow engine with a Web-Monitor-like run
    // started during it ends on its own time and is reported whole; a
    // second run's Cancel ends it while the other run goes on.
    void goAndCancelWhileAnotherRunGoesOn()
    {
        TestToolContext tc;
        for (const char *flag : {"UseLargePic", "UseSmallPic", "showDate", "showTime"})
            tc.env.registry.saveSetting(QString::fromLatin1(flag), QStringLiteral("0"));
        TestHttpServer server;
        QVERIFY(server.listen());
        // Captured by reference, so setting it later changes how the same route answers the second
        // run.
        bool stall = false;
        server.route(QStringLiteral("/alpha"), [&stall](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "<html><li class=r><li class=r><a href='https://www.mysite.example/'>mine</a></html>";
            // The search takes 1500 ms, long enough for the other run to start meanwhile and well
            // within the 3000 ms watchdog set below.
            r.delayMs = 1500;
            r.stall = stall;
            return r;
        });
        server.route(QStringLiteral("/monitor"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "<html>up</html>";
            r.delayMs = 400;
            return r;
        });
        QVERIFY(TextFile::writeText(tc.env.resource(QStringLiteral("pos.dat")),
                                    QStringLiteral("PD1\r\nengine=Alpha\r\nSinglephrase:%1?q=####\r\n"
                                                   "Look for in Alpha: <li class=r>\r\n")
                                        .arg(server.url(QStringLiteral("/alpha")))));
        PositionTab tab(tc.context);
        tab.setWatchdogInterval(3000);
        tab.addEngine(QStringLiteral("Alpha"));
        tab.engineList()->item(0)->setCheckState(Qt::Checked);
        add(tab, "Text36", "Command51", QStringLiteral("www.mysite.example"));
        add(tab, "Text34", "Command8", QStringLiteral("widgets"));
        const QString report = tc.env.folder() + QStringLiteral("/position.html");

        EndlessRun monitor(server.url(QStringLiteral("/monitor")), 100);
        // Fires 300 ms in, while the first search is still waiting, so the two runs overlap.
        QTimer::singleShot(300, [&monitor] { monitor.start(); });
        tc.env.dialogs.answerSave(report);
        QElapsedTimer clock;
        clock.start();
        control<QPushButton>(tab, "Command3")->click();
        QVERIFY(tab.running());
        QVERIFY(waitUntil([&] { return !tab.running(); }, 20000));
        // 4500 ms is the server's delay plus one watchdog interval. A run that ends on its own
        // reply needs little more than 1500 ms, so going past the limit would mean the other run's
        // traffic had held it up.
        QVERIFY2(clock.elapsed() < 1500 + 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(monitor.running());
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The result link shows that the delayed answer made it into the report, so the run was
        // not cut short.
        QVERIFY(file.readAll().contains("[click here to view results]"));
        QCOMPARE(tc.env.dialogs.shown().size(), 1); // the save dialog only

        // From here the search gets a stalled answer, so the second run is still waiting when
        // Cancel is clicked.
        stall = true;
        tc.env.dialogs.answerSave(report);
        control<QPushButton>(tab, "Command3")->click();
        // The server keeps the requests of both runs and of the monitor, so only /alpha is
        // counted: one from the first run and one from the second. Waiting for two makes sure
        // Cancel arrives during an open request and not before it.
        QVERIFY(waitUntil([&] {
            int searches = 0;
            for (const TestHttpServer::Request &r : server.requests())
                searches += r.path == "/alpha" ? 1 : 0;
            return searches == 2;
        }, 10000));
        QVERIFY(tab.running());
        // Timed from the click alone. Ending in under 3000 ms, the watchdog interval, shows that
        // Cancel stopped the run and not the timeout.
        clock.restart();
        control<QPushButton>(tab, "Command2")->click();
        QVERIFY(waitUntil([&] { return !tab.running(); }, 10000));
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(control<QPushButton>(tab, "Command3")->isEnabled());
        QVERIFY(monitor.running());
        // The monitor would go on without end, so it is stopped and waited for before the server
        // and the other locals are destroyed.
        monitor.stop();
        QVERIFY(waitUntil([&] { return !monitor.running(); }, 10000));
    }

    // With no run to stop, the click still raises CancelPosition in the tab's flags, and it does
    // not start a run.
    void cancelWhileIdleIsHeldForTheNextRunOnly()
    {
        TestToolContext tc;
        PositionTab tab(tc.context);
        control<QPushButton>(tab, "Command2")->click();
        QVERIFY(tab.flags().CancelPosition);
        QVERIFY(!tab.running());
    }
};

// Supplies a main() with a QApplication, which widgets need. The moc output is included below
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same translation
// unit.
QTEST_MAIN(TestPositionTab)
#include "testpositiontab.moc"
