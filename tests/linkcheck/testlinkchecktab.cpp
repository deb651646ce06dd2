// The Link Checker tab offscreen: the depth box, the report options, a
// run through Start with its report, Stop, a second Start during a run,
// closing the program mid-run, and the tree's popup menu.

#include "linkcheck/linkchecktab.h"
#include "linkcheck/linkcrawl.h"
#include "linkcheck/linktree.h"
#include "frame/proxysettings.h"
#include "frame/toolshutdown.h"
#include "platform/settingsstore.h"
#include "tests/linkcheck/fixturesite.h"
#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testtoolcontext.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// What a test starts from: a private environment, the tree's menu and a tab built on them. The
// settings and the menu are in place before the tab is made. Tests that need other network limits
// write them to the same endpoints.ini before they press Start.
class Fixture final
{
public:
    Fixture()
    {
        // Short limits keep failing requests from holding up the tests. A page that is to answer
        // more slowly than the one second of StallTimeout needs a test that raises it first, as
        // several below do with 5 or 10.
        SettingsStore endpoints(tc.env.resource(QStringLiteral("endpoints.ini")));
        endpoints.setValue(QStringLiteral("Network"), QStringLiteral("ConnectTimeout"), QStringLiteral("2"));
        endpoints.setValue(QStringLiteral("Network"), QStringLiteral("StallTimeout"), QStringLiteral("1"));
        tc.env.registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
        tc.env.registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
        // The frame's menu of the tree, as the main window builds it.
        tc.menus.Clear();
        tc.menus.AddItem(QStringLiteral("-Link Checker"), {}, 0, 0, -1, false, true, {});
        tc.menus.AddItem(QStringLiteral("Go to URL"), {}, 0, 0, 6, false, true, QStringLiteral("gotourl"));
        tc.menus.AddItem(QStringLiteral("Send email"), {}, 0, 0, 9, false, true, QStringLiteral("sendmail"));
        tc.menus.Store(QStringLiteral("TreeMnu"));
        tab = std::make_unique<LinkCheckTab>(tc.context);
    }

    template<typename T>
    T *find(const QString &name) const
    {
        // Gives null when no child has both this name and this type. The helpers below pass that
        // on and the tests use the result unchecked, so a renamed widget in the tab ends in a
        // crash here, not in a failed comparison.
        return tab->findChild<T *>(name);
    }
    QLineEdit *startPage() const { return find<QLineEdit>(QStringLiteral("Text4")); }
    QLineEdit *depth() const { return find<QLineEdit>(QStringLiteral("Text3")); }
    QCheckBox *check(const char *name) const { return find<QCheckBox>(QString::fromLatin1(name)); }
    QLineEdit *reportPath() const { return find<QLineEdit>(QStringLiteral("Text25")); }
    QPushButton *startButton() const { return find<QPushButton>(QStringLiteral("Command7")); }
    QPushButton *stopButton() const { return find<QPushButton>(QStringLiteral("Command9")); }
    QTreeWidget *tree() const { return find<QTreeWidget>(QStringLiteral("Tree")); }

