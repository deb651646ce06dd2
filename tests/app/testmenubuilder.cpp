/*
 * Checks the menus that MenuBuilder::BuildMenus puts into a PopupMenu: their captions, keys,
 * icons, marks and parents, the side bar of the main menu, and the window caption shown for a
 * highlighted item. Built sets up a fresh program folder, optionally with files in a Toolkit
 * folder, and builds the menus once from it. A test then selects one menu by name with Restore,
 * and the item calls that follow read that menu through indices that start at 1. Submenu items
 * share the same flat numbering and point to their parent by index, so an item added early moves
 * the later ones. Tests share no state, because they make their own Built or TestEnvironment.
 */
#include "frame/iconlist16.h"
#include "app/menubuilder.h"
#include "platform/popupmenu.h"
#include "tests/support/testenvironment.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// Creates an empty file; the names matter here, not the contents. The folder must exist already,
// since QFile makes no folders. A failed QVERIFY records the failure but returns from this helper
// only, so the caller goes on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Members are destroyed in reverse order, so the menu goes before the owner widget, the icons and
// the environment that it was built with. Keep cP last.
struct Built
{
    TestEnvironment env;
    QList<QIcon> icons = IconList16::create();
    QWidget owner;
    PopupMenu cP;

    explicit Built(const QStringList &toolkitFiles = {})
    {
        // An empty list creates no Toolkit folder at all, which is the case of a main menu without
        // shortcuts. The files have to be in place before BuildMenus runs below.
        if (!toolkitFiles.isEmpty()) {
            QDir().mkpath(env.folder() + QStringLiteral("/Toolkit"));
            for (const QString &name : toolkitFiles)
                touch(env.folder() + QStringLiteral("/Toolkit/") + name);
        }
        MenuBuilder::BuildMenus(cP, &owner, icons, env.paths, env.endpoints);
    }
};

// Sums the heights of the items whose parent index is 0 in the menu last restored. Submenu items
// are left out, as they add nothing to the height of the top level.
int topLevelHeight(PopupMenu &cP)
{
    int height = 0;
    for (int i = 1; i <= cP.ItemCount(); ++i) {
        if (cP.ItemParentIndex(i) == 0)
            height += cP.ItemHeight(i);
    }
    return height;
}

} // namespace

