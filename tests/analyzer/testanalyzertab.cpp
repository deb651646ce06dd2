// The Analyzer tab offscreen: its controls, its lists and the whole
// Analyze command on local files and against the local HTTP server. One
// program for the one class, as the tests are grouped; each case builds its
// own tab.

#include "analyzer/analyzertab.h"
#include "platform/animationwidget.h"
#include "platform/httpcontrol.h"
#include "platform/settingsstore.h"
#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testtoolcontext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// Works the AnalyzerTab as a user would and reads back its controls, the scripted dialogs, the
// recording shell and the report file. Fixture writes its settings, builds the tab over them and
// finds controls by object name. Its analyze() queues a No for the save question if asked to,
// clicks Analyze and waits until isRunning() falls, so later checks see the finished state. Cases
// that look into a run in progress connect to a signal first or click the button themselves.
// TimedGet and EndlessRun stand for the work of other tabs that must go on beside an analysis.
const QString MSG_SAVE = QStringLiteral("Do you wish to save this report?");
// Shown for a 404, whether it comes at the HEAD or only at the GET that follows.
const QString MSG_PAGE_MISSING =
    QStringLiteral("The page you have entered does not exist on this server. Please try again.");

// QVERIFY returns from the function it stands in, so a failure here marks the case as failed but
// the caller goes on. It also needs a function returning void, which is why this gives nothing
// back.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened gives empty bytes, so a contains() check on a missing report fails
// like one on a wrong report.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program folder whose reports carry no pictures and whose network
// limits are short, so a silent server ends the test quickly.
class Fixture final
{
public:
    // The default suits servers that stay silent on purpose. A case whose server takes 2 s to
    // answer must pass a larger value, or the wait would count as a stall.
    explicit Fixture(int stallSeconds = 1)
    {
        tc.env.registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
        tc.env.registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
        // Writes the network limits into the endpoints file of the case's own folder before the
        // tab is built, so the tab finds them from its start.
        SettingsStore endpoints(tc.env.resource(QStringLiteral("endpoints.ini")));
        endpoints.setValue(QStringLiteral("Network"), QStringLiteral("ConnectTimeout"), QStringLiteral("2"));
        endpoints.setValue(QStringLiteral("Network"), QStringLiteral("StallTimeout"),
                          QString::number(stallSeconds));
        tab = std::make_unique<AnalyzerTab>(tc.context);
    }

    // Matches both the object name and the type, at any depth below the tab, and gives null if
    // either differs. Renaming a control or changing its class therefore breaks the cases that use
    // it.
    template<typename T>
    T *find(const char *name) const
    {
        return tab->findChild<T *>(QLatin1String(name));
    }

    // The cells are read through the view's model, so row numbers follow the order that sorting
    // has given the model.
    QTreeView *wordTable() const { return find<QTreeView>("ListView2"); }
    int wordRows() const { return wordTable()->model()->rowCount(); }
    int wordColumns() const { return wordTable()->model()->columnCount(); }
    QString cell(int row, int column) const
    {
        return wordTable()->model()->index(row, column).data().toString();
    }
    QString heading(int column) const
    {
        return wordTable()->model()->headerData(column, Qt::Horizontal).toString();
    }

    // The word table as "word body % title ..." lines, top to bottom.
    QStringList rows() const
    {
        // Empty cells at the end are dropped and those in between stay, so the position still
        // tells the column. "tt|||1" is a word without body count or share that stands once in the
        // title; "plain|1|100." has nothing after its share.
        QStringList out;
        for (int i = 0; i < wordRows(); ++i) {
            QStringList cells;
            for (int c = 0; c < wordColumns(); ++c)
                cells << cell(i, c);
            while (!cells.isEmpty() && cells.last().isEmpty())
                cells.removeLast();
            out << cells.join(u'|');
        }
        return out;
    }

    // With the default name a second page in the same case replaces the first.
    QString localPage(const QByteArray &bytes, const QString &name = QStringLiteral("page.html"))
    {
        const QString path = tc.env.folder() + u'/' + name;
        writeFile(path, bytes);
        return path;
    }

    // Analyze with the given page, answering No to the save question.
    void analyze(const QString &page, bool answerSave = true)
    {
        // Pass false where the case queues its own answers or where the run ends before the save
        // question; an answer left in the queue would go to a later question.
        if (answerSave)
            tc.env.dialogs.answerMessage(MsgAnswer::No);
        find<QLineEdit>("Text22")->setText(page);
        // A click on a disabled button does nothing, and the wait below would then end at once.
        // This check keeps such a case from passing on a run that did not happen.
        QVERIFY(find<QPushButton>("Command35")->isEnabled());
        find<QPushButton>("Command35")->click();
        QVERIFY(waitUntil([this] { return !tab->isRunning(); }));
    }

    // Focus moves only in an active window.
    void showActive()
    {
        tab->show();
        tab->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(tab.get()));
    }

    // The report goes here when the save question is answered with No; a report saved under a
    // chosen name leaves this path empty.
    QString temporaryReport() const { return tc.env.resource(QStringLiteral("tmp_analysis.html")); }

    // The tab is built from tc.context, so tc must stay declared first: it is then built before
    // the tab and destroyed after it.
    TestToolContext tc;
    std::unique_ptr<AnalyzerTab> tab;
};

// Another tab's run: one GET, timed from its start to its end.
struct TimedGet
{
    HttpControl http;
    QElapsedTimer clock;
    // Stays -1 until the GET has ended.
    qint64 tookMs = -1;
    HttpError error;
    // Declared last so that it is destroyed first: the coroutine uses http, clock and error of
    // this object and must not outlive them.
    Task<> task;

    // Takes the address by value, so that the coroutine keeps its own copy across co_await; a
    // reference could outlive the caller's string.
    Task<> get(QString url)
    {
        clock.start();
        http.setURL(url);
        error = co_await http.perform(HttpControl::ActionGet);
        tookMs = clock.elapsed();
    }
    // Stores the task in the member before starting it, so the coroutine lives as long as this
    // object and isDone() can be asked from outside.
    void start(const QString &url)
    {
        task = get(url);
        task.start();
    }
};

} // namespace