    QTreeWidgetItem *item(const QString &text) const
    {
        // Matches the start of the text, since a row linked more than once has "   (Multiple
        // Instances)" after its address. With several matches the first one found counts, so
        // callers pass enough of the address to be unambiguous: "w/p3" would fit p3.html as well
        // as p30.html.
        const QList<QTreeWidgetItem *> found = tree()->findItems(text, Qt::MatchStartsWith | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Message boxes only, oldest first. Save dialogs are recorded in the same list but left out,
    // so a test can tick the report box and still expect an empty list here.
    QStringList messages() const
    {
        QStringList out;
        for (const ScriptedDialogs::Shown &s : tc.env.dialogs.shown()) {
            if (s.kind == ScriptedDialogs::Kind::Message)
                out << s.text;
        }
        return out;
    }

    // Start as the user presses it; the run goes on in the event loop,
    // which this waits in until the run has ended.
    void startAt(const QString &url, int levels)
    {
        startPage()->setText(url);
        depth()->setText(QString::number(levels));
        startButton()->click();
        // If Start is refused or fails at once, the tab isn't running and this returns straight
        // away. A timeout only logs a warning, so the checks in the calling test still go ahead
        // and report what is wrong.
        if (!waitUntil([&] { return !tab->running(); }))
            qWarning("the run did not end");
    }

    // Declared before the tab, so destroyed after it: the tab is built on tc.context and must not
    // outlive it.
    TestToolContext tc;
    std::unique_ptr<LinkCheckTab> tab;
};

// The fixture site, and below its first page a wider part: 40 pages that
// link each other and share an image, some broken, one cut at the page
// limit, and the last answering slowly, so the run lasts while the view
// is looked at.
void serveWideSite(TestHttpServer &server, int slowMs)
{
    // Comes first, because the /a.html served below has to take the place of the plain one from
    // the fixture site. The new page keeps the old links and adds 40 to the w folder.
    serveFixtureSite(server);
    QByteArray a = "<html><title>A</title><a href=\"c.html\">C</a> <a href=\"index.html\">home</a>"
                   " <a href=\"sub/b.html\">B</a> <img src=\"img/ok.png\">\n";
    for (int i = 0; i < 40; ++i)
        a += "<a href=\"w/p" + QByteArray::number(i) + ".html\">w" + QByteArray::number(i) + "</a>\n";
    server.serve(QStringLiteral("/a.html"), a + "</html>");
    for (int i = 0; i < 40; ++i) {
        // The image number runs from 0 to 6, but only i0.png to i4.png are served at the end, so
        // pages with i % 7 of 5 or 6 show a broken image.
        QByteArray body = "<title>W</title><img src=\"../img/ok.png\"><img src=\"i" + QByteArray::number(i % 7) + ".png\">";
        // Links 7, 14 and 21 pages ahead, wrapping at 45 while only 40 pages exist. Page 0 links
        // p7, p14 and p21; page 33 links p40, which is missing; page 38 wraps round to p0, p7 and
        // p14. So there are loops, repeats and broken links.
        for (int k = 1; k <= 3; ++k)
            body += "<a href=\"p" + QByteArray::number((i + k * 7) % 45) + ".html\">next</a>\n";
        if (i % 9 == 0)
            body += "<a href=\"mailto:w" + QByteArray::number(i) + "@example.com\">mail</a>";
        // Two megabytes of blanks push this link past a page limit of 1 MB, so beyond.html must
        // not turn up in the tree when that limit is set.
        if (i == 38)
            body += QByteArray(2 * 1024 * 1024, ' ') + "<a href=\"beyond.html\">not read</a>";
        const QString path = QStringLiteral("/w/p%1.html").arg(i);
        if (i == 39) {
            // Body and delay are captured by value: the handler is called during the run, long
            // after this pass of the loop and its body are gone.
            server.route(path, [body, slowMs](const TestHttpServer::Request &) {
                TestHttpServer::Response r;
                r.body = body;
                r.delayMs = slowMs;
                return r;
            });
        } else {
            server.serve(path, body);
        }
    }
    for (int i = 0; i < 5; ++i)
        server.serve(QStringLiteral("/w/i%1.png").arg(i), "PNG", "image/png");
}

// The view row by row against the run's tree: every node once, under its
// parent's row, children in the order added, with its text, picture, key
// and reason; a row with rows under it is open; rows of one picture share
// one icon. Empty when they agree, else what differs first.
QString viewDiffers(const QTreeWidget &view, const LinkTree &tree)
{
    int rows = 0;
    QHash<QString, qint64> icons;
    // A std::function, since the lambda has to call itself. It takes a row and the node number its
    // parent row stands for, and hands the first difference up through all levels.
    std::function<QString(const QTreeWidgetItem *, int)> walk = [&](const QTreeWidgetItem *item,
                                                                    int parent) -> QString {
        ++rows;
        const QString key = item->data(0, Qt::UserRole + 1).toString();
        const int index = tree.find(key);
        // Node numbers start at 1, so 0 means the key is unknown. The same 0 stands for "no
        // parent" when the top row is walked.
        if (index == 0)
            return QStringLiteral("a row for no node: ") + key;
        const LinkNode &node = tree.node(index);
        if (node.parent != parent)
            return QStringLiteral("under the wrong row: ") + key;
        if (item->text(0) != node.text || item->data(0, Qt::UserRole).toString() != node.image
            || item->toolTip(0) != node.reason)
            return QStringLiteral("row %1 shows %2 / %3 / %4 for %5 / %6 / %7")
                .arg(key, item->text(0), item->data(0, Qt::UserRole).toString(), item->toolTip(0), node.text,
                     node.image, node.reason);
        if (item->isExpanded() != (item->childCount() > 0))
            return QStringLiteral("open or closed wrongly: ") + key;
        const qint64 icon = item->icon(0).cacheKey();
        // The lookup falls back to the row's own icon, so the first row with a picture passes and
        // sets the icon that later rows with that picture must have. Comparing cache keys tells a
        // shared icon from an equal one made anew.
        if (item->icon(0).isNull() || icons.value(node.image, icon) != icon)
            return QStringLiteral("another icon for ") + node.image;
        icons.insert(node.image, icon);
        // Starting from the parent's own number means a child must have been added after its
        // parent. Requiring each number to be larger than the one before also catches a repeated
        // row, and a child whose key is unknown, as that gives 0.
        int last = index;
        for (int i = 0; i < item->childCount(); ++i) {
            const int child = tree.find(item->child(i)->data(0, Qt::UserRole + 1).toString());
            if (child <= last)
                return QStringLiteral("children out of order under ") + key;
            last = child;
            if (const QString d = walk(item->child(i), index); !d.isEmpty())
                return d;
        }
        return {};
    };
    if (view.topLevelItemCount() != (tree.count() > 0 ? 1 : 0))
        return QStringLiteral("%1 top rows").arg(view.topLevelItemCount());
    if (tree.count() > 0) {
        if (const QString d = walk(view.topLevelItem(0), 0); !d.isEmpty())
            return d;
    }
    // The walk has shown that no node appears twice and that each row sits under the right parent.
    // With equal counts, no node can then be without a row.
    if (rows != tree.count())
        return QStringLiteral("%1 rows for %2 nodes").arg(rows).arg(tree.count());
    // A picture that never occurred looks up as 0. The tree compared must therefore hold at least
    // one "ok" or "error" row, or the two zeros count as one icon.
    if (icons.value(QStringLiteral("ok")) == icons.value(QStringLiteral("error")))
        return QStringLiteral("one icon for ok and error");
    return {};
}

// Listens on a port the system picks and lets go of it on return, when the probe is destroyed. A
// connection to that port is then refused at once, which gives an unreachable address without
// waiting for a timeout.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

// Qt Test runs the private slots in the order declared, and one with a matching _data slot once
// per row. Test functions make their own Fixture, so no settings, dialogs or tree carry over from
// one to the next.
class TestLinkCheckTab final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void depthBox_data();
    void depthBox();
    void reportOptions();
    void browseAsksTwiceWhenReportIsOff();
    void emptyStartPage();
    void runWithReport();
    void viewFollowsTheTree_data();
    void viewFollowsTheTree();
    void hiddenViewCatchesUpWhenShown();
    void eightAtOnceToOwnSite();
    void stopAndSecondStart();
    void closingStopsTheRun();
    void startPageUnreachable();
    void throughTheProxy();
    void treeMenu();
    void reportBoxTickedAnyWay_data();
    void reportBoxTickedAnyWay();
    void besideAnEndlessRun_data();
    void besideAnEndlessRun();
    void tricklingPageTakesTooLong();
    void startWhileTheClosingMessageIsOpen();
};

// The box holds 1 to 5. Smaller values and text that is no number become 1, larger ones 5. A
// fraction is judged by its rounded value but kept as typed: 2.5 stays 2.5, while 0.4 rounds to 0
// and so becomes 1.
void TestLinkCheckTab::depthBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    QTest::newRow("zero") << "0" << "1";
    QTest::newRow("negative") << "-3" << "1";
    QTest::newRow("letters") << "abc" << "1";
    QTest::newRow("nine") << "9" << "5";
    QTest::newRow("huge") << "99999999" << "5";
    QTest::newRow("three") << "3" << "3";
    QTest::newRow("fraction in range") << "2.5" << "2.5";
    QTest::newRow("fraction rounding to 0") << "0.4" << "1";
}

