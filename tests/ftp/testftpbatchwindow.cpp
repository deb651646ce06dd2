/*
 * Drives the batch upload window through its buttons, its list and its ways of closing, against a
 * queue that outlives the window. A test usually makes files in a temporary folder, queues them,
 * scripts the dialog answers, opens the window and afterwards compares its rows with the queue.
 * The window edits rows of its own: Cancel writes them back, the close box drops the edits, and an
 * upload takes the stored files off the queue. Uploads go through an Uploader made of callbacks
 * that end at once with a chosen StoreResult, so no server takes part. Tests that upload wait for
 * isUploading() to turn false before they check the outcome.
 */
#include "ftp/ftpbatchwindow.h"

#include "tests/support/taskwait.h"
#include "tests/support/testtoolcontext.h"

#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// What a scripted upload ends with, as the batch awaits it.
Task<FtpBatchWindow::StoreResult> finished(FtpBatchWindow::StoreResult result)
{
    // The result is a by-value parameter, so the coroutine frame holds its own copy and the
    // caller's temporary may be gone by the time the task is awaited.
    co_return result;
}

// Serves as a refresh with no work in it: the callback has to hand back a task that can be
// awaited, even when there is nothing to wait for.
Task<> nothing()
{
    co_return;
}

// Writes exactly size bytes, so a test chooses the size text it expects by choosing this number.
// The full path comes back in the form the queue takes.
QString makeFile(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'x'));
    return path;
}

// Keeps the order of the window's rows, so one comparison checks the sorting as well as the
// content.
QStringList names(const FtpBatchWindow &window)
{
    QStringList out;
    for (const BatchRow &row : window.rows())
        out << row.name;
    return out;
}

// The object names tie these tests to the window. findChild gives null for a name it does not
// know, so a button renamed there must be renamed here too.
QPushButton *button(const FtpBatchWindow &window, const char *name)
{
    return window.findChild<QPushButton *>(QString::fromLatin1(name));
}

} // namespace

