/*
 * Works the FTP tab's panes, options, popups and splitter through named controls, key presses and
 * sent mouse events. No test logs in: server replies are imitated by emitting the control's
 * OperationStatus signal, and uploads run into the refusal for a missing connection. The local
 * folder is real, so rename and delete are checked on disk. Files have to be created before
 * select() is called, because that refreshes the list and marks items by name. Box answers and
 * popup choices are likewise set before the action that needs them.
 */
#include "ftp/ftptab.h"
#include "ftp/ftpsession.h"
#include "ftp/localpane.h"
#include "ftp/remotepane.h"

#include "app/menubuilder.h"
#include "frame/iconlist16.h"

#include "ftp/localfilelist.h"
#include "ftp/remotelistview.h"
#include "platform/ftpcontrol.h"
#include "tests/support/memorypasswordstore.h"
#include "tests/support/taskwait.h"
#include "tests/support/testtoolcontext.h"

#include <QAction>
#include <QMouseEvent>
#include <QSplitter>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <fcntl.h>
#include <unistd.h>

namespace {

// One FTP tab over a temporary local folder, never connected.
struct Fixture
{
    TestToolContext tc;
    MemoryPasswordStore keyring;
    QTemporaryDir local;
    FtpTab tab{tc.context};

    // The menus are built for this tab before any test runs, because the popup tests pick their
    // items from them. The folder is still empty when it is set; files made later appear at the
    // next refresh.
    Fixture()
    {
        tab.setPasswordStore(keyring);
        MenuBuilder::BuildMenus(tc.menus, &tab, IconList16::create(), tc.env.paths, tc.env.endpoints);
        tab.setDirPath(local.path());
    }

    // Gives the full path of the file. The local QFile closes on return, so the bytes are written
    // out by the time a test looks at them.
    QString file(const QString &name, const QByteArray &bytes = "x")
    {
        QFile f(local.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return f.fileName();
    }

    template<typename T>
    T *child(const char *name) const
    {
        T *found = tab.findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    // Refreshes first, so that files written since the last listing have an item to mark. The
    // selection then holds exactly the names given; an empty list clears it, and a name without an
    // item has no effect.
    void select(const QStringList &names)
    {
        LocalFileList *files = tab.localPane().files();
        tab.localPane().refresh();
        files->clearSelection();
        for (int i = 0; i < files->count(); ++i)
            files->item(i)->setSelected(names.contains(files->item(i)->text()));
    }

    // Chooses the popup item with this key the next time a menu shows.
    void choose(const QString &key)
    {
        // Items are counted from 1, so 0 is free to mean that no item has the key. The key is
        // captured by value because the chooser is used long after this call has returned.
        tc.menus.setChooser([key](PopupMenu &menu) {
            for (int i = 1; i <= menu.ItemCount(); ++i) {
                if (menu.ItemKey(i) == key)
                    return i;
            }
            return 0;
        });
    }
};

} // namespace

class TestFtpTab final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theTabOpensWithItsControls()
    {
        Fixture f;
        QCOMPARE(f.tab.ftpControl().objectName(), QStringLiteral("Ftp2"));
        for (const char *name : {"Command1", "Command6", "Command28", "Command30", "Command34", "Command33",
                                 "Command29"})
            QVERIFY2(f.child<QPushButton>(name)->isEnabled(), name);
        QCOMPARE(f.child<QPushButton>("Command1")->toolTip(), QStringLiteral("Log in to a remote server"));
        QVERIFY(!f.child<QToolButton>("Command32")->isEnabled());
        QCOMPARE(f.child<QToolButton>("Command17")->toolTip(), QStringLiteral("Upload current file"));
        QCOMPARE(f.child<QLineEdit>("Text19")->text(), QStringLiteral("30"));
        QVERIFY(f.child<QCheckBox>("Check1")->isChecked());
        QVERIFY(f.child<QCheckBox>("Check2")->isChecked());
        QVERIFY(f.child<QRadioButton>("optTransferMode(0)")->isChecked());
        // isHidden() is asked because the tab itself is never shown here; isVisible() would be
        // false for each of its children, whatever their own state.
        QVERIFY(f.child<QLabel>("Image1")->isHidden());
        for (const char *key : {"Lgi", "Smi", "List", "Det"})
            QVERIFY2(f.tab.findChild<QAction *>(QString::fromLatin1(key)), key);
        // Until the first log-in the session keeps its start values.
        QCOMPARE(f.tab.session().settings().timeout, 0);
        // Check1 is ticked although the setting is false: the box alone does not set the session,
        // only a change of it does.
        QCOMPARE(f.tab.session().settings().passive, false);
        QCOMPARE(f.child<QComboBox>("Drive1")->count() > 0, true);
    }