void TestLinkCheckTab::depthBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Fixture f;
    f.depth()->setText(typed);
    // Compared straight after setText, with no event loop between, so the correction has to happen
    // as the text changes and not when the box loses focus.
    QCOMPARE(f.depth()->text(), shown);
}

void TestLinkCheckTab::reportOptions()
{
    Fixture f;
    QVERIFY(!f.reportPath()->isEnabled());
    const QString chosen = f.tc.env.folder() + QStringLiteral("/mine.html");
    // The answer is queued before the click, as the save dialog is asked for while the click is
    // being handled. The same order holds wherever a test ticks the report box or browses.
    f.tc.env.dialogs.answerSave(chosen);
    f.check("Check8")->click();
    QVERIFY(f.check("Check17")->isChecked());
    QVERIFY(f.reportPath()->isEnabled());
    QCOMPARE(f.reportPath()->text(), chosen);
    const ScriptedDialogs::Shown &dialog = f.tc.env.dialogs.shown().last();
    QCOMPARE(dialog.kind, ScriptedDialogs::Kind::Save);
    QCOMPARE(dialog.title, QStringLiteral("Choose a file to save this report to, or type a new name."));
    QCOMPARE(dialog.text, f.tc.env.folder() + QStringLiteral("/LinkCheck_report"));
    QCOMPARE(dialog.filter, QStringLiteral("HTML files (*.htm; *.html)|*.htm; *.html"));

    // An empty path locks the report box but leaves it ticked. Filling the path in again is what
    // unlocks it, and without that the click below would do nothing, since a disabled button
    // ignores click().
    f.reportPath()->clear();
    QVERIFY(!f.check("Check8")->isEnabled());
    QVERIFY(f.check("Check8")->isChecked());
    f.reportPath()->setText(chosen);
    f.check("Check14")->setChecked(true);
    // Unticking the report takes the two dependent options with it and locks the path, although
    // Check14 had just been set.
    f.check("Check8")->click();
    QVERIFY(!f.check("Check17")->isChecked());
    QVERIFY(!f.check("Check14")->isChecked());
    QVERIFY(!f.reportPath()->isEnabled());
}

void TestLinkCheckTab::browseAsksTwiceWhenReportIsOff()
{
    Fixture f;
    f.tc.env.dialogs.answerSave(QStringLiteral("/tmp/first.html"));
    f.tc.env.dialogs.answerSave(QStringLiteral("/tmp/second.html"));
    // With the report off, browsing asks for a file and then ticks Check8, which asks once more by
    // itself. The second answer replaces the first, so second.html ends up in the box.
    f.find<QToolButton>(QStringLiteral("Command48"))->click();
    QCOMPARE(f.tc.env.dialogs.shown().size(), 2);
    QCOMPARE(f.tc.env.dialogs.shown().first().title,
             QStringLiteral("Select the file and location you wish to save this report."));
    QCOMPARE(f.reportPath()->text(), QStringLiteral("/tmp/second.html"));
    QVERIFY(f.check("Check8")->isChecked());

    // With the report on already, the one choice is kept.
    f.tc.env.dialogs.answerSave(QStringLiteral("/tmp/third.html"));
    f.find<QToolButton>(QStringLiteral("Command48"))->click();
    QCOMPARE(f.tc.env.dialogs.shown().size(), 3);
    QCOMPARE(f.reportPath()->text(), QStringLiteral("/tmp/third.html"));
}

void TestLinkCheckTab::emptyStartPage()
{
    Fixture f;
    f.startPage()->setText(QString());
    f.startButton()->click();
    QCOMPARE(f.messages(), QStringList{QStringLiteral("You must enter a valid URL for Link Checker to proceed.")});
    QCOMPARE(f.tc.env.dialogs.shown().last().title, QStringLiteral("Error"));
    QCOMPARE(f.startPage()->text(), QStringLiteral("http://"));
    // No row was made, so the run was turned down before it began; the box was also reset to the
    // bare scheme for the user to complete.
    QCOMPARE(f.tree()->topLevelItemCount(), 0);
}

