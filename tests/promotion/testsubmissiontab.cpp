/*
 * Works the submission tab through its own widgets, found by object name, and checks the locking
 * of the detail boxes, the lists, the profiles and complete submissions. Before each test a
 * catalogue is written, the tab is built on a new context, and five engines are added, one of them
 * without a block in the catalogue. Ticks and clicks go in through the widgets, answers to dialogs
 * are queued beforehand, and results are read back from widgets, from the server's requests and
 * from files. A click on Submit returns while the run goes on, so those tests wait until the tab's
 * run has ended.
 */
#include "platform/textfile.h"
#include "promotion/submissionprofilefile.h"
#include "promotion/submissionrun.h"
#include "promotion/submissiontab.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/endlessrun.h"
#include "tests/support/taskwait.h"
#include "tests/support/testtoolcontext.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The boxes that stay locked until a ticked engine needs them. The tests go through the whole
// list, so a box unlocked by mistake is noticed as well.
const QStringList DETAIL_BOXES{"Text7", "Text8", "Text9", "Text10", "Text11",
                               "Text12", "Text1", "Text15", "Text13", "Text16"};

} // namespace

// The tab is rebuilt for every test and data row, which matters here because a detail box once
// unlocked stays so for the life of the tab.
class TestSubmissionTab final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_ctx = std::make_unique<TestToolContext>();
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(m_server->listen());
        // The blocks carry traps for the reader. The zip line stands after the empty line that
        // ends Full's block, so it must unlock nothing. Caps writes a key in capitals and hides
        // "city=" inside its extras, and both must count.
        const QStringList lines{"SE1",
                                "enginename=Full",
                                "submission=y",
                                "fullname=name=",
                                "",
                                "zip=after-the-end=",
                                "enginename=Caps",
                                "EMAIL=e=",
                                "submit_extras=a=1&city=x",
                                "",
                                "enginename=Other",
                                "phone=p=",
                                "",
                                "enginename=Poster",
                                "method=P",
                                "submit_url=url=",
                                "submit_action=" + m_server->url(QStringLiteral("/post"))};
        // Written before the tab is built, so the catalogue is in place whenever the tab looks
        // into it.
        QVERIFY(TextFile::writeLines(m_ctx->env.resource(QStringLiteral("se.dat")), lines));
        Registry &registry = m_ctx->env.registry;
        registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
        registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
        m_tab = std::make_unique<SubmissionTab>(m_ctx->context);
        // Added out of alphabetical order so that the sorting of the list can be seen. Nowhere has
        // no block in the catalogue.
        for (const char *name : {"Poster", "Full", "Caps", "Other", "Nowhere"})
            m_tab->addEngine(QString::fromLatin1(name));
    }

    void cleanup()
    {
        // The tab goes first because it was built on the context.
        m_tab.reset();
        m_server.reset();
        m_ctx.reset();
    }

    void controlsCarryTheirNames()
    {
        const QStringList names{"SSTab5", "List2", "Command24", "Command25", "Label51", "Frame14(3)", "Command52(1)",
                                "Check6", "Check5", "Text21", "Command14", "Frame14(6)", "Frame14(5)", "Text17",
                                "Text14", "Text5", "Command50", "Text6", "List6", "Command10", "ListView6",
                                "Command12", "Command13", "ProgressBar1", "Label28", "Label6", "Animation2",
                                "Command4", "Command5", "Command47(2)"};
        for (const QString &name : names + DETAIL_BOXES)
            QVERIFY2(m_tab->findChild<QWidget *>(name), qPrintable(name));
        auto *tabs = m_tab->findChild<QTabWidget *>(QStringLiteral("SSTab5"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("Submission Options"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Your Details"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("URLs"));
        QCOMPARE(box(QStringLiteral("Text17"))->text(), QStringLiteral("http://"));
        QCOMPARE(label(QStringLiteral("Label28"))->text(), QStringLiteral("Idle"));
        // The list keeps itself sorted.
        QCOMPARE(list()->item(0)->text(), QStringLiteral("Caps"));
        // No engine is ticked yet, so every detail box must still be locked.
        for (const QString &name : DETAIL_BOXES)
            QVERIFY2(box(name)->isReadOnly(), qPrintable(name));
    }

    // Full has a single key for the name but needs two boxes. Caps needs one box for its capital
    // key and one for the key inside its extras.
    void engineTickUnlocksTheDetailsItNeeds_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("unlocked");
        QTest::newRow("full name unlocks both names") << "Full" << QStringList{"Text7", "Text8"};
        QTest::newRow("capitals and a key inside a line") << "Caps" << QStringList{"Text9", "Text11"};
        QTest::newRow("no block") << "Nowhere" << QStringList{};
    }

    void engineTickUnlocksTheDetailsItNeeds()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, unlocked);
        item(engine)->setCheckState(Qt::Checked);
        for (const QString &name : DETAIL_BOXES) {
            // Checked in both directions: the expected boxes must be open and all others still
            // locked.
            QCOMPARE(!box(name)->isReadOnly(), unlocked.contains(name));
            const QColor base = box(name)->palette().color(QPalette::Base);
            // The palette is asked for with the box, as an application may set a different one per
            // widget class. A locked box shows the Button colour as its background, an open one
            // the usual Base colour.
            const QPalette standard = QApplication::palette(box(name));
            QCOMPARE(base, unlocked.contains(name) ? standard.color(QPalette::Base) : standard.color(QPalette::Button));
        }
        // Nothing locks a box again.
        item(engine)->setCheckState(Qt::Unchecked);
        button(QStringLiteral("Command25"))->click();
        for (const QString &name : unlocked)
            QVERIFY(!box(name)->isReadOnly());
    }

    void allAndReset()
    {
        // Rows are made current on purpose, because the two buttons differ: Command24 ticks all
        // and drops the current row, Command25 unticks all and leaves it where it was.
        list()->setCurrentRow(1);
        button(QStringLiteral("Command24"))->click();
        for (int i = 0; i < list()->count(); ++i)
            QCOMPARE(list()->item(i)->checkState(), Qt::Checked);
        QCOMPARE(list()->currentItem(), nullptr);
        // Neither Full nor Caps opens this box, so it must come from Other's phone key. Ticking
        // through the button thus unlocks just as a tick by hand does.
        QVERIFY(!box(QStringLiteral("Text15"))->isReadOnly());
        list()->setCurrentRow(2);
        button(QStringLiteral("Command25"))->click();
        for (int i = 0; i < list()->count(); ++i)
            QCOMPARE(list()->item(i)->checkState(), Qt::Unchecked);
        QCOMPARE(list()->currentRow(), 2);
    }

    void phrasesAndUrls()
    {
        auto *phrase = box(QStringLiteral("Text5"));
        auto *phrases = m_tab->findChild<QListWidget *>(QStringLiteral("List6"));
        auto *urls = m_tab->findChild<QTreeWidget *>(QStringLiteral("ListView6"));
        // The box is still empty, and an empty phrase must not be added.
        button(QStringLiteral("Command50"))->click();
        QCOMPARE(phrases->count(), 0);
        phrase->setText(QStringLiteral("blue widgets"));
        button(QStringLiteral("Command50"))->click();
        phrase->setText(QStringLiteral("red"));
        // Return in the box does the same as the button, so two phrases are in the list
        // afterwards.
        QTest::keyClick(phrase, Qt::Key_Return);
        QCOMPARE(phrases->count(), 2);
        QVERIFY(phrase->text().isEmpty());

        box(QStringLiteral("Text17"))->setText(QStringLiteral("http://my.example/"));
        box(QStringLiteral("Text14"))->setText(QStringLiteral("Title"));
        m_tab->findChild<QPlainTextEdit *>(QStringLiteral("Text6"))->setPlainText(QStringLiteral("Desc"));
        button(QStringLiteral("Command10"))->click();
        button(QStringLiteral("Command10"))->click();
        QCOMPARE(urls->topLevelItemCount(), 2);
        const QTreeWidgetItem *row = urls->topLevelItem(0);
        QCOMPARE(row->text(0), QStringLiteral("http://my.example/"));
        QCOMPARE(row->text(1), QStringLiteral("Title"));
        QCOMPARE(row->text(2), QStringLiteral("Desc"));
        // Every phrase is followed by ", ", the last one too, so the text ends with a comma and a
        // space.
        QCOMPARE(row->text(3), QStringLiteral("blue widgets, red, "));
        QCOMPARE(urls->topLevelItem(1)->text(0), QStringLiteral("http://"));
        QVERIFY(urls->topLevelItem(1)->text(3).isEmpty());
        QCOMPARE(phrases->count(), 0);
        QCOMPARE(box(QStringLiteral("Text17"))->text(), QStringLiteral("http://"));

        // Removal asks; No keeps the row, Yes takes it away.
        urls->topLevelItem(0)->setSelected(true);
        m_ctx->env.dialogs.answerMessage(MsgAnswer::No);
        // The signal is emitted directly, which spares the test from working out where the row is
        // drawn.
        Q_EMIT urls->itemDoubleClicked(urls->topLevelItem(0), 0);
        QCOMPARE(urls->topLevelItemCount(), 2);
        QCOMPARE(m_ctx->env.dialogs.lastMessage(),
                 QStringLiteral("Are you sure you wish to remove http://my.example/ from this list?"));
        m_ctx->env.dialogs.answerMessage(MsgAnswer::Yes);
        Q_EMIT urls->itemDoubleClicked(urls->topLevelItem(0), 0);
        QCOMPARE(urls->topLevelItemCount(), 1);
        // What is removed is the selection, not the row that was clicked. With nothing selected
        // the double click does nothing and shows no box.
        urls->clearSelection();
        const int shown = int(m_ctx->env.dialogs.shown().size());
        Q_EMIT urls->itemDoubleClicked(urls->topLevelItem(0), 0);
        QCOMPARE(int(m_ctx->env.dialogs.shown().size()), shown);
    }

    void reportFileDialogCancelledGivesThePreset()
    {
        m_ctx->env.dialogs.answerSave(std::nullopt);
        // Command14 is a tool button, so the button helper, which looks for push buttons, would
        // not find it.
        qobject_cast<QToolButton *>(m_tab->findChild<QWidget *>(QStringLiteral("Command14")))->click();
        QCOMPARE(box(QStringLiteral("Text21"))->text(), QStringLiteral("submission_report"));
        QCOMPARE(m_ctx->env.dialogs.shown().last().title, QStringLiteral("Choose a file to save this report."));
    }

    void profileSavedAndLoadedThroughTheTab()
    {
        item(QStringLiteral("Full"))->setCheckState(Qt::Checked);
        item(QStringLiteral("Poster"))->setCheckState(Qt::Checked);
        box(QStringLiteral("Text7"))->setText(QStringLiteral("Ann"));
        box(QStringLiteral("Text16"))->setText(QStringLiteral("Ann's Shop"));
        box(QStringLiteral("Text17"))->setText(QStringLiteral("http://shop.example/"));
        m_tab->findChild<QPlainTextEdit *>(QStringLiteral("Text6"))->setPlainText(QStringLiteral("Two\nlines"));
        button(QStringLiteral("Command10"))->click();
        m_tab->findChild<QCheckBox *>(QStringLiteral("Check5"))->setChecked(true);
        // Taken before saving. The loaded profile is compared with this as a whole, ticks and URL
        // rows included.
        const SubmissionProfile before = m_tab->currentProfile();

        const QString path = m_ctx->env.folder() + QStringLiteral("/shop.dat");
        m_ctx->env.dialogs.answerSave(path);
        button(QStringLiteral("Command5"))->click();
        QVERIFY(QFile::exists(path));
        QCOMPARE(m_ctx->env.dialogs.shown().last().title, QStringLiteral("Enter the filename for this profile..."));
        QCOMPARE(m_ctx->env.dialogs.shown().last().filter, QStringLiteral("Profiles (*.dat)|*.dat"));

        // Change everything, then load the profile back from the menu's way in.
        button(QStringLiteral("Command25"))->click();
        box(QStringLiteral("Text7"))->setText(QStringLiteral("Other"));
        box(QStringLiteral("Text5"))->setText(QStringLiteral("half-typed"));
        box(QStringLiteral("Text21"))->setText(QStringLiteral("report.html"));
        m_ctx->env.dialogs.answerOpen(path);
        m_tab->openProfile();
        QCOMPARE(m_tab->currentProfile(), before);
        // Text that was only being typed is not part of the profile. Loading clears it, and the
        // report file with it, rather than leaving it beside the loaded data.
        QVERIFY(box(QStringLiteral("Text5"))->text().isEmpty());
        QVERIFY(box(QStringLiteral("Text21"))->text().isEmpty());
        QCOMPARE(box(QStringLiteral("Text17"))->text(), QStringLiteral("http://"));
        QCOMPARE(m_ctx->env.dialogs.shown().last().title, QStringLiteral("Select the profile you wish to open..."));

        // A cancelled dialog and a file that cannot be read leave the tab alone.
        m_ctx->env.dialogs.answerOpen(std::nullopt);
        // The cancelled dialog is tried first and the missing file second, so the last message
        // belongs to the file that cannot be read.
        m_tab->openProfile();
        m_ctx->env.dialogs.answerOpen(m_ctx->env.folder() + QStringLiteral("/missing.dat"));
        m_tab->openProfile();
        QCOMPARE(m_tab->currentProfile(), before);
        QVERIFY(m_ctx->env.dialogs.lastMessage().startsWith(QStringLiteral("The profile ")));
    }

    void submitRunsAndComesBackToIdle()
    {
        // Starts as true, so the check further down also fails if the handler is never called.
        bool submitEnabledDuringRun = true;
        m_server->route(QStringLiteral("/post"), [&](const TestHttpServer::Request &) {
            submitEnabledDuringRun = button(QStringLiteral("Command12"))->isEnabled();
            TestHttpServer::Response r;
            r.body = "thanks";
            return r;
        });
        item(QStringLiteral("Poster"))->setCheckState(Qt::Checked);
        box(QStringLiteral("Text17"))->setText(QStringLiteral("http://shop.example/"));
        button(QStringLiteral("Command10"))->click();
        const QString report = m_ctx->env.folder() + QStringLiteral("/sub.html");
        // Text21 is empty, so the run asks for a report file. Both answers must be waiting before
        // the click.
        m_ctx->env.dialogs.answerMessage(MsgAnswer::Yes);
        m_ctx->env.dialogs.answerSave(report);
        button(QStringLiteral("Command12"))->click();
        // The click has returned but the run goes on, and Submit must be off from this moment.
        QVERIFY(m_tab->run().running());
        QVERIFY(!button(QStringLiteral("Command12"))->isEnabled());
        QVERIFY(waitUntil([this] { return !m_tab->run().running(); }, 30000));

        QCOMPARE(m_server->requests().size(), 1);
        // Poster's block names only the URL field, so no personal detail is sent along.
        QCOMPARE(m_server->requests().first().body, QByteArray("url=http%3A%2F%2Fshop.example%2F"));
        QVERIFY(!submitEnabledDuringRun);
        QVERIFY(button(QStringLiteral("Command12"))->isEnabled());
        QCOMPARE(box(QStringLiteral("Text21"))->text(), report);
        QVERIFY(QFile::exists(report));
        QCOMPARE(label(QStringLiteral("Label28"))->text(), QStringLiteral("Idle"));
        QCOMPARE(label(QStringLiteral("Label6"))->text(), QStringLiteral("0%"));
        QCOMPARE(m_ctx->caption, QStringLiteral("Tarnwick"));
        // A null pointer means that no override cursor has been left on the application after the
        // run.
        QVERIFY(!QApplication::overrideCursor());
    }

    // Through the tab: a submission to a slow engine with a
    // Web-Monitor-like run started during it ends on its own time; the next
    // one's Cancel ends it while the other run goes on.
    void submitAndCancelWhileAnotherRunGoesOn()
    {
        // The handler holds this by reference, so the same route turns from slow to stalled when
        // the test sets it for the second submission.
        bool stall = false;
        m_server->route(QStringLiteral("/post"), [&stall](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "thanks";
            r.delayMs = 1500;
            r.stall = stall;
            return r;
        });
        m_server->route(QStringLiteral("/monitor"), [](const TestHttpServer::Request &) {
            TestHttpServer::Response r;
            r.body = "<html>up</html>";
            r.delayMs = 400;
            return r;
        });
        item(QStringLiteral("Poster"))->setCheckState(Qt::Checked);
        box(QStringLiteral("Text17"))->setText(QStringLiteral("http://shop.example/"));
        button(QStringLiteral("Command10"))->click();
        // With the report file filled in, neither submission asks for one, and no answers have to
        // be queued.
        box(QStringLiteral("Text21"))->setText(m_ctx->env.folder() + QStringLiteral("/sub.html"));

        EndlessRun monitor(m_server->url(QStringLiteral("/monitor")), 100);
        QTimer::singleShot(300, [&monitor] { monitor.start(); });
        QElapsedTimer clock;
        clock.start();
        button(QStringLiteral("Command12"))->click();
        QVERIFY(waitUntil([this] { return !m_tab->run().running(); }, 20000));
        // One delayed answer takes 1500 ms, and the other 3000 ms are slack. Waiting for the
        // monitor, which does not end by itself, would exceed any limit.
        QVERIFY2(clock.elapsed() < 1500 + 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(monitor.running());
        QFile report(m_ctx->env.folder() + QStringLiteral("/sub.html"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        QVERIFY(report.readAll().contains(">OK</font></p></td>"));

        // A second URL: the cancel is heard before it.
        box(QStringLiteral("Text17"))->setText(QStringLiteral("http://shop.example/more"));
        button(QStringLiteral("Command10"))->click();
        stall = true;
        button(QStringLiteral("Command12"))->click();
        QVERIFY(m_tab->run().running());
        // The first submission made one post. The second now has two URLs, so a total of two means
        // that its first request is hanging and the other has not been sent.
        QVERIFY(waitUntil([this] {
            int posts = 0;
            for (const TestHttpServer::Request &r : m_server->requests())
                posts += r.path == "/post" ? 1 : 0;
            return posts == 2;
        }, 10000));
        clock.restart();
        button(QStringLiteral("Command13"))->click();
        QVERIFY(waitUntil([this] { return !m_tab->run().running(); }, 10000));
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        // After a cancel the tab must be ready for the next submission, just as after a normal
        // end.
        QVERIFY(button(QStringLiteral("Command12"))->isEnabled());
        QCOMPARE(m_ctx->env.dialogs.lastMessage(), QStringLiteral("Submission cancelled..."));
        QVERIFY(monitor.running());
        monitor.stop();
        QVERIFY(waitUntil([&] { return !monitor.running(); }, 10000));
        QVERIFY(!QApplication::overrideCursor());
    }

private:
    QListWidget *list() const { return m_tab->findChild<QListWidget *>(QStringLiteral("List2")); }
    // first() needs a match, so only engines that init has added may be asked for.
    QListWidgetItem *item(const QString &text) const { return list()->findItems(text, Qt::MatchExactly).first(); }
    QLineEdit *box(const QString &name) const { return m_tab->findChild<QLineEdit *>(name); }
    QLabel *label(const QString &name) const { return m_tab->findChild<QLabel *>(name); }
    // These helpers find only the exact widget kind they name and give null otherwise. Callers use
    // the result unchecked.
    QPushButton *button(const QString &name) const { return m_tab->findChild<QPushButton *>(name); }

    std::unique_ptr<TestToolContext> m_ctx;
    std::unique_ptr<TestHttpServer> m_server;
    // Declared last, so it is destroyed first should cleanup not have run, ahead of the server and
    // of the context it was built on.
    std::unique_ptr<SubmissionTab> m_tab;
};

QTEST_MAIN(TestSubmissionTab)
#include "testsubmissiontab.moc"
