/*
 * Drives the ZIP commands from outside and judges them by the boxes shown, the files left on disk
 * and the files that reach a test FTP server. A test first writes its input files, then builds a
 * host that takes its file list from that folder, queues the dialog answers, and only then starts
 * a command. Commands can go on after the starting call returns, so a test waits for them to stop
 * running before it looks at results. Later tests send the same work through the real FTP tab,
 * call the unzip step directly, and press the buttons of the choice dialog.
 */
#include "ftp/zipbutton.h"
#include "ftp/zipcommands.h"

#include "ftp/ftptab.h"
#include "ftp/ftpsession.h"
#include "ftp/localpane.h"
#include "ftp/remotepane.h"
#include "ftp/localfilelist.h"
#include "ftp/remotelistview.h"
#include "platform/ftpcontrol.h"
#include "tests/support/memorypasswordstore.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/taskwait.h"
#include "tests/support/testftpserver.h"
#include "tests/support/testtoolcontext.h"

#include <zip.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// QVERIFY returns from this helper only. The calling test is marked as failed but carries on to
// its next statement.
void writeFile(const QString &path, const QByteArray &data)
{
    // QFile does not create folders. compressAndUpload relies on this line, since its "site"
    // folder first comes into being with page000.html.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A file that cannot be opened gives the same empty array as an empty file. Comparing with known,
// non-empty bytes therefore also proves that the file is there.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names come back in the order in which they are stored, not sorted, so callers also check the
// order in which files were added.
QStringList entriesOf(const QString &archivePath)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &error);
    // The placeholder is a list of one text, so a missing or broken archive can never match an
    // expected list, not even an empty one.
    if (!archive)
        return {QStringLiteral("(no archive)")};
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
    // Nothing was changed, so the archive is dropped without writing. The names were copied into
    // QStrings first, because libzip owns the texts and frees them here.
    zip_discard(archive);
    return names;
}

// Hidden files are included so that a leftover dot file would also break a comparison. Folders are
// left out, and the result is sorted by name, which the expected lists depend on.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Taking the task by value lets a caller pass a temporary, which then lives until the wait has
// ended.
bool awaitTaskDone(Task<> task)
{
    return waitForTask(task);
}

// The FTP tab as the commands see it: a local folder with its file list,
// and a real FTP session whose listing stands for the remote list.
class Host final : public ZipCommandHost
{
public:
    // The folder is read once, here. Files must be written before the host is built, or
    // refreshLocalFiles must be called, for them to count as listed.
    explicit Host(const QString &folder) : m_folder(folder) { refreshLocalFiles(); }

    FtpControl ftp;
    // Set by a test to play the part of a drag that started in the remote list; remoteDragActive
    // hands it to the commands.
    bool dragFromRemote = false;
    // Row numbers into the current listing of ftp, as remoteRow returns them. They mean something
    // only as long as that listing stays the same.
    QList<int> remoteSelection;
    // Filled just before each transfer starts, so it shows what was attempted. What arrived has to
    // be checked in the server's folder.
    QStringList uploaded;
    // Also filled before the transfer. An entry here can be the only sign that a download was
    // tried, as with the file that is gone from the server.
    QStringList retrieved;
    int busyRefusals = 0;