void TestLinkCheckTab::runWithReport()
{
    Fixture f;
    TestHttpServer server;
    QVERIFY(server.listen());
    serveFixtureSite(server);
    const QString report = f.tc.env.folder() + QStringLiteral("/LinkCheck_report");
    f.tc.env.dialogs.answerSave(report);
    f.check("Check8")->click();

    bool startDisabled = false;
    // Replaces the fixture's page by one without links. Its handler is called in the middle of the
    // run, which is when the buttons have to be looked at: startAt returns only after the run has
    // ended and they have changed back.
    server.route(QStringLiteral("/c.html"), [&](const TestHttpServer::Request &) {
        startDisabled = !f.startButton()->isEnabled() && f.stopButton()->isEnabled();
        return TestHttpServer::Response{200, "OK", "text/html", {}, "<title>C</title>"};
    });
    f.startAt(server.url(QStringLiteral("/index.html")), 2);

    QVERIFY(startDisabled);
    QVERIFY(f.startButton()->isEnabled());
    QVERIFY(!f.stopButton()->isEnabled());
    QCOMPARE(f.find<QLabel>(QStringLiteral("lcSTATUS"))->text(), QString());
    QCOMPARE(f.tree()->topLevelItemCount(), 1);
    QCOMPARE(f.item(QStringLiteral("missing.html"))->data(0, Qt::UserRole).toString(), QStringLiteral("error"));
    // The start page links a.html and a.html#part. The fragment doesn't make a second node, it
    // marks the first as repeated.
    QCOMPARE(f.item(QStringLiteral("a.html"))->text(0), QStringLiteral("a.html   (Multiple Instances)"));
    // Both a.html and sub/b.html link c.html. It has one row, under the page that led to it first.
    QCOMPARE(f.item(QStringLiteral("c.html"))->parent()->text(0), QStringLiteral("a.html   (Multiple Instances)"));
    QCOMPARE(f.messages(), QStringList{});

    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    // Broken links and images go into the report with their reason, but don't raise a message box,
    // as the empty list above shows.
    QVERIFY(html.contains("missing.html<BR>(404 Not Found)"));
    QVERIFY(html.contains("img/broken.png<BR>(404 Not Found)"));
    QVERIFY(html.contains(server.url(QStringLiteral("/sub/b.html")).toLatin1() + "</font></p></td></tr>"));
    // Viewed, not printed.
    QCOMPARE(f.tc.env.shell.opened().size(), 1);
    QCOMPARE(f.tc.env.shell.opened().first().target, report);
    QCOMPARE(f.tc.env.shell.opened().first().verb, QString());
}

// Crosses a visible and a hidden tab with a run that finishes and one that is stopped, since the
// view must match the tree in all four cases.
void TestLinkCheckTab::viewFollowsTheTree_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("stopIt");
    QTest::newRow("on screen") << true << false;
    QTest::newRow("off screen") << false << false;
    QTest::newRow("on screen, stopped") << true << true;
    QTest::newRow("off screen, stopped") << false << true;
}

void TestLinkCheckTab::viewFollowsTheTree()
{
    QFETCH(bool, shown);
    QFETCH(bool, stopIt);
    Fixture f;
    // Cuts p38.html after 1 MB, before the link to beyond.html. It is written before Start, so the
    // run about to begin works with it.
    SettingsStore(f.tc.env.resource(QStringLiteral("endpoints.ini")))
        .setValue(QStringLiteral("Network"), QStringLiteral("PageLimitMB"), QStringLiteral("1"));
    TestHttpServer server;
    QVERIFY(server.listen());
    serveWideSite(server, 800); // within the stall time
    f.tab->resize(900, 600);
    if (shown)
        f.tab->show();
    // Not startAt, which would wait for the end: the view has to be looked at while the slow last
    // page keeps the run going.
    f.startPage()->setText(server.url(QStringLiteral("/index.html")));
    f.depth()->setText(QStringLiteral("5"));
    f.startButton()->click();
    if (shown) {
        // Rows come while the run goes on, not only at its end.
        QVERIFY(waitUntil([&] { return f.tree()->topLevelItemCount() == 1
                                       && f.tree()->topLevelItem(0)->childCount() > 3; }, 5000));
        QVERIFY(f.tab->running());
    }
    if (stopIt) {
        // Stop once the broken link has its answer, so that the stopped
        // tree shows what a checked node keeps (on a loaded machine the
        // large pages may come before it).
        QVERIFY(waitUntil([&] {
            const QTreeWidgetItem *missing = f.item(QStringLiteral("missing.html"));
            return f.item(QStringLiteral("w/p38.html")) != nullptr && missing
                && missing->data(0, Qt::UserRole).toString() == QLatin1String("error");
        }, 5000));
        f.stopButton()->click();
    }
    QVERIFY(waitUntil([&] { return !f.tab->running(); }, 15000));
    QCOMPARE(viewDiffers(*f.tree(), f.tab->tree()), QString());
    // A stopped run holds what it had when Stop came, however far that
    // was on a loaded machine; a whole one the whole site.
    QVERIFY(f.tab->tree().count() > (stopIt ? 1 : 60));
    QCOMPARE(f.item(QStringLiteral("missing.html"))->data(0, Qt::UserRole).toString(), QStringLiteral("error"));
    QCOMPARE(f.item(QStringLiteral("missing.html"))->toolTip(0), QStringLiteral("404 Not Found"));
    // These rows are looked at only after a whole run. A stopped one may not have reached them,
    // and item() would then give null.
    if (!stopIt) {
        QCOMPARE(f.item(QStringLiteral("mailto:w9@example.com"))->data(0, Qt::UserRole).toString(),
                 QStringLiteral("email"));
        QVERIFY(f.item(QStringLiteral("w/p38.html"))->toolTip(0).startsWith(QLatin1String("Only the first 1 MB")));
        QCOMPARE(f.item(QStringLiteral("w/p39.html"))->data(0, Qt::UserRole).toString(), QStringLiteral("ok"));
    }
    QCOMPARE(f.find<QLabel>(QStringLiteral("lcSTATUS"))->text(), QString());

    // A second run starts from an empty view and ends alike.
    server.serve(QStringLiteral("/w/p39.html"), "<title>W</title>");
    // The slow page now answers at once. Rows, icons or node numbers left over from the first run,
    // stopped or not, would show up as a difference in the comparison that follows.
    f.startAt(server.url(QStringLiteral("/index.html")), 5);
    QCOMPARE(viewDiffers(*f.tree(), f.tab->tree()), QString());
    QCOMPARE(f.item(QStringLiteral("w/p39.html"))->data(0, Qt::UserRole).toString(), QStringLiteral("ok"));
}