class TestAnalyzerTab final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The cases compare shares as fixed texts such as "25." and "100."; pinning the locale keeps
    // number texts the same on machines with other regional settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Checks the tab as it stands before its first run: captions, ticks, empty lists and a
    // disabled Analyze button. Other cases rely on these names and starting values.
    void controlsAndCaptions()
    {
        Fixture f;
        QCOMPARE(f.tab->findChild<QGroupBox *>()->title(),
                 QStringLiteral("Analyze the keywords and keyword frequency of your page"));
        QStringList labels;
        // The plain captions are looked up by text among the tab's labels, so their object names
        // and their order do not matter here.
        for (const QLabel *l : f.tab->findChildren<QLabel *>())
            labels << l->text();
        for (const char *caption : {"Please enter the page you wish to analyze.",
                                    "(Include http:// if this page should be retrieved from the web)",
                                    "Basic Results:", "Custom words to ignore", "Start tag", "End tag"})
            QVERIFY2(labels.contains(QLatin1String(caption)), caption);

        QVERIFY(f.find<QLineEdit>("Text22")->text().isEmpty());
        QCOMPARE(f.find<QToolButton>("Command15")->toolTip(), QStringLiteral("Browse your hard disk"));
        QCOMPARE(f.find<QPushButton>("Command35")->text(), QStringLiteral("Analyze"));
        QVERIFY(!f.find<QPushButton>("Command35")->isEnabled());
        QVERIFY(f.find<AnimationWidget>("Animation1"));
        QVERIFY(f.find<QProgressBar>("ProgressBar3"));
        QVERIFY(f.find<QLabel>("anaSTATUS")->text().isEmpty());
        QVERIFY(f.find<HttpControl>("HTTP8"));

        // The last field is the tick on a fresh tab: the five page sections start ticked, while
        // the options and "Ignore all tags" start clear.
        const struct
        {
            const char *name;
            const char *caption;
            bool ticked;
        } boxes[] = {
            {"Check22", "View results in browser", false},  {"Check13", "Print results immediately", false},
            {"Check16", "Ignore numbers and numeric words", false}, {"Check7", "Title", true},
            {"Check10", "Headings", true},                   {"Check11", "Keywords", true},
            {"Check12", "Description", true},                {"Check20", "ALT", true},
            {"Check19", "Ignore all tags", false},
        };
        for (const auto &b : boxes) {
            const QCheckBox *box = f.find<QCheckBox>(b.name);
            QVERIFY2(box, b.name);
            QCOMPARE(box->text(), QLatin1String(b.caption));
            QCOMPARE(box->isChecked(), b.ticked);
        }
        QVERIFY(f.find<QGroupBox>("Frame23")->findChild<QCheckBox *>(QStringLiteral("Check7")));

        QStringList headings;
        for (int c = 0; c < f.wordColumns(); ++c)
            headings << f.heading(c);
        // The order matters beyond this case: rows() gives cells by position, and columns for
        // custom tags follow these eight, from index 8 on.
        QCOMPARE(headings, (QStringList{"Word", "Body", "%", "Title", "Keywords", "Description", "Headings", "ALT"}));
        QCOMPARE(f.wordRows(), 0);

        const QTabWidget *tabs = f.find<QTabWidget>("SSTab6");
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Analysis"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Tags"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("Custom"));
        QVERIFY(f.find<QListWidget>("List8"));
        QVERIFY(f.find<QLineEdit>("Text28"));
        QCOMPARE(f.find<QPushButton>("Command26")->text(), QStringLiteral("Add"));
        QCOMPARE(f.find<QPushButton>("Command27")->text(), QStringLiteral("Remove"));
        const QTreeWidget *pairs = f.find<QTreeWidget>("ListView3");
        QCOMPARE(pairs->headerItem()->text(0), QStringLiteral("Start"));
        QCOMPARE(pairs->headerItem()->text(1), QStringLiteral("End"));
        QVERIFY(f.find<QLineEdit>("Text26"));
        QVERIFY(f.find<QLineEdit>("Text27"));
        QCOMPARE(f.find<QPushButton>("Command22")->text(), QStringLiteral("Add"));
        QCOMPARE(f.find<QPushButton>("Command23")->text(), QStringLiteral("Remove"));
    }

    // Follows the button through an empty box, one letter and an empty box again. Return in the
    // empty box must bring up no message.
    void analyzeFollowsThePageBox()
    {
        Fixture f;
        auto *page = f.find<QLineEdit>("Text22");
        auto *analyze = f.find<QPushButton>("Command35");
        f.tab->show();
        page->setFocus();
        QTest::keyClick(page, Qt::Key_Return);
        QVERIFY(f.tc.env.dialogs.shown().isEmpty());
        QTest::keyClick(page, Qt::Key_A);
        QVERIFY(analyze->isEnabled());
        QTest::keyClick(page, Qt::Key_Backspace);
        QVERIFY(!analyze->isEnabled());
    }

    // Return must do the same as a click on Analyze.
    void enterInThePageBoxStartsAnalyze()
    {
        Fixture f;
        f.tab->show();
        auto *page = f.find<QLineEdit>("Text22");
        page->setText(f.localPage("<p>enter</p>"));
        page->setFocus();
        f.tc.env.dialogs.answerMessage(MsgAnswer::No);
        QTest::keyClick(page, Qt::Key_Return);
        // The run must be under way as soon as the key event returns, while its end needs the
        // event loop; both are checked apart.
        QVERIFY(f.tab->isRunning());
        QVERIFY(waitUntil([&f] { return !f.tab->isRunning(); }));
        QCOMPARE(f.rows(), QStringList{"enter|1|100."});
    }

    void browse()
    {
        Fixture f;
        auto *page = f.find<QLineEdit>("Text22");
        page->setText(QStringLiteral("kept"));
        // No value stands for a cancelled file dialog; the text already in the box must survive
        // it.
        f.tc.env.dialogs.answerOpen(std::nullopt);
        f.find<QToolButton>("Command15")->click();
        QCOMPARE(page->text(), QStringLiteral("kept"));
        const ScriptedDialogs::Shown shown = f.tc.env.dialogs.shown().last();
        QCOMPARE(shown.kind, ScriptedDialogs::Kind::Open);
        QCOMPARE(shown.title, QStringLiteral("Choose a file to analyze."));
        QCOMPARE(shown.filter, QStringLiteral("HTML files (*.htm; *.html)|*.htm; *.html"));

        f.tc.env.dialogs.answerOpen(QStringLiteral("/home/user/site/index.html"));
        f.find<QToolButton>("Command15")->click();
        QCOMPARE(page->text(), QStringLiteral("/home/user/site/index.html"));
        QVERIFY(f.find<QPushButton>("Command35")->isEnabled());
    }

    // Greying must leave the ticks alone, since the run goes by the ticks and not by whether a box
    // is enabled.
    void ignoreAllTagsOnlyGreysTheBoxes()
    {
        Fixture f;
        auto *ignoreAll = f.find<QCheckBox>("Check19");
        // One box is cleared beforehand, so that a change which ticked or cleared the whole group
        // would show up in the checks below.
        f.find<QCheckBox>("Check10")->setChecked(false);
        ignoreAll->click();
        for (const char *name : {"Check7", "Check10", "Check11", "Check12", "Check20"})
            QVERIFY2(!f.find<QCheckBox>(name)->isEnabled(), name);
        QVERIFY(f.find<QCheckBox>("Check7")->isChecked());
        QVERIFY(!f.find<QCheckBox>("Check10")->isChecked());

        // A run still counts every ticked section.
        f.analyze(f.localPage("<title>Tt</title><h1>Hh</h1>body"));
        // The title word is counted although its box is grey. "hh" is absent because Headings was
        // cleared, and it does not fall into the body either: "body" alone makes up the 100
        // percent.
        QCOMPARE(f.rows(), (QStringList{"body|1|100.", "tt|||1"}));

        ignoreAll->click();
        for (const char *name : {"Check7", "Check10", "Check11", "Check12", "Check20"})
            QVERIFY2(f.find<QCheckBox>(name)->isEnabled(), name);
    }

    void ignoreWords()
    {
        Fixture f;
        auto *list = f.find<QListWidget>("List8");
        auto *box = f.find<QLineEdit>("Text28");
        auto *add = f.find<QPushButton>("Command26");
        // Add with an empty box must put nothing into the list.
        add->click();
        QCOMPARE(list->count(), 0);
        for (const char *w : {"zebra", "Apple", "mango", "mango"}) {
            box->setText(QLatin1String(w));
            add->click();
        }
        QVERIFY(box->text().isEmpty());
        QStringList entries;
        for (int i = 0; i < list->count(); ++i)
            entries << list->item(i)->text();
        // The list sorts its entries and keeps duplicates, so "mango" added twice stands there
        // twice.
        QCOMPARE(entries, (QStringList{"Apple", "mango", "mango", "zebra"}));
        // The last equal entry is the selected one.
        QCOMPARE(list->currentRow(), 2);

        // Takes out the selected second "mango" and leaves "Apple", "mango" and "zebra".
        f.find<QPushButton>("Command27")->click();
        QCOMPARE(list->count(), 3);
        // Clearing the selection leaves the list's current row in place, so this shows that Remove
        // goes by the selection: with nothing selected it removes nothing.
        list->clearSelection();
        f.find<QPushButton>("Command27")->click();
        QCOMPARE(list->count(), 3);

        // Entries are compared as typed: "Apple" never matches "apple".
        f.analyze(f.localPage("apple mango zebra kiwi"));
        // "mango" and "zebra" are left out of the table but still count in the total: one word of
        // four is 25 percent, not one of two.
        QCOMPARE(f.rows(), (QStringList{"apple|1|25.", "kiwi|1|25."}));
    }

    // Return adds the word and leaves the focus in the box, so that the next word can be typed
    // straight away.
    void enterInTheIgnoreBoxAdds()
    {
        Fixture f;
        f.showActive();
        auto *box = f.find<QLineEdit>("Text28");
        box->setFocus();
        box->setText(QStringLiteral("word"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(f.find<QListWidget>("List8")->count(), 1);
        QVERIFY(box->hasFocus());
    }

    void tagPairs()
    {
        Fixture f;
        // The tag boxes are on the third page, and a widget on a hidden page cannot take the focus
        // that the steps below depend on.
        f.find<QTabWidget>("SSTab6")->setCurrentIndex(2);
        f.showActive();
        auto *list = f.find<QTreeWidget>("ListView3");
        auto *start = f.find<QLineEdit>("Text26");
        auto *end = f.find<QLineEdit>("Text27");
        auto *add = f.find<QPushButton>("Command22");

        // Remove with nothing selected answers with a message instead of doing nothing, unlike the
        // Remove of the ignore list.
        f.find<QPushButton>("Command23")->click();
        const ScriptedDialogs::Shown shown = f.tc.env.dialogs.shown().last();
        QCOMPARE(shown.text, QStringLiteral("You must select and item from the list before you can remove it."));
        QCOMPARE(shown.icon, MsgIcon::Exclamation);
        QCOMPARE(shown.title, QStringLiteral("Tarnwick"));

        // Two empty boxes still give an entry; the pair list takes an empty pair where the ignore
        // list takes no empty word.
        add->click();
        QCOMPARE(list->topLevelItemCount(), 1);
        QVERIFY(list->topLevelItem(0)->text(0).isEmpty());

        // Focus in the empty start box fills in "<>" and puts the cursor at 1, between the
        // brackets, so that typing "strong" gives "<strong>".
        start->setFocus();
        QCOMPARE(start->text(), QStringLiteral("<>"));
        QCOMPARE(start->cursorPosition(), 1);
        QTest::keyClicks(start, QStringLiteral("strong"));
        // Entering the empty end box derives its text from the start box by putting a slash after
        // the opening bracket: "<strong>" gives "</strong>".
        end->setFocus();
        QCOMPARE(start->text(), QStringLiteral("<strong>"));
        QCOMPARE(end->text(), QStringLiteral("</strong>"));
        add->click();
        QVERIFY(start->text().isEmpty() && end->text().isEmpty());

        // Attributes are carried over too: what follows the bracket is taken as it stands, so "<a
        // class=x>" gives "</a class=x>".
        start->setText(QStringLiteral("<a class=x>"));
        start->setFocus();
        end->setFocus();
        QCOMPARE(end->text(), QStringLiteral("</a class=x>"));
        // Text already in the end box is kept: with "</q" there and "abc" in the start box,
        // entering the end box gives "</qabc".
        start->setText(QStringLiteral("abc"));
        end->setText(QStringLiteral("</q"));
        // The end box still has the focus from the step before. Without this detour the next
        // setFocus() would change nothing and the end text would not be worked out again.
        start->setFocus();
        end->setFocus();
        QCOMPARE(end->text(), QStringLiteral("</qabc"));

        // Removes the empty pair, which stands first; the "<strong>" pair must remain.
        list->setCurrentItem(list->topLevelItem(0));
        f.find<QPushButton>("Command23")->click();
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("<strong>"));

        // After a heading click the list stays sorted by its start tags.
        list->header()->sectionClicked(1);
        start->setText(QStringLiteral("<b>"));
        end->setText(QStringLiteral("</b>"));
        add->click();
        // "<b>" was added last and yet stands first, since it sorts before "<strong>".
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("<b>"));
        QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("<strong>"));
    }

    // A pair gets its column once a page has text inside it, and the column then stays for later
    // runs even if they find nothing for it.
    void customColumnsStayFromRunToRun()
    {
        Fixture f;
        auto *list = f.find<QTreeWidget>("ListView3");
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{"<b>", "</b>"}));
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{"<i>", "</i>"}));
        f.analyze(f.localPage("<b>Bold words</b> plain"));
        // Eight fixed columns and one for the bold pair; the page has no italic text, so that pair
        // adds none yet.
        QCOMPARE(f.wordColumns(), 9);
        QCOMPARE(f.heading(8), QStringLiteral("<b></b>"));
        // Words inside the custom pair count in its column, at index 8, and not in the body. That
        // leaves "plain" as the one body word, with 100 percent.
        QCOMPARE(f.rows(), (QStringList{"plain|1|100.", "bold||||||||1", "words||||||||1"}));
        f.analyze(f.localPage("<i>it</i>"));
        QCOMPARE(f.wordColumns(), 10);
        QCOMPARE(f.heading(9), QStringLiteral("<i></i>"));
        // The new column is at index 9; the column at index 8 is kept and stays empty for this
        // page.
        QCOMPARE(f.rows(), QStringList{"it|||||||||1"});
        const QByteArray report = readBytes(f.temporaryReport());
        // The tags must be escaped in the report, or a browser would take the heading for markup.
        // Both columns appear although the second page uses one of the pairs.
        QVERIFY(report.contains("<b>CUSTOM - &lt;b&gt;&lt;/b&gt;</b></font></p></td>"));
        QVERIFY(report.contains("<b>CUSTOM - &lt;i&gt;&lt;/i&gt;</b></font></p></td>"));
    }

    // Takes a UTF-8 page through the whole run with browser view and printing ticked, then checks
    // the table, the report, what was opened and the state the tab is left in.
    void localPageEndToEnd()
    {
        Fixture f;
        f.find<QCheckBox>("Check22")->setChecked(true);
        f.find<QCheckBox>("Check13")->setChecked(true);
        const QString page = f.localPage(QString::fromUtf8("<html><head><title>Caf\u00E9 Page</title></head>"
                                                           "<body><p>caf\u00E9 au lait, caf\u00E9 noir</p></body></html>")
                                             .toUtf8());
        f.analyze(page);
        // The body has five words, two of them "café": 2 of 5 is 40 percent and each other word
        // has 20. The final 1 in the first row is the title count.
        QCOMPARE(f.rows(), (QStringList{QString::fromUtf8("caf\u00E9|2|40.|1"), "au|1|20.", "lait|1|20.", "noir|1|20.",
                                        "page|||1"}));
        const ScriptedDialogs::Shown save = f.tc.env.dialogs.shown().first();
        QCOMPARE(save.text, MSG_SAVE);
        QCOMPARE(save.title, QStringLiteral("Save Report?"));
        QCOMPARE(save.buttons, MsgButtons::YesNo);
        // The page is small, so the save question is the one box of this run.
        QCOMPARE(f.tc.env.dialogs.shown().size(), 1);

        const QByteArray report = readBytes(f.temporaryReport());
        QVERIFY(report.contains("<title>Analysis Report</title>"));
        QVERIFY(report.contains("Analysis Report for<br><a href='" + page.toLatin1() + "'>"));
        // The page held the é as two UTF-8 bytes; the report must hold it as the single byte E9.
        QVERIFY(report.contains(">caf\xE9</font></p></td>"));
        QVERIFY(QFile::exists(f.tc.env.resource(QStringLiteral("tmp_stripfile.dat"))));
        QVERIFY(!QFile::exists(f.tc.env.resource(QStringLiteral("tmp_stripfile.TXT"))));

        const QList<RecordingShell::Opened> &opened = f.tc.env.shell.opened();
        // Viewing and printing are two separate calls to the shell, in this order: first the
        // report is opened, then the verb "Print" is used.
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(0).target, f.temporaryReport());
        QCOMPARE(opened.at(1).verb, QStringLiteral("Print"));

        QVERIFY(f.find<QLabel>("anaSTATUS")->text().isEmpty());
        // The tab is not shown in this case, so isVisible() would be false in either state.
        // isHidden() tells whether the widget itself was hidden.
        QVERIFY(f.find<QProgressBar>("ProgressBar3")->isHidden());
        QVERIFY(f.find<AnimationWidget>("Animation1")->isHidden());
        QVERIFY(!f.find<AnimationWidget>("Animation1")->isPlaying());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(f.find<QPushButton>("Command35")->isEnabled());
    }

    // With both boxes clear the report is still written, but nothing is handed to the shell.
    void nothingOpenedWithoutTheBoxes()
    {
        Fixture f;
        f.analyze(f.localPage("words"));
        QVERIFY(QFile::exists(f.temporaryReport()));
        QVERIFY(f.tc.env.shell.opened().isEmpty());
    }

    void busyAnimationPlaysDuringTheRun()
    {
        Fixture f;
        // The case has a program folder of its own, so the picture is copied there from the source
        // tree for the widget to have something to play.
        writeFile(f.tc.env.resource(QStringLiteral("fndfle.gif")),
                  readBytes(QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/fndfle.gif")));
        bool playing = false;
        bool shownDuringRun = false;
        // Large enough for the progress to move: yes to the size question,
        // no to the save question.
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        f.tc.env.dialogs.answerMessage(MsgAnswer::No);
        const auto *animation = f.find<AnimationWidget>("Animation1");
        // 600,000 bytes, far above the size from which the question about large files comes.
        f.find<QLineEdit>("Text22")->setText(f.localPage(QByteArray("word ").repeated(120000)));
        // Look at the animation when the progress first shows.
        connect(f.find<QProgressBar>("ProgressBar3"), &QProgressBar::valueChanged, [&] {
            // Both flags stay true once set. The progress changes several times, and a late change
            // that finds the animation stopped must not undo what an earlier one saw.
            playing = playing || animation->isPlaying();
            shownDuringRun = shownDuringRun || animation->isVisible() || !animation->isHidden();
        });
        f.find<QPushButton>("Command35")->click();
        QVERIFY(waitUntil([&f] { return !f.tab->isRunning(); }));
        QVERIFY(playing);
        QVERIFY(shownDuringRun);
        QVERIFY(!animation->isPlaying());
    }

    // The two sizes stand on either side of the limit: 35,840 bytes, which is 35 times 1,024,
    // still pass without a question, and one byte more brings it up.
    void largeLocalFileAsksFirst_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("asked");
        QTest::newRow("35,840 bytes") << 35840 << false;
        QTest::newRow("35,841 bytes") << 35841 << true;
    }
    void largeLocalFileAsksFirst()
    {
        QFETCH(int, size);
        QFETCH(bool, asked);
        Fixture f;
        // Fills up to the exact size: 35,841 / 5 gives 7,168 words, or 35,840 bytes, and one "x"
        // makes up the rest. For 35,840 nothing is added.
        QByteArray bytes = QByteArray("word ").repeated(size / 5);
        bytes += QByteArray(size - bytes.size(), 'x');
        const QString page = f.localPage(bytes);
        // This one No goes to whichever question comes first: it declines the large file, or it
        // turns down saving the report of the smaller one.
        f.tc.env.dialogs.answerMessage(MsgAnswer::No);
        f.analyze(page, false);
        const ScriptedDialogs::Shown first = f.tc.env.dialogs.shown().first();
        if (asked) {
            QCOMPARE(first.text, QStringLiteral("The file you are about to analyze is quite large. This analasis may "
                                                "take quite a while, and Tarnwick may appear to 'hang'. Do you wish to "
                                                "continue?"));
            QCOMPARE(first.buttons, MsgButtons::YesNo);
            QCOMPARE(first.icon, MsgIcon::None);
            QCOMPARE(first.title, QStringLiteral("Tarnwick"));
            // Declining ends the run before the save question, so there is no second box, no word
            // and no report.
            QCOMPARE(f.tc.env.dialogs.shown().size(), 1);
            QCOMPARE(f.wordRows(), 0);
            QVERIFY(!QFile::exists(f.temporaryReport()));
        } else {
            QCOMPARE(first.text, MSG_SAVE);
            QVERIFY(f.wordRows() > 0);
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    void largeLocalFileAnalysedOnYes()
    {
        Fixture f;
        // 8,000 words of 5 bytes make 40,000 bytes, above the limit, so the Yes goes to the size
        // question and the No to the save question.
        const QString page = f.localPage(QByteArray("word ").repeated(8000));
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        f.tc.env.dialogs.answerMessage(MsgAnswer::No);
        f.analyze(page, false);
        QCOMPARE(f.rows(), QStringList{"word|8000|100."});
    }

    // The missing file is noticed before the save question, so the single box shows the error
    // number and its text, and the wait cursor must be gone again.
    void missingLocalFile()
    {
        Fixture f;
        f.analyze(f.tc.env.folder() + QStringLiteral("/none.html"), false);
        QCOMPARE(f.tc.env.dialogs.messages(), QStringList{"53, File not found"});
        QCOMPARE(f.tc.env.dialogs.shown().first().icon, MsgIcon::None);
        QVERIFY(!QApplication::overrideCursor());
    }

    // Cancelling the file dialog leads back to the save question and does not end the run. The
    // answers therefore come in pairs: Yes and cancel, then Yes and a name.
    void cancelledSaveDialogAsksAgain()
    {
        Fixture f;
        const QString chosen = f.tc.env.folder() + QStringLiteral("/mine.html");
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        f.tc.env.dialogs.answerSave(std::nullopt);
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        f.tc.env.dialogs.answerSave(chosen);
        f.analyze(f.localPage("saved words"), false);
        QCOMPARE(f.tc.env.dialogs.messages(), (QStringList{MSG_SAVE, MSG_SAVE}));
        QVERIFY(readBytes(chosen).contains(">saved</font></p></td>"));
        // The report went to the chosen file, so the temporary one must not be written as well.
        QVERIFY(!QFile::exists(f.temporaryReport()));
    }

    // A folder that does not exist brings the save question back once, and the second choice is
    // then used. The page is still counted as usual: two words with 50 percent each.
    void missingReportFolderAsksOnceMore()
    {
        Fixture f;
        const QString missing = f.tc.env.folder() + QStringLiteral("/no/such/r.html");
        const QString good = f.tc.env.folder() + QStringLiteral("/good.html");
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        f.tc.env.dialogs.answerSave(missing);
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        f.tc.env.dialogs.answerSave(good);
        f.analyze(f.localPage("second try"), false);
        QCOMPARE(f.tc.env.dialogs.messages(), (QStringList{MSG_SAVE, MSG_SAVE}));
        QVERIFY(readBytes(good).contains(">second</font></p></td>"));
        QCOMPARE(f.rows(), (QStringList{"second|1|50.", "try|1|50."}));
    }

    // The second failure in a row is final: the user sees the question twice and then the error,
    // and the tab must still stop its animation and give the cursor back.
    void missingReportFolderTwiceEnds()
    {
        Fixture f;
        const QString missing = f.tc.env.folder() + QStringLiteral("/no/such/r.html");
        for (int i = 0; i < 2; ++i) {
            f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
            f.tc.env.dialogs.answerSave(missing);
        }
        f.analyze(f.localPage("words"), false);
        QCOMPARE(f.tc.env.dialogs.messages(), (QStringList{MSG_SAVE, MSG_SAVE, "Path not found"}));
        QVERIFY(!f.find<AnimationWidget>("Animation1")->isPlaying());
        QVERIFY(f.find<AnimationWidget>("Animation1")->isHidden());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Follows a page in windows-1252 from a local server through check, transfer, count and
    // report.
    void webPageEndToEnd()
    {
        Fixture f;
        TestHttpServer server;
        QVERIFY(server.listen());
        TestHttpServer::Response page;
        page.contentType = "text/html; charset=windows-1252";
        page.body = "<html><head><title>Web Caf\xE9</title></head><body>" + QByteArray("caf\xE9 ").repeated(400)
                    + "</body></html>";
        // The 2,062 bytes go out in five chunks with pauses between them, so that the transfer
        // lasts long enough for the status text to be seen.
        page.chunkSize = 512;
        page.chunkDelayMs = 5;
        server.route(QStringLiteral("/page.html"), [page](const TestHttpServer::Request &) { return page; });

        // The status label is empty again when the run ends, so its text is collected whenever
        // data arrives and looked at afterwards.
        QStringList transferTexts;
        auto *status = f.find<QLabel>("anaSTATUS");
        connect(f.find<HttpControl>("HTTP8"), &HttpControl::DataArrived, status,
                [&] { transferTexts << status->text(); });
        f.analyze(server.url(QStringLiteral("/page.html")));

        // A web page costs two requests: a HEAD as the check, then a GET for the page itself.
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().at(0).method, QByteArray("HEAD"));
        QCOMPARE(server.requests().at(1).method, QByteArray("GET"));
        QVERIFY(!transferTexts.isEmpty());
        QVERIFY(transferTexts.last().endsWith(QLatin1String(" Bytes Transferred")));
        // The last text must name the whole body, which shows that the byte count adds up across
        // the chunks.
        QCOMPARE(transferTexts.last(), QString::number(page.body.size()) + QStringLiteral(" Bytes Transferred"));
        QVERIFY(status->text().isEmpty());
        // The byte E9 has to be read by the declared character set for "café" to come out. It
        // stands 400 times in the body and once in the title, next to "web".
        QCOMPARE(f.rows(), (QStringList{QString::fromUtf8("caf\u00E9|400|100.|1"), "web|||1"}));
        QVERIFY(readBytes(f.temporaryReport()).contains("<a href='" + server.url(QStringLiteral("/page.html")).toLatin1()));
    }

    // An https address must go the way of the web pages. Taken for a file name it would end with
    // "53, File not found" instead.
    void httpsAddressIsAWebPage()
    {
        Fixture f;
        // Nothing listens there: the HEAD fails as a web request would.
        f.analyze(QStringLiteral("https://127.0.0.1:1/page.html"), false);
        QCOMPARE(f.tc.env.dialogs.messages(),
                 QStringList{"The domain you entered is incorrect. Please try again."});
    }

    void headAnswerDecides_data()
    {
        QTest::addColumn<int>("headStatus");
        QTest::addColumn<int>("getStatus");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("rows");
        // A 404 at the check ends the run before the save question. A 500 does not: its page is
        // fetched and counted, so "Server error" gives two words with 50 percent each.
        QTest::newRow("404 on HEAD stops") << 404 << 200 << QStringList{MSG_PAGE_MISSING} << QStringList{};
        QTest::newRow("500 page analysed with what it sent")
            << 500 << 500 << QStringList{MSG_SAVE} << QStringList{"server|1|50.", "error|1|50."};
        QTest::newRow("404 on GET after a good HEAD")
            << 200 << 404 << QStringList{MSG_SAVE, MSG_PAGE_MISSING} << QStringList{};
    }
    void headAnswerDecides()
    {
        QFETCH(int, headStatus);
        QFETCH(int, getStatus);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, rows);
        Fixture f;
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/p"), [=](const TestHttpServer::Request &r) {
            // Method and status are matched here, so that the check and the fetch can get
            // different answers from one address.
            TestHttpServer::Response response;
            response.status = r.method == "HEAD" ? headStatus : getStatus;
            response.reason = TestHttpServer::reasonFor(response.status);
            response.body = "<p>Server error</p>";
            return response;
        });
        // An answer is queued only where the save question will be asked; a 404 at the HEAD ends
        // the run before it.
        if (headStatus != 404)
            f.tc.env.dialogs.answerMessage(MsgAnswer::No);
        f.analyze(server.url(QStringLiteral("/p")), false);
        QCOMPARE(f.tc.env.dialogs.messages(), messages);
        QCOMPARE(f.rows(), rows);
        // One request means that no GET followed the failed check.
        QCOMPARE(server.requests().size(), headStatus == 404 ? 1 : 2);
        // The report must exist exactly in the rows that expect words in the table.
        QCOMPARE(QFile::exists(f.temporaryReport()), !rows.isEmpty());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(f.find<AnimationWidget>("Animation1")->isHidden());
    }

    // Binding a port and closing it again yields a number that was free a moment ago, so the
    // connection is refused rather than left waiting.
    void unreachableHost()
    {
        Fixture f;
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        f.analyze(QStringLiteral("http://127.0.0.1:%1/").arg(port), false);
        QCOMPARE(f.tc.env.dialogs.messages(), QStringList{"The domain you entered is incorrect. Please try again."});
        QCOMPARE(f.tc.env.dialogs.shown().first().icon, MsgIcon::Information);
        QVERIFY(!QApplication::overrideCursor());
    }

    // The server answers the check and then falls silent, so the stall limit of 1 s has to end the
    // run.
    void serverFallsSilentBeforeTheFetch()
    {
        Fixture f;
        // Viewing is ticked on purpose: after a failed fetch nothing may be opened even so.
        f.find<QCheckBox>("Check22")->setChecked(true);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/quiet"), [](const TestHttpServer::Request &r) {
            TestHttpServer::Response response;
            response.stall = r.method == "GET";
            return response;
        });
        QElapsedTimer timer;
        timer.start();
        f.analyze(server.url(QStringLiteral("/quiet")));
        // A wide bound for slow machines; it tells a run ended by its limit from one that goes on
        // waiting.
        QVERIFY(timer.elapsed() < 15000);
        // The save question comes before the fetch, so the user has already answered it when the
        // transfer fails.
        QCOMPARE(f.tc.env.dialogs.messages(),
                 (QStringList{MSG_SAVE, "The URL you entered is incorrect. Please try again."}));
        QCOMPARE(f.wordRows(), 0);
        QVERIFY(f.tc.env.shell.opened().isEmpty());
        QVERIFY(f.find<QLabel>("anaSTATUS")->text().isEmpty());
        QVERIFY(f.find<QProgressBar>("ProgressBar3")->isHidden());
    }

    // Tries to start a second analysis from inside the first one's transfer, both by the button
    // and by a direct call.
    void noSecondAnalysisWhileOneRuns()
    {
        Fixture f;
        TestHttpServer server;
        QVERIFY(server.listen());
        TestHttpServer::Response page;
        page.body = QByteArray("slow ").repeated(400);
        // 2,000 bytes in chunks of 100 make 20 pieces, 10 ms apart, so the data arrives while the
        // run is clearly under way.
        page.chunkSize = 100;
        page.chunkDelayMs = 10;
        server.route(QStringLiteral("/slow"), [page](const TestHttpServer::Request &) { return page; });
        bool triedDuringRun = false;
        auto *button = f.find<QPushButton>("Command35");
        connect(f.find<HttpControl>("HTTP8"), &HttpControl::DataArrived, f.tab.get(), [&] {
            // The signal comes more than once, and one attempt is enough.
            if (triedDuringRun)
                return;
            triedDuringRun = true;
            QVERIFY(f.tab->isRunning());
            QVERIFY(!button->isEnabled());
            // Neither the button nor the command starts another run.
            button->click();
            // The direct call passes by the disabled button, so the tab must refuse it by itself
            // while a run is going on.
            f.tab->analyze();
        });
        int finished = 0;
        connect(f.tab.get(), &AnalyzerTab::analysisFinished, [&finished] { ++finished; });
        f.analyze(server.url(QStringLiteral("/slow")));
        QVERIFY(triedDuringRun);
        QCOMPARE(finished, 1);
        // One run makes two requests, HEAD and GET; a second run would have added to them.
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(f.rows(), QStringList{"slow|400|100."});
        QVERIFY(button->isEnabled());
    }

    // The host name ends in .invalid, a domain reserved so that it does not resolve. The page can
    // therefore have come through the proxy alone.
    void requestsGoThroughTheProxy()
    {
        Fixture f;
        TestHttpServer proxy;
        QVERIFY(proxy.listen());
        proxy.serve(QStringLiteral("/via"), "<p>proxied</p>");
        // The proxy settings are saved after the fixture has built its tab, so they must be read
        // when a run starts and not when the tab is made.
        f.tc.env.appSettings.SaveSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), QStringLiteral("UseProxy"),
                                         QStringLiteral("1"));
        f.tc.env.appSettings.SaveSetting(QStringLiteral("TRK"), QStringLiteral("Settings"),
                                         QStringLiteral("ProxyServer"), QStringLiteral("127.0.0.1"));
        f.tc.env.appSettings.SaveSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), QStringLiteral("ProxyPort"),
                                         QString::number(proxy.port()));
        f.analyze(QStringLiteral("http://far.example.invalid/via"));
        QCOMPARE(proxy.requests().size(), 2);
        QVERIFY(proxy.requests().at(1).viaProxy());
        QCOMPARE(f.rows(), QStringList{"proxied|1|100."});
    }

    // A port that is no number ends the run with one box, which names the bad value, so that the
    // user can find the setting. No save question is asked first.
    void badProxyPortStopsWithItsDescription()
    {
        Fixture f;
        f.tc.env.appSettings.SaveSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), QStringLiteral("UseProxy"),
                                         QStringLiteral("1"));
        f.tc.env.appSettings.SaveSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), QStringLiteral("ProxyPort"),
                                         QStringLiteral("eighty"));
        f.analyze(QStringLiteral("http://127.0.0.1:1/"), false);
        QCOMPARE(f.tc.env.dialogs.messages().size(), 1);
        QVERIFY(f.tc.env.dialogs.lastMessage().startsWith(QLatin1String("Type mismatch")));
        QVERIFY(f.tc.env.dialogs.lastMessage().contains(QLatin1String("proxy port \"eighty\"")));
    }

    void wordTableSortsAsNumbers()
    {
        Fixture f;
        // The counts 9, 10 and 85 are chosen because text order differs from number order: as
        // descending texts they would stand 9, 85, 10. The two title words have no body count.
        f.analyze(f.localPage("<title>b a</title>" + QByteArray("nine ").repeated(9) + QByteArray("ten ").repeated(10)
                              + QByteArray("many ").repeated(85)));
        const auto words = [&f] {
            QStringList out;
            for (int i = 0; i < f.wordRows(); ++i)
                out << f.cell(i, 0);
            return out;
        };
        // A fresh table is sorted by body count, highest first; words without one come last.
        QCOMPARE(words(), (QStringList{"many", "ten", "nine", "b", "a"}));
        QHeaderView *header = f.wordTable()->header();
        // Word keeps the direction (descending), a second click turns it.
        header->sectionClicked(0);
        QCOMPARE(words(), (QStringList{"ten", "nine", "many", "b", "a"}));
        header->sectionClicked(0);
        QCOMPARE(words(), (QStringList{"a", "b", "many", "nine", "ten"}));
        header->sectionClicked(1);
        // Another column takes over the current direction, here ascending: the empty cells come
        // first, then 9, 10 and 85.
        QCOMPARE(words(), (QStringList{"a", "b", "nine", "ten", "many"}));
        header->sectionClicked(1);
        // Turning the direction keeps "a" before "b": rows that compare equal stay in the order
        // they had, so the sort must be a stable one.
        QCOMPARE(words(), (QStringList{"many", "ten", "nine", "a", "b"}));
        header->sectionClicked(2);
        // The shares of 81.7, 9.6 and 8.7 percent must sort as numbers as well; as texts, "9.6"
        // would come before "81.7".
        QCOMPARE(words(), (QStringList{"many", "ten", "nine", "a", "b"}));
        header->sectionClicked(3);
        // Only the title words have a count in this column, so just the first two rows are
        // compared.
        QCOMPARE(words().mid(0, 2), (QStringList{"a", "b"}));
    }

    // An open question in one tab must not block the work of another; the answer is held back
    // while a separate GET runs from start to end.
    void heldSaveQuestionHoldsNoOtherRun()
    {
        Fixture f;
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/other"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response response;
            response.body = "<html>other</html>";
            response.delayMs = 500;
            return response;
        });
        // The user takes their time over "Do you wish to save this report?".
        f.tc.env.dialogs.holdAnswers(true);
        f.tc.env.dialogs.answerMessage(MsgAnswer::No);
        f.find<QLineEdit>("Text22")->setText(f.localPage("<p>held words</p>"));
        f.find<QPushButton>("Command35")->click();
        // Goes on only when the box is really open, so the GET below runs entirely while the
        // question waits.
        QVERIFY(waitUntil([&f] { return f.tc.env.dialogs.held() == 1; }, 5000));
        QCOMPARE(f.tc.env.dialogs.lastMessage(), MSG_SAVE);

        TimedGet other;
        other.start(server.url(QStringLiteral("/other")));
        QVERIFY(waitUntil([&other] { return other.task.isDone(); }, 10000));
        QCOMPARE(other.error.number, 0);
        // The server itself takes 500 ms; the other 3 s are slack for slow machines.
        QVERIFY2(other.tookMs < 500 + 3000, qPrintable(QString::number(other.tookMs)));
        // The analysis must still stand at its question here, or the GET would not have run beside
        // it.
        QVERIFY(f.tab->isRunning());
        QCOMPARE(f.tc.env.dialogs.held(), 1);

        // Hands over the held No, after which the analysis goes on to its table and its temporary
        // report.
        f.tc.env.dialogs.release();
        QVERIFY(waitUntil([&f] { return !f.tab->isRunning(); }));
        QCOMPARE(f.rows(), (QStringList{"held|1|50.", "words|1|50."}));
        QVERIFY(QFile::exists(f.temporaryReport()));
    }

    // Times the same analysis alone and beside a run that does not end by itself. Time and rows
    // must agree, so the tab may not wait for the other run's event loop.
    void analysisEndsBesideAnEndlessRun()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/slow"), [](const TestHttpServer::Request &r) {
            TestHttpServer::Response response;
            response.body = "<html><head><title>Slow</title></head><body>" + QByteArray("late words ").repeated(200)
                            + "</body></html>";
            // The check is answered at once and the fetch after 2 s, which gives the other run
            // time to start during the wait.
            response.delayMs = r.method == "HEAD" ? 0 : 2000;
            return response;
        });
        server.serve(QStringLiteral("/tick"), "<html>tick</html>");
        const QString page = server.url(QStringLiteral("/slow"));

        // A server that thinks for 2 s is no stalled one here.
        Fixture alone(10);
        QElapsedTimer clock;
        clock.start();
        alone.analyze(page);
        const qint64 aloneMs = clock.elapsed();
        // 200 times "late words" makes 400 body words, 50 percent each; "slow" comes from the
        // title.
        QCOMPARE(alone.rows(), (QStringList{"late|200|50.", "words|200|50.", "slow|||1"}));

        // A Web-Monitor-like run starts while the analysis waits for its
        // page, and goes on.
        Fixture f(10);
        EndlessRun other(server.url(QStringLiteral("/tick")), 100);
        // Set before analyze(), which does not return until the run is over; the timer fires
        // inside that wait, 300 ms into it.
        QTimer::singleShot(300, [&other] { other.start(); });
        clock.start();
        f.analyze(page);
        const qint64 besideMs = clock.elapsed();
        // Shows that the two really overlapped: the other run has done checks of its own and is
        // still going.
        QVERIFY(other.running());
        QVERIFY(other.checks() > 0);
        other.stop();
        QVERIFY2(besideMs < aloneMs + 3000, qPrintable(QStringLiteral("%1 ms beside, %2 alone").arg(besideMs).arg(aloneMs)));
        QCOMPARE(f.rows(), alone.rows());
        // stop() does not end the run on the spot, so its end is awaited while the server still
        // exists.
        QVERIFY(waitUntil([&other] { return !other.running(); }, 5000));
    }

    // "2001" and "twenty" are dropped, while "zero" and "2nd" are kept. The dropped words still
    // count in the total, so each remaining one has 1 of 4, or 25 percent.
    void ignoreNumbersBox()
    {
        Fixture f;
        f.find<QCheckBox>("Check16")->setChecked(true);
        f.analyze(f.localPage("2001 twenty zero 2nd"));
        QCOMPARE(f.rows(), (QStringList{"zero|1|25.", "2nd|1|25."}));
    }
};

// The test class is declared in this .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestAnalyzerTab)
#include "testanalyzertab.moc"
