/*
 * Drives a GeneratorTab through its own widgets, looked up by object name, and checks the results
 * in its state, the editor, the tab strip, the wizard and the files on disk. Each test builds a
 * fresh Fixture, whose context records dialogs and shell calls and plays back answers queued
 * beforehand, so an answer has to be queued before the click or menu signal that needs it. The
 * usual path is to browse to a page, tick engines, press Command53 to open the wizard and step
 * with Command4 until the copies are built. The editor's context menu then saves the copies or
 * hands them to the batch upload window. Index 0 of the tab strip and of copyFilePaths is the
 * original page, so the copy at copyTexts[n] belongs to tab n + 1.
 */
#include "promotion/generatortab.h"

#include "ftp/batchfiles.h"
#include "ftp/ftpbatchwindow.h"
#include "platform/textcodec.h"
#include "promotion/metawizard.h"
#include "tests/support/testtoolcontext.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The line the tab puts ahead of a page it loads. It ends in CRLF because the stored text uses
// CRLF throughout, whatever line ends the file had.
const QString MARKER_LINE = QStringLiteral("<!-- original file -->\r\n");

// The two menus as the main window builds them.
void buildMenus(PopupMenu &menus)
{
    // Both menus are built in the one object, so each round runs Clear, the AddItem calls, then
    // Store under the menu's name. The last argument of AddItem is the key that choose() looks
    // for; the heading and separator entries leave it empty.
    menus.Clear();
    menus.AddItem(QStringLiteral("-Keywords"), {}, 0, 0, -1, false, true, {});
    menus.AddItem(QStringLiteral("Remove item"), {}, 0, 0, 5, false, true, QStringLiteral("Remove"));
    menus.AddItem(QStringLiteral("Move Up"), {}, 0, 0, 18, false, true, QStringLiteral("Up"));
    menus.AddItem(QStringLiteral("Move Down"), {}, 0, 0, 19, false, true, QStringLiteral("Down"));
    menus.Store(QStringLiteral("GenKeywords"));
    menus.Clear();
    menus.AddItem(QStringLiteral("-Generator"), {}, 0, 0, -1, false, true, {});
    menus.AddItem(QStringLiteral("Save"), {}, 0, 0, 4, false, true, QStringLiteral("save"));
    menus.AddItem(QStringLiteral("Save All"), {}, 0, 0, -1, false, true, QStringLiteral("saveall"));
    menus.AddItem(QStringLiteral("-"), {}, 0, 0, -1, false, true, {});
    menus.AddItem(QStringLiteral("Add to batch upload"), {}, 0, 0, 13, false, true, QStringLiteral("uploadprep"));
    menus.Store(QStringLiteral("Generator"));
}

// Answers the next menu with the item of that key (none for an empty key).
void choose(PopupMenu &menus, const QString &key)
{
    // The key is captured by value because the chooser runs later, after choose() has returned.
    // Items are numbered from 1, which leaves 0 free to mean that nothing was picked.
    menus.setChooser([key](PopupMenu &m) {
        for (int i = 1; i <= m.ItemCount(); ++i) {
            // Headings and separators have empty keys too, so without the isEmpty() test an empty
            // key would pick the heading instead of nothing.
            if (!key.isEmpty() && m.ItemKey(i) == key)
                return i;
        }
        return 0;
    });
}

// True only if the file opened and took all the bytes. An existing file is replaced, a missing
// folder is not created, and without the Text flag the line ends are written exactly as given.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened gives an empty array, just as an empty file does, so compare the
// result with content that isn't empty. Bytes come back untranslated, which lets callers check for
// CRLF.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Joins the first two columns of each top-level row with a space, as in "web 12", in the order of
// the list, so one comparison covers words, counts and order.
QStringList keywordRows(QTreeWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + u' ' + list->topLevelItem(i)->text(1);
    return rows;
}

QStringList tabCaptions(QTabBar *tabs)
{
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    return captions;
}

// Holds "seo" 9 times, "web" 12 times and "tools" once, in an order that differs from the sorted
// one, so a list left in page order is noticed. The line ends are bare LF so that the conversion
// to CRLF on loading shows.
const QByteArray PAGE = "<html>\n<head>\n<title>Tools</title>\n"
                        "<meta name=\"keywords\" content=\"seo seo seo seo seo seo seo seo seo, web web web web web web "
                        "web web web web web web, tools\">\n"
                        "<meta name=\"description\" content=\"Tools for sites.\">\n"
                        "</head>\n<body>Hello</body>\n</html>\n";

// The entries differ on purpose: Alpha has advice and one note, Beta has advice only, and Gamma
// has two notes but no gentext. The wizard tests rely on Gamma for empty advice and for several
// notes in a row.
const QByteArray CATALOGUE = "SE1\r\n"
                             "enginename=Alpha\r\ngenerate=y\r\ngentext=Alpha likes short descriptions.\r\n"
                             "notes=Alpha note.\r\n\r\n"
                             "enginename=Beta\r\ngenerate=y\r\ngentext=Beta advice.\r\n\r\n"
                             "enginename=Gamma\r\ngenerate=y\r\nnotes=First note.\r\nnotes=Second note.\r\n";