void TestLinkCheckTab::hiddenViewCatchesUpWhenShown()
{
    Fixture f;
    TestHttpServer server;
    QVERIFY(server.listen());
    // The slow page takes 3 seconds, which the fixture's stall limit of 1 would cut off; the run
    // would then end before the tab is turned to.
    SettingsStore(f.tc.env.resource(QStringLiteral("endpoints.ini")))
        .setValue(QStringLiteral("Network"), QStringLiteral("StallTimeout"), QStringLiteral("5"));
    serveWideSite(server, 3000);
    QTabWidget tabs;
    tabs.addTab(f.tab.get(), QStringLiteral("Link Checker"));
    tabs.addTab(new QWidget, QStringLiteral("Web Monitor"));
    tabs.resize(900, 600);
    // Chosen before the window is shown, so the Link Checker page stays hidden from the start.
    tabs.setCurrentIndex(1);
    tabs.show();
    // The fixture's tab goes with the fixture.
    const auto detach = qScopeGuard([&] {
        // The tab widget became the parent of a tab that the fixture's unique_ptr owns too, and
        // both would delete it. This guard is declared after tabs, so it runs before tabs is
        // destroyed, also when a failed check leaves the test early.
        tabs.removeTab(0);
        f.tab->setParent(nullptr);
    });
    f.startPage()->setText(server.url(QStringLiteral("/index.html")));
    f.depth()->setText(QStringLiteral("5"));
    f.startButton()->click();
    // All pages but the slow one are in.
    const QString last = QStringLiteral("FILE:") + server.url(QStringLiteral("/w/p38.html"));
    // Tree keys for pages are "FILE:" and the full address. Both conditions are needed: a node
    // exists as soon as its link is read, while the number of requests tells that the run has gone
    // through the rest.
    QVERIFY(waitUntil([&] { return f.tab->tree().find(last) != 0 && f.tab->crawl().requestsSent() > 60; }, 5000));
    // Long enough for the run to have gone quiet, waiting for that page.
    QTest::qWait(500);
    QVERIFY(f.tab->running());
    // The user turns to the Link Checker while the run goes on: the view
    // shows everything so far at once.
    tabs.setCurrentIndex(0);
    // Nothing new arrives at this point, so an update that waits for the next answer would come
    // too late. The check after it, that the run still goes on, shows that the end of the run
    // didn't fill the view.
    QVERIFY(waitUntil([&] { return viewDiffers(*f.tree(), f.tab->tree()).isEmpty(); }, 1000));
    QVERIFY(f.tab->running());
    QVERIFY(waitUntil([&] { return !f.tab->running(); }, 10000));
    QCOMPARE(viewDiffers(*f.tree(), f.tab->tree()), QString());
}

void TestLinkCheckTab::eightAtOnceToOwnSite()
{
    // The tab's "8 requests at once" holds on a site of one host, as the
    // settings shipped say.
    Fixture f;
    // Well above the 1.5 seconds that the pages below take, so a slow answer isn't mistaken for a
    // stalled one.
    SettingsStore(f.tc.env.resource(QStringLiteral("endpoints.ini")))
        .setValue(QStringLiteral("Network"), QStringLiteral("StallTimeout"), QStringLiteral("10"));
    TestHttpServer server;
    QVERIFY(server.listen());
    QByteArray start = "<title>S</title>";
    for (int i = 0; i < 12; ++i)
        start += "<a href=\"p" + QByteArray::number(i) + ".html\">p</a>\n";
    server.serve(QStringLiteral("/index.html"), start);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> arrivals;
    for (int i = 0; i < 12; ++i) {
        // Notes when each request comes in, then holds its answer for 1.5 seconds. A request that
        // had to wait for a free place therefore arrives clearly later than those sent together.
        server.route(QStringLiteral("/p%1.html").arg(i), [&](const TestHttpServer::Request &) {
            arrivals << clock.elapsed();
            TestHttpServer::Response r;
            r.body = "<title>P</title>";
            r.delayMs = 1500;
            return r;
        });
    }
    f.startAt(server.url(QStringLiteral("/index.html")), 1);
    QCOMPARE(arrivals.size(), 12);
    // The first eight come together; the rest only as those are answered.
    std::sort(arrivals.begin(), arrivals.end());
    QVERIFY2(arrivals.at(7) - arrivals.at(0) < 1000, qPrintable(QString::number(arrivals.at(7) - arrivals.at(0))));
    // The ninth request needs one of the first eight to be answered, which takes 1500 ms; 1400
    // leaves some room for timer error. If more than eight were sent at once it would arrive near
    // 0 instead.
    QVERIFY(arrivals.at(8) - arrivals.at(0) >= 1400);
    QCOMPARE(f.item(QStringLiteral("p11.html"))->data(0, Qt::UserRole).toString(), QStringLiteral("ok"));
}

