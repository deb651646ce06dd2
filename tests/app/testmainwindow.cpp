/*
 * Tests the main window from load to unload: the tabs and named controls it holds, how the data
 * files fill its lists, what closing writes back, and which help page belongs to each tab. A
 * Fixture gives each test its own program folder, and open() builds and loads the window, so data
 * files have to be written before that call. Closing writes the word and tag-pair files and then
 * calls an end handler that counts here instead of quitting. Files are compared byte for byte, so
 * line ends matter.
 */
#include "app/animbutton.h"
#include "app/aboutbox.h"
#include "app/helppages.h"
#include "app/mainwindow.h"
#include "ftp/ftptab.h"
#include "platform/ftpcontrol.h"
#include "tests/support/testenvironment.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// A failed QVERIFY returns from this helper alone; the calling test runs on, although it is
// already marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker text keeps a file that cannot be opened apart from an empty one, which several
    // tests expect after closing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList itemsOf(const QWidget *window, const char *name)
{
    auto *list = window->findChild<QListWidget *>(QString::fromLatin1(name));
    QStringList items;
    // An unknown name leaves list null, and the loop condition then gives an empty result instead
    // of a crash.
    for (int i = 0; list && i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

QStringList rowsOf(const QTreeWidget *list)
{
    QStringList rows;
    // The bar joins the two columns, so a row with an empty second column ends in it, as in "no
    // separator|".
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1);
    return rows;
}

// A main window over its own program folder that does not end the test
// program when it closes.
struct Fixture
{
    // Declared before window and so destroyed after it: the window uses these services, and its
    // end handler writes to the counter.
    TestEnvironment env;
    int ended = 0;
    std::unique_ptr<MainWindow> window;

    // Separate from construction so that a test can first write the files load() reads. The end
    // handler is replaced before loading.
    void open()
    {
        window = std::make_unique<MainWindow>(env.services);
        window->setEndProgram([this] { ++ended; });
        window->load();
    }
    // Call these two after open(), as window is null until then.
    QTreeWidget *tagPairs() const { return window->findChild<QTreeWidget *>(QStringLiteral("ListView3")); }
    QListWidget *ignoreWords() const { return window->findChild<QListWidget *>(QStringLiteral("List8")); }
};

} // namespace

class TestMainWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabsAndCaptions()
    {
        Fixture f;
        f.open();
        QTabWidget *tabs = f.window->mainTabs();
        QCOMPARE(tabs->objectName(), QStringLiteral("SSTab1"));
        // An ampersand marks the next letter as the tab's shortcut and is part of the compared
        // text. The nine marked letters all differ, so a new caption must not reuse one; Support
        // has none.
        const QStringList captions{"&Tarnwick", "&Analyzer", "Optimi&zer", "&Submission", "&FTP",
                                   "&Position Analyzer", "&Maintenance", "Who&is?", "&Generator", "Support"};
        QCOMPARE(tabs->count(), captions.size());
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(tabs->tabText(i), captions[i]);
        QTabWidget *maintenance = f.window->maintenanceTabs();
        QCOMPARE(maintenance->objectName(), QStringLiteral("SSTab4"));
        const QStringList subCaptions{"Link Checker", "Web Monitor", "Ping", "Tune Up"};
        for (int i = 0; i < subCaptions.size(); ++i)
            QCOMPARE(maintenance->tabText(i), subCaptions[i]);
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Tarnwick"));
        QCOMPARE(f.window->objectName(), QStringLiteral("Form2"));
        QVERIFY(!f.window->isVisible()); // the load runs hidden
    }

    void theToolsCarryWhatTheFrameUses_data()
    {
        QTest::addColumn<QString>("name");
        // One row for each name, so a missing control is reported by the name that was looked for.
        for (const char *name : {"List1", "List2", "List3", "List7", "List8", "ListView3", "ListView5", "ListView7",
                                 "Text4", "Text18", "Text22", "Text29", "Text33", "tURL", "Combo2", "Combo3", "Line1",
                                 "Shape2", "Drive1", "Dir1", "File1", "Check2", "Ftp2", "SSTab3", "SSTab5", "SSTab6",
                                 "btnAnimate", "lblInfo", "Label27", "Label31", "Image2"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void theToolsCarryWhatTheFrameUses()
    {
        QFETCH(QString, name);
        Fixture f;
        f.open();
        // Searching for a plain QObject finds the name whatever the class of the control is.
        QVERIFY(f.window->findChild<QObject *>(name));
    }

    void loadFillsTheEngineLists()
    {
        Fixture f;
        // The sample gathers odd forms of an entry: a flag before the first name, flags in other
        // letter cases, the same flag twice, two flags on one line, and a flag inside the name
        // line itself.
        writeFile(f.env.resource(QStringLiteral("se.dat")),
                  "SE12\r\n"
                  "submission=y\r\n" // before the first engine: an empty name
                  "\r\n"
                  "enginename=Alpha\r\n"
                  "submission=y\r\n"
                  "generate=y\r\n"
                  "method=www\r\n"
                  "\r\n"
                  "enginename=Bravo\r\n"
                  "method=P\r\n"
                  "\r\n"
                  "enginename=Charlie\r\n"
                  "OPTIMIZE=Y\r\n"
                  "Position=y\r\n"
                  "position=y\r\n"
                  "\r\n"
                  "enginename=Delta position=y\r\n"
                  "\r\n"
                  "optimize=y\r\n" // after an empty line: still Delta's
                  "\r\n"
                  "enginename=Echo\r\n"
                  "submission=y position=y\r\n");
        f.open();
        // The submission list keeps itself sorted; the others stay in file order.
        QCOMPARE(itemsOf(f.window.get(), "List2"), (QStringList{"", "Alpha", "Echo"}));
        // Letter case does not matter, so OPTIMIZE=Y lists Charlie. An empty line does not end an
        // entry, and the name is everything after the equals sign, which is why Delta appears with
        // "position=y" attached.
        QCOMPARE(itemsOf(f.window.get(), "List1"), (QStringList{"Charlie", "Delta position=y"}));
        // Every matching line adds an entry, with no check for duplicates: Charlie's two position
        // lines list it twice. Delta gets in through the flag in its name line, Echo through the
        // second flag on its submission line.
        QCOMPARE(itemsOf(f.window.get(), "List3"),
                 (QStringList{"Charlie", "Charlie", "Delta position=y", "Echo"}));
        // Alpha alone has generate=y. Bravo, with nothing but a method line, is in none of the
        // four lists.
        QCOMPARE(itemsOf(f.window.get(), "List7"), (QStringList{"Alpha"}));
    }

    void shippedCatalogueFillsEveryList()
    {
        Fixture f;
        QVERIFY(QFile::copy(QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/se.dat"), f.env.resource("se.dat")));
        f.open();
        // No engine is named, so the catalogue may change as long as each list gets something; the
        // message tells which list stayed empty.
        for (const char *list : {"List1", "List2", "List3", "List7"})
            QVERIFY2(!itemsOf(f.window.get(), list).isEmpty(), list);
    }

    void loadFillsTheAnalyzerLists()
    {
        Fixture f;
        writeFile(f.env.resource(QStringLiteral("words.dat")), "the\r\n\r\nand\r\nof\r\n");
        writeFile(f.env.resource(QStringLiteral("custom.dat")),
                  "<b>***</b>\r\n"
                  "\r\n"
                  "<!-- a -->***<!-- b -->***<!-- c -->\r\n"
                  "no separator\r\n");
        f.open();
        // Every line becomes an entry, empty ones too; the Analyzer sorts its list.
        QCOMPARE(itemsOf(f.window.get(), "List8"), (QStringList{"", "and", "of", "the"}));
        // A line is split at its first three asterisks, so a second set stays in the right-hand
        // column. Unlike the word list, an empty line gives no row here, and a line without
        // asterisks fills the first column alone.
        QCOMPARE(rowsOf(f.tagPairs()),
                 (QStringList{"<b>|</b>", "<!-- a -->|<!-- b -->***<!-- c -->", "no separator|"}));
    }

    void loadPresetsTheTools()
    {
        Fixture f;
        f.open();
        QCOMPARE(f.window->findChild<QComboBox *>(QStringLiteral("Combo2"))->currentText(),
                 QStringLiteral("28.8 kbps"));
        QCOMPARE(f.window->findChild<QComboBox *>(QStringLiteral("Combo3"))->currentText(),
                 QStringLiteral("100% of quoted speed"));
        // Column 4 exists and keeps its heading, but a width of 0 hides it from the user.
        QCOMPARE(f.window->findChild<QTreeWidget *>(QStringLiteral("ListView5"))->columnWidth(4), 0);
        QCOMPARE(f.window->findChild<QTreeWidget *>(QStringLiteral("ListView5"))->headerItem()->text(4), QStringLiteral("%"));
        auto *line = f.window->findChild<QFrame *>(QStringLiteral("Line1"));
        auto *shape = f.window->findChild<QFrame *>(QStringLiteral("Shape2"));
        // The two frames are compared with each other and not with a fixed number, so they may
        // move as long as their left edges stay aligned.
        QCOMPARE(line->x(), shape->x());
        for (const char *name : {"SSTab1", "SSTab3", "SSTab4", "SSTab5", "SSTab6"})
            QCOMPARE(f.window->findChild<QTabWidget *>(QString::fromLatin1(name))->currentIndex(), 0);
        QCOMPARE(f.window->ftpTab()->dirPath(), QDir::cleanPath(QDir::currentPath()));
        QCOMPARE(f.window->menus().Restore(QStringLiteral("FileStuff")), true);
        QCOMPARE(f.window->menus().Restore(QStringLiteral("Main")), true);
    }

    void missingDataFilesGiveAUsableWindow()
    {
        Fixture f;
        f.open();
        for (const char *list : {"List1", "List2", "List3", "List7", "List8"})
            QVERIFY(itemsOf(f.window.get(), list).isEmpty());
        QVERIFY(f.env.dialogs.shown().isEmpty());
        // A missing file counts as loaded with nothing in it. A file that exists but cannot be
        // read leaves this flag false, as unreadableListsAreNotOverwritten shows.
        QVERIFY(f.window->ignoreWordsLoaded());
        // The user's first words are kept although the file was missing.
        f.ignoreWords()->addItem(QStringLiteral("first"));
        f.window->close();
        QCOMPARE(readFile(f.env.resource(QStringLiteral("words.dat"))), QByteArray("first\r\n"));
        // readFile would return its marker text if there were no file, so closing must have
        // created an empty one.
        QCOMPARE(readFile(f.env.resource(QStringLiteral("custom.dat"))), QByteArray());
    }

    void schedulerStartsWhenPresent()
    {
        Fixture f;
        const QString program = f.env.folder() + QStringLiteral("/trk_sched");
        writeFile(program, "#!/bin/sh\n");
        // The execute bit decides: noSchedulerIsSkippedQuietly writes a file of the same name
        // without it, and nothing is started.
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
        f.open();
        QCOMPARE(f.env.shell.started().size(), 1);
        QCOMPARE(f.env.shell.started().first().program, program);
        // Every load starts it again.
        MainWindow second(f.env.services);
        second.setEndProgram([] {});
        second.load();
        // Both windows share one environment, so the second start is added to the same record.
        QCOMPARE(f.env.shell.started().size(), 2);
    }

    void noSchedulerIsSkippedQuietly()
    {
        Fixture f;
        writeFile(f.env.folder() + QStringLiteral("/trk_sched"), "not a program"); // not executable
        f.open();
        QVERIFY(f.env.shell.started().isEmpty());
        QVERIFY(f.env.dialogs.shown().isEmpty());
    }

    void mainTabHelpIds_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("id");
        // The id is 3000 plus the index, except for Maintenance at index 6: it takes the id of its
        // first sub-tab, 30061.
        const int ids[] = {3000, 3001, 3002, 3003, 3004, 3005, 30061, 3007, 3008, 3009};
        for (int i = 0; i < 10; ++i)
            QTest::addRow("tab %d", i) << i << ids[i];
    }

    void mainTabHelpIds()
    {
        QFETCH(int, index);
        QFETCH(int, id);
        Fixture f;
        f.open();
        // Checked before the switch to show the starting value; the later check then proves that
        // the id follows the current tab.
        QCOMPARE(HelpPages::ownContextId(f.window->mainTabs()), 3000);
        f.window->mainTabs()->setCurrentIndex(index);
        QCOMPARE(HelpPages::ownContextId(f.window->mainTabs()), id);
    }

    void maintenanceHelpIds_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("id");
        // The id is 30061 plus the index, so Ping at index 2 gives 30063.
        QTest::newRow("Link Checker") << 0 << 30061;
        QTest::newRow("Web Monitor") << 1 << 30062;
        QTest::newRow("Ping") << 2 << 30063;
        QTest::newRow("Tune Up") << 3 << 30064;
    }

    void maintenanceHelpIds()
    {
        QFETCH(int, index);
        QFETCH(int, id);
        Fixture f;
        f.open();
        f.window->mainTabs()->setCurrentIndex(MainWindow::Maintenance);
        f.window->maintenanceTabs()->setCurrentIndex(index);
        // The main tab keeps the Maintenance id whatever sub-tab shows.
        QCOMPARE(HelpPages::ownContextId(f.window->mainTabs()), 30061);
        QCOMPARE(HelpPages::ownContextId(f.window->maintenanceTabs()), id);
        // A page inside the sub-tabs must resolve to the inner id and not to that of the main tabs
        // around it. For Link Checker the two are equal; the other rows tell them apart.
        auto *box = f.window->maintenanceTabs()->widget(index);
        QCOMPARE(HelpPages::contextIdFor(box), id);
        // An index one past the end gives 0, which stands for no page. The valid indexes are 0 to
        // 3 here and 0 to 9 for the main tabs.
        QCOMPARE(MainWindow::maintenanceHelpId(4), 0);
        QCOMPARE(MainWindow::tabHelpId(10), 0);
    }

    void f1OpensTheHelpPageOfTheFocusedTool()
    {
        Fixture f;
        const QString help = f.env.resource(QStringLiteral("help"));
        QDir().mkpath(help);
        // No 3007.html is written, so the Whois tab at the end has an id but no file and falls
        // back to index.html.
        for (const char *page : {"index.html", "3001.html", "30063.html"})
            writeFile(help + u'/' + QString::fromLatin1(page), "<html></html>");
        f.open();
        f.window->show();
        f.window->activateWindow();
        // A field gets the keyboard focus once its window is active, so the test waits for that
        // before calling setFocus.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));

        // The tab is switched first because a field on a hidden page cannot take the focus.
        f.window->mainTabs()->setCurrentIndex(MainWindow::Analyzer);
        auto *page = f.window->findChild<QLineEdit *>(QStringLiteral("Text22"));
        page->setFocus();
        QTRY_VERIFY(page->hasFocus());
        QTest::keyClick(page, Qt::Key_F1);
        // Exactly one page: if both the field and a widget around it acted on the key, there would
        // be two.
        QCOMPARE(f.env.shell.opened().size(), 1);
        QCOMPARE(f.env.shell.opened().last().target, help + QStringLiteral("/3001.html"));

        f.window->mainTabs()->setCurrentIndex(MainWindow::Maintenance);
        f.window->maintenanceTabs()->setCurrentIndex(MainWindow::Ping);
        // Asks for help on the page directly, so no control on it has to be focused.
        QVERIFY(f.window->helpPages().showHelpFor(f.window->maintenanceTabs()->currentWidget()));
        QCOMPARE(f.env.shell.opened().last().target, help + QStringLiteral("/30063.html"));

        // A tool without a page of its own gets the start page.
        f.window->mainTabs()->setCurrentIndex(MainWindow::Whois);
        QVERIFY(f.window->helpPages().showHelpFor(f.window->mainTabs()->currentWidget()));
        QCOMPARE(f.env.shell.opened().last().target, help + QStringLiteral("/index.html"));
    }

    void unloadAbortsTheFtpSessionBeforeWritingTheLists()
    {
        Fixture f;
        writeFile(f.env.resource(QStringLiteral("words.dat")), "old\r\n");
        f.open();
        QByteArray wordsAtAbort;
        int aborts = 0;
        // The first function reports the session's state and the second aborts it. With LoggedIn
        // reported, closing has to call the second.
        f.window->setFtpSession([] { return FtpControl::LoggedIn; },
                                [&] {
                                    ++aborts;
                                    // Reading the file inside the callback settles the order: it
                                    // must still hold the old word alone, although the list has
                                    // already gained another.
                                    wordsAtAbort = readFile(f.env.resource(QStringLiteral("words.dat")));
                                });
        f.ignoreWords()->addItem(QStringLiteral("zzz"));
        f.window->close();
        QCOMPARE(aborts, 1);
        QCOMPARE(wordsAtAbort, QByteArray("old\r\n"));
        // The list is sorted, so zzz follows old in the file too.
        QCOMPARE(readFile(f.env.resource(QStringLiteral("words.dat"))), QByteArray("old\r\nzzz\r\n"));
        QCOMPARE(f.ended, 1);
    }

    void unloadLeavesANotLoggedInSessionAlone()
    {
        Fixture f;
        f.open();
        // Read before the functions are replaced: a new window's own FTP control starts in state
        // 0.
        QCOMPARE(f.window->ftpTab()->ftpControl().State(), 0);
        int aborts = 0;
        // State 1 has to count as not logged in, so closing must not call the abort function.
        f.window->setFtpSession([] { return 1; }, [&aborts] { ++aborts; });
        f.window->close();
        QCOMPARE(aborts, 0);
    }

    void unloadWritesTheListsBack()
    {
        Fixture f;
        // The files use different line ends, and words.dat has none after its last word. Both are
        // written back with a carriage return and a line feed after every entry.
        writeFile(f.env.resource(QStringLiteral("words.dat")), "a\r\n\r\nb");
        writeFile(f.env.resource(QStringLiteral("custom.dat")), "<i>***</i>\n\n<x>***<y>***<z>\n");
        f.open();
        // Giving the tree as parent appends the row and hands over ownership, so nothing here
        // deletes it.
        auto *row = new QTreeWidgetItem(f.tagPairs());
        row->setText(0, QStringLiteral("<u>"));
        row->setText(1, QStringLiteral("</u>"));
        f.window->close();
        // The words come back in sorted order, which moves the empty one from between a and b to
        // the front.
        QCOMPARE(readFile(f.env.resource(QStringLiteral("words.dat"))), QByteArray("\r\na\r\nb\r\n"));
        // The empty line made no row when read, so it is gone. The pair with two sets of asterisks
        // was split at the first and is joined again to the same text, and the added row comes
        // last.
        QCOMPARE(readFile(f.env.resource(QStringLiteral("custom.dat"))),
                 QByteArray("<i>***</i>\r\n<x>***<y>***<z>\r\n<u>***</u>\r\n"));
        // A second close changes nothing and ends nothing twice.
        f.window->unload();
        QCOMPARE(f.ended, 1);
    }

    void emptyListsLeaveEmptyFiles()
    {
        Fixture f;
        writeFile(f.env.resource(QStringLiteral("words.dat")), "a\r\n");
        writeFile(f.env.resource(QStringLiteral("custom.dat")), "<i>***</i>\r\n");
        f.open();
        // Cleared after a successful load, so the empty lists are the user's doing and must
        // replace the old contents.
        f.ignoreWords()->clear();
        f.tagPairs()->clear();
        f.window->close();
        QCOMPARE(readFile(f.env.resource(QStringLiteral("words.dat"))), QByteArray());
        QCOMPARE(readFile(f.env.resource(QStringLiteral("custom.dat"))), QByteArray());
    }

    void unreadableListsAreNotOverwritten()
    {
        Fixture f;
        // A folder where the file should be: it exists but cannot be read.
        QVERIFY(QDir().mkpath(f.env.resource(QStringLiteral("words.dat"))));
        QVERIFY(QDir().mkpath(f.env.resource(QStringLiteral("custom.dat"))));
        // A file inside the folder shows whether closing left the contents alone; the folder for
        // custom.dat stays empty.
        writeFile(f.env.resource(QStringLiteral("words.dat/keep")), "x");
        f.open();
        QVERIFY(!f.window->ignoreWordsLoaded());
        QVERIFY(!f.window->tagPairsLoaded());
        // Even a newly typed word is given up here, because writing it would replace data that was
        // never read.
        f.ignoreWords()->addItem(QStringLiteral("typed"));
        f.window->close();
        QVERIFY(QFileInfo(f.env.resource(QStringLiteral("words.dat"))).isDir());
        QCOMPARE(readFile(f.env.resource(QStringLiteral("words.dat/keep"))), QByteArray("x"));
        QVERIFY(QFileInfo(f.env.resource(QStringLiteral("custom.dat"))).isDir());
        // A failed load must not keep the window from closing or the program from ending.
        QCOMPARE(f.ended, 1);
    }

    // An item of the main menu chosen with Return, Enter or Space: the key
    // goes down in the menu, which closes, and comes up on the focused
    // menu button. That release must not open the menu again.
    void choosingAMenuItemByKeyDoesNotOpenTheMenuAgain_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void choosingAMenuItemByKeyDoesNotOpenTheMenuAgain()
    {
        QFETCH(int, key);
        Fixture f;
        f.open();
        f.window->show();
        uAnimButton *button = f.window->menuButton();
        button->setFocus();
        int shown = 0;
        // Counts every opening of the menu and picks the about item, whose box is not modal, so
        // the call returns to the test straight away.
        f.window->menus().setChooser([&shown](PopupMenu &cP) {
            ++shown;
            for (int i = 1; i <= cP.ItemCount(); ++i) {
                if (cP.ItemKey(i) == QLatin1String("about"))
                    return i;
            }
            return 0;
        });
        // The button itself opens the menu with the key.
        QTest::sendKeyEvent(QTest::KeyAction::Press, button, Qt::Key(key), QString(), {});
        // Press and release are sent as separate events, because the later step needs a release
        // without its press.
        QTest::sendKeyEvent(QTest::KeyAction::Release, button, Qt::Key(key), QString(), {});
        QCOMPARE(shown, 1);
        QVERIFY(f.window->aboutBox());
        // Closed so that the box is out of the way before the button takes the focus again.
        f.window->aboutBox()->close();
        // The key that chose the item was pressed in the menu; only its
        // release reaches the button.
        button->setFocus();
        // If the button acted on a release alone, the count would rise to 2 here.
        QTest::sendKeyEvent(QTest::KeyAction::Release, button, Qt::Key(key), QString(), {});
        QCOMPARE(shown, 1);
        // The next click opens the menu once, as it should.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 8));
        // Ignoring the stray release must leave nothing behind that swallows the next real click.
        QCOMPARE(shown, 2);
    }
};

QTEST_MAIN(TestMainWindow)
#include "testmainwindow.moc"
