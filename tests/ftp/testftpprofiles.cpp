/*
 * Checks that site profiles survive the trip through a text file of marker lines while their
 * passwords are kept apart, in a keyring. A typical test appends through one FtpProfiles object,
 * then loads a second one from the same path and keyring, so that what it compares comes from
 * storage and not from the first object's memory. Calls that touch the keyring return a Task,
 * which done() and read() wait for. MemoryPasswordStore plays the keyring and can be switched off
 * or made to answer late. Several tests also look at the raw bytes, for what the file must or must
 * not hold.
 */
#include "ftp/ftpprofiles.h"

#include "tests/support/memorypasswordstore.h"
#include "tests/support/taskwait.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns from the function it stands in: a failed open marks the test as failed and
// leaves this helper, but the calling test goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The host is built from the name, "Site" giving site.example.org, so a test can tell from the
// host whose record it has read.
FtpProfile site(const QString &name, const QString &notes = {})
{
    FtpProfile p;
    p.name = name;
    p.host = name.toLower() + QStringLiteral(".example.org");
    p.user = QStringLiteral("me");
    p.password = QStringLiteral("s3cret");
    p.savePassword = true;
    p.initRemote = QStringLiteral("/www");
    p.initLocal = QStringLiteral("/home/me/site");
    p.notes = notes;
    return p;
}

// A record as earlier versions wrote it, password in clear.
QByteArray legacyRecord(const char *recent, const char *name, const char *password)
{
    // Each marker line is followed by its value on the next line, with CRLF ends. The notes may
    // run over several lines, so they need the closing *#* to show where the record stops.
    return QByteArray(recent) + "\r\n~Profile\r\n" + name + "\r\n~Host\r\nftp.example.org\r\n~User\r\nme\r\n~Password\r\n"
           + password + "\r\n~SavePass\r\nYes\r\n~UseAnon\r\n\r\n~InitRemote\r\n/www\r\n~InitLocal\r\nC:\\site\r\n"
           + "~Notes\r\nfirst\r\nsecond\r\n*#*\r\n";
}

// The keyring calls are awaited: these wait for them in the test's loop.
bool done(Task<bool> task)
{
    // An empty optional and a false result both count as not done.
    const std::optional<bool> ok = awaitTask(std::move(task));
    return ok && *ok;
}

FtpProfile read(const FtpProfiles &profiles, int index, QString *problem = nullptr)
{
    // With no result from the task this gives a default profile, so the caller's comparison fails
    // and no empty optional is read.
    return awaitTask(profiles.profile(index, problem)).value_or(FtpProfile{});
}

} // namespace