void TestLinkCheckTab::stopAndSecondStart()
{
    Fixture f;
    TestHttpServer server;
    QVERIFY(server.listen());
    serveFixtureSite(server);
    int startPageRequests = 0;
    server.route(QStringLiteral("/index.html"), [&](const TestHttpServer::Request &) {
        ++startPageRequests;
        return TestHttpServer::Response{200, "OK", "text/html", {}, "<title>S</title><a href=\"c.html\">c</a>"};
    });
    server.route(QStringLiteral("/c.html"), [&](const TestHttpServer::Request &) {
        // Put off to the event loop, so the clicks come after this handler has returned its
        // stalled answer and not from inside it. The tab as context drops the call should the tab
        // be gone by then.
        QTimer::singleShot(0, f.tab.get(), [&] {
            f.startButton()->click(); // disabled: refused
            f.tab->start();           // refused as well
            f.stopButton()->click();
        });
        TestHttpServer::Response r;
        r.stall = true;
        return r;
    });
    QElapsedTimer timer;
    timer.start();
    f.startAt(server.url(QStringLiteral("/index.html")), 3);
    // The stalled page would be given up after the stall time of 1 second at the earliest. Ending
    // sooner means Stop ended the run and not that limit.
    QVERIFY(timer.elapsed() < 1000);
    // A Start that was wrongly accepted would ask for the start page again.
    QCOMPARE(startPageRequests, 1);
    QCOMPARE(f.item(QStringLiteral("c.html"))->data(0, Qt::UserRole).toString(), QStringLiteral("warning"));
    QVERIFY(f.startButton()->isEnabled());
    QVERIFY(!f.tab->running());
}

void TestLinkCheckTab::closingStopsTheRun()
{
    Fixture f;
    TestHttpServer server;
    QVERIFY(server.listen());
    serveFixtureSite(server);
    const QString report = f.tc.env.folder() + QStringLiteral("/report.html");
    // A report from before, under the name chosen for this run. The run is cut short by closing,
    // so this text must still be there at the end.
    QFile earlier(report);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    f.tc.env.dialogs.answerSave(report);
    f.check("Check8")->click();
    server.route(QStringLiteral("/c.html"), [&](const TestHttpServer::Request &) {
        QTimer::singleShot(0, f.tab.get(), [&] {
            // Begins closing the program while c.html hangs. It is still busy right after, because
            // the run ends only later in the event loop; startAt returns once it has.
            f.tc.context.shutdown.begin();
            QVERIFY(f.tc.context.shutdown.busy());
        });
        TestHttpServer::Response r;
        r.stall = true;
        return r;
    });
    // Counted after the report box has asked for its file, so that only dialogs raised by the run
    // or by closing would change the number.
    const int shownBefore = int(f.tc.env.dialogs.shown().size());
    f.startAt(server.url(QStringLiteral("/index.html")), 2);
    QVERIFY(!f.tc.context.shutdown.busy());
    QCOMPARE(int(f.tc.env.dialogs.shown().size()), shownBefore);
    QVERIFY(f.tc.env.shell.opened().isEmpty());
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier"));
}

void TestLinkCheckTab::startPageUnreachable()
{
    Fixture f;
    // A refused start page is reported with one message, unlike a broken link further down, and
    // Start is usable again afterwards.
    f.startAt(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()), 2);
    QCOMPARE(f.messages().size(), 1);
    QVERIFY(f.messages().first().startsWith(QLatin1String("Tarnwick encountered the following error: 26002, ")));
    QVERIFY(f.messages().first().endsWith(QLatin1String(". Please try again.")));
    QVERIFY(f.startButton()->isEnabled());
}

void TestLinkCheckTab::throughTheProxy()
{
    Fixture f;
    TestHttpServer proxy;
    QVERIFY(proxy.listen());
    proxy.serve(QStringLiteral("/index.html"), "<title>S</title><a href=\"p.html\">p</a><img src=\"i.png\">");
    proxy.serve(QStringLiteral("/p.html"), "<title>P</title>");
    proxy.serve(QStringLiteral("/i.png"), "PNG", "image/png");
    QVERIFY((ProxySettings{QStringLiteral("1"), QStringLiteral("127.0.0.1"), QString::number(proxy.port())})
                .write(f.tc.env.appSettings));
    // Names under .invalid never resolve, so the pages can come only from the proxy. The three
    // requests are the start page, its link and its image, and the names have to be left for the
    // proxy to look up.
    f.startAt(QStringLiteral("http://site.invalid/index.html"), 1);
    QCOMPARE(proxy.requests().size(), 3);
    for (const TestHttpServer::Request &r : proxy.requests())
        QVERIFY(r.viaProxy());
    QCOMPARE(f.item(QStringLiteral("p.html"))->data(0, Qt::UserRole).toString(), QStringLiteral("ok"));
    QCOMPARE(f.item(QStringLiteral("i.png"))->data(0, Qt::UserRole).toString(), QStringLiteral("img"));

    // A port that is no number: the message, and nothing is requested.
    proxy.clearRequests();
    QVERIFY((ProxySettings{QStringLiteral("1"), QStringLiteral("127.0.0.1"), QStringLiteral("80a")})
                .write(f.tc.env.appSettings));
    // The bad port is noticed before anything is sent, so the tab isn't running afterwards and
    // startAt returns without waiting.
    f.startAt(QStringLiteral("http://site.invalid/index.html"), 1);
    QCOMPARE(f.messages().last(),
             QStringLiteral("Tarnwick has encountered a critical error with the server process. Error 13, Type mismatch"));
    QVERIFY(proxy.requests().isEmpty());
    QVERIFY(f.startButton()->isEnabled());
}