// Each test builds its own queue and tool context, so the order of the tests does not matter. What
// they share is the default locale.
class TestFtpBatchWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows taken from the queue show sizes such as "1,536"; another default locale could group the
    // digits differently.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void openingListsTheQueue()
    {
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        queue.append(makeFile(dir, QStringLiteral("c.htm"), 1536));
        queue.append(makeFile(dir, QStringLiteral("a.htm"), 1024));
        queue.append(makeFile(dir, QStringLiteral("B.htm"), 1025));
        // Queued without a file behind it, so there is no size to read and its size text is
        // expected to be empty.
        queue.append(dir.filePath(QStringLiteral("gone.htm")));
        FtpBatchWindow window(tc.context, queue);

        QCOMPARE(window.objectName(), QStringLiteral("FTPbatch"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Batch Upload"));
        QTreeWidget *list = window.list();
        QCOMPARE(list->objectName(), QStringLiteral("ListView1"));
        QCOMPARE(list->headerItem()->text(1), QStringLiteral("Size (Bytes)"));
        // Sorted by name, letter case aside; a missing file keeps its row.
        QCOMPARE(names(window), QStringList({"a.htm", "B.htm", "c.htm", "gone.htm"}));
        QStringList sizes;
        for (const BatchRow &row : window.rows())
            sizes << row.sizeText;
        QCOMPARE(sizes, QStringList({"1,024", "1,025", "1,536", ""}));
        // The first row after sorting is a.htm, which lies directly in the temporary folder.
        QCOMPARE(window.rows().first().location, dir.path());
    }

    void anEmptyQueueOpensAnEmptyList()
    {
        TestToolContext tc;
        BatchFiles queue;
        FtpBatchWindow window(tc.context, queue);
        QCOMPARE(window.list()->topLevelItemCount(), 0);
    }

    void addFileAddsOnceWithItsSize()
    {
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        FtpBatchWindow window(tc.context, queue);
        const QString small = makeFile(dir, QStringLiteral("small.htm"), 1024);
        const QString big = makeFile(dir, QStringLiteral("big.htm"), 1536);
        // The scripted answers are used up in this order, one for each click below: two new files,
        // the first file again, and a dialog left without a choice.
        tc.env.dialogs.answerOpen(small);
        tc.env.dialogs.answerOpen(big);
        tc.env.dialogs.answerOpen(small);
        tc.env.dialogs.answerOpen(std::nullopt);
        for (int i = 0; i < 4; ++i)
            button(window, "Command1")->click();

        const auto &dialog = tc.env.dialogs.shown().first();
        QCOMPARE(dialog.kind, ScriptedDialogs::Kind::Open);
        QCOMPARE(dialog.title, QStringLiteral("Choose a file to add to batch."));
        QCOMPARE(dialog.filter, QStringLiteral("All files (*.*;)|*.*"));
        // Four clicks give a single message: the repeated small.htm is refused with it, while the
        // dialog without a choice adds nothing and says nothing.
        QCOMPARE(tc.env.dialogs.messages(), QStringList{"This file is already in your list."});
        const QList<BatchRow> rows = window.rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].name, QStringLiteral("big.htm"));
        // A file added by hand gets the Bytes or KB text, not the grouped byte count of a queued
        // row. 1536 is above 1024 and is cut to 1 KB; 1024 itself stays in Bytes.
        QCOMPARE(rows[0].sizeText, QStringLiteral("1 KB"));
        QCOMPARE(rows[1].sizeText, QStringLiteral("1024 Bytes"));
        QVERIFY(queue.paths().isEmpty()); // until Cancel
    }

    void removeAsksFirst()
    {
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        queue.append(makeFile(dir, QStringLiteral("a.htm"), 1));
        queue.append(makeFile(dir, QStringLiteral("b.htm"), 1));
        FtpBatchWindow window(tc.context, queue);

        // No row has been made current yet, so the click has to end in the hint and not in a
        // question.
        button(window, "Command2")->click();
        QCOMPARE(tc.env.dialogs.lastMessage(), QStringLiteral("You must select a file before you can remove it."));

        // Item 1 is b.htm because the rows are sorted by name. The answer has to be scripted
        // before the click, as the click is what asks the question.
        window.list()->setCurrentItem(window.list()->topLevelItem(1));
        tc.env.dialogs.answerMessage(MsgAnswer::No);
        button(window, "Command2")->click();
        QCOMPARE(tc.env.dialogs.lastMessage(), QStringLiteral("Remove b.htm?"));
        QCOMPARE(tc.env.dialogs.shown().last().buttons, MsgButtons::YesNo);
        QCOMPARE(window.rows().size(), 2);
        tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        button(window, "Command2")->click();
        QCOMPARE(names(window), QStringList{"a.htm"});
        // The row is gone from the window, but the queue still holds both paths: a removal reaches
        // it no earlier than Cancel.
        QCOMPARE(queue.count(), 2);
    }

    void cancelStoresTheListAndTheCloseBoxDropsIt()
    {
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        const QString a = makeFile(dir, QStringLiteral("a.htm"), 1);
        const QString b = makeFile(dir, QStringLiteral("b.htm"), 1);
        // The order b, a goes against the sort order, so a queue left alone can be told from one
        // written back out of the sorted rows.
        queue.setPaths({b, a});
        {
            FtpBatchWindow window(tc.context, queue);
            window.show();
            window.list()->setCurrentItem(window.list()->topLevelItem(0));
            tc.env.dialogs.answerMessage(MsgAnswer::Yes);
            button(window, "Command2")->click();
            window.close();
            QVERIFY(!window.isVisible());
        }
        // a.htm was removed in the window alone. Closing drops that edit, and the queue keeps both
        // paths in their old order.
        QCOMPARE(queue.paths(), QStringList({b, a}));
        {
            FtpBatchWindow window(tc.context, queue);
            window.show();
            const QString c = makeFile(dir, QStringLiteral("c.htm"), 1);
            // appendRow adds to the window and not to the queue. With a.htm then removed as the
            // first row, Cancel (Command4) has to store b and c, which proves that both an
            // addition and a removal are written back.
            window.appendRow(BatchRow::forAddedFile(c));
            window.list()->setCurrentItem(window.list()->topLevelItem(0));
            tc.env.dialogs.answerMessage(MsgAnswer::Yes);
            button(window, "Command2")->click();
            button(window, "Command4")->click();
            QVERIFY(!window.isVisible());
            QCOMPARE(queue.paths(), QStringList({b, c}));
        }
    }

    // A click on the current sort column turns its direction round, a click on the other sortable
    // column starts it ascending, and a click on the size column, number 1, changes nothing.
    void columnClicksSortByNameAndLocationOnly()
    {
        QTemporaryDir dir;
        // The subfolder has to exist first, since opening a file for writing does not create its
        // folder.
        QDir().mkpath(dir.filePath(QStringLiteral("z")));
        TestToolContext tc;
        BatchFiles queue;
        queue.append(makeFile(dir, QStringLiteral("z/a.htm"), 3000));
        queue.append(makeFile(dir, QStringLiteral("b.htm"), 10));
        FtpBatchWindow window(tc.context, queue);
        QHeaderView *header = window.list()->header();
        // The window opens sorted by name ascending, so the first click on column 0 already
        // reverses the order.
        QCOMPARE(names(window), QStringList({"a.htm", "b.htm"}));
        Q_EMIT header->sectionClicked(0);
        QCOMPARE(window.sortOrder(), Qt::DescendingOrder);
        QCOMPARE(names(window), QStringList({"b.htm", "a.htm"}));
        Q_EMIT header->sectionClicked(1);
        QCOMPARE(window.sortColumn(), 0);
        QCOMPARE(names(window), QStringList({"b.htm", "a.htm"}));
        Q_EMIT header->sectionClicked(2);
        QCOMPARE(window.sortColumn(), 2);
        QCOMPARE(window.sortOrder(), Qt::AscendingOrder);
        QCOMPARE(names(window), QStringList({"b.htm", "a.htm"})); // a folder before its subfolder
        Q_EMIT header->sectionClicked(2);
        QCOMPARE(names(window), QStringList({"a.htm", "b.htm"}));
    }

    void uploadWithoutALoginKeepsTheQueue()
    {
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        queue.append(makeFile(dir, QStringLiteral("a.htm"), 1));
        FtpBatchWindow window(tc.context, queue);
        window.show();
        // No Uploader has been set, so there is no login to rely on: the window says so, closes
        // and leaves the file queued.
        button(window, "Command3")->click();
        // The batch runs as a task, so the click may return before it has ended. This keeps the
        // event loop going until it has.
        QVERIFY(waitUntil([&window] { return !window.isUploading(); }));
        QCOMPARE(tc.env.dialogs.lastMessage(), QStringLiteral("You are not connected to a valid FTP server."));
        QCOMPARE(tc.env.dialogs.shown().last().icon, MsgIcon::Information);
        QVERIFY(!window.isVisible());
        QCOMPARE(queue.count(), 1);
    }

    void uploadStoresEveryRowAndEmptiesTheQueue()
    {
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        const QString a = makeFile(dir, QStringLiteral("a.htm"), 1);
        const QString b = makeFile(dir, QStringLiteral("b b.htm"), 1);
        queue.setPaths({b, a});
        FtpBatchWindow window(tc.context, queue);
        QStringList stored;
        int refreshed = 0;
        QList<bool> running;
        FtpBatchWindow::Uploader uploader;
        uploader.loggedIn = [] { return true; };
        uploader.running = [&running](bool on) { running << on; };
        uploader.store = [&stored](const QString &local, const QString &remote) {
            stored << local + u'>' + remote;
            return finished(FtpBatchWindow::StoreResult::Stored);
        };
        uploader.refresh = [&refreshed] {
            ++refreshed;
            return nothing();
        };
        window.setUploader(uploader);
        window.show();
        button(window, "Command3")->click();
        QVERIFY(waitUntil([&window] { return !window.isUploading(); }));
        // The uploads follow the sorted rows, a before b, although the queue was set the other way
        // round. The remote name is the bare file name with its blank kept.
        QCOMPARE(stored, QStringList({a + ">a.htm", b + ">b b.htm"}));
        QCOMPARE(refreshed, 1);
        // The flag goes on once before the batch and off once after it, not once for each file.
        QCOMPARE(running, QList<bool>({true, false}));
        QVERIFY(queue.paths().isEmpty());
        QVERIFY(!window.isVisible());
        QVERIFY(tc.env.dialogs.messages().isEmpty());
    }

    void failedUploadsStayQueuedWithTheirCount_data()
    {
        QTest::addColumn<int>("failing");  // which upload fails (0-based)
        // StoreResult travels through the table as an int and is cast back where the uploader
        // returns it.
        QTest::addColumn<int>("result");   // how it fails
        QTest::addColumn<int>("attempts"); // uploads tried
        QTest::addColumn<int>("left");     // files still queued
        // Of three files b.htm is refused; a.htm and c.htm still go up, so three are tried and one
        // stays.
        QTest::newRow("one refused, the batch goes on")
            << 1 << int(FtpBatchWindow::StoreResult::Failed) << 3 << 1;
        // An abort at b.htm ends the batch: c.htm is not tried, so two are tried and both b.htm
        // and c.htm stay.
        QTest::newRow("aborted, the rest wait") << 1 << int(FtpBatchWindow::StoreResult::Aborted) << 2 << 2;
    }

    void failedUploadsStayQueuedWithTheirCount()
    {
        QFETCH(int, failing);
        QFETCH(int, result);
        QFETCH(int, attempts);
        QFETCH(int, left);
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        for (const char *name : {"a.htm", "b.htm", "c.htm"})
            queue.append(makeFile(dir, QString::fromLatin1(name), 1));
        // Copied before the upload, because the queue shrinks while files are stored. Index 1 is
        // b.htm in both table rows.
        const QStringList all = queue.paths();
        FtpBatchWindow window(tc.context, queue);
        int tried = 0;
        int refreshed = 0;
        // The running and refuse callbacks stay unset here, and the batch has to run without them.
        FtpBatchWindow::Uploader uploader;
        uploader.loggedIn = [] { return true; };
        // The comparison uses the count before the increment, so failing = 1 hits the second call,
        // and tried ends up as the number of calls made.
        uploader.store = [&](const QString &, const QString &) {
            return finished(tried++ == failing ? FtpBatchWindow::StoreResult(result) : FtpBatchWindow::StoreResult::Stored);
        };
        uploader.refresh = [&refreshed] {
            ++refreshed;
            return nothing();
        };
        window.setUploader(uploader);
        window.show();
        button(window, "Command3")->click();
        QVERIFY(waitUntil([&window] { return !window.isUploading(); }));
        QCOMPARE(tried, attempts);
        QCOMPARE(refreshed, 1); // once for the batch
        QCOMPARE(queue.count(), left);
        // a.htm was stored and left the queue, so in both cases the file that failed is now the
        // first one.
        QCOMPARE(queue.paths().first(), all[failing]);
        QCOMPARE(tc.env.dialogs.lastMessage(),
                 QString::number(left) + QStringLiteral(" of 3 files were not uploaded (the FTP log says why). They "
                                                        "stay in the batch."));
        QVERIFY(!window.isVisible());
        // A second window on the same queue has to list the files left over, ready for another
        // attempt.
        FtpBatchWindow again(tc.context, queue);
        QCOMPARE(again.rows().size(), left);
    }

    void closingTheProgramMidBatchKeepsTheRestSilently()
    {
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        for (const char *name : {"a.htm", "b.htm"})
            queue.append(makeFile(dir, QString::fromLatin1(name), 1));
        FtpBatchWindow window(tc.context, queue);
        int refreshed = 0;
        FtpBatchWindow::Uploader uploader;
        uploader.loggedIn = [] { return true; };
        // Closing comes back from the first upload. Unlike Aborted, it ends the batch without a
        // refresh and without a message, and both files stay queued.
        uploader.store = [](const QString &, const QString &) { return finished(FtpBatchWindow::StoreResult::Closing); };
        uploader.refresh = [&refreshed] {
            ++refreshed;
            return nothing();
        };
        window.setUploader(uploader);
        button(window, "Command3")->click();
        QVERIFY(waitUntil([&window] { return !window.isUploading(); }));
        QCOMPARE(queue.count(), 2);
        QCOMPARE(refreshed, 0);
        QVERIFY(tc.env.dialogs.messages().isEmpty());
    }

    void aBusyConnectionRefusesTheBatch()
    {
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        queue.append(makeFile(dir, QStringLiteral("a.htm"), 1));
        FtpBatchWindow window(tc.context, queue);
        int tried = 0;
        FtpBatchWindow::Uploader uploader;
        uploader.loggedIn = [] { return true; };
        // A refusal stops the batch before the first store call. Unlike the missing login, it
        // leaves the window open.
        uploader.refuse = [] { return true; };
        uploader.store = [&tried](const QString &, const QString &) {
            ++tried;
            return finished(FtpBatchWindow::StoreResult::Stored);
        };
        window.setUploader(uploader);
        window.show();
        button(window, "Command3")->click();
        QVERIFY(waitUntil([&window] { return !window.isUploading(); }));
        QCOMPARE(tried, 0);
        QCOMPARE(queue.count(), 1);
        QVERIFY(window.isVisible());
    }

    void rowsFromOutsideAreQueuedHoweverTheWindowCloses_data()
    {
        QTest::addColumn<QString>("how");
        // These words are matched by the chain of comparisons in the test. "destroy" has no
        // comparison of its own and falls to the last else, so a mistyped word would delete the
        // window as well.
        QTest::newRow("close box") << "close";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Upload Batch without a log-in") << "upload";
        QTest::newRow("window destroyed") << "destroy";
    }

    void rowsFromOutsideAreQueuedHoweverTheWindowCloses()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        TestToolContext tc;
        BatchFiles queue;
        const QString queued = makeFile(dir, QStringLiteral("queued.htm"), 1);
        queue.append(queued);
        const QString copy = makeFile(dir, QStringLiteral("copy.htm"), 2000);
        {
            auto *window = new FtpBatchWindow(tc.context, queue);
            window->setAttribute(Qt::WA_DeleteOnClose);
            // Turns null once the window is deleted, whichever way that happens. The plain pointer
            // dangles from then on and must not be used.
            QPointer<FtpBatchWindow> alive(window);
            window->show();
            // Unlike appendRow, this puts the file into the queue at once as well, so no way of
            // closing the window can lose it.
            window->appendQueuedRow(BatchRow::forAddedFile(copy));
            QCOMPARE(queue.paths(), QStringList({queued, copy}));
            if (how == QLatin1String("close"))
                window->close();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(window, Qt::Key_Escape);
            else if (how == QLatin1String("cancel"))
                button(*window, "Command4")->click();
            else if (how == QLatin1String("upload"))
                button(*window, "Command3")->click();
            else
                delete window;
            // With WA_DeleteOnClose a closed window is deleted later, from the event loop, so the
            // check has to be retried while events run.
            QTRY_VERIFY(!alive);
        }
        // Size and membership are checked, not order: Cancel can write the rows back in the
        // window's order, while the close box leaves the queue's own.
        QCOMPARE(queue.paths().size(), 2);
        QVERIFY(queue.paths().contains(copy));
        FtpBatchWindow reopened(tc.context, queue);
        QCOMPARE(names(reopened), QStringList({"copy.htm", "queued.htm"}));
    }
};

// The window is a widget and needs a QApplication, so this is not the GUI-less main.
QTEST_MAIN(TestFtpBatchWindow)
#include "testftpbatchwindow.moc"