// Each test has its own temporary folder and password store, so none depends on what another has
// written.
class TestFtpProfiles final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aRecordRoundTripsWithItsNotes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trk-ftp.dat"));
        MemoryPasswordStore keyring;
        FtpProfiles profiles(path, keyring);
        // The file does not exist yet: load() still succeeds and gives no records.
        QVERIFY(profiles.load());
        QVERIFY(profiles.names().isEmpty());
        QVERIFY(done(profiles.append(site(QStringLiteral("Site"), QStringLiteral("line one\nline two\n\nline four")))));
        QVERIFY(done(profiles.append(site(QStringLiteral("Other")))));

        FtpProfiles again(path, keyring);
        QVERIFY(again.load());
        QCOMPARE(again.names(), QStringList({"Site", "Other"}));
        // The record appended last becomes the recent one, so Other holds the mark and Site's is
        // back to No, as the bytes below show.
        QCOMPARE(again.recentIndex(), 1);
        // The name is looked up without regard to letter case.
        const FtpProfile p = read(again, again.find(QStringLiteral("SITE")));
        QCOMPARE(p.host, QStringLiteral("site.example.org"));
        QCOMPARE(p.password, QStringLiteral("s3cret"));
        QCOMPARE(p.notes, QStringLiteral("line one\nline two\n\nline four"));
        QVERIFY(p.savePassword);
        QCOMPARE(p.initLocal, QStringLiteral("/home/me/site"));

        const QByteArray bytes = readAll(path);
        QVERIFY(bytes.startsWith("~Recent-No\r\n~Profile\r\nSite\r\n~Host\r\n"));
        QVERIFY(bytes.endsWith("*#*\r\n"));
        QVERIFY(bytes.contains("~Recent-Yes\r\n~Profile\r\nOther\r\n"));
        // The password is in the keyring, never in the file.
        QVERIFY(!bytes.contains("s3cret"));
        QCOMPARE(keyring.secrets().size(), 2);
        // The mask drops the separate owner bits (0x7000) and keeps those for user, group and
        // others. What remains must be read and write for the user and nothing for anyone else.
        QCOMPARE(QFile::permissions(path) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    }

    void markerLikeTextStaysInItsField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notes");
        // Written as it stands, the middle line would end the record and "after" would be lost
        // from the notes.
        QTest::newRow("end mark in notes") << "Site" << "before\n*#*\nafter";
        QTest::newRow("markers in notes") << "Site" << "~Host\n~Recent-Yes\n~profile";
        QTest::newRow("marker as name") << "~Host" << "";
        // Text that already starts with tildes has to come back with the same number of them.
        QTest::newRow("escape itself") << "~~odd" << "~~\n~~~Notes";
    }

    void markerLikeTextStaysInItsField()
    {
        QFETCH(QString, name);
        QFETCH(QString, notes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trk-ftp.dat"));
        MemoryPasswordStore keyring;
        FtpProfiles profiles(path, keyring);
        QVERIFY(done(profiles.append(site(name, notes))));
        // A second record shows whether the first one spilled over: a marker taken for real would
        // shift the names or change the host read at index 1.
        QVERIFY(done(profiles.append(site(QStringLiteral("Next")))));

        FtpProfiles again(path, keyring);
        QVERIFY(again.load());
        QCOMPARE(again.names(), QStringList({name, "Next"}));
        const FtpProfile p = read(again, 0);
        QCOMPARE(p.name, name);
        QCOMPARE(p.notes, notes);
        QCOMPARE(p.host, site(name).host);
        QCOMPARE(read(again, 1).host, QStringLiteral("next.example.org"));
    }

    void overwriteAndRemoveLeaveTheOtherRecordsAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trk-ftp.dat"));
        MemoryPasswordStore keyring;
        FtpProfiles profiles(path, keyring);
        for (const char *name : {"One", "Two", "Three"})
            QVERIFY(done(profiles.append(site(QString::fromLatin1(name)))));
        const QByteArray before = readAll(path);
        // Two's record starts here, so rest holds Two and Three byte for byte. Two is marked No
        // because Three was appended after it.
        const qsizetype twoAt = before.indexOf("~Recent-No\r\n~Profile\r\nTwo");
        const QByteArray rest = before.mid(twoAt);

        FtpProfile changed = site(QStringLiteral("One"));
        changed.host = QStringLiteral("changed.example.org");
        changed.savePassword = false;
        QVERIFY(done(profiles.overwrite(0, changed)));
        // The new host gives the first record another length, yet the bytes behind it must stay
        // the same.
        QVERIFY(readAll(path).endsWith(rest));
        QCOMPARE(keyring.secrets().size(), 2); // One's password left the keyring
        // Overwriting does not make a record the recent one: Three, at index 2, keeps the mark.
        QCOMPARE(profiles.recentIndex(), 2);

        QVERIFY(done(profiles.remove(0)));
        QCOMPARE(readAll(path), rest);
        QCOMPARE(profiles.names(), QStringList({"Two", "Three"}));
    }

    void aLegacyClearPasswordIsReadAndMovedToTheKeyring()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trk-ftp.dat"));
        writeAll(path, legacyRecord("~Recent-Yes", "Old", "plain!pw") + legacyRecord("~Recent-No", "Older", "other pw"));
        // Others may read the file at the start, so the check below can show that rewriting it
        // narrows the permissions.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        MemoryPasswordStore keyring;
        FtpProfiles profiles(path, keyring);
        QVERIFY(profiles.load());
        QCOMPARE(profiles.recentIndex(), 0);
        // Nothing has been written yet, so this password still comes out of the file itself.
        QCOMPARE(read(profiles, 0).password, QStringLiteral("plain!pw"));
        QCOMPARE(read(profiles, 1).notes, QStringLiteral("first\nsecond"));
        QCOMPARE(read(profiles, 0).initLocal, QStringLiteral("C:\\site"));

        // Adding an unrelated record rewrites the file, and this is what moves both old passwords
        // to the keyring.
        QVERIFY(done(profiles.append(site(QStringLiteral("New")))));
        const QByteArray bytes = readAll(path);
        QVERIFY(!bytes.contains("plain!pw"));
        QVERIFY(!bytes.contains("other pw"));
        QCOMPARE(QFile::permissions(path) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
        FtpProfiles again(path, keyring);
        QVERIFY(again.load());
        // The file no longer holds the passwords and this object is new, so they can come from the
        // keyring alone.
        QCOMPARE(read(again, 0).password, QStringLiteral("plain!pw"));
        QCOMPARE(read(again, 1).password, QStringLiteral("other pw"));
        QVERIFY(profiles.passwordProblems().isEmpty());
    }

    void withoutAKeyringNoPasswordIsKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trk-ftp.dat"));
        writeAll(path, legacyRecord("~Recent-No", "Old", "plain!pw"));
        MemoryPasswordStore keyring;
        // With the keyring off, neither the old clear password nor the new one has a place to go.
        // The append still counts as done, the file holds neither, and passwordProblems() reports
        // the loss.
        keyring.setAvailable(false);
        FtpProfiles profiles(path, keyring);
        QVERIFY(profiles.load());
        QVERIFY(done(profiles.append(site(QStringLiteral("New")))));
        const QByteArray bytes = readAll(path);
        QVERIFY(!bytes.contains("plain!pw"));
        QVERIFY(!bytes.contains("s3cret"));
        const QStringList problems = profiles.passwordProblems();
        QCOMPARE(problems.size(), 2);
        QVERIFY(problems.join(u' ').contains(QStringLiteral("No keyring is running")));
        QVERIFY(problems.join(u' ').contains(QStringLiteral("'New'")));

        // A kept password that the keyring cannot give back says why.
        MemoryPasswordStore keyring2;
        FtpProfiles second(dir.filePath(QStringLiteral("b.dat")), keyring2);
        QVERIFY(done(second.append(site(QStringLiteral("Site")))));
        // The password was stored while the keyring worked, and now it cannot be fetched. The
        // profile still reads, with an empty password and the keyring's reason in problem.
        keyring2.setAvailable(false, QStringLiteral("locked"));
        QString problem;
        QCOMPARE(read(second, 0, &problem).password, QString());
        QCOMPARE(problem, QStringLiteral("locked"));
    }

    // A keyring that answers late (one being unlocked): the calls return
    // at once and end when it has answered, with the same outcome.
    void aKeyringThatAnswersLateIsAwaited()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trk-ftp.dat"));
        MemoryPasswordStore keyring;
        keyring.setAnswerDelay(200);
        FtpProfiles profiles(path, keyring);
        QVERIFY(profiles.load());
        Task<bool> append = profiles.append(site(QStringLiteral("Late")));
        // start() runs the task up to its first wait. The file is not there yet because the
        // keyring has to answer before anything is written.
        append.start();
        QVERIFY(!append.isDone());
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(waitForTask(append, 5000));
        QVERIFY(append.result());
        QCOMPARE(keyring.secrets().size(), 1);

        FtpProfiles again(path, keyring);
        QVERIFY(again.load());
        QString problem;
        // The task is given the address of problem, so that string has to live until the task has
        // ended.
        Task<FtpProfile> profile = again.profile(0, &problem);
        profile.start();
        QVERIFY(!profile.isDone());
        QVERIFY(waitForTask(profile, 5000));
        QCOMPARE(profile.result().password, site(QStringLiteral("Late")).password);
        QVERIFY(problem.isEmpty());

        // Ended before the keyring answered: nothing is written.
        const QByteArray before = readAll(path);
        Task<bool> removal = again.remove(0);
        removal.start();
        removal.reset();
        // Waits past the moment when the keyring would have answered, 400 against a delay of 200,
        // so that a late write by the dropped removal would show up in the file.
        QTest::qWait(400);
        QCOMPARE(readAll(path), before);
    }

    void brokenFilesStillOpen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trk-ftp.dat"));
        // A record cut short, stray lines, and a record without its recent line.
        writeAll(path, "junk\r\n~Recent-No\r\n~Profile\r\nCut\r\n~Host\r\nh1\r\n~Recent-No\r\n~Profile\r\nWhole\r\n"
                       "~Host\r\nh2\r\n*#*\r\n~Profile\r\nBare\r\n~Host\r\nh3");
        MemoryPasswordStore keyring;
        FtpProfiles profiles(path, keyring);
        QVERIFY(profiles.load());
        // Cut has no end mark and is closed by the next recent line. Bare begins at its own
        // ~Profile and ends with the file. The junk line before the first record is skipped.
        QCOMPARE(profiles.names(), QStringList({"Cut", "Whole", "Bare"}));
        QCOMPARE(read(profiles, 0).host, QStringLiteral("h1"));
        QCOMPARE(read(profiles, 2).host, QStringLiteral("h3"));
        // Two records are marked No and Bare has no mark at all, so none is recent and the index
        // is -1.
        QCOMPARE(profiles.recentIndex(), -1);

        FtpProfiles missing(dir.filePath(QStringLiteral("none.dat")), keyring);
        QVERIFY(missing.load());
        QVERIFY(missing.names().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFtpProfiles)
#include "testftpprofiles.moc"
