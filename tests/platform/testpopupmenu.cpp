/*
 * Tests a popup menu whose items are numbered from 1 in the order they are added, first as a list,
 * then shown, then as a real QMenu. Items go into the current menu, which can be stored under a
 * name, cleared and restored later. Where a choice is needed, a chooser function takes the place
 * of the user, so no menu waits on the screen.
 */
#include "platform/popupmenu.h"

#include <QMenu>
#include <QTest>

class TestPopupMenu final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedMenusKeepTheirItems()
    {
        PopupMenu menu;
        menu.Clear();
        QCOMPARE(menu.AddItem(QStringLiteral("-Search Terms"), {}, 0, 0, -1, false, true, {}), 1);
        QCOMPARE(menu.AddItem(QStringLiteral("Edit entry"), {}, 0, 0, 1, false, true, QStringLiteral("Edit")), 2);
        menu.Store(QStringLiteral("SearchTerms"));
        menu.Clear();
        // A different menu under a second name, so that restoring the first shows the two are kept
        // apart.
        menu.AddItem(QStringLiteral("Edit"), {}, 0, 0, 1, false, true, QStringLiteral("Edit"));
        menu.Store(QStringLiteral("FileStuff"));

        QVERIFY(menu.Restore(QStringLiteral("SearchTerms")));
        QCOMPARE(menu.ItemCount(), 2);
        QCOMPARE(menu.ItemKey(2), QStringLiteral("Edit"));
        // Changes the current menu only; the stored one must keep its caption for the next
        // Restore.
        menu.SetItemCaption(2, QStringLiteral("Changed"));
        QVERIFY(menu.Restore(QStringLiteral("SearchTerms")));
        QCOMPARE(menu.ItemCaption(2), QStringLiteral("Edit entry")); // a restore undoes changes
        QVERIFY(!menu.Restore(QStringLiteral("Nothing")));
        QCOMPARE(menu.ItemKey(99), QString());
    }

    void showReturnsTheChoiceAndHighlightsItems()
    {
        PopupMenu menu;
        menu.AddItem(QStringLiteral("-Heading"), {}, 0, 0, -1, false, true, {});
        menu.AddItem(QStringLiteral("&Close"), {}, 0, 0, -1, false, true, QStringLiteral("Close"));
        QList<int> highlighted;
        connect(&menu, &PopupMenu::ItemHighlight, this, [&](int index) { highlighted << index; });
        menu.setChooser([](PopupMenu &m) {
            m.highlight(2);
            return 2;
        });
        QCOMPARE(menu.ShowPopupMenu(10, 10), 2);
        QCOMPARE(highlighted, QList<int>{2});
        // A negative choice comes back from ShowPopupMenu as 0, which is no item's number.
        menu.setChooser([](PopupMenu &) { return -1; });
        QCOMPARE(menu.ShowPopupMenu(10, 10), 0);
    }

    void submenusNestUnderTheirItem()
    {
        PopupMenu menu;
        const int web = menu.AddItem(QStringLiteral("On the Web"), {}, 0, 0, -1, false, true, QStringLiteral("Web"));
        menu.AddItem(QStringLiteral("-Links"), {}, 0, web, -1, false, true, {});
        menu.AddItem(QStringLiteral("Example"), {}, PopupMenu::WebLinkMark, web, -1, false, true, QStringLiteral("https://example.org/"));
        menu.AddItem(QStringLiteral("&Close"), {}, 0, 0, -1, false, true, QStringLiteral("Close"));
        std::unique_ptr<QMenu> built(menu.buildMenu(nullptr));
        // Four items were added, but two name web as their parent and appear only in its submenu.
        QCOMPARE(built->actions().size(), 2);
        QMenu *sub = built->actions().first()->menu();
        QVERIFY(sub);
        QCOMPARE(sub->actions().size(), 2);
        // Each action carries its item's number over the whole menu, not its place in the submenu:
        // the second entry here is item 3.
        QCOMPARE(sub->actions().last()->data().toInt(), 3);
        QCOMPARE(menu.ItemParentIndex(3), web);
    }
};

// QMenu is a widget and needs a full QApplication.
QTEST_MAIN(TestPopupMenu)
#include "testpopupmenu.moc"