class TestMenuBuilder final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mainMenuWithoutShortcuts()
    {
        Built built;
        PopupMenu &cP = built.cP;
        QVERIFY(cP.Restore(QStringLiteral("Main")));
        QCOMPARE(cP.ItemCount(), 37);
        int topLevel = 0;
        // The comparison counts as 0 or 1, so this adds up the items without a parent. Items 14 to
        // 36 are the 23 children of item 13, which leaves 37 - 23 = 14.
        for (int i = 1; i <= 37; ++i)
            topLevel += cP.ItemParentIndex(i) == 0;
        QCOMPARE(topLevel, 14);
        QCOMPARE(cP.ItemCaption(1), QStringLiteral("Open Submission Profile..."));
        QCOMPARE(cP.ItemKey(1), QStringLiteral("Open"));
        QCOMPARE(cP.item(1)->icon, 3);
        QCOMPARE(cP.ItemKey(5), QStringLiteral("Settings-Preferences"));
        // A leading dash marks a heading and stays part of the stored caption.
        QCOMPARE(cP.ItemCaption(6), QStringLiteral("-Help"));
        QCOMPARE(cP.ItemCaption(13), QStringLiteral("On the Web"));
        QCOMPARE(cP.ItemCaption(14), QStringLiteral("-                Home                "));
        QCOMPARE(cP.ItemCaption(37), QStringLiteral("&Close"));
        QCOMPARE(cP.ItemKey(37), QStringLiteral("Close"));
        for (int i = 14; i <= 36; ++i)
            QCOMPARE(cP.ItemParentIndex(i), 13);
        // Owner drawing goes with the top level exactly: item 13 has it, its children 14 to 36 do
        // not, and item 37 has it again.
        for (int i = 1; i <= 37; ++i)
            QCOMPARE(cP.item(i)->ownerDraw, cP.ItemParentIndex(i) == 0);
    }

    // The indices hold only without a Toolkit folder; with one, these items would sit further
    // down.
    void webLinks_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("icon");
        QTest::newRow("home") << 15 << "Tarnwick" << "https://tarnwick.example.org/" << 6;
        QTest::newRow("partner") << 16 << "Affiliates" << "https://tarnwick.example.org/partner.html" << 6;
        QTest::newRow("faq") << 17 << "FAQs" << "https://tarnwick.example.org/faq.html" << 6;
        QTest::newRow("company") << 19 << "Microsoft" << "https://www.microsoft.com/" << 6;
        QTest::newRow("engine") << 24 << "Google" << "https://www.google.com/" << 8;
        QTest::newRow("directory") << 33 << "Yahoo!" << "https://search.yahoo.com/" << 8;
        QTest::newRow("last") << 36 << "Search Engine Watch" << "https://www.searchenginewatch.com/" << 6;
    }

    void webLinks()
    {
        QFETCH(int, index);
        QFETCH(QString, caption);
        QFETCH(QString, key);
        QFETCH(int, icon);
        Built built;
        built.cP.Restore(QStringLiteral("Main"));
        QCOMPARE(built.cP.ItemCaption(index), caption);
        QCOMPARE(built.cP.ItemKey(index), key);
        // The mark tells a web link from an ordinary item, and the key then holds the address to
        // open.
        QCOMPARE(built.cP.ItemData(index), PopupMenu::WebLinkMark);
        QCOMPARE(built.cP.item(index)->icon, icon);
    }

    // Headings inside the web submenu sit between the links but carry neither the link mark nor a
    // key, so nothing can take them for an address.
    void headingsOfTheWebMenuAreNoLinks()
    {
        Built built;
        built.cP.Restore(QStringLiteral("Main"));
        for (int index : {14, 18, 21, 34}) {
            QVERIFY(built.cP.ItemCaption(index).startsWith(u'-'));
            QCOMPARE(built.cP.ItemData(index), 0);
            QCOMPARE(built.cP.ItemKey(index), QString());
        }
    }

    void shortcutsMoveTheLaterItems_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::newRow("one") << QStringList{QStringLiteral("Notepad.lnk")};
        QTest::newRow("three") << QStringList{QStringLiteral("Notepad.lnk"), QStringLiteral("Calc.LNK"),
                                              QStringLiteral("editor.desktop")};
    }

    void shortcutsMoveTheLaterItems()
    {
        QFETCH(QStringList, files);
        const int n = int(files.size());
        Built built(files);
        PopupMenu &cP = built.cP;
        cP.Restore(QStringLiteral("Main"));
        // The extra 1 is the Toolkit item itself. With three files the menu has 37 + 3 + 1 = 41
        // items: Toolkit at 6, the shortcuts at 7 to 9, and the help heading moved from 6 to 10.
        QCOMPARE(cP.ItemCount(), 37 + n + 1);
        QCOMPARE(cP.ItemCaption(6), QStringLiteral("Toolkit"));
        QCOMPARE(cP.ItemKey(6), QStringLiteral("Toolkit"));
        QCOMPARE(cP.ItemParentIndex(6), 0);
        QVERIFY(cP.item(6)->ownerDraw);
        for (int i = 7; i <= 6 + n; ++i) {
            QCOMPARE(cP.ItemParentIndex(i), 6);
            QCOMPARE(cP.ItemData(i), PopupMenu::ToolShortcutMark);
            QVERIFY(!cP.item(i)->ownerDraw);
        }
        QCOMPARE(cP.ItemCaption(6 + n + 1), QStringLiteral("-Help"));
        QCOMPARE(cP.ItemCaption(13 + n + 1), QStringLiteral("On the Web"));
        // Parent indices have to move along with the items. With three files the first web heading
        // is item 18 and its parent is item 17, not 13.
        QCOMPARE(cP.ItemParentIndex(14 + n + 1), 13 + n + 1);
        QCOMPARE(cP.ItemCaption(37 + n + 1), QStringLiteral("&Close"));
    }

    void toolkitFolderFilter_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("keys");
        // The expected order is by name, not the order of creation. The shortcut ending goes from
        // the caption in upper case too, while the key keeps the full file name; an ordinary file
        // keeps its ending in both.
        QTest::newRow("shortcuts and a text")
            << QStringList{QStringLiteral("Notepad.lnk"), QStringLiteral("readme.txt"), QStringLiteral("Calc.LNK")}
            << QStringList{QStringLiteral("Calc"), QStringLiteral("Notepad"), QStringLiteral("readme.txt")}
            << QStringList{QStringLiteral("Calc.LNK"), QStringLiteral("Notepad.lnk"), QStringLiteral("readme.txt")};
        // The caption loses the last four characters, not the .lnk in the middle: a.lnk.txt
        // becomes a.lnk, although readme.txt above keeps its ending.
        QTest::newRow(".lnk inside the name")
            << QStringList{QStringLiteral("a.lnk.txt")} << QStringList{QStringLiteral("a.lnk")}
            << QStringList{QStringLiteral("a.lnk.txt")};
        QTest::newRow("desktop entry")
            << QStringList{QStringLiteral("Image Editor.desktop")} << QStringList{QStringLiteral("Image Editor")}
            << QStringList{QStringLiteral("Image Editor.desktop")};
        QTest::newRow("hidden files are no shortcuts")
            << QStringList{QStringLiteral(".directory"), QStringLiteral("tool.sh")}
            << QStringList{QStringLiteral("tool.sh")} << QStringList{QStringLiteral("tool.sh")};
    }

    void toolkitFolderFilter()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, keys);
        TestEnvironment env;
        const QString folder = env.folder() + QStringLiteral("/Toolkit");
        // A folder named like a shortcut must not be listed in any row. The call also creates the
        // Toolkit folder that touch needs.
        QDir().mkpath(folder + QStringLiteral("/Sub folder.lnk"));
        for (const QString &name : files)
            touch(folder + u'/' + name);
        QStringList gotCaptions, gotKeys;
        for (const MenuBuilder::ToolShortcut &shortcut : MenuBuilder::toolShortcuts(folder)) {
            gotCaptions << shortcut.caption;
            gotKeys << shortcut.key;
        }
        QCOMPARE(gotCaptions, captions);
        QCOMPARE(gotKeys, keys);
    }

    void noToolkitFolderNoToolkitItem()
    {
        Built built;
        built.cP.Restore(QStringLiteral("Main"));
        for (int i = 1; i <= built.cP.ItemCount(); ++i)
            QVERIFY(built.cP.ItemKey(i) != QLatin1String("Toolkit"));
        // A folder that does not exist gives an empty list, just as the menu gets no Toolkit item.
        QVERIFY(MenuBuilder::toolShortcuts(built.env.folder() + QStringLiteral("/Toolkit")).isEmpty());
    }

    void sideBarIsAsTallAsTheTopLevel_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::newRow("without Toolkit") << QStringList{};
        QTest::newRow("with Toolkit") << QStringList{QStringLiteral("Notepad.lnk"), QStringLiteral("Calc.lnk")};
    }

    void sideBarIsAsTallAsTheTopLevel()
    {
        QFETCH(QStringList, files);
        Built built(files);
        PopupMenu &cP = built.cP;
        cP.Restore(QStringLiteral("Main"));
        const QPixmap bar = cP.sideBar();
        QCOMPARE(bar.width(), 17);
        QCOMPARE(bar.height(), topLevelHeight(cP));

        // The heights are those of the menu as it shows: its top level's
        // items together are as tall as the side bar, and move right of it.
        std::unique_ptr<QMenu> menu(cP.buildMenu(nullptr));
        // The menu's own actions are its top level only, so submenu entries do not enter the sum.
        // The left edge of 18 leaves the 17 pixels of the bar free.
        int shown = 0;
        for (QAction *action : menu->actions()) {
            shown += menu->actionGeometry(action).height();
            QVERIFY(menu->actionGeometry(action).left() >= 18);
        }
        QCOMPARE(shown, bar.height());
        const QAction *web = menu->actions().at(menu->actions().size() - 2); // "On the Web"
        QVERIFY(web->menu());
        // Only the top level makes room for the bar; the submenu starts at its own left edge.
        QCOMPARE(web->menu()->contentsMargins().left(), 0);
    }

    void otherMenusHaveNoSideBar()
    {
        Built built;
        for (const char *name : {"FTP", "TreeMnu", "Generator", "LocalFTP", "FTPdirUpload", "SearchTerms", "Whois",
                                 "GenKeywords", "FileStuff", "Opt"}) {
            // Restore reports whether it found the menu, and the name is printed on failure, since
            // the loop has no data rows to tell the menus apart.
            QVERIFY2(built.cP.Restore(QString::fromLatin1(name)), name);
            QVERIFY(built.cP.sideBar().isNull());
            for (int i = 1; i <= built.cP.ItemCount(); ++i) {
                QVERIFY(!built.cP.item(i)->ownerDraw);
                QCOMPARE(built.cP.ItemParentIndex(i), 0);
            }
        }
    }

    void otherMenus_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("items"); // caption|key|icon
        // Turns the literals of a row into the string list that the items column expects.
        const auto rows = [](std::initializer_list<const char *> list) {
            QStringList out;
            for (const char *row : list)
                out << QString::fromLatin1(row);
            return out;
        };
        QTest::newRow("FTP") << "FTP"
                             << rows({"-FTP - Remote||-1", "Download|Download|11", "Delete|Delete|5", "Rename|Rename|-1",
                                      "Execute|Execute|12"});
        QTest::newRow("TreeMnu") << "TreeMnu" << rows({"-Link Checker||-1", "Go to URL|gotourl|6", "Send email|sendmail|9"});
        QTest::newRow("Generator") << "Generator"
                                   << rows({"-Generator||-1", "Save|save|4", "Save All|saveall|-1", "-||-1",
                                            "Add to batch upload|uploadprep|13"});
        QTest::newRow("LocalFTP") << "LocalFTP"
                                  << rows({"-FTP - Local||-1", "Upload|Upload|14", "Delete|Delete|5",
                                           "Execute|Execute|-1", "-||-1", "Add to batch upload|uploadprep|13"});
        QTest::newRow("FTPdirUpload") << "FTPdirUpload" << rows({"-FTP||-1", "Upload entire directory.|Upload|16"});
        QTest::newRow("SearchTerms") << "SearchTerms"
                                     << rows({"-Search Terms||-1", "Edit entry|Edit|1", "Remove entry|Delete|5",
                                              "Clear All|Clear|-1"});
        QTest::newRow("Whois") << "Whois" << rows({"-Whois||-1", "Save as text.|Text|1", "Export to HTML.|HTML|8"});
        QTest::newRow("GenKeywords") << "GenKeywords"
                                     << rows({"-Keywords||-1", "Remove item|Remove|5", "Move Up|Up|18",
                                              "Move Down|Down|19"});
        QTest::newRow("FileStuff") << "FileStuff" << rows({"Edit|Edit|1", "Print|Print|20"});
        QTest::newRow("Opt") << "Opt" << rows({"-Optimizer||-1", "View this page|View|21"});
    }

    void otherMenus()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, items);
        Built built;
        QVERIFY(built.cP.Restore(name));
        QCOMPARE(built.cP.ItemCount(), int(items.size()));
        for (int i = 1; i <= items.size(); ++i) {
            // Empty parts are kept by the split, so a bare separator "-||-1" still gives three:
            // the caption "-", an empty key and the icon -1.
            const QStringList parts = items[i - 1].split(u'|');
            QCOMPARE(built.cP.ItemCaption(i), parts[0]);
            QCOMPARE(built.cP.ItemKey(i), parts[1]);
            QCOMPARE(built.cP.item(i)->icon, parts[2].toInt());
            QCOMPARE(built.cP.ItemData(i), 0);
        }
    }

    void everyMenuIconHasAPicture()
    {
        Built built;
        for (const char *name : {"Main", "FTP", "TreeMnu", "Generator", "LocalFTP", "FTPdirUpload", "SearchTerms",
                                 "Whois", "GenKeywords", "FileStuff", "Opt"}) {
            built.cP.Restore(QString::fromLatin1(name));
            for (int i = 1; i <= built.cP.ItemCount(); ++i) {
                const int icon = built.cP.item(i)->icon;
                // An icon of -1 means that the item has none; any other number must lead to a
                // picture at 16 by 16.
                QVERIFY(icon == -1 || !built.cP.icon(icon).pixmap(16, 16).isNull());
            }
        }
    }

    // Covers the forms of the caption: an access key loses its ampersand, a web link shows its
    // caption and address, and a separator leaves the program name alone.
    void highlightCaption_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("caption");
        QTest::newRow("access key removed") << 37 << "Tarnwick - Close";
        QTest::newRow("web link") << 24 << "Tarnwick - Visit Google (https://www.google.com/)";
        QTest::newRow("separator") << 12 << "Tarnwick";
        QTest::newRow("plain item") << 3 << "Tarnwick - Update";
    }

    void highlightCaption()
    {
        QFETCH(int, index);
        QFETCH(QString, caption);
        Built built;
        built.cP.Restore(QStringLiteral("Main"));
        QCOMPARE(MenuBuilder::highlightCaption(built.cP, index), caption);
    }

    void captionFollowsTheHoveredItemOfTheShownMenu()
    {
        Built built;
        PopupMenu &cP = built.cP;
        cP.Restore(QStringLiteral("Main"));
        QString caption = QStringLiteral("Tarnwick");
        connect(&cP, &PopupMenu::ItemHighlight, this,
                [&](int index) { caption = MenuBuilder::highlightCaption(cP, index); });
        // Declared after built, so the menu is deleted before the owner widget it was given.
        std::unique_ptr<QMenu> menu(cP.buildMenu(&built.owner));
        // popup returns at once, where exec would block the test. The menu must be exposed before
        // the mouse move below can reach an item.
        menu->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
        QAction *close = menu->actions().last();
        QTest::mouseMove(menu.get(), menu->actionGeometry(close).center());
        QTRY_COMPARE(caption, QStringLiteral("Tarnwick - Close"));
        // The second change makes the item active directly, without the mouse, and must reach the
        // caption through the same signal. QTRY_COMPARE keeps the event loop running until the
        // caption arrives.
        menu->setActiveAction(menu->actions().first());
        QTRY_COMPARE(caption, QStringLiteral("Tarnwick - Open Submission Profile..."));
    }
};

// Supplies a main with a QApplication, which the widgets, icons and menus need. The moc include
// after it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestMenuBuilder)
#include "testmenubuilder.moc"
