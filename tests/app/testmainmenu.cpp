/*
 * Drives the main menu through a scripted chooser instead of a pointer and checks what each choice
 * does to the recorded shell calls, the dialogs, the caption and the info label. Most tests build
 * a small window with the widgets the menu acts on, pick an item by key with choose() and then
 * read the test context. Dialogs are closed by a timer that must be set up before the choice. Two
 * tests use a real MainWindow to check how its button, menu and title work together.
 */
#include "app/aboutbox.h"
#include "app/animbutton.h"
#include "app/mainmenu.h"
#include "app/mainwindow.h"
#include "app/menubuilder.h"
#include "frame/iconlist16.h"
#include "promotion/submissiontab.h"
#include "tests/support/testtoolcontext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The main window's parts that the menu acts on.
struct Window
{
    // Members are destroyed in reverse order: the menu first, then the window with its children,
    // and last the context they were built with.
    TestToolContext tc;
    QWidget window;
    // The widgets below belong to window through their parent, so these pointers own nothing.
    QPushButton *button = new QPushButton(QStringLiteral("Menu"), &window);
    QTabWidget *tabs = new QTabWidget(&window);
    QLabel *info = new QLabel(QStringLiteral("Some info"), &window);
    SubmissionTab *submission = nullptr;
    int aboutShown = 0;
    std::unique_ptr<MainMenu> menu;

    // Each toolkit name becomes an empty file in the Toolkit folder before BuildMenus runs. With
    // no names the constructor creates no such folder.
    explicit Window(const QStringList &toolkit = {})
    {
        button->move(12, 30);
        for (int i = 0; i < 10; ++i) {
            // Submission sits at index 3 of ten tabs, as in the real main window;
            // openProfileSwitchesToTheSubmissionTab counts on that index.
            if (i == 3) {
                submission = new SubmissionTab(tc.context);
                tabs->addTab(submission, QStringLiteral("&Submission"));
            } else {
                tabs->addTab(new QWidget, QString::number(i));
            }
        }
        if (!toolkit.isEmpty()) {
            QDir().mkpath(tc.env.folder() + QStringLiteral("/Toolkit"));
            for (const QString &name : toolkit) {
                QFile file(tc.env.folder() + QStringLiteral("/Toolkit/") + name);
                file.open(QIODevice::WriteOnly);
            }
        }
        MenuBuilder::BuildMenus(tc.menus, &window, IconList16::create(), tc.env.paths, tc.env.endpoints);
        // The highlight reaches the caption through this connection. setCaption is looked up at
        // each call, so a test may replace it after construction.
        QObject::connect(&tc.menus, &PopupMenu::ItemHighlight, &window,
                         [this](int index) { tc.context.setCaption(MenuBuilder::highlightCaption(tc.menus, index)); });
        MainMenu::Targets targets;
        targets.window = &window;
        targets.button = button;
        targets.tabs = tabs;
        targets.info = info;
        targets.submission = submission;
        targets.showAbout = [this] { ++aboutShown; };
        targets.helpStartPage = [this] { return tc.env.folder() + QStringLiteral("/Resources/help/index.html"); };
        menu = std::make_unique<MainMenu>(tc.context, targets);
        // The constructor does not create this folder, so Update finds no program unless a test
        // writes one there.
        menu->setUpdaterFolder(tc.env.folder() + QStringLiteral("/bin"));
    }

    // Chooses the first item with that key (highlighting it first, as the
    // pointer would), or nothing for an empty key.
    void choose(const QString &key, qint32 mark = 0)
    {
        // Item indexes start at 1, and 0 means that nothing was chosen. The mark has to match as
        // well as the key, so a tool shortcut or web link needs its own mark passed in. Both
        // values are captured by copy because the chooser stays set after choose() has returned.
        tc.menus.setChooser([key, mark](PopupMenu &cP) {
            for (int i = 1; i <= cP.ItemCount(); ++i) {
                if (!key.isEmpty() && cP.ItemKey(i) == key && cP.ItemData(i) == mark) {
                    cP.highlight(i);
                    return i;
                }
            }
            return 0;
        });
        menu->btnAnimate_Click();
    }
};

// Closes the modal dialog that the menu opens, once it shows, and
// remembers what it was.
class ModalCloser final : public QObject
{
public:
    // Create it before the choice: a dialog that runs its own event loop holds up the test, but
    // the timer still fires inside that loop.
    ModalCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                m_seen = QString::fromLatin1(modal->metaObject()->className());
                // Name, parent and cursor are all read before close(), after which the dialog may
                // be deleted.
                m_parent = modal->parentWidget();
                m_cursorWasSet = QApplication::overrideCursor() != nullptr;
                modal->close();
            }
        });
        m_timer.start(20);
    }
    // The class of the dialog that showed (it is gone by now).
    QString seen() const { return m_seen; }
    QWidget *parent() const { return m_parent; }
    bool cursorWasSet() const { return m_cursorWasSet; }