    void repliesAndProgressGoToTheLogAndLabels()
    {
        Fixture f;
        FtpControl &ftp = f.tab.ftpControl();
        // During a log-in nothing has moved yet.
        Q_EMIT ftp.OperationStatus(FtpControl::OpConnect, FtpControl::StatusInProgress, QString(), 0);
        // A count of 0 is written out as "0 Bytes", while the rate stays empty.
        QCOMPARE(f.child<QLabel>("Label49")->text(), QStringLiteral("0 Bytes"));
        QCOMPARE(f.child<QLabel>("lblrate")->text(), QString());
        Q_EMIT ftp.OperationStatus(FtpControl::OpLogin, FtpControl::StatusDone, QStringLiteral("230 Welcome\r\n"), 0);
        Q_EMIT ftp.OperationStatus(FtpControl::OpList, FtpControl::StatusFailed, QStringLiteral("550 No\n"), 0);
        Q_EMIT ftp.OperationStatus(FtpControl::OpLogin, FtpControl::StatusInProgress,
                                   QStringLiteral("331 Password required\r\n"), 0);
        Q_EMIT ftp.OperationStatus(FtpControl::OpRetrieve, FtpControl::StatusInProgress,
                                   QStringLiteral("150 Here it comes\r\n"), 2048);
        // Four replies give three lines, since the 150 that came with a transfer's progress is not
        // logged. A closing CR LF is cut off, but the lone line feed after "550 No" stays.
        QCOMPARE(f.tab.logLines(), QStringList({"230 Welcome", "550 No\n", "331 Password required"}));
        // The newest line, the third, is made the current one.
        QCOMPARE(f.child<QListWidget>("List4")->currentRow(), 2);
        // 2048 bytes divided by 1024 give "2 KB".
        QCOMPARE(f.child<QLabel>("Label49")->text(), QStringLiteral("2 KB"));
        QCOMPARE(f.child<QLabel>("lblrate")->text(), QString());

        f.child<QToolButton>("Command16")->click();
        // Each line is put on the clipboard with a CR LF in front of it, the first included. The
        // line feed kept in the 550 line therefore stands right before the next CR LF.
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("\r\n230 Welcome\r\n550 No\n\r\n331 Password required"));
    }

    void optionsSetTheSession()
    {
        Fixture f;
        QLineEdit *timeout = f.child<QLineEdit>("Text19");
        timeout->clear();
        // Typed key by key and not set as a whole, because the setting follows each change of the
        // text.
        QTest::keyClicks(timeout, QStringLiteral("45"));
        QCOMPARE(f.tab.session().settings().timeout, 45);
        // With the old text selected the first key replaces it, so the box passes through 1, 10,
        // 100, 1000 and 10000. Only the last is above 9999 and raises the message; the text is
        // left as typed.
        timeout->selectAll();
        QTest::keyClicks(timeout, QStringLiteral("10000"));
        QCOMPARE(f.tc.env.dialogs.lastMessage(),
                 QStringLiteral("Invalid Timeout Value. \r\n\r\nEnter a value between 0 and 9999"));
        QCOMPARE(f.tab.session().settings().timeout, 1000); // the last good value typed on the way
        QCOMPARE(timeout->text(), QStringLiteral("10000"));

        // The index in the button's name is one higher than the transfer type it sets: (1) gives 0
        // and (2) gives 1.
        f.child<QRadioButton>("optTransferMode(1)")->click();
        QCOMPARE(f.tab.session().settings().transferType, 0);
        f.child<QRadioButton>("optTransferMode(2)")->click();
        QCOMPARE(f.tab.session().settings().transferType, 1);
        // The box is ticked from the start, so ticking it again would change nothing and send no
        // signal. It has to be cleared first for the session to hear of it.
        f.child<QCheckBox>("Check1")->setChecked(false);
        f.child<QCheckBox>("Check1")->setChecked(true);
        QCOMPARE(f.tab.session().settings().passive, true);

        f.tab.session().SetFtpProperties();
        // The setting is in seconds and the control takes milliseconds, so 1000 becomes 1000000.
        QCOMPARE(f.tab.ftpControl().Timeout(), 1000 * 1000);
        f.tab.session().settings().timeout = 0;
        f.tab.session().SetFtpProperties();
        // A setting of 0 does not reach the control as 0; it becomes 30000, which is 30 seconds.
        QCOMPARE(f.tab.ftpControl().Timeout(), 30000);
    }

