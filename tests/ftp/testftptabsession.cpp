/*
 * Drives the FTP tab against real local servers and checks what a user would see: rows in the
 * remote list, log lines, message boxes, the window caption and the bytes on both disks. A test
 * writes files into the server's folder, queues the answers its dialogs will need, clicks a
 * control by its object name and then spins the event loop until the tab is idle. Answers have to
 * be queued before the click, because the questions come up while the operation runs. Most tests
 * use Fixture, a lone tab with its own folder and server, while those about closing the program or
 * working with another tool use LoggedInWindow, the whole main window. Checks read the disk
 * directly, so a wrong listing cannot hide a wrong transfer.
 */
#include "ftp/ftptab.h"
#include "ftp/ftpsession.h"
#include "ftp/localpane.h"
#include "ftp/remotepane.h"

#include "app/mainwindow.h"
#include "app/menubuilder.h"
#include "frame/iconlist16.h"
#include "ftp/ftpserverdialog.h"
#include "ftp/localfilelist.h"
#include "ftp/remotelistview.h"
#include "ftp/zipcommands.h"
#include "platform/ftpcontrol.h"
#include "platform/popupmenu.h"
#include "promotion/generatortab.h"
#include "tests/support/endlessrun.h"
#include "tests/support/memorypasswordstore.h"
#include "tests/support/taskwait.h"
#include "tests/support/testftpserver.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testtoolcontext.h"

#include <QAction>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The fixed seed makes the same size give the same bytes in every run, so a failed comparison can
// be reproduced.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    // Each 32-bit draw gives its low 8 bits, so all 256 byte values occur, including zero and line
    // ends; a transfer that altered line ends or stopped at a zero would change the content.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}

// A file that cannot be opened reads as a marker text instead of as empty bytes. That keeps
// "arrived with 0 bytes" apart from "never arrived" when a test compares with an empty QByteArray.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// QVERIFY returns from this helper only: a failed open marks the running test as failed, but the
// caller goes on to its next line. The QFile closes at the end of the scope, so the bytes are
// written out before the caller continues.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Finds a control by type and object name at any depth below parent. A missing one ends the whole
// test program through qFatal, so callers use the result without a null check.
template<typename T>
T *child(const QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// The tab's runs started by a click go on from the event loop: the test
// waits until every one of them has ended.
bool settle(FtpTab &tab)
{
    // All three have to be idle at the same moment: the session's own operation, the control
    // beneath it and the compress commands. Waiting for one alone could return while another is
    // still at work.
    return waitUntil([&tab] {
        return !tab.session().operationRunning() && !tab.ftpControl().Busy() && !tab.zipCommands().isRunning();
    });
}

// Answers the profile dialog that "Log in" shows with a connection, once
// it is up; Cancel when host is empty.
void answerLogIn(QWidget *owner, const QString &host, const QString &user, const QString &password,
                 const QString &startDir)
{
    // The arguments are captured by value because the caller has long returned when the timer
    // fires. With owner as the context object, a pending call is dropped if the owner is destroyed
    // first.
    QTimer::singleShot(0, owner, [=] {
        auto *dialog = owner->findChild<FtpServerDialog *>();
        // Not up yet, so it queues itself again for the next turn of the event loop. There is no
        // limit on the tries: call it only when a click that shows the dialog follows.
        if (!dialog || !dialog->isVisible()) {
            answerLogIn(owner, host, user, password, startDir);
            return;
        }
        // Command5 is the dialog's Cancel; the other fields are left as they are.
        if (host.isEmpty()) {
            child<QPushButton>(dialog, "Command5")->click();
            return;
        }
        child<QLineEdit>(dialog, "Text1")->setText(host);
        // An anonymous log-in ticks the box and leaves the name and password fields alone.
        if (user == QLatin1String("anonymous")) {
            child<QCheckBox>(dialog, "Check1")->setChecked(true);
        } else {
            child<QLineEdit>(dialog, "Text2")->setText(user);
            child<QLineEdit>(dialog, "Text3")->setText(password);
        }
        child<QLineEdit>(dialog, "Text4")->setText(startDir);
        // Command6 accepts the dialog. The FTP tab has a button of the same name that closes the
        // connection, so the parent passed to child() decides which one is meant.
        child<QPushButton>(dialog, "Command6")->click();
    });
}

// The whole program's window with its FTP tab logged in to a server: the
// program's end and a forced end are counted, not carried out.
struct LoggedInWindow
{
    // Both callbacks are set before load(), so no end of the program during loading goes past the
    // counters. They capture this, so the object has to stay where it was built. The tab pointer
    // is fetched after load() and belongs to the window.
    explicit LoggedInWindow(TestEnvironment &env)
        : window(env.services)
    {
        window.setEndProgram([this] { ++ended; });
        window.setForceEnd([this] { ++forced; });
        window.load();
        tab = window.ftpTab();
        tab->setPasswordStore(keyring);
    }

    // Logs in through the tab's own button; localDir, when given, is the
    // local pane's folder.
    bool logIn(const TestFtpServer &server, const QString &localDir = QString())
    {
        if (!localDir.isEmpty())
            tab->setDirPath(localDir);
        // The answer is queued before the click, since the dialog comes up as a result of it.
        answerLogIn(&window, server.host(), server.user(), server.password(), server.remoteFolder());
        child<QPushButton>(tab, "Command1")->click();
        // True needs both: the tab became idle, and it is idle because it is logged in. A refused
        // log-in also settles, but leaves another state.
        return settle(*tab) && tab->ftpControl().State() == FtpControl::LoggedIn;
    }

    // Members are destroyed in reverse order, so the window below goes first and can still reach
    // the password store while it is torn down.
    MemoryPasswordStore keyring; // outlives the window that uses it
    MainWindow window;
    FtpTab *tab = nullptr;
    int ended = 0;
    int forced = 0;
};

// One FTP tab, a temporary local folder and a real server.
struct Fixture
{
    // The order of the members matters: the tab is built last, from tc.context, and destroyed
    // first, while the server, the folder, the password store and the context it works with still
    // exist.
    TestToolContext tc;
    MemoryPasswordStore keyring;
    QTemporaryDir local;
    TestFtpServer server;
    FtpTab tab{tc.context};

    // Only builds the objects; the server is not running until start() is called. The menus are
    // built here because the popup test picks its entries from them.
    explicit Fixture(TestFtpServer::Kind kind = TestFtpServer::Kind::Pyftpdlib, TestFtpServer::Options options = {})
        : server(kind, options)
    {
        tab.setPasswordStore(keyring);
        MenuBuilder::BuildMenus(tc.menus, &tab, IconList16::create(), tc.env.paths, tc.env.endpoints);
        tab.setDirPath(local.path());
    }

    // Prints the server's own error text before returning false, so the QVERIFY around the call
    // does not fail without a reason in the output.
    bool start()
    {
        if (!server.start()) {
            qWarning("%s", qPrintable(server.errorString()));
            return false;
        }
        return true;
    }

    // An empty password means the server's own one, so pass a wrong, non-empty text to test a
    // refusal. It returns when the tab is idle, whether or not the log-in worked; the caller has
    // to check State().
    void logIn(const QString &password = {})
    {
        answerLogIn(&tab, server.host(), server.user(), password.isEmpty() ? server.password() : password,
                    server.remoteFolder());
        child<QPushButton>(&tab, "Command1")->click();
        settle();
    }

    // The :: is needed, as the member's name hides the free function. A time-out is recorded as a
    // failure here, yet the calling test runs on to its next check.
    void settle() { QVERIFY(::settle(tab)); }

    // Gives the rows in list order as kind, colon and name, for example "FolderClose:www". The
    // entry that leads up has an empty name and reads "Cdup:".
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < tab.remotePane().list()->rowCount(); ++i) {
            const RemoteEntry e = tab.remotePane().list()->entry(i);
            out << e.kind + u':' + e.name;
        }
        return out;
    }

    // Gives -1 for a name that is not listed. Row 0 holds the up entry, so tests check for a real
    // file or folder with "> 0".
    int rowOf(const QString &name) const { return tab.remotePane().list()->findName(name); }

    void selectRemote(const QString &name) { tab.remotePane().list()->selectRow(rowOf(name)); }

    // Refreshes first, because tests write files behind the pane's back and a new file would have
    // no item to select. Items not named are deselected, and a name without an item is passed over
    // silently.
    void selectLocal(const QStringList &names)
    {
        tab.localPane().refresh();
        LocalFileList *files = tab.localPane().files();
        for (int i = 0; i < files->count(); ++i)
            files->item(i)->setSelected(names.contains(files->item(i)->text()));
    }

    QString remoteFile(const QString &name) const { return server.folder() + u'/' + name; }
    QString localFile(const QString &name) const { return local.filePath(name); }

    // Looks for QAbstractButton, the common base, so it works for push buttons and tool buttons
    // alike.
    void click(const char *name) { child<QAbstractButton>(&tab, name)->click(); }

    // Runs action once, from the first progress event of a transfer.
    void onFirstProgress(std::function<void()> action)
    {
        // The flag sits on the heap because the connected lambda is copied and its captures are
        // const; every copy has to see the same flag. The connection itself stays until the tab
        // goes, and the flag is what makes later events pass without effect. A further call gets a
        // flag of its own.
        auto done = std::make_shared<bool>(false);
        QObject::connect(&tab.ftpControl(), &FtpControl::OperationStatus, &tab,
                         [done, action](int op, int status, const QString &, qint64 count) {
                             // Progress without bytes does not count, nor does progress of a
                             // listing: the action is meant to hit a transfer whose data is
                             // already flowing.
                             if (*done || status != FtpControl::StatusInProgress || count <= 0
                                 || (op != FtpControl::OpRetrieve && op != FtpControl::OpStore))
                                 return;
                             *done = true;
                             // Deferred to the event loop so that the action, which may abort the
                             // transfer or kill the server, does not run inside the control's own
                             // signal.
                             QTimer::singleShot(0, action);
                         });
    }
};

} // namespace