void TestLinkCheckTab::treeMenu()
{
    Fixture f;
    TestHttpServer server;
    QVERIFY(server.listen());
    // The mail link is there twice to give its row the suffix for repeated links, which must not
    // get into the address that is opened. folder/ isn't served, but has a row all the same.
    server.serve(QStringLiteral("/index.html"),
                 "<title>S</title><a href=\"p.html\">p</a><a href=\"mailto:me@s.test\">m</a>"
                 "<a href=\"mailto:me@s.test\">m</a><a href=\"folder/\">f</a><img src=\"i.png\">");
    server.serve(QStringLiteral("/p.html"), "<title>P</title>");
    server.serve(QStringLiteral("/i.png"), "PNG", "image/png");
    f.startAt(server.url(QStringLiteral("/index.html")), 1);

    QStringList captions;
    const auto choose = [&](const QString &key) {
        // Stands in for the user at the popup menu: notes the captions of the enabled items that
        // have a key, and returns the position of the wanted one. Positions count from 1 and 0
        // means nothing was picked. The key is copied, since the chooser is called after choose
        // has returned.
        f.tc.menus.setChooser([&captions, key](PopupMenu &menu) {
            int chosen = 0;
            for (int i = 1; i <= menu.ItemCount(); ++i) {
                if (menu.item(i)->enabled && !menu.ItemKey(i).isEmpty())
                    captions << menu.ItemCaption(i);
                if (menu.ItemKey(i) == key && menu.item(i)->enabled)
                    chosen = i;
            }
            return chosen;
        });
    };
    const auto rightClick = [&](const QString &text) {
        captions.clear();
        // Clears what was opened and listed before, so the checks after a right click see that
        // click only. The chooser stays in force until choose is called again.
        f.tc.env.shell.clear();
        f.tree()->setCurrentItem(f.item(text));
        f.tab->showTreeMenu(QPoint(5, 5));
    };

    choose(QStringLiteral("sendmail"));
    rightClick(QStringLiteral("mailto:"));
    QCOMPARE(captions, QStringList{QStringLiteral("Send mail to mailto:me@s.test   (Multiple Instances)")});
    QCOMPARE(f.tc.env.shell.opened().size(), 1);
    // The caption repeats the row's text with its suffix, but the shell gets the plain address.
    // For p.html below it is likewise the full address, though the row shows only the relative
    // one.
    QCOMPARE(f.tc.env.shell.opened().first().target, QStringLiteral("mailto:me@s.test"));

    choose(QStringLiteral("gotourl"));
    rightClick(QStringLiteral("p.html"));
    QCOMPARE(captions, QStringList{QStringLiteral("Go to p.html")});
    QCOMPARE(f.tc.env.shell.opened().size(), 1);
    QCOMPARE(f.tc.env.shell.opened().first().target, server.url(QStringLiteral("/p.html")));

    // No menu for an image or a page without ".htm".
    rightClick(QStringLiteral("i.png"));
    QVERIFY(captions.isEmpty());
    rightClick(QStringLiteral("folder/"));
    QVERIFY(captions.isEmpty());
    QVERIFY(f.tc.env.shell.opened().isEmpty());
}

void TestLinkCheckTab::reportBoxTickedAnyWay_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("mouse") << "mouse";
    QTest::newRow("keyboard") << "keyboard";
    QTest::newRow("accessibility") << "accessibility";
    QTest::newRow("toggled") << "toggled";
}

void TestLinkCheckTab::reportBoxTickedAnyWay()
{
    QFETCH(QString, how);
    Fixture f;
    const QString chosen = f.tc.env.folder() + QStringLiteral("/mine.html");
    f.tc.env.dialogs.answerSave(chosen);
    QCheckBox *box = f.check("Check8");
    if (how == QLatin1String("mouse")) {
        // Near the left edge, where the box itself is drawn; the middle of a wide widget could lie
        // beyond its label and miss.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    } else if (how == QLatin1String("keyboard")) {
        QTest::keyClick(box, Qt::Key_Space);
    } else if (how == QLatin1String("accessibility")) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
        QVERIFY(accessible && accessible->actionInterface());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    } else {
        box->toggle();
    }
    QVERIFY(waitUntil([&] { return box->isChecked(); }, 2000));
    // One dialog, and the report options as a click gives them.
    QCOMPARE(f.tc.env.dialogs.shown().size(), 1);
    QCOMPARE(f.tc.env.dialogs.shown().last().kind, ScriptedDialogs::Kind::Save);
    QCOMPARE(f.reportPath()->text(), chosen);
    QVERIFY(f.reportPath()->isEnabled());
    QVERIFY(f.check("Check17")->isChecked());
}

void TestLinkCheckTab::besideAnEndlessRun_data()
{
    QTest::addColumn<bool>("stopIt");
    QTest::newRow("ends on its own time") << false;
    QTest::newRow("its own Stop") << true;
}