    // The bar between the panes moves from 7140 to 8500 twips (476 to 566
    // pixels) from the tab's left edge and no further; the list ends 30
    // twips before it, the transfer row 60, the local pane starts 120
    // after its left edge.
    void theSplitterKeepsItsRangeAndOffsets_data()
    {
        // Positions are in pixels of 15 twips: 7140 / 15 is 476, and 8500 / 15 is 566.7, cut to
        // 566. Targets of 100 and 900 lie outside that range and must end at its borders.
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("expected");
        QTest::newRow("far left") << 100 << 476;
        QTest::newRow("lowest") << 476 << 476;
        QTest::newRow("between") << 500 << 500;
        QTest::newRow("highest") << 566 << 566;
        QTest::newRow("far right") << 900 << 566;
    }

    void theSplitterKeepsItsRangeAndOffsets()
    {
        QFETCH(int, to);
        QFETCH(int, expected);
        Fixture f;
        // Wide enough for the whole range of the bar. The tab has to be shown and exposed before
        // positions are read, because the layout is not settled earlier.
        f.tab.resize(1200, 700);
        f.tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.tab));
        auto *splitter = f.child<QSplitter>("Picture5");
        QSplitterHandle *bar = splitter->handle(1);
        // A function and not a stored number, since the bar moves while the events are handled and
        // its position has to be read afresh for each.
        const auto barLeft = [&] { return bar->mapTo(&f.tab, QPoint(0, 0)).x(); };
        const QPoint inBar(bar->width() / 2, bar->height() / 2);
        // Takes the x position in the tab and turns it into the bar's own coordinates, as a mouse
        // event needs. With the bar at 480, a tabX of 504 becomes 24.
        const auto send = [&](QEvent::Type type, int tabX, Qt::MouseButtons buttons) {
            const QPoint local(tabX - barLeft(), inBar.y());
            QMouseEvent event(type, local, bar->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(bar, &event);
        };
        // The bar is gripped at its middle, and a drag keeps that offset. The moves below
        // therefore add it to the target: with a bar 8 wide, moving to 504 brings its left edge to
        // 500.
        const int grip = barLeft() + inBar.x();
        send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
        send(QEvent::MouseMove, to + inBar.x(), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to + inBar.x(), Qt::NoButton);
        QCOMPARE(barLeft(), expected);
        QCOMPARE(bar->width(), 8);
        const QWidget *list = f.tab.remotePane().list();
        // 30 twips are 2 pixels, so with the bar at 500 the list ends at 498. Mapping the point at
        // x = width gives the position just past the right edge.
        QCOMPARE(list->mapTo(&f.tab, QPoint(list->width(), 0)).x(), expected - 2);
        const QWidget *rate = f.child<QLabel>("lblrate");
        // 60 twips are 4 pixels: with the bar at 500 the row ends at 496.
        QCOMPARE(rate->mapTo(&f.tab, QPoint(rate->width(), 0)).x(), expected - 4);
        const QWidget *local = f.child<QWidget>("Frame4");
        // geometry() is relative to the parent, hence the mapping through parentWidget(). 120
        // twips are 8 pixels, the width of the bar, so this only asks that the pane starts no
        // earlier than the bar's right edge.
        QCOMPARE(local->parentWidget()->mapTo(&f.tab, local->geometry().topLeft()).x() >= expected + 8, true);
    }

    void uploadsWithoutASessionSayWhyForEachFile()
    {
        Fixture f;
        f.file(QStringLiteral("a.htm"));
        f.file(QStringLiteral("b.htm"));
        f.select({"a.htm", "b.htm"});
        f.child<QToolButton>("Command17")->click();
        QVERIFY(waitUntil([&f] { return !f.tab.session().operationRunning(); }));
        const QString notLoggedIn = QStringLiteral(
            "You are not currently logged into a server! Please connect using the 'Log in' button.");
        // Two selected files give the same message twice and two log lines: a refused file does
        // not keep the next one from being tried.
        QCOMPARE(f.tc.env.dialogs.messages(), QStringList({notLoggedIn, notLoggedIn}));
        QCOMPARE(f.tab.logLines().size(), 2);
        QVERIFY(!f.tab.session().operationRunning());
        QVERIFY(!f.child<QToolButton>("Command32")->isEnabled());

        // The batch window says so too and keeps its files.
        f.tab.batchFiles().append(f.local.filePath(QStringLiteral("a.htm")));
        // The window works on the tab's own list, so the count read from the tab at the end shows
        // what the window did to it.
        FtpBatchWindow window(f.tc.context, f.tab.batchFiles());
        window.setUploader(f.tab.batchUploader());
        window.findChild<QPushButton *>(QStringLiteral("Command3"))->click();
        QCOMPARE(f.tc.env.dialogs.lastMessage(), QStringLiteral("You are not connected to a valid FTP server."));
        QCOMPARE(f.tab.batchFiles().count(), 1);
    }

    void localDeleteAsksWithTheSelection_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("question");
        // Only a single file is named in the question; any other number is given as a count, so an
        // empty selection still asks, about 0 files.
        QTest::newRow("none") << QStringList() << "Are you sure you wish to delete these 0 files?";
        QTest::newRow("one") << QStringList{"a.htm"} << "Are you sure you wish to delete a.htm?";
        QTest::newRow("two") << QStringList{"a.htm", "b.htm"} << "Are you sure you wish to delete these 2 files?";
    }

    void localDeleteAsksWithTheSelection()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, question);
        Fixture f;
        for (const char *name : {"a.htm", "b.htm", "c.htm"})
            f.file(QString::fromLatin1(name));
        f.select(selected);
        // Refuses first. The list must stay at three files and the selection must survive, because
        // the second key press relies on it.
        f.tc.env.dialogs.answerMessage(MsgAnswer::No);
        QTest::keyClick(f.tab.localPane().files(), Qt::Key_Delete);
        QCOMPARE(f.tc.env.dialogs.lastMessage(), question);
        QCOMPARE(f.tab.localPane().files()->count(), 3);
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        QTest::keyClick(f.tab.localPane().files(), Qt::Key_Delete);
        // With two files selected one is left; with none selected a Yes deletes nothing and three
        // remain.
        QCOMPARE(f.tab.localPane().files()->count(), 3 - selected.size());
        for (const QString &name : selected)
            QVERIFY(!QFile::exists(f.local.filePath(name)));
    }

    void localRenameKeepsAnExistingFile()
    {
        Fixture f;
        f.file(QStringLiteral("a.htm"), "A");
        f.file(QStringLiteral("b.htm"), "B");
        f.select({"a.htm"});
        // The new name is that of a file already there, so the rename has to be refused.
        f.tc.env.dialogs.answerInput(QStringLiteral("b.htm"));
        QTest::keyClick(f.tab.localPane().files(), Qt::Key_F2);
        // The input box was shown first and the refusal after it, so the two are read from
        // opposite ends of what was shown.
        QCOMPARE(f.tc.env.dialogs.shown().first().text, QStringLiteral("Rename a.htm to..."));
        QCOMPARE(f.tc.env.dialogs.lastMessage(),
                 QStringLiteral("This file already exists. Please delete the original before renaming this file."));
        // The content is read because the name alone would not tell whether b.htm had been
        // replaced by the "A" of a.htm.
        QFile b(f.local.filePath(QStringLiteral("b.htm")));
        QVERIFY(b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), QByteArray("B"));
        // The refusal left a.htm in place and selected, so the same key can try again with a free
        // name.
        f.tc.env.dialogs.answerInput(QStringLiteral("c.htm"));
        QTest::keyClick(f.tab.localPane().files(), Qt::Key_F2);
        QVERIFY(QFile::exists(f.local.filePath(QStringLiteral("c.htm"))));
        QVERIFY(!QFile::exists(f.local.filePath(QStringLiteral("a.htm"))));
    }

    // A file whose name is not UTF-8 is listed (with a replacement
    // character), and renamed and deleted by its own bytes.
    void aLocalNameThatIsNotUtf8IsShownAndHandled()
    {
        Fixture f;
        const QByteArray folder = QFile::encodeName(f.local.path()) + '/';
        // 0xE9 begins a longer sequence in UTF-8, and the full stop after it cannot continue one,
        // so these bytes are not a valid name there.
        const QByteArray latin1 = "caf\xe9.htm";
        // Created through the system call because a QString cannot carry the lone byte; QFile
        // would encode the name and make a different file.
        const int fd = ::open((folder + latin1).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "old", 3), ssize_t(3));
        ::close(fd);
        f.file(QStringLiteral("plain.htm"));
        const QString shown = QStringLiteral("caf\uFFFD.htm");
        f.tab.localPane().refresh();
        QStringList listed;
        for (int i = 0; i < f.tab.localPane().files()->count(); ++i)
            listed << f.tab.localPane().files()->item(i)->text();
        QCOMPARE(listed, QStringList({shown, QStringLiteral("plain.htm")}));
        // Its content is read through the path the tab gives it.
        f.select({shown});
        // The item is picked by its shown text, but the path must lead to the original bytes:
        // opening the file and finding "old" proves it does.
        QCOMPARE(f.tab.localPane().selectedPaths().size(), 1);
        QFile byPath(f.tab.localPane().selectedPaths().first());
        QVERIFY(byPath.open(QIODevice::ReadOnly));
        QCOMPARE(byPath.readAll(), QByteArray("old"));
        byPath.close();

        f.tc.env.dialogs.answerInput(QStringLiteral("renamed.htm"));
        QTest::keyClick(f.tab.localPane().files(), Qt::Key_F2);
        QVERIFY(QFile::exists(f.local.filePath(QStringLiteral("renamed.htm"))));
        // access() is called with the raw bytes, since a check through QFile would look for
        // another name. A result other than 0 means the file is gone.
        QVERIFY(::access((folder + latin1).constData(), F_OK) != 0);
        // Puts the old name back by system call, so that the deletion starts from the same
        // unreadable name as the rename did.
        QVERIFY(::rename((folder + "renamed.htm").constData(), (folder + latin1).constData()) == 0);

        f.select({shown});
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        QTest::keyClick(f.tab.localPane().files(), Qt::Key_Delete);
        QVERIFY(::access((folder + latin1).constData(), F_OK) != 0);
        // The neighbouring file has to survive, which shows that just the marked file was deleted.
        QVERIFY(QFile::exists(f.local.filePath(QStringLiteral("plain.htm"))));
        QCOMPARE(f.tab.localPane().files()->count(), 1);
    }

    void localPopupQueuesAndOpens()
    {
        Fixture f;
        f.file(QStringLiteral("a.htm"));
        f.file(QStringLiteral("b c.htm"));
        f.select({"a.htm", "b c.htm"});
        f.choose(QStringLiteral("uploadprep"));
        // Called twice with the same choice: the batch takes both files each time and does not
        // drop those it already holds, so the list has four entries.
        f.tab.localPane().files()->onRightRelease(QPoint(2, 2));
        f.tab.localPane().files()->onRightRelease(QPoint(2, 2));
        const QString a = f.local.filePath(QStringLiteral("a.htm"));
        const QString bc = f.local.filePath(QStringLiteral("b c.htm"));
        QCOMPARE(f.tab.batchFiles().paths(), QStringList({a, bc, a, bc}));
        QCOMPARE(f.tc.caption, QStringLiteral("Tarnwick"));

        // Row 0 is a.htm. Execute must hand that one path to the shell, although both files were
        // marked before.
        f.tab.localPane().files()->setCurrentRow(0);
        f.choose(QStringLiteral("Execute"));
        f.tab.localPane().files()->onRightRelease(QPoint(2, 2));
        QCOMPARE(f.tc.env.shell.opened().size(), 1);
        QCOMPARE(f.tc.env.shell.opened().first().target, a);
    }

    void theRecycleImageShowsOnlyDuringADragAndAsksBeforeDeleting()
    {
        Fixture f;
        f.file(QStringLiteral("a.htm"));
        f.select({"a.htm"});
        QLabel *recycle = f.child<QLabel>("Image1");
        // The drag is played by calling the pane's handlers in the order a real one would: begin,
        // drop, end.
        f.tab.localPane().dragChanged(true);
        QVERIFY(f.tab.localPane().dragActive());
        QVERIFY(!recycle->isHidden());
        // A drop back on the file list while the drag is its own does nothing.
        f.tab.localPane().dropOnFiles();
        f.tab.localPane().dragChanged(false);
        QVERIFY(recycle->isHidden());
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        // The drop on the image takes the selected file and asks the same question as the Delete
        // key before removing it.
        f.tab.localPane().dropOnRecycle();
        QCOMPARE(f.tc.env.dialogs.shown().last().title, QStringLiteral("Tarnwick - FTP"));
        QCOMPARE(f.tc.env.dialogs.lastMessage(), QStringLiteral("Are you sure you wish to delete a.htm?"));
        QVERIFY(!QFile::exists(f.local.filePath(QStringLiteral("a.htm"))));
    }

    void aPlaceThatIsGoneIsReported()
    {
        Fixture f;
        QComboBox *places = f.child<QComboBox>("Drive1");
        const QString gone = f.local.filePath(QStringLiteral("gone"));
        places->addItem(QStringLiteral("USB stick (") + gone + u')');
        // The path of a place is kept in the item's data under this role, apart from the text
        // shown. It points to a folder that was never created.
        places->setItemData(places->count() - 1, gone, Qt::UserRole + 1);
        places->setCurrentIndex(places->count() - 1);
        // Setting the index does not emit activated(), so the choice is signalled by hand.
        Q_EMIT places->activated(places->count() - 1);
        // The message holds the whole text of the item, path in brackets included, not just the
        // path.
        QCOMPARE(f.tc.env.dialogs.lastMessage(),
                 QStringLiteral("Drive USB stick (") + gone + QStringLiteral(") not available."));
        // The pane stays in the folder it had.
        QCOMPARE(f.tab.dirPath(), QDir::cleanPath(f.local.path()));
    }

    void pathTooltipsFollowTheBox()
    {
        Fixture f;
        QListWidget *dirs = f.child<QListWidget>("Dir1");
        QCOMPARE(dirs->toolTip(), QDir::cleanPath(f.local.path()));
        f.child<QCheckBox>("Check2")->setChecked(false);
        QCOMPARE(dirs->toolTip(), QString());
        QDir(f.local.path()).mkdir(QStringLiteral("sub"));
        f.tab.setDirPath(f.local.filePath(QStringLiteral("sub")));
        // Changing the folder while the box is off must not bring the tooltip back.
        QCOMPARE(dirs->toolTip(), QString());
        f.child<QCheckBox>("Check2")->setChecked(true);
        // Ticking the box again shows the folder of this moment, not the one that was current when
        // it was cleared.
        QCOMPARE(dirs->toolTip(), QDir::cleanPath(f.local.filePath(QStringLiteral("sub"))));
    }
};

QTEST_MAIN(TestFtpTab)
#include "testftptab.moc"