// A Generator tab on a test context, with the menus built, a catalogue and
// a folder for pages.
struct Fixture
{
    Fixture()
        : tab(tc.context)
    {
        buildMenus(tc.menus);
        // Written once the tab already exists. longAdviceScrolls replaces the file later still and
        // sees its own advice in the wizard, so the advice must not be fixed when the tab is
        // constructed.
        writeFile(tc.env.resource(QStringLiteral("se.dat")), CATALOGUE);
        // This order sets the row numbers that tick() takes: 0 is Alpha, 1 is Beta, 2 is Gamma.
        for (const char *name : {"Alpha", "Beta", "Gamma"})
            tab.addEngine(QString::fromLatin1(name));
    }

    // findChild() gives null when no child has both this type and this name. Callers use the
    // pointer straight away, so the object names in the tab are part of what these tests depend
    // on.
    template <typename T> T *find(const char *name) const
    {
        return tab.findChild<T *>(QString::fromLatin1(name));
    }
    // Writes into the temporary folder and returns the full path. Using a name again replaces the
    // earlier file.
    QString page(const QString &name, const QByteArray &bytes = PAGE) const
    {
        const QString path = folder.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    // Queues only the answer for the file dialog. Once a page is loaded the tab asks a question
    // first, so a second browse() needs a Yes queued before it.
    void browse(const QString &path)
    {
        tc.env.dialogs.answerOpen(path);
        find<QToolButton>("Command31")->click();
    }
    void tick(int row) { tab.engineList()->item(row)->setCheckState(Qt::Checked); }
    // Emits the signal itself instead of simulating a right click. The handler runs inside the
    // emit, so the chooser must be set first, and the effects can be checked as soon as this
    // returns.
    void editorMenu(const QString &key)
    {
        choose(tc.menus, key);
        QPlainTextEdit *editor = find<QPlainTextEdit>("rtb");
        Q_EMIT editor->customContextMenuRequested(QPoint(4, 4));
    }

    // Members are constructed in this order and destroyed in reverse. The tab is built from
    // tc.context, so tc has to stay above it.
    QTemporaryDir folder;
    TestToolContext tc;
    GeneratorTab tab;
};

} // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data is not a test
// itself but supplies the rows for the slot of the same name without the ending.
class TestGeneratorTab final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void browseLoadsThePageAndCountsItsKeywords()
    {
        Fixture f;
        const QString path = f.page(QStringLiteral("tools.htm"));
        f.browse(path);

        QCOMPARE(f.tc.env.dialogs.shown().size(), 1); // nothing asked before the first page
        const auto &open = f.tc.env.dialogs.shown().first();
        QCOMPARE(open.title, QStringLiteral("Choose a file to duplicate."));
        QCOMPARE(open.filter, QStringLiteral("HTML files (*.htm; *.html)|*.htm; *.html"));
        QCOMPARE(f.tab.pageBox()->text(), path);
        QCOMPARE(f.tc.caption, QStringLiteral("Tarnwick"));
        // 12 above 9: counts sort as numbers.
        QCOMPARE(keywordRows(f.find<QTreeWidget>("List10")), QStringList({"web 12", "seo 9", "tools 1"}));
        QCOMPARE(f.tab.state().originalDescription, QStringLiteral("Tools for sites."));
        QString expected = MARKER_LINE + QString::fromLatin1(PAGE);
        // MARKER_LINE already ends in CRLF while PAGE has bare LF. The first replacement turns the
        // marker's ending into CR CR LF, and the second folds that back into CRLF.
        expected.replace(QStringLiteral("\n"), QStringLiteral("\r\n")).replace(QStringLiteral("\r\r\n"), QStringLiteral("\r\n"));
        QCOMPARE(f.tab.state().pageText, expected);
        // One empty path for the single Original tab, meaning it has not been saved yet.
        QCOMPARE(f.tab.state().copyFilePaths, QStringList{QString()});
        // The editor gives its line breaks as a bare LF, so the CRLF of the stored text has to be
        // reduced before comparing.
        QCOMPARE(f.find<QPlainTextEdit>("rtb")->toPlainText(), QString(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QVERIFY(f.find<QPushButton>("Command53")->isEnabled());
        QVERIFY(f.find<QPushButton>("Command46")->isEnabled());
        QVERIFY(f.tab.engineList()->isEnabled());
    }

    void aPageWithoutDescriptionKeepsTheEarlierOne()
    {
        Fixture f;
        f.browse(f.page(QStringLiteral("a.htm")));
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        // This page has neither meta tag. The keyword list is emptied for it, but the description
        // found in the first page stays in the state.
        f.browse(f.page(QStringLiteral("b.htm"), "<html><head><title>B</title></head></html>"));
        QCOMPARE(f.tab.state().originalDescription, QStringLiteral("Tools for sites."));
        QCOMPARE(f.find<QTreeWidget>("List10")->topLevelItemCount(), 0);
        QVERIFY(f.tab.state().pageText.endsWith(QStringLiteral("<title>B</title></head></html>")));
    }

    void browseAsksBeforeReplacingThePage()
    {
        Fixture f;
        f.browse(f.page(QStringLiteral("a.htm")));
        const QString before = f.tab.state().pageText;
        // Forgets the dialogs of the first browse, so that shown().first() below is the question
        // and the count of 1 proves that no file dialog followed the No.
        f.tc.env.dialogs.clear();
        f.tc.env.dialogs.answerMessage(MsgAnswer::No);
        f.find<QToolButton>("Command31")->click();

        const auto &question = f.tc.env.dialogs.shown().first();
        QCOMPARE(question.text, QStringLiteral("Do you wish to open a different file to duplicate? (Your original file "
                                               "will be lost if not saved)"));
        QCOMPARE(question.title, QStringLiteral("Are you sure?"));
        QCOMPARE(question.buttons, MsgButtons::YesNo);
        QCOMPARE(f.tc.env.dialogs.shown().size(), 1);
        // The keyword list is empty after a No as well, although the page text is kept.
        QCOMPARE(f.find<QTreeWidget>("List10")->topLevelItemCount(), 0);
        QCOMPARE(f.tab.state().pageText, before);
    }

    void anUnreadableFileSaysSo()
    {
        Fixture f;
        const QString missing = f.folder.filePath(QStringLiteral("missing.htm"));
        f.browse(missing);
        // Only the start of the message is compared, up to and including the path; the caption
        // must be back to its plain form even though loading failed.
        QVERIFY(f.tc.env.dialogs.lastMessage().startsWith(QStringLiteral("The file ") + missing));
        QCOMPARE(f.tc.caption, QStringLiteral("Tarnwick"));
        QCOMPARE(f.tab.state().pageText, QString());
    }

    void thePageBoxEnablesTheControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("http:// and two letters") << QStringLiteral("http://ab") << true;
        QTest::newRow("http:// and one letter") << QStringLiteral("http://a") << false;
        QTest::newRow("four characters") << QStringLiteral("a.ht") << true;
        QTest::newRow("three characters") << QStringLiteral("a.h") << false;
    }

    void thePageBoxEnablesTheControls()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        Fixture f;
        f.tab.pageBox()->setText(text);
        QCOMPARE(f.find<QPushButton>("Command53")->isEnabled(), enabled);
        QCOMPARE(f.find<QPushButton>("Command46")->isEnabled(), enabled);
        QCOMPARE(f.tab.engineList()->isEnabled(), enabled);
        // Clearing the box must leave the button as it was, so the row's own value is expected
        // again: true stays true, and text that was too short never enabled anything.
        f.tab.pageBox()->clear();
        QCOMPARE(f.find<QPushButton>("Command53")->isEnabled(), enabled); // never disabled again
    }

    // The list starts as web 12, seo 9, tools 1. Moving up from the first row or down from the
    // last leaves it alone. Row -1 stands for no selection, and an empty key for a menu closed
    // without a choice.
    void theKeywordMenuMovesAndRemovesRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("up") << 1 << "Up" << QStringList({"seo 9", "web 12", "tools 1"});
        QTest::newRow("up on the first") << 0 << "Up" << QStringList({"web 12", "seo 9", "tools 1"});
        QTest::newRow("down") << 0 << "Down" << QStringList({"seo 9", "web 12", "tools 1"});
        QTest::newRow("down on the last") << 2 << "Down" << QStringList({"web 12", "seo 9", "tools 1"});
        QTest::newRow("remove") << 1 << "Remove" << QStringList({"web 12", "tools 1"});
        QTest::newRow("nothing chosen") << 1 << "" << QStringList({"web 12", "seo 9", "tools 1"});
        QTest::newRow("nothing selected") << -1 << "Remove" << QStringList({"web 12", "seo 9", "tools 1"});
    }

    void theKeywordMenuMovesAndRemovesRows()
    {
        QFETCH(int, row);
        QFETCH(QString, key);
        QFETCH(QStringList, expected);
        Fixture f;
        f.browse(f.page(QStringLiteral("a.htm")));
        QTreeWidget *list = f.find<QTreeWidget>("List10");
        // Drops whatever is selected after loading, so that the row under test is the only one, or
        // none at all for row -1.
        list->clearSelection();
        if (row >= 0)
            list->topLevelItem(row)->setSelected(true);
        // The caption is already plain after browse(), so it is set to something else here;
        // otherwise the last check would pass even if the menu handler never reset it.
        f.tc.caption = QStringLiteral("Tarnwick - Move Up");
        choose(f.tc.menus, key);
        Q_EMIT list->customContextMenuRequested(QPoint(3, 3));
        QCOMPARE(keywordRows(list), expected);
        QCOMPARE(f.tc.caption, QStringLiteral("Tarnwick"));
    }

    // The path contains a space and must reach the shell whole, as the target, with nothing split
    // off into the parameters. For a web address the button does nothing: no shell call and no
    // message.
    void theEditorButtonHandsTheFileToTheEditor()
    {
        Fixture f;
        const QString path = f.page(QStringLiteral("my page.htm"));
        f.tab.pageBox()->setText(path);
        f.find<QPushButton>("Command46")->click();
        QCOMPARE(f.tc.env.shell.opened().size(), 1);
        QCOMPARE(f.tc.env.shell.opened().first().target, path);
        QCOMPARE(f.tc.env.shell.opened().first().verb, QStringLiteral("Edit"));
        QCOMPARE(f.tc.env.shell.opened().first().parameters, QString());

        f.tc.env.shell.clear();
        f.tab.pageBox()->setText(QStringLiteral("http://example.org/"));
        f.find<QPushButton>("Command46")->click();
        QVERIFY(f.tc.env.shell.opened().isEmpty());
        QVERIFY(f.tc.env.dialogs.messages().isEmpty());
    }

    void generateNeedsATickedEngine()
    {
        Fixture f;
        // Any text of four or more characters enables Command53, so no file has to exist here.
        f.tab.pageBox()->setText(QStringLiteral("page.htm"));
        f.find<QPushButton>("Command53")->click();
        QCOMPARE(f.tc.env.dialogs.lastMessage(), QStringLiteral("You must select at least one search engine for generation."));
        QCOMPARE(f.tc.env.dialogs.shown().last().icon, MsgIcon::Information);
        // wizard() is null until a generation has actually opened it, so this proves that the tab
        // stopped at the message.
        QVERIFY(!f.tab.wizard());
    }

    void longAdviceScrolls()
    {
        Fixture f;
        QByteArray catalogue = "SE1\r\nenginename=Alpha\r\ngenerate=y\r\ngentext=";
        for (int i = 0; i < 60; ++i)
            catalogue += "Sentence " + QByteArray::number(i) + " of the engine's long advice. ";
        catalogue += "The last words.\r\n";
        // Replaces the fixture's catalogue with one whose only entry has 60 sentences of advice,
        // far more than the advice area can show at once.
        writeFile(f.tc.env.resource(QStringLiteral("se.dat")), catalogue);
        f.browse(f.page(QStringLiteral("a.htm")));
        f.tick(0);
        f.find<QPushButton>("Command53")->click();
        MetaWizard *wizard = f.tab.wizard();
        QVERIFY(wizard);
        QVERIFY(QTest::qWaitForWindowExposed(wizard));
        auto *area = wizard->findChild<QScrollArea *>(QStringLiteral("adviceArea"));
        QVERIFY(area);
        // The scroll range depends on the layout, which may settle after the window is exposed, so
        // the check is repeated until it holds or times out.
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
        QVERIFY(area->verticalScrollBar()->isVisible());
        // Scrolled to the end, the last words are in view.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        auto *advice = wizard->findChild<QLabel *>(QStringLiteral("Label4"));
        QVERIFY(advice->text().endsWith(QLatin1String("The last words.")));
        // Label height minus scroll offset is what remains below the top edge of the view. If that
        // fits in the viewport, the end of the text is visible; the 1 allows for a pixel of
        // rounding.
        QVERIFY(advice->height() - area->verticalScrollBar()->value() <= area->viewport()->height() + 1);
    }

    void theWizardStepsThroughTheTickedEngines()
    {
        Fixture f;
        f.browse(f.page(QStringLiteral("a.htm")));
        f.tick(0);
        // Row 1 is left unticked, so the wizard has to skip Beta on its way from Alpha to Gamma.
        f.tick(2);
        f.find<QPushButton>("Command53")->click();

        MetaWizard *wizard = f.tab.wizard();
        QVERIFY(wizard);
        QVERIFY(wizard->isVisible());
        QVERIFY(!wizard->isModal());
        QCOMPARE(wizard->objectName(), QStringLiteral("Form6"));
        auto *next = wizard->findChild<QPushButton *>(QStringLiteral("Command4"));
        auto *description = wizard->findChild<QPlainTextEdit *>(QStringLiteral("Text1"));
        auto *keywords = wizard->findChild<QPlainTextEdit *>(QStringLiteral("Text2"));
        auto *advice = wizard->findChild<QLabel *>(QStringLiteral("Label4"));
        QCOMPARE(wizard->windowTitle(), QStringLiteral("META Wizard - Alpha"));
        QCOMPARE(next->text(), QStringLiteral("&Next Step"));
        QCOMPARE(advice->text(), QStringLiteral("Alpha likes short descriptions."));

        description->setPlainText(QStringLiteral("Alpha text."));
        keywords->setPlainText(QStringLiteral("alpha, words"));
        next->click();
        QCOMPARE(wizard->windowTitle(), QStringLiteral("META Wizard - Gamma"));
        // The step index is the engine's row in the list, not the number of steps taken: Gamma is
        // the second step but row 2.
        QCOMPARE(wizard->stepIndex(), 2);
        QCOMPARE(next->text(), QStringLiteral("&Finish"));
        // The boxes are emptied between steps, so one engine's text doesn't carry over into the
        // next copy.
        QCOMPARE(description->toPlainText(), QString());
        QCOMPARE(advice->text(), QString()); // Gamma has no advice of its own

        wizard->findChild<QPushButton *>(QStringLiteral("Command5"))->click();
        // Each note comes up as its own message, in catalogue order. Only the last two messages
        // are compared, so earlier ones don't matter.
        QCOMPARE(f.tc.env.dialogs.messages().mid(f.tc.env.dialogs.messages().size() - 2),
                 QStringList({"First note.", "Second note."}));

        keywords->setPlainText(QStringLiteral("gamma \"quoted\""));
        next->click();
        QVERIFY(!wizard->isVisible());
        QCOMPARE(wizard->stepEngines(), QStringList({"Alpha", "Gamma"}));
        // These lists run parallel to stepEngines(), and an engine whose box was left empty still
        // gets its empty entry. Without it Gamma's texts would slip to the wrong index.
        QCOMPARE(f.tab.state().copyDescriptions, QStringList({"Alpha text.", ""}));
        QCOMPARE(f.tab.state().copyKeywords, QStringList({"alpha, words", "gamma \"quoted\""}));
        QCOMPARE(tabCaptions(f.find<QTabBar>("TabStrip1")), QStringList({"Original", "Alpha", "Gamma"}));
        QCOMPARE(f.tab.state().copyTexts.size(), 2);
        const QString alpha = f.tab.state().copyTexts[0];
        // The copy opens with the engine's own marker directly followed by the page, so the marker
        // of the original has been replaced and not merely preceded.
        QVERIFY(alpha.startsWith(QStringLiteral("<!-- Alpha -->\r\n<html>\r\n")));
        QVERIFY(alpha.contains(QStringLiteral("\r\n<META NAME=\"KEYWORDS\" CONTENT=\"alpha, words\">\r\n"
                                              "<META NAME=\"DESCRIPTION\" CONTENT=\"Alpha text.\">\r\n")));
        // An empty description leaves the page's own; the keywords still apply.
        const QString gamma = f.tab.state().copyTexts[1];
        // Quotes are escaped as &quot;, since a bare one would end the CONTENT attribute early.
        QVERIFY(gamma.contains(QStringLiteral("CONTENT=\"gamma &quot;quoted&quot;\">")));
        QVERIFY(gamma.contains(QStringLiteral("<meta name=\"description\" content=\"Tools for sites.\">")));

        // The engine tabs show their copies.
        f.find<QTabBar>("TabStrip1")->setCurrentIndex(1);
        QCOMPARE(f.find<QPlainTextEdit>("rtb")->toPlainText(), QString(alpha).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }

    void oneTickedEngineFinishesAtOnce()
    {
        Fixture f;
        f.tick(1);
        f.tab.pageBox()->setText(QStringLiteral("page.htm"));
        f.find<QPushButton>("Command53")->click(); // no page opened: the wizard opens all the same
        QVERIFY(f.tab.wizard());
        MetaWizard *wizard = f.tab.wizard();
        QCOMPARE(wizard->windowTitle(), QStringLiteral("META Wizard - Beta"));
        QCOMPARE(wizard->findChild<QPushButton *>(QStringLiteral("Command4"))->text(), QStringLiteral("&Finish"));
        wizard->findChild<QPushButton *>(QStringLiteral("Command4"))->click();
        QCOMPARE(f.tab.state().copyDescriptions, QStringList{QString()});
        // With no page loaded the copy is nothing but its marker line, here without a line break
        // after it.
        QCOMPARE(f.tab.state().copyTexts, QStringList{QStringLiteral("<!-- Beta -->")});
    }

    void cancelBuildsNothingAndReopeningStartsAfresh()
    {
        Fixture f;
        f.tick(0);
        f.tick(1);
        f.tab.pageBox()->setText(QStringLiteral("page.htm"));
        f.find<QPushButton>("Command53")->click();
        MetaWizard *wizard = f.tab.wizard();
        QVERIFY(wizard);
        // Next moves on from Alpha and records it, so there is something for the cancel to throw
        // away. The strip must still hold just the Original tab afterwards.
        wizard->findChild<QPushButton *>(QStringLiteral("Command4"))->click();
        QCOMPARE(wizard->stepEngines(), QStringList{"Alpha"});
        wizard->findChild<QPushButton *>(QStringLiteral("Command3"))->click();
        QVERIFY(!wizard->isVisible());
        QCOMPARE(f.find<QTabBar>("TabStrip1")->count(), 1);

        f.find<QPushButton>("Command53")->click();
        // The same wizard object is used again, so whatever it gathered has to be reset on
        // opening: no recorded engines, and back to the first ticked one.
        QCOMPARE(f.tab.wizard(), wizard);
        QCOMPARE(wizard->stepEngines(), QStringList());
        QCOMPARE(wizard->windowTitle(), QStringLiteral("META Wizard - Alpha"));
    }

    void untickingTheNextEngineFinishesTheWizard()
    {
        Fixture f;
        f.tick(0);
        f.tick(1);
        f.tab.pageBox()->setText(QStringLiteral("page.htm"));
        f.find<QPushButton>("Command53")->click();
        MetaWizard *wizard = f.tab.wizard();
        QVERIFY(wizard);
        QCOMPARE(wizard->findChild<QPushButton *>(QStringLiteral("Command4"))->text(), QStringLiteral("&Next Step"));
        // The tick is removed while the button still reads Next Step. The list is consulted when
        // the button is pressed, so the wizard finds no further engine and finishes with Alpha
        // alone.
        f.tab.engineList()->item(1)->setCheckState(Qt::Unchecked);
        wizard->findChild<QPushButton *>(QStringLiteral("Command4"))->click();
        QVERIFY(!wizard->isVisible());
        QCOMPARE(tabCaptions(f.find<QTabBar>("TabStrip1")), QStringList({"Original", "Alpha"}));
    }

    void thePasteButtonsFillTheBoxes()
    {
        Fixture f;
        // State and list are filled directly, without loading a page, which allows any mix of
        // words and counts in any order.
        f.tab.state().originalDescription = QStringLiteral("The page's own.");
        QTreeWidget *list = f.find<QTreeWidget>("List10");
        for (const auto &[word, count] : {std::pair{"web", "3"}, {"site", "1"}, {"page", "2"}, {"tools", "5"}})
            list->addTopLevelItem(new QTreeWidgetItem({QString::fromLatin1(word), QString::fromLatin1(count)}));
        f.tick(0);
        f.tab.pageBox()->setText(QStringLiteral("page.htm"));
        f.find<QPushButton>("Command53")->click();
        MetaWizard *wizard = f.tab.wizard();
        QVERIFY(wizard);
        auto *description = wizard->findChild<QPlainTextEdit *>(QStringLiteral("Text1"));
        auto *keywords = wizard->findChild<QPlainTextEdit *>(QStringLiteral("Text2"));
        // Text put in first shows that the button replaces what is in the box instead of adding to
        // it.
        description->setPlainText(QStringLiteral("replaced"));
        wizard->findChild<QToolButton *>(QStringLiteral("Command1"))->click();
        QCOMPARE(description->toPlainText(), QStringLiteral("The page's own."));
        wizard->findChild<QToolButton *>(QStringLiteral("Command2"))->click();
        // Each word is repeated as often as its count, with a space after each, including the
        // last. The rows are taken in list order: web 3 times, site once, page twice. The fourth
        // row, tools, is not used despite having the highest count.
        QCOMPARE(keywords->toPlainText(), QStringLiteral("web web web site page page "));
    }

    void editsStayWithTheirTab()
    {
        Fixture f;
        f.browse(f.page(QStringLiteral("a.htm")));
        f.tick(0);
        f.find<QPushButton>("Command53")->click();
        f.tab.wizard()->findChild<QPushButton *>(QStringLiteral("Command4"))->click();
        QTabBar *tabs = f.find<QTabBar>("TabStrip1");
        QPlainTextEdit *editor = f.find<QPlainTextEdit>("rtb");
        // A snapshot of the copy before editing, for comparing with the stored text later.
        const QString copy = f.tab.state().copyTexts[0];

        tabs->setCurrentIndex(1);
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText(QStringLiteral("\ntyped"));
        // The editor's LF arrives in the stored copy as CRLF, and the edit is there at once,
        // before any change of tab.
        QCOMPARE(f.tab.state().copyTexts[0], copy + QStringLiteral("\r\ntyped"));
        // Going to the original and back makes the editor load both texts from the state, which
        // shows that the typing went into the copy and not into the page.
        tabs->setCurrentIndex(0);
        QVERIFY(editor->toPlainText().startsWith(QStringLiteral("<!-- original file -->\n")));
        tabs->setCurrentIndex(1);
        QVERIFY(editor->toPlainText().endsWith(QStringLiteral("\ntyped")));

        // Emptying the editor keeps the stored copy.
        editor->selectAll();
        editor->textCursor().removeSelectedText();
        QCOMPARE(f.tab.state().copyTexts[0], copy + QStringLiteral("\r\ntyped"));
        // Leaving and returning fills the editor from the stored copy again, so the typed text
        // reappears.
        tabs->setCurrentIndex(0);
        tabs->setCurrentIndex(1);
        QVERIFY(editor->toPlainText().endsWith(QStringLiteral("\ntyped")));
    }

    void anEditKeepsEveryOtherCharacterOfThePage()
    {
        // No-break spaces and line separators are the page's own characters,
        // not blanks or line breaks of the editor.
        Fixture f;
        // The literals are split after the escapes because B and C are hex digits; unsplit, the
        // compiler would read them as part of \xA0 and \xA8.
        f.browse(f.page(QStringLiteral("a.htm"),
                        "<html>\r\n<body>A\xC2\xA0" "B\xE2\x80\xA8" "C</body>\r\n</html>\r\n"));
        QPlainTextEdit *editor = f.find<QPlainTextEdit>("rtb");
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText(QStringLiteral("typed"));
        // Qt's toPlainText() turns U+00A0 into a space and U+2028 into a line feed, so storing its
        // result unchanged would alter the page on the first keystroke.
        QCOMPARE(f.tab.state().pageText, MARKER_LINE
                     + QStringLiteral("<html>\r\n<body>A\u00A0B\u2028C</body>\r\n</html>\r\ntyped"));
    }

    void saveWritesTheCopyWhole()
    {
        Fixture f;
        f.browse(f.page(QStringLiteral("a.htm")));
        f.tc.env.dialogs.clear();
        const QString target = f.folder.filePath(QStringLiteral("copy.htm"));
        f.tc.env.dialogs.answerSave(target);
        f.editorMenu(QStringLiteral("save"));

        const auto &dialog = f.tc.env.dialogs.shown().first();
        QCOMPARE(dialog.kind, ScriptedDialogs::Kind::Save);
        QCOMPARE(dialog.title, QStringLiteral("Save Original copy as..."));
        QCOMPARE(dialog.filter, QStringLiteral("All files (*.*)|*.*"));
        QCOMPARE(dialog.text, QString());
        // The file gets one more line end after the stored text. The page names no charset, and
        // the bytes are compared as UTF-8.
        QCOMPARE(readFile(target), (f.tab.state().pageText + QStringLiteral("\r\n")).toUtf8());
        QCOMPARE(f.tab.state().copyFilePaths, QStringList{target});
        QCOMPARE(f.tc.caption, QStringLiteral("Tarnwick"));

        // No file name stands for a cancelled dialog. That brings the message but must not wipe
        // the path recorded by the earlier save.
        f.tc.env.dialogs.answerSave(std::nullopt);
        f.editorMenu(QStringLiteral("save"));
        QCOMPARE(f.tc.env.dialogs.lastMessage(), QStringLiteral("File not saved"));
        QCOMPARE(f.tc.env.dialogs.shown().last().icon, MsgIcon::Information);
        QCOMPARE(f.tab.state().copyFilePaths, QStringList{target});
    }

    // The target's folder doesn't exist, so the file can't be opened for writing. The message
    // names the path, and the path is not recorded as saved, which keeps the copy out of a later
    // batch upload.
    void aFailedWriteSaysSo()
    {
        Fixture f;
        f.browse(f.page(QStringLiteral("a.htm")));
        const QString target = f.folder.filePath(QStringLiteral("no such folder/copy.htm"));
        f.tc.env.dialogs.answerSave(target);
        f.editorMenu(QStringLiteral("save"));
        QVERIFY(f.tc.env.dialogs.lastMessage().startsWith(QStringLiteral("File not saved: ") + target));
        QCOMPARE(f.tab.state().copyFilePaths, QStringList{QString()});
        QVERIFY(!QFile::exists(target));
    }

    void aCopyKeepsThePagesEncoding()
    {
        Fixture f;
        // The page declares iso-8859-1 and stores the last letter of the description as the single
        // byte E9, which would not be valid as UTF-8.
        const QByteArray latin = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\r\n"
                                 "<meta name=\"description\" content=\"Caf\xE9\">\r\n</head></html>";
        f.browse(f.page(QStringLiteral("latin.htm"), latin));
        QCOMPARE(f.tab.state().originalDescription, QStringLiteral("Caf\u00E9"));
        f.tick(0);
        f.find<QPushButton>("Command53")->click();
        MetaWizard *wizard = f.tab.wizard();
        wizard->findChild<QPlainTextEdit *>(QStringLiteral("Text1"))->setPlainText(QStringLiteral("Caf\u00E9 \u2713 \u20AC"));
        wizard->findChild<QPushButton *>(QStringLiteral("Command4"))->click();
        f.find<QTabBar>("TabStrip1")->setCurrentIndex(1);
        const QString target = f.folder.filePath(QStringLiteral("alpha.htm"));
        f.tc.env.dialogs.answerSave(target);
        f.editorMenu(QStringLiteral("save"));
        const QByteArray saved = readFile(target);
        QVERIFY(saved.startsWith("<!-- Alpha -->\r\n<html>"));
        // Three cases in one value. The accented letter has a byte in the page's charset and stays
        // E9. The check mark U+2713 has none and becomes the decimal reference 10003, which is
        // 0x2713. The euro sign is written as byte 80, its place in windows-1252, since strict
        // iso-8859-1 has no euro.
        QVERIFY(saved.contains("<META NAME=\"DESCRIPTION\" CONTENT=\"Caf\xE9 &#10003; \x80\">"));
        QVERIFY(saved.endsWith("</head></html>\r\n"));
    }

    void saveAllOffersEveryTab()
    {
        Fixture f;
        f.browse(f.page(QStringLiteral("a.htm")));
        f.tick(0);
        f.tick(1);
        f.find<QPushButton>("Command53")->click();
        f.tab.wizard()->findChild<QPushButton *>(QStringLiteral("Command4"))->click();
        f.tab.wizard()->findChild<QPushButton *>(QStringLiteral("Command4"))->click();
        f.tc.env.dialogs.clear();
        const QString first = f.folder.filePath(QStringLiteral("original.htm"));
        const QString third = f.folder.filePath(QStringLiteral("beta.htm"));
        // The answers are used up in tab order: Original is saved, Alpha is cancelled, Beta is
        // saved. The cancel in the middle must not stop the round.
        f.tc.env.dialogs.answerSave(first);
        f.tc.env.dialogs.answerSave(std::nullopt);
        f.tc.env.dialogs.answerSave(third);
        f.editorMenu(QStringLiteral("saveall"));

        QStringList titles;
        for (const auto &shown : f.tc.env.dialogs.shown()) {
            if (shown.kind == ScriptedDialogs::Kind::Save)
                titles << shown.title;
        }
        QCOMPARE(titles, QStringList({"Save Original copy as...", "Save Alpha copy as...", "Save Beta copy as..."}));
        QCOMPARE(f.tc.env.dialogs.messages(), QStringList{"File not saved"});
        // The cancelled copy keeps an empty entry, so the paths stay in step with the tabs. Beta
        // is index 2 here but index 1 in copyTexts, which has no entry for the original.
        QCOMPARE(f.tab.state().copyFilePaths, QStringList({first, QString(), third}));
        QCOMPARE(readFile(third), (f.tab.state().copyTexts[1] + QStringLiteral("\r\n")).toUtf8());
    }

    void addToBatchUploadListsTheSavedCopies()
    {
        Fixture f;
        BatchFiles queue;
        const QString queued = f.page(QStringLiteral("queued.htm"), QByteArray(10, 'x'));
        queue.append(queued);
        // The tab works on this same queue: the file it adds further down can be read back through
        // the local object.
        f.tab.setBatchFiles(queue);
        f.browse(f.page(QStringLiteral("a.htm")));

        // Before any save: the window opens with the queue and nothing more.
        f.editorMenu(QStringLiteral("uploadprep"));
        FtpBatchWindow *window = f.tab.batchWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(!window->parent());
        QCOMPARE(window->rows().size(), 1);

        // Saving doesn't create folders, so this one is made first. Spaces in both the folder and
        // the file name check that the path is split only at its last slash.
        QDir().mkpath(f.folder.filePath(QStringLiteral("My Site")));
        const QString target = f.folder.filePath(QStringLiteral("My Site/my page.htm"));
        f.tc.env.dialogs.answerSave(target);
        f.editorMenu(QStringLiteral("save"));
        f.tc.env.dialogs.clear();
        f.editorMenu(QStringLiteral("uploadprep"));
        QCOMPARE(f.tab.batchWindow(), window);
        const QList<BatchRow> rows = window->rows();
        QCOMPARE(rows.size(), 2);
        // The order of the rows is left open. With exactly two of them, the new one is in row 1 if
        // it isn't in row 0.
        const BatchRow &added = rows[0].name == QStringLiteral("my page.htm") ? rows[0] : rows[1];
        QCOMPARE(added.name, QStringLiteral("my page.htm"));
        QCOMPARE(added.location, f.folder.filePath(QStringLiteral("My Site")));
        QCOMPARE(added.path(), target);
        QCOMPARE(added.sizeText, BatchRow::addedSizeText(QFileInfo(target).size()));
        QVERIFY(f.tc.env.dialogs.messages().isEmpty());
        // Queued the moment they are listed.
        QCOMPARE(queue.paths(), QStringList({queued, target}));

        // Asking again with nothing newly saved must report the file as already listed and add no
        // second row for it.
        f.editorMenu(QStringLiteral("uploadprep"));
        QCOMPARE(f.tc.env.dialogs.messages(), QStringList{target + QStringLiteral(" is already in your list.")});
        QCOMPARE(window->rows().size(), 2);
        window->close();
    }
};

// Supplies main() with the application object the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_MAIN(TestGeneratorTab)
#include "testgeneratortab.moc"