// Qt Test runs the private slots one by one, and a slot whose name ends in _data supplies the rows
// for the test of the same name. The tests build their own server and folders, so they share no
// state and can be run singly.
class TestFtpTabSession final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void logInListsTheFolderAndKeepsThePasswordOutOfTheLog_data()
    {
        // The server kind travels as a plain int and is cast back in the test, so the enum need
        // not be registered as a meta type.
        QTest::addColumn<int>("kind");
        QTest::newRow("pyftpdlib") << int(TestFtpServer::Kind::Pyftpdlib);
        QTest::newRow("vsftpd") << int(TestFtpServer::Kind::Vsftpd);
    }

    // Walks one whole session: log in, list, enter a folder, come back and disconnect. The
    // caption, log and list are checked at the ends of that path, against both kinds of server.
    void logInListsTheFolderAndKeepsThePasswordOutOfTheLog()
    {
        QFETCH(int, kind);
        if (TestFtpServer::Kind(kind) == TestFtpServer::Kind::Vsftpd && !TestFtpServer::vsftpdAvailable())
            QSKIP("vsftpd runs only as root here");
        Fixture f{TestFtpServer::Kind(kind)};
        QVERIFY(f.start());
        QDir().mkpath(f.remoteFile(QStringLiteral("www")));
        writeFile(f.remoteFile(QStringLiteral("read me.txt")), "hello");
        writeFile(f.remoteFile(QStringLiteral("site.zip")), "");
        f.logIn();
        QCOMPARE(f.tab.ftpControl().State(), FtpControl::LoggedIn);
        QCOMPARE(f.tc.caption, QStringLiteral("Tarnwick (Connected to: 127.0.0.1)"));
        const QStringList log = f.tab.logLines();
        QCOMPARE(log.first(), QStringLiteral("Connecting ..."));
        QVERIFY(log.contains(QStringLiteral("Connected to: 127.0.0.1")));
        // Every text contains the empty string, so an empty password would make this check fail
        // for no reason. A control character that the log should not hold takes its place then.
        QVERIFY(!log.join(u'\n').contains(f.server.password().isEmpty() ? QStringLiteral("\x01") : f.server.password()));
        // This fixes the order as well as the kinds: the up entry first, then the folder, then the
        // files by name, with the zip file told apart by its extension.
        QCOMPARE(f.rows(), QStringList({"Cdup:", "FolderClose:www", "TextFile:read me.txt", "ZipFile:site.zip"}));
        // The size column is text: "hello" has 5 bytes.
        QCOMPARE(f.tab.remotePane().list()->entry(f.rowOf(QStringLiteral("read me.txt"))).size, QStringLiteral("5"));
        QCOMPARE(f.tab.remotePane().list()->selectedRow(), -1);
        QVERIFY(f.tc.env.dialogs.messages().isEmpty());
        // The start folder is the remote folder now, and the list's tip.
        QCOMPARE(f.tab.session().settings().remoteDir, f.server.remoteFolder());
        QCOMPARE(f.tab.remotePane().list()->toolTip(), f.server.remoteFolder());

        // Into the folder and back up.
        f.tab.remotePane().list()->selectRow(f.rowOf(QStringLiteral("www")));
        // Emitting the signal stands in for a double-click and acts on the selected row, which is
        // why the row is selected first.
        Q_EMIT f.tab.remotePane().list()->activated();
        f.settle();
        // cleanPath removes the doubled slash: a start folder of "/" plus "/www" gives "//www",
        // which becomes "/www".
        QCOMPARE(f.tab.ftpControl().CurrentDirectory(), QDir::cleanPath(f.server.remoteFolder() + QStringLiteral("/www")));
        QCOMPARE(f.rows(), QStringList({"Cdup:"}));
        f.tab.remotePane().list()->selectRow(0);
        Q_EMIT f.tab.remotePane().list()->activated();
        f.settle();
        QCOMPARE(f.tab.ftpControl().CurrentDirectory(), f.server.remoteFolder());
        // Three entries plus the up entry.
        QCOMPARE(f.rows().size(), 4);

        // On the tab, Command6 closes the connection. The caption and the list have to go back to
        // their state before the log-in.
        f.click("Command6");
        f.settle();
        QCOMPARE(f.tab.ftpControl().State(), FtpControl::Closed);
        QCOMPARE(f.tc.caption, QStringLiteral("Tarnwick"));
        QCOMPARE(f.tab.logLines().last(), QStringLiteral("Connection Closed"));
        QCOMPARE(f.tab.remotePane().list()->rowCount(), 0);
    }

    // A wrong password has to end in exactly one box with the server's reason, and the tab has to
    // be usable again afterwards.
    void aRefusedLogInSaysWhy()
    {
        Fixture f;
        QVERIFY(f.start());
        f.logIn(QStringLiteral("wrong"));
        QCOMPARE(f.tab.ftpControl().State(), FtpControl::Closed);
        QCOMPARE(f.tc.env.dialogs.messages().size(), 1);
        // The code and the wording are alternatives, because the text comes from the server; 530
        // is the FTP reply for "not logged in".
        QVERIFY2(f.tc.env.dialogs.lastMessage().contains(QStringLiteral("530")) ||
                     f.tc.env.dialogs.lastMessage().contains(QStringLiteral("Authentication"), Qt::CaseInsensitive),
                 qPrintable(f.tc.env.dialogs.lastMessage()));
        QCOMPARE(f.tc.env.dialogs.shown().last().icon, MsgIcon::Exclamation);
        QCOMPARE(f.tab.logLines().first(), QStringLiteral("Connecting ..."));
        QVERIFY(child<QPushButton>(&f.tab, "Command28")->isEnabled());
        QVERIFY(!f.tab.session().operationRunning());
    }

    // Cancel closes the dialog but does not stop the log-in, which goes on with the settings the
    // session already holds. The test does this twice: once with no settings and once with those
    // of an earlier log-in.
    void cancelStillLogsInWithTheSettingsAsTheyWere()
    {
        Fixture f;
        QVERIFY(f.start());
        // First use: nothing to log in to, and the control says so.
        answerLogIn(&f.tab, QString(), QString(), QString(), QString());
        // Without a host the attempt fails at once, which shows as one message box and a state
        // that stays Closed.
        f.click("Command1");
        f.settle();
        QCOMPARE(f.tab.ftpControl().State(), FtpControl::Closed);
        QCOMPARE(f.tc.env.dialogs.messages().size(), 1);
        // Then the settings of an earlier OK are used again.
        f.logIn();
        f.click("Command6");
        f.settle();
        // Cancelled again, but this time the settings of the log-in just above are still there, so
        // the same click now ends logged in.
        answerLogIn(&f.tab, QString(), QString(), QString(), QString());
        f.click("Command1");
        f.settle();
        QCOMPARE(f.tab.ftpControl().State(), FtpControl::LoggedIn);
    }

    void anUnverifiedCertificateIsAskedAbout_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }

    void anUnverifiedCertificateIsAskedAbout()
    {
        QFETCH(bool, accept);
        TestFtpServer::Options options;
        options.tls = true;
        Fixture f{TestFtpServer::Kind::Pyftpdlib, options};
        QVERIFY(f.start());
        writeFile(f.remoteFile(QStringLiteral("page.htm")), "over TLS");
        // Queued before the log-in, because the question comes up in the middle of it.
        f.tc.env.dialogs.answerMessage(accept ? MsgAnswer::Yes : MsgAnswer::No);
        f.logIn();
        // The certificate question has to be the first box, ahead of any error. It shows the
        // fingerprint so that the user has something to compare.
        const ScriptedDialogs::Shown question = f.tc.env.dialogs.shown().first();
        QCOMPARE(question.title, QStringLiteral("Tarnwick - FTP"));
        QCOMPARE(question.buttons, MsgButtons::YesNo);
        QVERIFY(question.text.startsWith(QStringLiteral("The security certificate of 127.0.0.1 could not be verified")));
        QVERIFY(question.text.contains(QStringLiteral("SHA-256 fingerprint: ")));
        // A refusal makes two boxes, the question and then the message about the failed log-in,
        // and leaves nothing connected.
        if (!accept) {
            QCOMPARE(f.tab.ftpControl().State(), FtpControl::Closed);
            QCOMPARE(f.tc.env.dialogs.messages().size(), 2);
            return;
        }
        QCOMPARE(f.tab.ftpControl().State(), FtpControl::LoggedIn);
        QVERIFY(f.tab.ftpControl().Secure());
        // Logging in uses the control connection alone; the download shows that the data
        // connection works under TLS as well.
        f.selectRemote(QStringLiteral("page.htm"));
        f.click("Command18");
        f.settle();
        QCOMPARE(readFile(f.localFile(QStringLiteral("page.htm"))), QByteArray("over TLS"));
    }

    // A listing does not tell what a link points to, so both links start with the kind "Link". The
    // first activation finds out and changes the kind; later ones act on it.
    void linksAreProbedAndThePopupAndDropsWork()
    {
        Fixture f;
        QVERIFY(f.start());
        QDir().mkpath(f.remoteFile(QStringLiteral("www")));
        writeFile(f.remoteFile(QStringLiteral("www/in.htm")), "inside");
        writeFile(f.remoteFile(QStringLiteral("page.htm")), "page");
        // The targets are relative, so they resolve from the folder that holds the links and do
        // not depend on where the test program runs.
        QFile::link(QStringLiteral("www"), f.remoteFile(QStringLiteral("to-dir")));
        QFile::link(QStringLiteral("page.htm"), f.remoteFile(QStringLiteral("to-file")));
        f.logIn();
        const int toDir = f.rowOf(QStringLiteral("to-dir"));
        const int toFile = f.rowOf(QStringLiteral("to-file"));
        QCOMPARE(f.tab.remotePane().list()->entry(toDir).kind, QStringLiteral("Link"));
        QCOMPARE(f.tab.remotePane().list()->entry(toFile).kind, QStringLiteral("Link"));

        // A first double-click tells folder links from file links and stays.
        f.tab.remotePane().list()->selectRow(toDir);
        Q_EMIT f.tab.remotePane().list()->activated();
        f.settle();
        QCOMPARE(f.tab.remotePane().list()->entry(toDir).kind, QStringLiteral("FolderLink"));
        QCOMPARE(f.tab.ftpControl().CurrentDirectory(), f.server.remoteFolder());
        f.tab.remotePane().list()->selectRow(toFile);
        Q_EMIT f.tab.remotePane().list()->activated();
        f.settle();
        QCOMPARE(f.tab.remotePane().list()->entry(toFile).kind, QStringLiteral("File"));
        // The second one downloads the file, or enters the folder.
        Q_EMIT f.tab.remotePane().list()->activated();
        f.settle();
        QCOMPARE(readFile(f.localFile(QStringLiteral("to-file"))), QByteArray("page"));

        // The popup's Download, and a drop on the local list, download too.
        f.selectRemote(QStringLiteral("page.htm"));
        // Stands in for the user's pick in the popup. Items count from 1, and 0 means that nothing
        // was chosen.
        f.tc.menus.setChooser([](PopupMenu &menu) {
            for (int i = 1; i <= menu.ItemCount(); ++i) {
                if (menu.ItemKey(i) == QLatin1String("Download"))
                    return i;
            }
            return 0;
        });
        f.tab.remotePane().list()->onRightRelease(QPoint(3, 3));
        f.settle();
        QCOMPARE(readFile(f.localFile(QStringLiteral("page.htm"))), QByteArray("page"));
        QCOMPARE(f.tc.caption, QStringLiteral("Tarnwick"));
        // Removing the file shows that the drop really fetches it anew, and keeps the question
        // about replacing it from coming up.
        QFile::remove(f.localFile(QStringLiteral("page.htm")));
        // The drop carries no file name: what is downloaded is the remote list's selection, still
        // page.htm from the popup step.
        f.tab.localPane().dropOnFiles();
        f.settle();
        QCOMPARE(readFile(f.localFile(QStringLiteral("page.htm"))), QByteArray("page"));

        // The kind is "FolderLink" since the first activation, so this one enters the folder
        // instead of probing again.
        f.tab.remotePane().list()->selectRow(f.rowOf(QStringLiteral("to-dir")));
        Q_EMIT f.tab.remotePane().list()->activated();
        f.settle();
        QCOMPARE(f.rows(), QStringList({"Cdup:", "File:in.htm"}));

        // The view buttons switch the list's view.
        f.tab.findChild<QAction *>(QStringLiteral("Lgi"))->trigger();
        QCOMPARE(f.tab.remotePane().list()->view(), RemoteListView::View::LargeIcons);
        f.tab.findChild<QAction *>(QStringLiteral("Det"))->trigger();
        QCOMPARE(f.tab.remotePane().list()->view(), RemoteListView::View::Details);
    }

    // The server accepts the log-in but never answers the listing. The tab's own time-out has to
    // end the wait, close the connection and release the buttons.
    void aSilentServerEndsTheListingWithTheTimeOut()
    {
        TestFtpServer::Options options;
        options.silentList = true;
        Fixture f{TestFtpServer::Kind::Pyftpdlib, options};
        QVERIFY(f.start());
        QLineEdit *timeout = child<QLineEdit>(&f.tab, "Text19");
        timeout->clear();
        // Typed key by key, which emits textEdited as a user's input does; setText would not.
        QTest::keyClicks(timeout, QStringLiteral("1"));
        QElapsedTimer clock;
        clock.start();
        f.logIn();
        // The bound is wide on purpose. It has to tell a working time-out of 1 from a wait that
        // runs on, not measure it exactly.
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(f.tc.env.dialogs.messages().size(), 1);
        QCOMPARE(f.tab.ftpControl().State(), FtpControl::Closed);
        QVERIFY(child<QPushButton>(&f.tab, "Command29")->isEnabled());
        QVERIFY(!f.tab.session().operationRunning());
    }

    void downloadsAndUploadsArriveWhole()
    {
        Fixture f;
        QVERIFY(f.start());
        // 3 * 1024 * 1024 + 17 is 3145745 bytes. The odd 17 leaves a short last block whatever
        // power of two the transfer uses as its block size, so a lost tail would show.
        const QByteArray big = randomBytes(3 * 1024 * 1024 + 17);
        writeFile(f.remoteFile(QStringLiteral("big file.bin")), big);
        writeFile(f.remoteFile(QStringLiteral("empty.htm")), "");
        f.logIn();

        f.selectRemote(QStringLiteral("big file.bin"));
        f.click("Command18");
        f.settle();
        QCOMPARE(readFile(f.localFile(QStringLiteral("big file.bin"))), big);
        QVERIFY(f.tab.localPane().files()->findItems(QStringLiteral("big file.bin"), Qt::MatchExactly).size() == 1);
        // Nothing downloaded is made executable.
        QCOMPARE(QFile::permissions(f.localFile(QStringLiteral("big file.bin")))
                     & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        f.selectRemote(QStringLiteral("empty.htm"));
        f.click("Command18");
        f.settle();
        // An empty file still has to be created: a missing one would read as "<missing>" and fail
        // here.
        QCOMPARE(readFile(f.localFile(QStringLiteral("empty.htm"))), QByteArray());

        // An existing file is replaced only when the user says so.
        writeFile(f.localFile(QStringLiteral("big file.bin")), "mine");
        f.selectRemote(QStringLiteral("big file.bin"));
        // "No" has to leave the local content alone; the same click answered "Yes" further down
        // replaces it. The two runs together show that the answer decides.
        f.tc.env.dialogs.answerMessage(MsgAnswer::No);
        f.click("Command18");
        f.settle();
        QCOMPARE(f.tc.env.dialogs.lastMessage(), QStringLiteral("The file ") + f.localFile(QStringLiteral("big file.bin"))
                                                     + QStringLiteral(" already exists. Do you wish to replace it?"));
        QCOMPARE(readFile(f.localFile(QStringLiteral("big file.bin"))), QByteArray("mine"));
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        f.click("Command18");
        f.settle();
        QCOMPARE(readFile(f.localFile(QStringLiteral("big file.bin"))), big);

        // Upload: two files, each followed by a fresh listing.
        const QByteArray page = randomBytes(200000);
        writeFile(f.localFile(QStringLiteral("my page.htm")), page);
        writeFile(f.localFile(QStringLiteral("zero.htm")), "");
        f.selectLocal({"my page.htm", "zero.htm"});
        f.click("Command17");
        f.settle();
        QCOMPARE(readFile(f.remoteFile(QStringLiteral("my page.htm"))), page);
        QCOMPARE(readFile(f.remoteFile(QStringLiteral("zero.htm"))), QByteArray());
        QVERIFY(f.rows().contains(QStringLiteral("File:my page.htm")));
        QVERIFY(f.rows().contains(QStringLiteral("File:zero.htm")));
        // Once nothing is being transferred, Abort is disabled again and the rate display is
        // cleared.
        QVERIFY(!child<QToolButton>(&f.tab, "Command32")->isEnabled());
        QCOMPARE(child<QLabel>(&f.tab, "lblrate")->text(), QString());
    }

    // A local file whose name is not UTF-8 uploads its own content, under
    // the name the list shows.
    void aLocalNameThatIsNotUtf8Uploads()
    {
        Fixture f;
        QVERIFY(f.start());
        // Built as raw bytes, because a QString name would be encoded as UTF-8 on its way to the
        // disk. The byte E9 followed by a dot is not valid UTF-8. For the same reason the file is
        // made with the POSIX calls and not with QFile.
        const QByteArray path = QFile::encodeName(f.local.path()) + "/caf\xe9.htm";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "page", 4), ssize_t(4));
        ::close(fd);
        f.logIn();
        // Decoding replaces the bad byte with U+FFFD, so the shown name no longer matches the name
        // on disk. An upload that opened the file by its shown name would not find it.
        const QString shown = QStringLiteral("caf\uFFFD.htm");
        f.selectLocal({shown});
        f.click("Command17");
        f.settle();
        QCOMPARE(readFile(f.remoteFile(shown)), QByteArray("page"));
        QVERIFY(f.rows().contains(QStringLiteral("File:") + shown));
    }

    // The file is downloaded and its local path handed to the desktop, which picks the program. It
    // is never started directly, and the server's execute permission does not come along.
    void executeOpensTheDownloadThroughTheDesktop()
    {
        Fixture f;
        QVERIFY(f.start());
        writeFile(f.remoteFile(QStringLiteral("run.sh")), "#!/bin/sh\necho hi\n");
        // In Qt's hexadecimal flags each digit is one class: 7 is read, write and execute for
        // owner and user, 5 is read and execute for group and others. The remote file is therefore
        // executable, which gives the check on the local copy its point.
        QFile::setPermissions(f.remoteFile(QStringLiteral("run.sh")), QFileDevice::Permissions(0x7755));
        f.logIn();
        f.selectRemote(QStringLiteral("run.sh"));
        f.click("Command33");
        f.settle();
        const QString local = f.localFile(QStringLiteral("run.sh"));
        QCOMPARE(f.tc.env.shell.opened().size(), 1);
        QCOMPARE(f.tc.env.shell.opened().first().target, local);
        QVERIFY(f.tc.env.shell.started().isEmpty());
        QVERIFY(!(QFile::permissions(local) & QFileDevice::ExeOwner));
        // Folders and the up-dir entry have nothing to open.
        f.tab.remotePane().list()->selectRow(0);
        f.click("Command33");
        f.settle();
        QCOMPARE(f.tc.env.shell.opened().size(), 1);
    }

    void enterEndsTheNewFoldersNameWithoutOpeningIt_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("window active") << true;
        // No focus widget at all then: the editor still ends the edit.
        QTest::newRow("window not active") << false;
    }

    // Return in the name editor has to end the edit and nothing more. Passed on to the list, the
    // same key could count as an activation and enter the new folder.
    void enterEndsTheNewFoldersNameWithoutOpeningIt()
    {
        QFETCH(bool, active);
        Fixture f;
        QVERIFY(f.start());
        // The editor can be visible and take the focus only if the tab itself is shown.
        f.tab.show();
        f.logIn();
        const QString before = f.tab.ftpControl().CurrentDirectory();
        f.click("Command28");
        f.settle();
        // The list's view creates the editor as a child while a name is being edited, so finding
        // one means that the edit has begun.
        auto *editor = f.tab.remotePane().list()->currentView()->findChild<QLineEdit *>();
        QVERIFY(editor && editor->isVisible());
        if (active) {
            QApplication::setActiveWindow(f.tab.window());
            editor->setFocus();
            // The focus change arrives through the event loop, hence the polling check.
            QTRY_COMPARE(QApplication::focusWidget(), editor);
        } else {
            QApplication::setActiveWindow(nullptr);
            QCOMPARE(QApplication::focusWidget(), nullptr);
        }
        // Selecting everything makes the typed text replace "New Folder" instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("images"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The rename goes to the server after the key press has returned, so the result is polled
        // for. An unchanged current directory shows that the folder was not entered.
        QTRY_VERIFY(QFileInfo(f.remoteFile(QStringLiteral("images"))).isDir());
        QVERIFY(!QFileInfo::exists(f.remoteFile(QStringLiteral("New Folder"))));
        QCOMPARE(f.tab.ftpControl().CurrentDirectory(), before);
        QVERIFY(f.tc.env.dialogs.shown().isEmpty());
    }

    // Makes, renames and deletes entries, and goes through the server's refusals on the way: a
    // rename into a path that does not exist and the deletion of a folder that is not empty.
    void foldersRenamesAndDeletes()
    {
        Fixture f;
        QVERIFY(f.start());
        // Takes the default name away, so the new folder has to be called "New Folder(1)".
        QDir().mkpath(f.remoteFile(QStringLiteral("New Folder")));
        QDir().mkpath(f.remoteFile(QStringLiteral("full")));
        writeFile(f.remoteFile(QStringLiteral("full/inside.htm")), "x");
        writeFile(f.remoteFile(QStringLiteral("old.htm")), "x");
        f.tab.show();
        f.logIn();

        // The first free name, opened for its final name.
        f.click("Command28");
        f.settle();
        QVERIFY(QFileInfo(f.remoteFile(QStringLiteral("New Folder(1)"))).isDir());
        const int made = f.rowOf(QStringLiteral("New Folder(1)"));
        QVERIFY(made > 0);
        QCOMPARE(f.tab.remotePane().list()->selectedRow(), made);
        // Its name is open for editing.
        auto *editor = f.tab.remotePane().list()->currentView()->findChild<QLineEdit *>();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->text(), QStringLiteral("New Folder(1)"));

        // Renaming in place renames on the server; a refusal says why.
        Q_EMIT f.tab.remotePane().list()->nameEdited(made, QStringLiteral("images"), QStringLiteral("New Folder(1)"));
        f.settle();
        QVERIFY(QFileInfo(f.remoteFile(QStringLiteral("images"))).isDir());
        const int old = f.rowOf(QStringLiteral("old.htm"));
        // After a real edit the list already shows the new text, so the test sets it before the
        // signal. Only then does the later check prove that the refused rename put old.htm back.
        f.tab.remotePane().list()->setName(old, QStringLiteral("x/y/z.htm"));
        Q_EMIT f.tab.remotePane().list()->nameEdited(old, QStringLiteral("x/y/z.htm"), QStringLiteral("old.htm"));
        f.settle();
        QCOMPARE(f.tab.remotePane().list()->entry(old).name, QStringLiteral("old.htm"));
        QVERIFY(f.tc.env.dialogs.lastMessage().startsWith(
            QStringLiteral("old.htm could not be renamed to x/y/z.htm.\n\nThe server answered: ")));

        // A delete asks first; the server's refusal is shown.
        f.selectRemote(QStringLiteral("old.htm"));
        f.tc.env.dialogs.answerMessage(MsgAnswer::No);
        f.click("Command30");
        f.settle();
        QCOMPARE(f.tc.env.dialogs.lastMessage(), QStringLiteral("Are you sure you wish to delete old.htm from the server?"));
        QVERIFY(QFile::exists(f.remoteFile(QStringLiteral("old.htm"))));
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        f.click("Command30");
        f.settle();
        QVERIFY(!QFile::exists(f.remoteFile(QStringLiteral("old.htm"))));
        QCOMPARE(f.rowOf(QStringLiteral("old.htm")), -1);
        // The folder still holds inside.htm, so the server refuses with 550. The row has to stay,
        // because the folder does.
        f.selectRemote(QStringLiteral("full"));
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        f.click("Command30");
        f.settle();
        QVERIFY(f.tc.env.dialogs.lastMessage().startsWith(QStringLiteral("full could not be deleted.\n\nThe server answered: 550")));
        QVERIFY(f.rowOf(QStringLiteral("full")) > 0);
        // The up-dir entry is never deleted, and not asked about.
        const int questions = f.tc.env.dialogs.shown().size();
        f.tab.remotePane().list()->selectRow(0);
        f.click("Command30");
        f.settle();
        QCOMPARE(f.tc.env.dialogs.shown().size(), questions);
    }

    // A new folder takes the next free name when its name exists. A refusal for another reason
    // must not be read that way, or the tab would try one name after the other.
    void aRefusedFolderIsTheAnswer()
    {
        // vsftpd's refusal does not say the name exists; a read-only user
        // on pyftpdlib is refused the same way.
        const bool vsftpd = TestFtpServer::vsftpdAvailable();
        Fixture f{vsftpd ? TestFtpServer::Kind::Vsftpd : TestFtpServer::Kind::Pyftpdlib};
        QVERIFY(f.start());
        if (vsftpd) {
            QDir().mkpath(f.remoteFile(QStringLiteral("locked")));
            // Read and execute without write: the folder can be entered and listed, so only making
            // something in it fails.
            QFile::setPermissions(f.remoteFile(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                                               | QFileDevice::ReadOther | QFileDevice::ExeOther);
            // The start folder or the account differs from the server's defaults, so the dialog is
            // answered directly instead of through Fixture::logIn.
            answerLogIn(&f.tab, f.server.host(), f.server.user(), f.server.password(),
                        f.server.remoteFolder() + QStringLiteral("/locked"));
        } else {
            answerLogIn(&f.tab, f.server.host(), QStringLiteral("reader"), QStringLiteral("secret"), QStringLiteral("/"));
        }
        f.click("Command1");
        f.settle();
        QCOMPARE(f.tab.ftpControl().State(), FtpControl::LoggedIn);
        // Counts the refused attempts on the control itself, as the list would look the same after
        // one attempt or after many.
        int attempts = 0;
        QObject::connect(&f.tab.ftpControl(), &FtpControl::OperationStatus, &f.tab,
                         [&attempts](int op, int status, const QString &, qint64) {
                             if (op == FtpControl::OpMakeDirectory && status == FtpControl::StatusFailed)
                                 ++attempts;
                         });
        const int rows = f.tab.remotePane().list()->rowCount();
        f.click("Command28");
        f.settle();
        QCOMPARE(attempts, 1);
        QCOMPARE(f.tab.remotePane().list()->rowCount(), rows);
        // This refusal is not shown in a box; the list keeps its rows and the button is enabled
        // again.
        QVERIFY(f.tc.env.dialogs.messages().isEmpty());
        QVERIFY(child<QPushButton>(&f.tab, "Command28")->isEnabled());
    }

    // Names sent by a server, or typed into the list, must not lead out of the local folder. The
    // listing drops such names with a log line, and the download checks the name once more.
    void hostileNamesNeverBecomeLocalNames()
    {
        TestFtpServer::Options options;
        options.hostileListing = true;
        Fixture f{TestFtpServer::Kind::Pyftpdlib, options};
        QVERIFY(f.start());
        writeFile(f.remoteFile(QStringLiteral("fine.htm")), "x");
        f.logIn();
        QCOMPARE(f.rows(), QStringList({"Cdup:", "File:fine.htm"}));
        QCOMPARE(f.tab.logLines().filter(QStringLiteral("Not listed")).size(), 2);
        // A name typed into the list is no way out of the folder either.
        const int row = f.rowOf(QStringLiteral("fine.htm"));
        // setName puts the name straight into the row, past the check made while listing, so what
        // is tested here is the download's own check.
        f.tab.remotePane().list()->setName(row, QStringLiteral("../escape.htm"));
        f.tab.remotePane().list()->selectRow(row);
        f.click("Command18");
        f.settle();
        // With a local folder /tmp/x, the name ../escape.htm would land at /tmp/escape.htm, so the
        // parent folder is where to look.
        QVERIFY(!QFile::exists(QFileInfo(f.local.path()).absolutePath() + QStringLiteral("/escape.htm")));
        QVERIFY(f.tab.logLines().last().contains(QStringLiteral("cannot be a local file name")));
    }

    // An abort has to leave the user's existing file as it was, remove the partial data and keep
    // the connection. On the way the test also tries to start two more operations.
    void anAbortedDownloadLeavesTheUsersFile()
    {
        TestFtpServer::Options options;
        options.slowData = true;
        Fixture f{TestFtpServer::Kind::Pyftpdlib, options};
        QVERIFY(f.start());
        // 8 MiB from a slowed server takes long enough for the transfer to be still running when
        // the action below fires.
        writeFile(f.remoteFile(QStringLiteral("big.bin")), randomBytes(8 * 1024 * 1024));
        writeFile(f.localFile(QStringLiteral("big.bin")), "the user's own");
        writeFile(f.localFile(QStringLiteral("up.htm")), "x");
        f.logIn();
        f.selectRemote(QStringLiteral("big.bin"));
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes); // replace?
        bool abortEnabled = false;
        // The action runs while settle() below spins the event loop, so the locals captured by
        // reference are still alive.
        f.onFirstProgress([&f, &abortEnabled] {
            abortEnabled = child<QToolButton>(&f.tab, "Command32")->isEnabled();
            // A second operation is refused while this one runs.
            f.selectLocal({"up.htm"});
            // The upload button and the drop on the remote list are two ways to start an upload,
            // and each has to be refused: two messages.
            f.click("Command17");
            f.tab.remotePane().dropOnList();
            // Queued just before the click that asks for it, after the two refusals have shown
            // their boxes.
            f.tc.env.dialogs.answerMessage(MsgAnswer::Yes); // abort?
            f.click("Command32");
        });
        QElapsedTimer clock;
        clock.start();
        f.click("Command18");
        f.settle();
        QVERIFY(clock.elapsed() < 6000);
        QVERIFY(abortEnabled);
        const QStringList messages = f.tc.env.dialogs.messages();
        QCOMPARE(messages.filter(QStringLiteral("Another FTP operation is still running")).size(), 2);
        QCOMPARE(messages.last(), QStringLiteral("Are you sure you wish to abort this transfer?"));
        QCOMPARE(f.tc.env.dialogs.shown().last().title, QStringLiteral("Tarnwick - FTP"));
        QCOMPARE(readFile(f.localFile(QStringLiteral("big.bin"))), QByteArray("the user's own"));
        QVERIFY(!QFile::exists(f.remoteFile(QStringLiteral("up.htm"))));
        // The two are big.bin and up.htm, both written by the test.
        QCOMPARE(QDir(f.local.path()).entryList(QDir::Files).size(), 2); // no temporary file left
        QCOMPARE(f.tab.ftpControl().State(), FtpControl::LoggedIn);
        QVERIFY(!child<QToolButton>(&f.tab, "Command32")->isEnabled());
        QVERIFY(!f.tab.session().operationRunning());
    }

    // The compress command counts as busy from the moment it asks its question, not just once it
    // starts to work.
    void nothingElseStartsWhileTheCompressCommandWorks()
    {
        Fixture f;
        QVERIFY(f.start());
        writeFile(f.localFile(QStringLiteral("a.htm")), "x");
        writeFile(f.remoteFile(QStringLiteral("r.htm")), "r");
        f.logIn();
        f.selectLocal({"a.htm"});
        f.selectRemote(QStringLiteral("r.htm"));
        // Called in place of the real question. The clicks inside it therefore happen while the
        // command is in the middle of its run, without any timing.
        f.tab.zipCommands().askChoice = [&f]() {
            // While the command asks its question, the rest waits.
            f.click("Command17");
            f.click("Command28");
            f.click("Command18");
            return ZipCommands::Choice::None;
        };
        f.click("Command42");
        f.settle();
        // Three clicks make two messages; the three checks that follow show that none of the
        // clicks had an effect.
        QCOMPARE(f.tc.env.dialogs.messages().filter(QStringLiteral("Another FTP operation is still running")).size(), 2);
        QVERIFY(!QFile::exists(f.remoteFile(QStringLiteral("a.htm"))));
        QVERIFY(!QFile::exists(f.localFile(QStringLiteral("r.htm"))));
        QVERIFY(!QFileInfo::exists(f.remoteFile(QStringLiteral("New Folder"))));
        // Afterwards the commands work again.
        f.click("Command17");
        f.settle();
        QCOMPARE(readFile(f.remoteFile(QStringLiteral("a.htm"))), QByteArray("x"));
    }

    // The server process is killed in the middle of a download. The tab has to notice, show itself
    // as disconnected and leave no partial or temporary file.
    void aServerThatDiesEndsTheSession()
    {
        TestFtpServer::Options options;
        options.slowData = true;
        Fixture f{TestFtpServer::Kind::Pyftpdlib, options};
        QVERIFY(f.start());
        writeFile(f.remoteFile(QStringLiteral("big.bin")), randomBytes(8 * 1024 * 1024));
        f.logIn();
        f.selectRemote(QStringLiteral("big.bin"));
        f.onFirstProgress([&f] { f.server.kill(); });
        f.click("Command18");
        f.settle();
        // The loss of the connection may be noticed a little after the transfer has failed, so the
        // state is polled.
        QTRY_COMPARE(f.tab.ftpControl().State(), FtpControl::Closed);
        QCOMPARE(f.tc.caption, QStringLiteral("Tarnwick"));
        QVERIFY(f.tab.logLines().contains(QStringLiteral("Connection Closed")));
        QVERIFY(!QFile::exists(f.localFile(QStringLiteral("big.bin"))));
        QCOMPARE(QDir(f.local.path()).entryList(QDir::Files).size(), 0);
        QCOMPARE(f.tab.remotePane().list()->rowCount(), 0);
        QVERIFY(!f.tab.session().operationRunning());
    }

    // One path of the three has no file behind it. It sits in the middle, so the test also shows
    // that a failure does not stop the files after it.
    void aBatchUploadsThroughTheTabAndKeepsWhatFailed()
    {
        Fixture f;
        QVERIFY(f.start());
        f.logIn();
        const QString a = f.localFile(QStringLiteral("a.htm"));
        const QString b = f.localFile(QStringLiteral("b b.htm"));
        writeFile(a, "page a");
        writeFile(b, "page b");
        const QString gone = f.localFile(QStringLiteral("gone.htm"));
        f.tab.batchFiles().setPaths({a, gone, b});
        int listings = 0;
        QObject::connect(&f.tab.ftpControl(), &FtpControl::OperationStatus, &f.tab,
                         [&listings](int op, int status, const QString &reply, qint64) {
                             // Counts finished listings whose reply starts with 2, the FTP class
                             // for success. The batch has to list once at its end and not after
                             // each file.
                             if (op == FtpControl::OpList && status == FtpControl::StatusDone && reply.startsWith(u'2'))
                                 ++listings;
                         });
        FtpBatchWindow window(f.tc.context, f.tab.batchFiles());
        window.setUploader(f.tab.batchUploader());
        window.show();
        child<QPushButton>(&window, "Command3")->click();
        // Waits for the batch window and not for the tab, since the batch runs file after file and
        // the tab can look idle between two of them.
        QVERIFY(waitUntil([&window] { return !window.isUploading(); }));
        QCOMPARE(readFile(f.remoteFile(QStringLiteral("a.htm"))), QByteArray("page a"));
        QCOMPARE(readFile(f.remoteFile(QStringLiteral("b b.htm"))), QByteArray("page b"));
        QCOMPARE(listings, 1);
        // What was uploaded leaves the batch; the missing file stays so that it can be tried
        // again.
        QCOMPARE(f.tab.batchFiles().paths(), QStringList{gone});
        QCOMPARE(f.tc.env.dialogs.lastMessage(),
                 QStringLiteral("1 of 3 files were not uploaded (the FTP log says why). They stay in the batch."));
        QVERIFY(f.rows().contains(QStringLiteral("File:b b.htm")));
        // The window closes when the run is over, even though one file stays in the batch.
        QVERIFY(!window.isVisible());
    }

    // Goes from one tool to the other: the generator opens a page, saves a copy and puts that copy
    // into the FTP batch, and the batch uploads it through the tab's session.
    void theGeneratorsCopiesUploadThroughTheTab()
    {
        TestEnvironment env;
        TestFtpServer server(TestFtpServer::Kind::Pyftpdlib);
        QVERIFY(server.start());
        QTemporaryDir local;
        const QString page = local.filePath(QStringLiteral("page.htm"));
        writeFile(page, "<html><head><title>T</title></head><body>Hello</body></html>\n");
        LoggedInWindow w(env);
        QVERIFY(w.logIn(server));
        MainWindow &window = w.window;
        FtpTab *tab = w.tab;

        GeneratorTab *generator = window.generatorTab();
        // The paths for the file dialogs are queued before the click or menu choice that opens
        // them.
        env.dialogs.answerOpen(page);
        child<QToolButton>(generator, "Command31")->click();
        const QString copy = local.filePath(QStringLiteral("my copy.htm"));
        env.dialogs.answerSave(copy);
        // Sets the popup's answer first and then asks for the context menu, so the entry with that
        // key is picked as soon as the menu opens. The key is captured as a pointer, which is fine
        // for the string literals passed here.
        const auto choose = [&window](const char *key) {
            window.menus().setChooser([key](PopupMenu &menu) {
                for (int i = 1; i <= menu.ItemCount(); ++i) {
                    if (menu.ItemKey(i) == QLatin1String(key))
                        return i;
                }
                return 0;
            });
            Q_EMIT child<QPlainTextEdit>(window.generatorTab(), "rtb")->customContextMenuRequested(QPoint(4, 4));
        };
        // The order counts: the copy has to be saved before it can be prepared for upload, and the
        // batch then holds the copy's path, not the page's.
        choose("save");
        choose("uploadprep");
        FtpBatchWindow *batch = generator->batchWindow();
        QVERIFY(batch);
        QCOMPARE(tab->batchFiles().paths(), QStringList{copy});
        child<QPushButton>(batch, "Command3")->click();
        // The batch goes on after the upload's command (the queue, then a
        // new listing), so the tab may be idle for a turn in between.
        QVERIFY(waitUntil([tab] {
            return tab->batchFiles().paths().isEmpty()
                && tab->remotePane().list()->findName(QStringLiteral("my copy.htm")) > 0;
        }));
        QVERIFY(settle(*tab));
        // Compared with the saved copy, because that is the file the batch was given.
        QCOMPARE(readFile(server.folder() + QStringLiteral("/my copy.htm")), readFile(copy));
    }

    // The tab's download while a run that never ends goes on in another
    // tool: it ends on its own time and is saved; the tab's own Abort ends
    // the next one at once, and the other run goes on.
    void aDownloadAndItsAbortWhileAnotherRunGoesOn()
    {
        TestFtpServer::Options options;
        options.slowData = true;
        Fixture f{TestFtpServer::Kind::Pyftpdlib, options};
        QVERIFY(f.start());
        const QByteArray content = randomBytes(3 * 1024 * 1024);
        writeFile(f.remoteFile(QStringLiteral("big.bin")), content);
        TestHttpServer web;
        QVERIFY(web.listen());
        web.route(QStringLiteral("/watched"), [](const auto &) {
            TestHttpServer::Response response;
            response.body = "<html>watched</html>";
            // Every request of the other run is held for a second, so that run is nearly always
            // waiting for an answer while the download works.
            response.delayMs = 1000;
            return response;
        });
        f.logIn();

        QElapsedTimer clock;
        clock.start();
        f.selectRemote(QStringLiteral("big.bin"));
        f.click("Command18");
        f.settle();
        // The download by itself is the yardstick, which keeps the later limit independent of the
        // machine's speed.
        const qint64 alone = clock.elapsed();
        QCOMPARE(readFile(f.localFile(QStringLiteral("big.bin"))), content);

        // Without the old file there is no question about replacing it, so the second download is
        // timed under the same conditions.
        QFile::remove(f.localFile(QStringLiteral("big.bin")));
        EndlessRun other(web.url(QStringLiteral("/watched")), 50);
        // Started from the first progress event, so the two runs are certain to overlap.
        f.onFirstProgress([&other] { other.start(); });
        clock.start();
        f.selectRemote(QStringLiteral("big.bin"));
        f.click("Command18");
        f.settle();
        const qint64 together = clock.elapsed();
        QVERIFY(other.running());
        // If the download took 2000 ms alone, it may take up to 5000 ms here. A download that
        // waited for the endless run would not end at all.
        QVERIFY2(together < alone + 3000, qPrintable(QStringLiteral("%1 ms alone, %2 ms together").arg(alone).arg(together)));
        QCOMPARE(readFile(f.localFile(QStringLiteral("big.bin"))), content);

        // Abort, answered yes, while the other run goes on.
        writeFile(f.localFile(QStringLiteral("big.bin")), "the user's own");
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes); // replace?
        QElapsedTimer sinceAbort;
        // A second registration on the same tab. The earlier one is still connected, but its flag
        // is set, so it does not start the other run again.
        f.onFirstProgress([&f, &sinceAbort] {
            f.tc.env.dialogs.answerMessage(MsgAnswer::Yes); // abort?
            sinceAbort.start();
            f.click("Command32");
        });
        f.selectRemote(QStringLiteral("big.bin"));
        f.click("Command18");
        f.settle();
        // The timer is valid only after start(), so this proves that the abort was really clicked
        // and the download did not end before it.
        QVERIFY(sinceAbort.isValid());
        QVERIFY2(sinceAbort.elapsed() < 1500, qPrintable(QString::number(sinceAbort.elapsed())));
        QCOMPARE(readFile(f.localFile(QStringLiteral("big.bin"))), QByteArray("the user's own"));
        QCOMPARE(f.tab.ftpControl().State(), FtpControl::LoggedIn);
        QVERIFY(other.running());
        const int checks = other.checks();
        // A rising count shows that the other run is still making requests, which running() alone
        // would not prove.
        QVERIFY(waitUntil([&] { return other.checks() > checks; }, 5000));
        other.stop();
        QVERIFY(waitUntil([&other] { return !other.running(); }));
    }

    // The window closed while the tab's run waits for an answer (the
    // replace question, held open): the program ends at once, the box goes
    // unanswered and nothing is downloaded.
    void closingTheWindowWhileARunAsksEndsCleanly()
    {
        TestEnvironment env;
        TestFtpServer server(TestFtpServer::Kind::Pyftpdlib);
        QVERIFY(server.start());
        writeFile(server.folder() + QStringLiteral("/page.htm"), "new");
        QTemporaryDir local;
        writeFile(local.filePath(QStringLiteral("page.htm")), "the user's own");
        LoggedInWindow w(env);
        MainWindow &window = w.window;
        window.show();
        QVERIFY(w.logIn(server, local.path()));
        FtpTab *tab = w.tab;
        // References to the counters, so the checks further down see the values at that time.
        const int &ended = w.ended;
        const int &forced = w.forced;
        tab->remotePane().list()->selectRow(tab->remotePane().list()->findName(QStringLiteral("page.htm")));
        env.dialogs.holdAnswers(true);
        env.dialogs.answerMessage(MsgAnswer::Yes); // replace? (held)
        child<QToolButton>(tab, "Command18")->click();
        // The box is open and unanswered from here on, which puts the tab's run in the middle of
        // its question when the window closes.
        QVERIFY(waitUntil([&env] { return env.dialogs.held() == 1; }, 5000));
        QElapsedTimer clock;
        clock.start();
        window.close();
        QTRY_COMPARE(ended, 1);
        QVERIFY(clock.elapsed() < 5000);
        // A forced end would mean that the program could not finish by itself.
        QCOMPARE(forced, 0);
        // Lets the held "Yes" go after the end. The short wait then gives a late continuation the
        // chance to overwrite the file, which the checks below would catch.
        env.dialogs.release();
        QTest::qWait(200);
        QCOMPARE(readFile(local.filePath(QStringLiteral("page.htm"))), QByteArray("the user's own"));
        QCOMPARE(QDir(local.path()).entryList(QDir::Files).size(), 1);
        // The tab can still be asked because the end was counted, not carried out: the window
        // lives until the test returns.
        QVERIFY(!tab->session().operationRunning());
    }

    // Closing during a running download has to end it without a question, without a forced end and
    // without touching the user's file.
    void closingTheWindowMidTransferEndsCleanly()
    {
        TestEnvironment env;
        TestFtpServer::Options options;
        options.slowData = true;
        TestFtpServer server(TestFtpServer::Kind::Pyftpdlib, options);
        QVERIFY(server.start());
        // 16 MiB from a slowed server, so the transfer cannot finish before the window is closed.
        writeFile(server.folder() + QStringLiteral("/big.bin"), randomBytes(16 * 1024 * 1024));
        QTemporaryDir local;
        writeFile(local.filePath(QStringLiteral("big.bin")), "the user's own");

        LoggedInWindow w(env);
        MainWindow &window = w.window;
        window.show();
        QVERIFY(w.logIn(server, local.path()));
        FtpTab *tab = w.tab;
        const int &ended = w.ended;
        const int &forced = w.forced;
        tab->remotePane().list()->selectRow(tab->remotePane().list()->findName(QStringLiteral("big.bin")));
        env.dialogs.answerMessage(MsgAnswer::Yes); // replace?
        // The count before the click plus one for the question about replacing the file. Any
        // question about aborting would make the last check fail.
        const int shown = int(env.dialogs.shown().size()) + 1;
        bool closed = false;
        QObject::connect(&tab->ftpControl(), &FtpControl::OperationStatus, &window,
                         [&](int op, int status, const QString &, qint64 count) {
                             if (!closed && op == FtpControl::OpRetrieve && status == FtpControl::StatusInProgress
                                 && count > 0) {
                                 // Set before the close is queued, so later progress events do not
                                 // queue it again. The close itself runs from the event loop and
                                 // not inside the control's signal.
                                 closed = true;
                                 QTimer::singleShot(0, &window, [&window] { window.close(); });
                             }
                         });
        QElapsedTimer clock;
        clock.start();
        child<QToolButton>(tab, "Command18")->click();
        QVERIFY(waitUntil([&closed] { return closed; }));
        QTRY_COMPARE(ended, 1);
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(forced, 0);
        QCOMPARE(readFile(local.filePath(QStringLiteral("big.bin"))), QByteArray("the user's own"));
        // The one file is the user's own; a second would be the temporary file of the download.
        QCOMPARE(QDir(local.path()).entryList(QDir::Files).size(), 1);
        QCOMPARE(int(env.dialogs.shown().size()), shown);
    }
};

QTEST_MAIN(TestFtpTabSession)
#include "testftptabsession.moc"