void TestLinkCheckTab::besideAnEndlessRun()
{
    QFETCH(bool, stopIt);
    Fixture f;
    // The slow link answers within the stall time.
    SettingsStore(f.tc.env.resource(QStringLiteral("endpoints.ini")))
        .setValue(QStringLiteral("Network"), QStringLiteral("StallTimeout"), QStringLiteral("5"));
    TestHttpServer server;
    QVERIFY(server.listen());
    serveFixtureSite(server);
    // Two seconds on this one page make up nearly all of the run's time, which leaves a known gap
    // in which the other run can start and Stop can be pressed.
    server.route(QStringLiteral("/c.html"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.body = "<title>C</title>";
        r.delayMs = 2000;
        return r;
    });
    TestHttpServer monitored;
    QVERIFY(monitored.listen());
    monitored.serve(QStringLiteral("/"), "<title>M</title>");

    QElapsedTimer clock;
    clock.start();
    // First alone, to measure what this machine needs; the run beside the other one is judged
    // against that time and not against a fixed number.
    f.startAt(server.url(QStringLiteral("/index.html")), 2);
    const qint64 aloneMs = clock.elapsed();
    QVERIFY(f.startButton()->isEnabled());
    QCOMPARE(f.item(QStringLiteral("c.html"))->data(0, Qt::UserRole).toString(), QStringLiteral("ok"));

    EndlessRun other(monitored.url(QStringLiteral("/")), 200);
    clock.restart();
    // Only the address is set again, the depth of 2 is still in its box. Started by hand, because
    // the other run has to begin while this one is waiting for c.html.
    f.startPage()->setText(server.url(QStringLiteral("/index.html")));
    f.startButton()->click();
    QVERIFY(f.tab->running());
    QVERIFY(!f.startButton()->isEnabled());
    QTest::qWait(300);
    other.start();
    if (stopIt) {
        QTest::qWait(500);
        // About 800 ms into the run, while c.html needs 2000, so its row is left without an answer
        // and shows "warning".
        f.stopButton()->click();
        // Start again at once, while the other run goes on.
        QVERIFY(waitUntil([&] { return f.startButton()->isEnabled() && !f.tab->running(); }, 1000));
        QCOMPARE(f.item(QStringLiteral("c.html"))->data(0, Qt::UserRole).toString(), QStringLiteral("warning"));
    } else {
        QVERIFY(waitUntil([&] { return !f.tab->running(); }, aloneMs + 10000));
        // The other run never ends by itself. If this one waited for it, the wait above would run
        // out; the 3 seconds allow for the load of two runs.
        QVERIFY2(clock.elapsed() < aloneMs + 3000,
                 qPrintable(QStringLiteral("%1 ms, alone %2 ms").arg(clock.elapsed()).arg(aloneMs)));
        QVERIFY(f.startButton()->isEnabled());
        QCOMPARE(f.item(QStringLiteral("c.html"))->data(0, Qt::UserRole).toString(), QStringLiteral("ok"));
    }
    // Shows that the two really overlapped to the end. The other run is then stopped and waited
    // for, so it isn't still at work when the servers and the fixture go.
    QVERIFY(other.running());
    other.stop();
    QVERIFY(waitUntil([&] { return !other.running(); }, 5000));
}

void TestLinkCheckTab::tricklingPageTakesTooLong()
{
    Fixture f;
    SettingsStore endpoints(f.tc.env.resource(QStringLiteral("endpoints.ini")));
    // Two bytes every 500 ms never leave a gap of 3 seconds, so the stall limit can't end this
    // page. Only the limit of 2 seconds for a whole request can.
    endpoints.setValue(QStringLiteral("Network"), QStringLiteral("StallTimeout"), QStringLiteral("3"));
    endpoints.setValue(QStringLiteral("Network"), QStringLiteral("RequestTimeLimitSeconds"), QStringLiteral("2"));
    TestHttpServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/index.html"), "<title>S</title><a href=\"trickle.html\">t</a>");
    server.route(QStringLiteral("/trickle.html"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.body = "<p";
        r.chunkSize = 2;
        r.chunkDelayMs = 500;
        r.endless = true;
        return r;
    });
    QElapsedTimer clock;
    clock.start();
    f.startAt(server.url(QStringLiteral("/index.html")), 1);
    QVERIFY(!f.tab->running());
    QVERIFY(clock.elapsed() < 10000);
    QTreeWidgetItem *item = f.item(QStringLiteral("trickle.html"));
    QCOMPARE(item->data(0, Qt::UserRole).toString(), QStringLiteral("error"));
    QVERIFY2(item->toolTip(0).contains(QLatin1String("took too long")), qPrintable(item->toolTip(0)));
    // It answered, slowly: no "unable to connect".
    QCOMPARE(f.messages(), QStringList{});
}

void TestLinkCheckTab::startWhileTheClosingMessageIsOpen()
{
    Fixture f;
    // A link to a port where nothing listens, on a start page that does answer. The run therefore
    // completes and closes with its message about pages it could not reach.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/dead.html").arg(closedPort());
    TestHttpServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/index.html"), ("<title>S</title><a href=\"" + dead + "\">dead</a>").toLatin1());
    f.check("Check4")->setChecked(false);
    // Messages now stay open until release(), as if the user hadn't answered yet, while the event
    // loop goes on.
    f.tc.env.dialogs.holdAnswers(true);
    f.startPage()->setText(server.url(QStringLiteral("/index.html")));
    f.startButton()->click();
    // The run is over, its message about the page it could not reach open.
    QVERIFY(waitUntil([&] { return f.tc.env.dialogs.held() == 1; }, 10000));
    QVERIFY(f.startButton()->isEnabled());
    QVERIFY(f.messages().last().startsWith(QLatin1String("Tarnwick was unable to connect to 1 of the pages")));
    // A second Start runs.
    const int requests = int(server.requests().size());
    f.startButton()->click();
    QVERIFY(f.tab->running());
    QVERIFY(!f.startButton()->isEnabled());
    QVERIFY(waitUntil([&] { return f.tc.env.dialogs.held() == 1 && f.startButton()->isEnabled(); }, 10000));
    // One more request for the start page; the dead link goes to another port and never reaches
    // this server. More would mean that Start had begun two runs.
    QCOMPARE(int(server.requests().size()), requests + 1);
    // Closing the program with the message open ends the run.
    f.tc.context.shutdown.begin();
    QVERIFY(!f.tc.context.shutdown.busy());
    // Comes last, as the message must still be open when closing begins.
    f.tc.env.dialogs.release();
}

QTEST_MAIN(TestLinkCheckTab)
#include "testlinkchecktab.moc"