private:
    QTimer m_timer;
    QString m_seen;
    QWidget *m_parent = nullptr;
    bool m_cursorWasSet = false;
};

} // namespace

class TestMainMenu final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void itemsOpenTheirPages_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("verb");
        QTest::newRow("FAQs") << "FAQs" << 0 << "https://tarnwick.example.org/faq2.html" << "";
        QTest::newRow("Email Tech Support") << "ETS" << 0 << "mailto:feedback@tarnwick.example.org" << "";
        // The folder is known once the test has its Window, so the test body fills in {folder}.
        QTest::newRow("Show Help") << "Help" << 0 << "{folder}/Resources/help/index.html" << "";
        // A web link uses its key as the address, so key and target are equal here. It is opened
        // with an explicit verb, while the plain items above pass none.
        QTest::newRow("web link") << "https://www.google.com/" << int(PopupMenu::WebLinkMark)
                                  << "https://www.google.com/" << "open";
        QTest::newRow("the site's own FAQ link") << "https://tarnwick.example.org/faq.html"
                                                 << int(PopupMenu::WebLinkMark)
                                                 << "https://tarnwick.example.org/faq.html" << "open";
    }

    void itemsOpenTheirPages()
    {
        QFETCH(QString, key);
        QFETCH(int, mark);
        QFETCH(QString, target);
        QFETCH(QString, verb);
        Window w;
        target.replace(QStringLiteral("{folder}"), w.tc.env.folder());
        w.choose(key, mark);
        QCOMPARE(w.tc.env.shell.opened().size(), 1);
        QCOMPARE(w.tc.env.shell.opened().first().target, target);
        QCOMPARE(w.tc.env.shell.opened().first().verb, verb);
        QVERIFY(w.tc.env.dialogs.shown().isEmpty());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(w.tc.caption, QStringLiteral("Tarnwick"));
        // The label starts as "Some info", so an empty text proves that the click cleared it.
        QCOMPARE(w.info->text(), QString());
    }

    void shortcutOpensItsFileInTheToolkitFolder()
    {
        // The two spellings of the extension check that a file name reaches the shell with its
        // letter case unchanged.
        Window w({QStringLiteral("Notepad.lnk"), QStringLiteral("Calc.LNK")});
        w.choose(QStringLiteral("Notepad.lnk"), PopupMenu::ToolShortcutMark);
        QCOMPARE(w.tc.env.shell.opened().size(), 1);
        QCOMPARE(w.tc.env.shell.opened().first().target, w.tc.env.folder() + QStringLiteral("/Toolkit/Notepad.lnk"));
        // Without this, first() below would still give the Notepad entry.
        w.tc.env.shell.clear();
        w.choose(QStringLiteral("Calc.LNK"), PopupMenu::ToolShortcutMark);
        QCOMPARE(w.tc.env.shell.opened().first().target, w.tc.env.folder() + QStringLiteral("/Toolkit/Calc.LNK"));
        QVERIFY(!QApplication::overrideCursor());
    }

    void dismissingResetsCaptionAndInfo_data()
    {
        QTest::addColumn<QString>("key");
        // An empty key makes the chooser return 0, as when the menu closes without a choice.
        QTest::newRow("dismissed") << "";
        QTest::newRow("submenu item") << "Web";
        QTest::newRow("Toolkit item") << "Toolkit";
    }

    void dismissingResetsCaptionAndInfo()
    {
        QFETCH(QString, key);
        Window w({QStringLiteral("Notepad.lnk")});
        // A different caption is set first, so the reset also shows in the row where nothing gets
        // highlighted.
        w.tc.caption = QStringLiteral("Tarnwick - Update");
        w.choose(key);
        QVERIFY(w.tc.env.shell.opened().isEmpty());
        QVERIFY(w.tc.env.shell.started().isEmpty());
        QCOMPARE(w.tc.caption, QStringLiteral("Tarnwick"));
        QCOMPARE(w.info->text(), QString());
    }

    void highlightShowsInTheCaptionUntilTheMenuCloses()
    {
        Window w;
        QStringList captions;
        // Keeps every caption in order, since the final one alone would not show that the
        // highlight ever appeared.
        w.tc.context.setCaption = [&](const QString &text) {
            captions << text;
            w.tc.caption = text;
        };
        w.choose(QStringLiteral("Close"));
        QCOMPARE(captions, (QStringList{QStringLiteral("Tarnwick - Close"), QStringLiteral("Tarnwick")}));
    }

    void openProfileSwitchesToTheSubmissionTab()
    {
        Window w;
        // Both tab widgets start away from the expected page, so an item that failed to switch
        // either one would be noticed.
        w.tabs->setCurrentIndex(0);
        w.submission->subTabs()->setCurrentIndex(2);
        // The file dialog is answered with no file; the switch to the tab must happen all the
        // same.
        w.tc.env.dialogs.answerOpen(std::nullopt);
        w.choose(QStringLiteral("Open"));
        QCOMPARE(w.tc.env.dialogs.shown().size(), 1);
        QCOMPARE(w.tc.env.dialogs.shown().first().kind, ScriptedDialogs::Kind::Open);
        QCOMPARE(w.tabs->currentIndex(), 3);
        QCOMPARE(w.submission->subTabs()->currentIndex(), 0);
    }

    void updateStartsTheUpdaterWithoutWaiting()
    {
        Window w;
        const QString folder = w.tc.env.folder() + QStringLiteral("/bin");
        QDir().mkpath(folder);
        QFile program(folder + QStringLiteral("/update"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        // Closed and made executable before the choice, so the menu meets a finished program and
        // not an open file without the execute bit.
        program.close();
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
        w.choose(QStringLiteral("Update"));
        QCOMPARE(w.tc.env.shell.started().size(), 1);
        QCOMPARE(w.tc.env.shell.started().first().program, folder + QStringLiteral("/update"));
        QVERIFY(w.tc.env.shell.started().first().arguments.isEmpty());
    }

    void missingUpdaterSaysNothing()
    {
        Window w;
        w.choose(QStringLiteral("Update"));
        QVERIFY(w.tc.env.shell.started().isEmpty());
        QVERIFY(w.tc.env.dialogs.shown().isEmpty());
    }

    void aboutShowsTheAboutBox()
    {
        Window w;
        w.choose(QStringLiteral("about"));
        QCOMPARE(w.aboutShown, 1);
    }

    void proxyOpensModalOverTheWindow()
    {
        Window w;
        ModalCloser closer;
        w.choose(QStringLiteral("Proxy"));
        // The retry keeps events running, so the check holds whether the dialog opens during the
        // click or shortly after it.
        QTRY_COMPARE(closer.seen(), QStringLiteral("ProxyDialog"));
        QCOMPARE(closer.parent(), &w.window);
    }

    void reportOptionsOpensModalAndPutsThePointerBack()
    {
        Window w;
        ModalCloser closer;
        w.choose(QStringLiteral("Settings-Preferences"));
        QTRY_COMPARE(closer.seen(), QStringLiteral("ReportConfigDialog"));
        QCOMPARE(closer.parent(), &w.window);
        // The first check uses the cursor as sampled while the dialog was up, the second looks
        // again after it has closed. The pointer must be normal both times.
        QVERIFY(!closer.cursorWasSet());
        QVERIFY(!QApplication::overrideCursor());
    }

    void theMainWindowsButtonOpensTheMenu()
    {
        TestEnvironment env;
        MainWindow window(env.services);
        int ended = 0;
        window.setEndProgram([&ended] { ++ended; });
        window.load();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList captions;
        int shownItems = 0;
        window.menus().setChooser([&](PopupMenu &cP) {
            shownItems = cP.ItemCount();
            // Item 37 is Close, the last one in the menu. The title is read inside the chooser
            // because it goes back to the plain name once the menu has closed.
            cP.highlight(37);
            captions << window.windowTitle();
            return 37;
        });
        uAnimButton *button = window.menuButton();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(shownItems, 37); // "Main" is the menu shown
        QCOMPARE(captions, QStringList{QStringLiteral("Tarnwick - Close")});
        QCOMPARE(window.windowTitle(), QStringLiteral("Tarnwick"));
        // Close is carried out by a posted event, so the end of the program is awaited instead of
        // compared at once.
        QTRY_COMPARE(ended, 1);
        QVERIFY(!window.isVisible());
    }

    void aboutFromTheMainWindowStaysBesideIt()
    {
        TestEnvironment env;
        MainWindow window(env.services);
        window.setEndProgram([] {});
        window.load();
        window.menus().setChooser([](PopupMenu &cP) {
            for (int i = 1; i <= cP.ItemCount(); ++i) {
                if (cP.ItemKey(i) == QLatin1String("about"))
                    return i;
            }
            return 0;
        });
        // The second click must bring back the same box; the count of one AboutBox child below
        // fails if another is made.
        for (int twice = 0; twice < 2; ++twice)
            window.mainMenu().btnAnimate_Click();
        QVERIFY(window.aboutBox());
        QVERIFY(window.aboutBox()->isVisible());
        QVERIFY(!window.aboutBox()->isModal());
        QCOMPARE(window.aboutBox()->parentWidget(), &window);
        QCOMPARE(window.findChildren<AboutBox *>().size(), 1);
    }

    void closeClosesTheWindowAsItsCloseBox()
    {
        Window w;
        // The window has to be visible first, or its disappearance would prove nothing.
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.choose(QStringLiteral("Close"));
        // Posted: the handler ends first.
        QVERIFY(w.window.isVisible());
        QTRY_VERIFY(!w.window.isVisible());
    }
};

QTEST_MAIN(TestMainMenu)
#include "testmainmenu.moc"