    // Two things count as failure: no result from the wait (an empty optional) and an FtpError
    // that tests as true. The listing is read only after a good login, and remoteRow needs it.
    bool login(const TestFtpServer &server)
    {
        ftp.setTimeout(10000);
        const std::optional<FtpError> logIn = awaitTask(ftp.Login(server.host(), server.user(), server.password()));
        return logIn && !*logIn && listRemote();
    }
    bool listRemote()
    {
        const std::optional<FtpError> listed = awaitTask(ftp.List());
        return listed && !*listed;
    }
    // Gives -1 when the name is not listed. The match is exact, so case counts: "pages.ZIP" and
    // "pages.zip" are different names.
    int remoteRow(const QString &name) const
    {
        const auto &entries = ftp.Listing().Entries;
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].Name == name)
                return i;
        return -1;
    }
    void selectLocal(const QStringList &names) { m_selected = names; }
    QStringList localFiles() const { return m_files; }

    bool loggedIn() const override { return ftp.State() == FtpControl::LoggedIn; }
    // True tells the caller to stop. Only refusals are counted, not the calls that found the
    // connection free.
    bool refuseWhileBusy() override
    {
        if (!ftp.Busy())
            return false;
        ++busyRefusals;
        return true;
    }
    bool remoteDragActive() const override { return dragFromRemote; }
    QString localFolder() const override { return m_folder; }
    // The order is that of the file list, not of the selection. Selecting index.html and then
    // about.html gives about.html first, because filesIn sorts by name. A selected name that is
    // not in the list is dropped here without a word.
    QStringList selectedLocalFiles() const override
    {
        QStringList inOrder;
        for (const QString &name : m_files)
            if (m_selected.contains(name))
                inOrder << name;
        return inOrder;
    }
    void selectLocalFiles(const QStringList &names) override { m_selected = names; }
    // The selection is kept. Selected names that the new list lacks stay in m_selected but are
    // filtered out when the selection is read.
    void refreshLocalFiles() override { m_files = filesIn(m_folder); }
    QList<int> selectedRemoteRows() const override { return remoteSelection; }
    // value() gives a default entry for a row outside the listing, so a bad row yields that
    // entry's name instead of an access out of bounds.
    QString remoteName(int row) const override { return ftp.Listing().Entries.value(row).Name; }
    // The name is copied into the coroutine before the first co_await, so the download does not
    // depend on the listing keeping that row. The file gets the same name in the local folder, and
    // the result is true on success.
    Task<bool> retrieve(int row) override
    {
        const QString name = remoteName(row);
        retrieved << name;
        const FtpError error = co_await ftp.Retrieve(name, m_folder + u'/' + name);
        co_return !error;
    }
    // The selection is read once, before the first transfer, so a change during the uploads does
    // not alter what is sent. Files go up one after another, and a failed one does not stop those
    // behind it.
    Task<> uploadSelected() override
    {
        for (const QString &name : selectedLocalFiles()) {
            uploaded << name;
            co_await ftp.Store(name, m_folder + u'/' + name);
        }
    }
    void repaintWindow() override {}

private:
    QString m_folder;
    // A snapshot of the folder. A file created or deleted later shows up as such only after the
    // next refresh.
    QStringList m_files;
    // Names as given, not checked against m_files; selectedLocalFiles does that when it is asked.
    QStringList m_selected;
};

// This has to be a macro: QFAIL returns from the function it stands in, and that must be the test
// itself. The do-while makes it a single statement that ends with a semicolon.
#define START_SERVER(server) \
    do { \
        if (!(server).start()) \
            QFAIL(qPrintable((server).errorString())); \
    } while (false)

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in "_data" is not a test but
// fills the table for the slot of the same name, which then runs once per row, so the two names
// must stay in step. Each test makes its own folders and server, so none needs the results of
// another.
class TestZipCommands final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Not logged in: "Compress these files?", then the name; the name gets
    // ".zip" only when it has no ".".
    void compressOnlyNames_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("archive");
        QTest::newRow("site") << "site" << "site.zip";
        QTest::newRow("SITE.ZIP") << "SITE.ZIP" << "SITE.ZIP";
        QTest::newRow("site.old") << "site.old" << "site.old";
    }

    void compressOnlyNames()
    {
        QFETCH(QString, answer);
        QFETCH(QString, archive);
        QTemporaryDir dir;
        writeFile(dir.filePath("index.html"), "<html>home</html>");
        writeFile(dir.filePath("about.html"), "<html>about</html>");
        // Lies in the folder but is not selected, so it would show up in the entries if the
        // command took the whole folder.
        writeFile(dir.filePath("other.txt"), "not selected");
        Host host(dir.path());
        host.selectLocal({"index.html", "about.html"});
        ScriptedDialogs dialogs;
        // Answers must be queued before the click and in the order of the questions: first the
        // Yes/No box, then the name.
        dialogs.answerMessage(MsgAnswer::Yes);
        dialogs.answerInput(answer);
        ZipCommands commands(host, dialogs);
        int form3 = 0;
        // Counts how often the command asks for a choice. Without a login it must stay at 0,
        // because the Yes/No box takes the place of that question.
        commands.askChoice = [&]() { ++form3; return ZipCommands::Choice::None; };
        commands.Command42_Click();
        // Checking the files straight after the click could find the archive not yet written.
        QVERIFY(waitUntil([&commands] { return !commands.isRunning(); }));

        QCOMPARE(form3, 0);
        QCOMPARE(dialogs.shown().size(), 2);
        QCOMPARE(dialogs.shown()[0].text, QStringLiteral("Compress these files?"));
        QCOMPARE(dialogs.shown()[1].kind, ScriptedDialogs::Kind::Input);
        QCOMPARE(dialogs.shown()[1].text, QStringLiteral("Please enter a filename for this ZIP file..."));
        QCOMPARE(dialogs.shown()[0].buttons, MsgButtons::YesNo);
        QCOMPARE(dialogs.shown()[1].title, QStringLiteral("Tarnwick"));
        QCOMPARE(entriesOf(dir.filePath(archive)), QStringList({"about.html", "index.html"}));
        // The host's list changes only through refreshLocalFiles, so finding the archive in it
        // shows that the command asked for a refresh after writing.
        QVERIFY(host.localFiles().contains(archive));
        // Both mode flags must be off again, so that the next command does not start in the mode
        // of this one.
        QVERIFY(!commands.compressOnly() && !commands.compressAndUpload());
    }

    // A selected link is archived as the file it points to; a selected file
    // that cannot be archived (here gone since the list was read) is named
    // in a box, and the archive of the rest is kept.
    void leftOutFilesAreNamed()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("index.html"), "<html>home</html>");
        writeFile(dir.filePath("about.html"), "<html>about</html>");
        writeFile(dir.filePath("news.html"), "<html>news</html>");
        QVERIFY(QFile::link(dir.filePath("index.html"), dir.filePath("home.html")));
        Host host(dir.path());
        host.selectLocal({"index.html", "about.html", "news.html", "home.html"});
        // The file must go after the host has read its list. Removed earlier, it would not be
        // listed, selectedLocalFiles would drop it, and there would be nothing to report.
        QVERIFY(QFile::remove(dir.filePath("news.html")));
        ScriptedDialogs dialogs;
        dialogs.answerMessage(MsgAnswer::Yes);
        dialogs.answerInput(QStringLiteral("site"));
        ZipCommands commands(host, dialogs);
        commands.Command42_Click();
        QVERIFY(waitUntil([&commands] { return !commands.isRunning(); }));
        // The link appears under its own name, home.html, and not under that of its target.
        QCOMPARE(entriesOf(dir.filePath("site.zip")), QStringList({"about.html", "home.html", "index.html"}));
        // The question, the name prompt, and then the box about the file that was left out.
        QCOMPARE(dialogs.shown().size(), 3);
        QCOMPARE(dialogs.shown()[2].icon, MsgIcon::Exclamation);
        QVERIFY2(dialogs.lastMessage().contains(dir.filePath("news.html")), qPrintable(dialogs.lastMessage()));
        QVERIFY2(dialogs.lastMessage().contains(QStringLiteral("left out")), qPrintable(dialogs.lastMessage()));
        QVERIFY(host.localFiles().contains(QStringLiteral("site.zip")));
    }

    void commandEndsWithoutAnArchive_data()
    {
        QTest::addColumn<int>("askAnswer");
        QTest::addColumn<QVariant>("name"); // invalid: Cancel
        QTest::newRow("No to the question") << int(MsgAnswer::No) << QVariant();
        QTest::newRow("Cancel at the name") << int(MsgAnswer::Yes) << QVariant();
        // This QVariant is valid although its string is empty, so isValid() can tell an empty name
        // that was confirmed from Cancel in the row above.
        QTest::newRow("empty name") << int(MsgAnswer::Yes) << QVariant(QString());
        QTest::newRow("blank name") << int(MsgAnswer::Yes) << QVariant(QStringLiteral("  "));
    }

    void commandEndsWithoutAnArchive()
    {
        QFETCH(int, askAnswer);
        QFETCH(QVariant, name);
        QTemporaryDir dir;
        writeFile(dir.filePath("index.html"), "x");
        Host host(dir.path());
        host.selectLocal({"index.html"});
        ScriptedDialogs dialogs;
        dialogs.answerMessage(MsgAnswer(askAnswer));
        // Cancel is passed on as an empty optional, and a name, even an empty or blank one, as an
        // optional that holds a string.
        dialogs.answerInput(name.isValid() ? std::optional<QString>(name.toString()) : std::nullopt);
        ZipCommands commands(host, dialogs);
        commands.Command42_Click();
        QVERIFY(waitUntil([&commands] { return !commands.isRunning(); }));
        // Since filesIn also lists hidden files, this rules out a half-made archive as well as a
        // finished one.
        QCOMPARE(filesIn(dir.path()), QStringList{"index.html"});
        QVERIFY(!commands.compressOnly() && !commands.compressAndUpload());
    }

    // Not logged in and nothing selected: the name is still asked for, and
    // the empty archive is reported, not written.
    void nothingSelectedNotLoggedIn()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("index.html"), "x");
        Host host(dir.path());
        ScriptedDialogs dialogs;
        dialogs.answerMessage(MsgAnswer::Yes);
        dialogs.answerInput(QStringLiteral("empty"));
        ZipCommands commands(host, dialogs);
        commands.Command42_Click();
        QVERIFY(waitUntil([&commands] { return !commands.isRunning(); }));
        // The question, the name prompt, and the "Nothing to do" report.
        QCOMPARE(dialogs.shown().size(), 3);
        QCOMPARE(dialogs.shown()[1].kind, ScriptedDialogs::Kind::Input);
        QVERIFY(dialogs.lastMessage().contains(QStringLiteral("Nothing to do")));
        QCOMPARE(filesIn(dir.path()), QStringList{"index.html"});
    }

    // An existing archive: No leaves it; Yes replaces it, also when it is
    // one of the selected files it is refused without losing it.
    void existingArchive()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("index.html"), "x");
        // These bytes are no ZIP file. They serve as a mark: as long as "old" can be read back,
        // the archive has not been touched.
        writeFile(dir.filePath("site.zip"), "old");
        Host host(dir.path());
        host.selectLocal({"index.html"});
        ScriptedDialogs dialogs;
        ZipCommands commands(host, dialogs);

        dialogs.answerMessage(MsgAnswer::Yes);
        dialogs.answerInput(QStringLiteral("site"));
        // The third answer is for the overwrite question, which comes only after the name is
        // known.
        dialogs.answerMessage(MsgAnswer::No);
        commands.Command42_Click();
        QVERIFY(waitUntil([&commands] { return !commands.isRunning(); }));
        QCOMPARE(dialogs.lastMessage(), QStringLiteral("This file already exists. Do you want to overwrite it?"));
        QCOMPARE(readFile(dir.filePath("site.zip")), QByteArray("old"));
        QVERIFY(!commands.compressOnly() && !commands.compressAndUpload());

        // Starts a fresh record of boxes, so that the checks below see this run only.
        dialogs.clear();
        // The archive to be written is now also one of its own inputs. Even with Yes to
        // overwriting, the old bytes must survive and a warning box must follow.
        host.selectLocal({"index.html", "site.zip"});
        dialogs.answerMessage(MsgAnswer::Yes);
        dialogs.answerInput(QStringLiteral("site"));
        dialogs.answerMessage(MsgAnswer::Yes);
        commands.Command42_Click();
        QVERIFY(waitUntil([&commands] { return !commands.isRunning(); }));
        QCOMPARE(readFile(dir.filePath("site.zip")), QByteArray("old"));
        QVERIFY(dialogs.lastMessage().startsWith(QStringLiteral("The ZIP file ")));
        QCOMPARE(dialogs.shown().last().icon, MsgIcon::Exclamation);

        dialogs.clear();
        host.selectLocal({"index.html"});
        dialogs.answerMessage(MsgAnswer::Yes);
        dialogs.answerInput(QStringLiteral("site"));
        dialogs.answerMessage(MsgAnswer::Yes);
        commands.Command42_Click();
        QVERIFY(waitUntil([&commands] { return !commands.isRunning(); }));
        // If "old" were still in place, entriesOf would fail to open it and return its
        // placeholder.
        QCOMPARE(entriesOf(dir.filePath("site.zip")), QStringList{"index.html"});
    }

    // Logged in: no selection gives the message and no Form3; Form3's
    // Cancel and "Compress only" upload nothing.
    void loggedInChoices()
    {
        TestFtpServer server(TestFtpServer::Kind::Pyftpdlib);
        START_SERVER(server);
        QTemporaryDir dir;
        writeFile(dir.filePath("index.html"), "x");
        Host host(dir.path());
        QVERIFY(host.login(server));
        ScriptedDialogs dialogs;
        ZipCommands commands(host, dialogs);
        // One choice for each time Form3 is expected. The first of the three clicks must not take
        // one, or the later clicks would get the wrong answer and the list would run out.
        QList<ZipCommands::Choice> choices{ZipCommands::Choice::None, ZipCommands::Choice::CompressOnly};
        int form3 = 0;
        commands.askChoice = [&]() { ++form3; return choices.takeFirst(); };

        // Nothing is selected yet, and that is checked before Form3 is asked for.
        commands.Command42_Click();

        QVERIFY(waitUntil([&commands] { return !commands.isRunning(); }));
        QCOMPARE(form3, 0);
        QCOMPARE(dialogs.messages(), QStringList{"You must select at least 1 file to compress!"});
        QCOMPARE(dialogs.shown()[0].icon, MsgIcon::Information);

        dialogs.clear();
        host.selectLocal({"index.html"});
        commands.Command42_Click(); // Cancel
        QVERIFY(waitUntil([&commands] { return !commands.isRunning(); }));
        QCOMPARE(form3, 1);
        QVERIFY(dialogs.shown().isEmpty());

        // Only the name needs an answer: when logged in, the choice in Form3 replaces the
        // "Compress these files?" box.
        dialogs.answerInput(QStringLiteral("only"));
        commands.Command42_Click(); // Compress only
        QVERIFY(waitUntil([&commands] { return !commands.isRunning(); }));
        QCOMPARE(form3, 2);
        QCOMPARE(entriesOf(dir.filePath("only.zip")), QStringList{"index.html"});
        QVERIFY(host.uploaded.isEmpty());
        // Looks at the server itself as well, so an upload that did not go through uploadSelected
        // would be noticed.
        QVERIFY(!QFileInfo::exists(server.folder() + "/only.zip"));
        QVERIFY(!commands.compressOnly() && !commands.compressAndUpload());
    }

    // Compress and upload: 100 files make an archive and only that archive
    // goes up (not the file named like the local folder); 101 files give the
    // limit message and nothing is made or sent.
    void compressAndUpload_data()
    {
        QTest::addColumn<int>("count");
        // The two rows sit on either side of the limit. They and the message text below are
        // written for a MaxFiles of 100 and have to change along with it.
        QTest::newRow("100 files") << 100;
        QTest::newRow("101 files") << 101;
    }

    void compressAndUpload()
    {
        QFETCH(int, count);
        TestFtpServer server(TestFtpServer::Kind::Pyftpdlib);
        START_SERVER(server);
        QTemporaryDir dir;
        const QString folder = dir.filePath("site");
        QStringList names;
        for (int i = 0; i < count; ++i) {
            // Padding to three digits makes the order by name equal to the order of creation: 7
            // gives page007.html and 100 gives page100.html. That is why the archive's entries can
            // be compared with names directly.
            names << QStringLiteral("page%1.html").arg(i, 3, 10, QChar(u'0'));
            writeFile(folder + u'/' + names.last(), "<html>page " + QByteArray::number(i) + "</html>");
        }
        writeFile(folder + "/site", "a file named like the folder");
        Host host(folder);
        QVERIFY(host.login(server));
        host.selectLocal(names);
        ScriptedDialogs dialogs;
        dialogs.answerInput(QStringLiteral("upload"));
        ZipCommands commands(host, dialogs);
        int finished = 0;
        // The signal must come exactly once per command, whether the archive was made or the limit
        // stopped it.
        QObject::connect(&commands, &ZipCommands::finished, &commands, [&finished] { ++finished; });
        commands.askChoice = []() { return ZipCommands::Choice::CompressAndUpload; };
        commands.Command42_Click();
        QVERIFY(waitUntil([&commands] { return !commands.isRunning(); }));
        QCOMPARE(finished, 1);

        if (count > ZipCommands::MaxFiles) {
            QCOMPARE(dialogs.messages(), QStringList{"You cannot add more than 100 files to a ZIP file. This operation will be cancelled."});
            QVERIFY(!QFileInfo::exists(folder + "/upload.zip"));
            QVERIFY(host.uploaded.isEmpty());
            QCOMPARE(filesIn(server.folder()), QStringList());
        } else {
            QCOMPARE(entriesOf(folder + "/upload.zip"), names);
            // uploadSelected sends whatever is selected, and the pages were selected at the start.
            // The command must therefore have refreshed the list and selected the new archive
            // before it started the upload.
            QCOMPARE(host.uploaded, QStringList{"upload.zip"});
            QCOMPARE(filesIn(server.folder()), QStringList{"upload.zip"});
            QCOMPARE(readFile(server.folder() + "/upload.zip"), readFile(folder + "/upload.zip"));
            QCOMPARE(host.selectedLocalFiles(), QStringList{"upload.zip"});
        }
        QVERIFY(!commands.compressOnly() && !commands.compressAndUpload());
    }

    // A remote archive dropped on the button: downloaded, extracted, and
    // the three boxes shown; other names and selections stop first.
    void remoteArchiveDropped_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QStringList>("messages"); // first lines of the boxes
        QTest::addColumn<QStringList>("extracted");
        const QString listing = QStringLiteral("Filename:");
        // The extension is accepted in capitals too. The downloaded archive stays in the folder
        // beside the files that came out of it.
        QTest::newRow("pages.ZIP") << "pages.ZIP"
                                   << QStringList{listing, "Number of files successfully unzipped:  3"}
                                   << QStringList{"a.html", "b.html", "c.html", "pages.ZIP"};
        // The name does not end in .zip, yet it is accepted with .zip in the middle.
        QTest::newRow("a.zip.bak") << "a.zip.bak"
                                   << QStringList{listing, "Number of files successfully unzipped:  3"}
                                   << QStringList{"a.html", "a.zip.bak", "b.html", "c.html"};
        // The name is refused before any transfer, so not even the .tgz itself appears in the
        // local folder.
        QTest::newRow("pages.tgz") << "pages.tgz"
                                   << QStringList{"The Unzip operation can only be performed on files with a .zip extension."}
                                   << QStringList{};
        // One bad entry does not stop the rest: good.html is extracted and counted, while the
        // entry that points outside is refused by name.
        QTest::newRow("slip archive") << "slip.zip"
                                      << QStringList{"1", listing, "   refused: ../evil.html (a path outside the target folder)",
                                                     "Number of files successfully unzipped:  1"}
                                      << QStringList{"good.html", "slip.zip"};
        QTest::newRow("two selected") << "pages.ZIP,a.zip.bak"
                                      << QStringList{"You can only drop a single file onto the Unzip button."}
                                      << QStringList{};
        // The download fails, so no box comes from the commands and no partly written file may
        // remain.
        QTest::newRow("gone from the server") << "gone.zip" << QStringList{} << QStringList{};
    }

    void remoteArchiveDropped()
    {
        QFETCH(QString, remote);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, extracted);
        TestFtpServer server(TestFtpServer::Kind::Pyftpdlib);
        START_SERVER(server);
        // The archives on the server, made by the service itself.
        QTemporaryDir source;
        for (const char *name : {"a.html", "b.html", "c.html"})
            writeFile(source.filePath(name), QByteArray("<html>") + name + "</html>");
        // The fixtures get dialogs of their own, so that boxes from making them do not mix with
        // those under test.
        ScriptedDialogs quiet;
        ZipArchive zip(quiet);
        QCOMPARE(zip.ZipFiles({source.filePath("a.html"), source.filePath("b.html"), source.filePath("c.html")},
                              server.folder() + "/pages.ZIP", true, false, false, false, QString()),
                 0);
        QVERIFY(QFile::copy(server.folder() + "/pages.ZIP", server.folder() + "/a.zip.bak"));
        writeFile(server.folder() + "/pages.tgz", "not a zip");
        // Must exist at login time to get a row in the listing; it is deleted again before the
        // drop.
        writeFile(server.folder() + "/gone.zip", "listed, then deleted");
        {
            writeFile(source.filePath("good.html"), "good");
            writeFile(source.filePath("evil.html"), "evil");
            // The order of the inputs matters: good.html becomes entry 0 and evil.html entry 1,
            // the one renamed below.
            QCOMPARE(zip.ZipFiles({source.filePath("good.html"), source.filePath("evil.html")}, server.folder() + "/slip.zip",
                                  true, false, false, false, QString()),
                     0);
            // Rename the second entry so that it climbs out of the folder.
            int error = 0;
            zip_t *archive = zip_open(QFile::encodeName(server.folder() + "/slip.zip").constData(), 0, &error);
            QVERIFY(archive);
            QCOMPARE(zip_file_rename(archive, 1, "../evil.html", 0), 0);
            // The new name reaches the file only when the archive is closed, so a failure here
            // would leave a harmless archive and a test without meaning.
            QCOMPARE(zip_close(archive), 0);
        }

        QTemporaryDir dir;
        const QString folder = dir.filePath("local");
        QDir().mkpath(folder);
        Host host(folder);
        QVERIFY(host.login(server));
        // Only after the login has read the listing, so that the row is still there but the file
        // is not.
        QFile::remove(server.folder() + "/gone.zip");
        // A comma in the table stands for several selected rows, so "pages.ZIP,a.zip.bak" selects
        // two.
        for (const QString &name : remote.split(u','))
            host.remoteSelection << host.remoteRow(name);
        QVERIFY(!host.remoteSelection.contains(-1));
        ScriptedDialogs dialogs;
        ZipCommands commands(host, dialogs);
        int form3 = 0;
        commands.askChoice = [&]() { ++form3; return ZipCommands::Choice::None; };

        host.dragFromRemote = true;
        // The flag is true only during this call. The command has to note here that the drag came
        // from the remote list, as it can no longer ask later.
        commands.Command42_OLEDragDrop();
        host.dragFromRemote = false; // the drag ends before the command runs
        // The command starts some time after the drop, so waiting only for isRunning() to be false
        // could succeed before it has begun. A first box or a first download shows that it has;
        // the row with the deleted file shows no box, which is why both are accepted.
        QTRY_VERIFY(!dialogs.shown().isEmpty() || !host.retrieved.isEmpty());
        QTRY_VERIFY(!commands.isRunning());

        QStringList firstLines;
        // The listing box is reduced to its heading, because the rest depends on the archive.
        // Other boxes keep their first line, without the carriage return.
        for (const QString &text : dialogs.messages())
            firstLines << (text.startsWith(QStringLiteral("Filename:")) ? QStringLiteral("Filename:")
                                                                        : text.section(u'\n', 0, 0).remove(u'\r'));
        QCOMPARE(firstLines, messages);
        QCOMPARE(form3, 0);
        QCOMPARE(filesIn(folder), extracted);
        // The target is the subfolder "local", so "../evil.html" would land here, one level up.
        QVERIFY(!QFileInfo::exists(dir.filePath("evil.html")));
        if (remote == u"slip.zip") {
            QCOMPARE(dialogs.shown()[0].icon, MsgIcon::None);
            // Box 1 is the listing, after the "1" box. The refused entry is still named in it.
            QVERIFY(dialogs.messages()[1].contains(QStringLiteral("../evil.html")));
        }
    }

    // Through the FTP tab itself: the button Command42 compresses and
    // uploads, and a remote archive dropped on it is extracted.
    void throughTheFtpTab()
    {
        TestFtpServer server(TestFtpServer::Kind::Pyftpdlib);
        START_SERVER(server);
        QTemporaryDir source;
        for (const char *name : {"a.html", "b.html"})
            writeFile(source.filePath(name), QByteArray("<html>") + name + "</html>");
        ScriptedDialogs quiet;
        ZipArchive zip(quiet);
        QCOMPARE(zip.ZipFiles({source.filePath("a.html"), source.filePath("b.html")}, server.folder() + "/pages.zip", true,
                              false, false, false, QString()),
                 0);

        TestToolContext tc;
        MemoryPasswordStore keyring;
        QTemporaryDir local;
        // A picture (stored, it does not shrink) with line ends in it, which
        // an ASCII transfer would rewrite.
        QByteArray picture;
        // A fixed seed gives the same bytes on each run.
        QRandomGenerator random(3);
        // Every thousandth round adds a line end instead of a random byte: 599,400 random bytes
        // and 600 pairs make 600,600 bytes.
        for (int i = 0; i < 600'000; ++i)
            picture += i % 1000 ? QByteArray(1, char(random.bounded(256))) : QByteArray("\r\n");
        writeFile(local.filePath("index.html"), picture);
        // The tool context, the password store and the local folder are declared before the tab,
        // so they are destroyed after it.
        FtpTab tab(tc.context);
        tab.setPasswordStore(keyring);
        tab.setDirPath(local.path());
        QVERIFY(!*awaitTask(tab.ftpControl().Login(server.host(), server.user(), server.password())));
        // Fills the remote list on screen, in which the archive is looked up next.
        QVERIFY(awaitTaskDone(tab.session().DoRefresh()));
        QVERIFY(tab.remotePane().list()->findName(QStringLiteral("pages.zip")) >= 0);

        auto *button = tab.findChild<QToolButton *>(QStringLiteral("Command42"));
        QVERIFY(button);
        QVERIFY(button->acceptDrops());
        LocalFileList *files = tab.localPane().files();
        // Each row is set explicitly, so a selection left from filling the list cannot add a file.
        for (int i = 0; i < files->count(); ++i)
            files->item(i)->setSelected(files->item(i)->text() == u"index.html");
        tab.findChild<QAbstractButton *>(QStringLiteral("optTransferMode(1)"))->click(); // ASCII, for pages
        tab.zipCommands().askChoice = []() { return ZipCommands::Choice::CompressAndUpload; };
        tc.env.dialogs.answerInput(QStringLiteral("site"));
        button->click();
        // The session may still be busy when the command has ended, and the checks below need the
        // upload finished and the remote list up to date.
        QVERIFY(waitUntil([&tab] { return !tab.zipCommands().isRunning() && !tab.session().operationRunning(); }));
        QCOMPARE(entriesOf(local.filePath("site.zip")), QStringList{"index.html"});
        QCOMPARE(filesIn(server.folder()), QStringList({"pages.zip", "site.zip"}));
        QVERIFY(tab.remotePane().list()->findName(QStringLiteral("site.zip")) >= 0);
        // Equal bytes show that the archive was not sent as ASCII, although that mode was chosen
        // above.
        QCOMPARE(readFile(server.folder() + "/site.zip"), readFile(local.filePath("site.zip")));
        // The transfer mode picked by the user must still be set after the upload.
        QCOMPARE(tab.session().settings().transferType, 0);

        // The remote archive, dragged from the remote list onto the button.
        tc.env.dialogs.clear();
        tab.remotePane().list()->selectRow(tab.remotePane().list()->findName(QStringLiteral("pages.zip")));
        // Stands for the start of a real drag from the remote list. The row must be selected
        // first, since the selection decides which file is fetched.
        tab.remotePane().dragChanged(true);
        QMimeData data;
        data.setData(QStringLiteral("application/x-tarnwick-remote"), "0");
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &enter);
        QVERIFY(enter.isAccepted());
        // Both events hold only a pointer to the mime data, so it must live until the drop has
        // been delivered.
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &drop);
        tab.remotePane().dragChanged(false);
        // Waits for the listing and the count before asking whether the command has stopped, since
        // it may not have started yet.
        QTRY_VERIFY(tc.env.dialogs.messages().size() >= 2);
        QTRY_VERIFY(!tab.zipCommands().isRunning());
        QCOMPARE(readFile(local.filePath("a.html")), QByteArray("<html>a.html</html>"));
        QCOMPARE(readFile(local.filePath("pages.zip")), readFile(server.folder() + "/pages.zip"));
        QCOMPARE(tc.env.dialogs.lastMessage(), QStringLiteral("Number of files successfully unzipped:  2"));
        // The extracted file is in the list on screen without a refresh by the test.
        QVERIFY(files->findItems(QStringLiteral("b.html"), Qt::MatchExactly).size() == 1);
    }

    // A long listing shows its first thirty entries and the number left.
    void longListingIsCut()
    {
        QTemporaryDir dir;
        QStringList names;
        for (int i = 0; i < 45; ++i) {
            // Two digits with a leading zero, so p00 to p44 sort in the order of their numbers.
            names << dir.filePath(QStringLiteral("p%1.html").arg(i, 2, 10, QChar(u'0')));
            writeFile(names.last(), "x");
        }
        ScriptedDialogs quiet;
        ZipArchive zip(quiet);
        QCOMPARE(zip.ZipFiles(names, dir.filePath("many.zip"), true, false, false, false, QString()), 0);
        const QString out = dir.filePath("out");
        QDir().mkpath(out);
        Host host(out);
        ScriptedDialogs dialogs;
        ZipCommands commands(host, dialogs);
        // Calls the unzip step directly, so neither a login nor a drag is needed.
        QVERIFY(awaitTaskDone(commands.DoUnzip(dir.filePath("many.zip"))));
        QCOMPARE(dialogs.messages().size(), 2);
        const QStringList lines = dialogs.messages()[0].split(QStringLiteral("\r\n"));
        // The heading, thirty entries, the line with the rest, and the piece that split() gives
        // after the last line break: 33 in all.
        QCOMPARE(lines.size(), 1 + 30 + 1 + 1);
        QVERIFY(lines[30].startsWith(QStringLiteral("p29.html")));
        QCOMPARE(lines[31], QStringLiteral("... and 15 more"));
        // Only the box is cut. The archive object keeps the full listing, with one line break for
        // the heading and one for each of the 45 entries.
        QCOMPARE(commands.archive().UnzipListing().count(QStringLiteral("\r\n")), 46);
        QCOMPARE(dialogs.messages()[1], QStringLiteral("Number of files successfully unzipped:  45"));
    }

    // Form3 itself: its texts, and each button's choice.
    void form3_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("choice");
        QTest::newRow("Compress and upload") << "Command1" << int(ZipCommands::Choice::CompressAndUpload);
        QTest::newRow("Compress only") << "Command2" << int(ZipCommands::Choice::CompressOnly);
        QTest::newRow("Cancel") << "Command3" << int(ZipCommands::Choice::None);
        // An empty button name means closing the window itself, which must count as Cancel.
        QTest::newRow("title bar") << "" << int(ZipCommands::Choice::None);
    }

    void form3()
    {
        QFETCH(QString, button);
        QFETCH(int, choice);
        QWidget owner;
        QString title, question;
        QStringList captions;
        // Has to be set up before showForm3, which does not return until the dialog is closed. The
        // timer fires inside the dialog's own event loop, where the dialog is the active modal
        // widget.
        QTimer::singleShot(0, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            QCOMPARE(dialog->objectName(), QStringLiteral("Form3"));
            // The texts are copied while the dialog is open and compared after it has closed.
            title = dialog->windowTitle();
            question = dialog->findChild<QLabel *>(QStringLiteral("Label1"))->text();
            for (const char *name : {"Command1", "Command2", "Command3"})
                captions << dialog->findChild<QPushButton *>(QString::fromLatin1(name))->text();
            if (button.isEmpty())
                dialog->close();
            else
                dialog->findChild<QPushButton *>(button)->click();
        });
        QCOMPARE(int(ZipButton::showForm3(&owner)), choice);
        QCOMPARE(title, QStringLiteral("Tarnwick"));
        QCOMPARE(question, QStringLiteral("Do you wish to compress and upload, or compress only?"));
        QCOMPARE(captions, QStringList({"Compress and upload", "Compress only", "Cancel"}));
    }
};

// The tests use widgets, so the generated main() has to create a QApplication. The .moc file is
// included below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestZipCommands)
#include "testzipcommands.moc"
