/*
 * Checks that a save ends in one of two ways: the complete new file stands at its path, or the old
 * one is still there and an error can say why. Files are saved through WholeFile itself and
 * through the writers of text, settings and downloads, then read back and compared. A WholeFile
 * takes its options first, then open(), then write() or room() with filled(), and last commit();
 * destroyed before that, it leaves the target as it was. Tests that need a full disk use a small
 * mounted one and are skipped where none can be mounted.
 */
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "platform/httpcontrol.h"
#include "platform/registry.h"
#include "platform/settingsstore.h"
#include "platform/textfile.h"
#include "platform/wholefile.h"

#include "tests/support/taskwait.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/tinydisk.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// a, b, c, ... z, a, b, ...: a file larger than one buffer whose every
// byte's place shows.
QByteArray letters(int count)
{
    // The bytes start uninitialized, so the loop must set each one. Byte 300, for example, is 300
    // % 26 = 14, an 'o'. As 26 divides neither 32768 (remainder 8) nor 262144 (remainder 12), data
    // that slips by one such block no longer matches.
    QByteArray bytes(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

} // namespace

// Every kind of file the program writes goes through WholeFile; on a full
// disk each must say so and keep the file as it was.
class TestWholeFile final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A new file takes the mode the umask leaves; a replaced one keeps its
    // own; a link is written through to its file.
    void modesAndLinks()
    {
        QTemporaryDir dir;
        const QString fresh = dir.filePath(QStringLiteral("fresh.txt"));
        // umask() sets the mask of the whole process and returns the earlier one, which is put
        // back once the file is made. 077 takes away all rights of group and others.
        const mode_t old = ::umask(077);
        QVERIFY(WholeFile::writeAll(fresh, "a"));
        ::umask(old);
        // The mask 0x0777 drops Qt's separate owner digit and keeps user, group and others, so the
        // expected value is 0x0600.
        QCOMPARE(QFile(fresh).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);

        const QString kept = dir.filePath(QStringLiteral("kept.txt"));
        QVERIFY(WholeFile::writeAll(kept, "a"));
        // The mode becomes 0640. A new file under the common umask 022 would get 0644, so a group
        // that can read while others cannot shows that the replacement took over the old file's
        // mode.
        QVERIFY(QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                                | QFileDevice::WriteUser | QFileDevice::ReadGroup));
        QVERIFY(WholeFile::writeAll(kept, "b"));
        QCOMPARE(QFile(kept).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);

        const QString link = dir.filePath(QStringLiteral("link.txt"));
        QVERIFY(QFile::link(kept, link));
        // A save that put its new file at the link's own name would turn the link into a plain
        // file and leave "b" in kept.txt. So both ends are checked: the link is still a link, and
        // its target has the new bytes.
        QVERIFY(WholeFile::writeAll(link, "through"));
        QVERIFY(QFileInfo(link).isSymLink());
        QFile target(kept);
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("through"));
    }

    // Pieces of every size, written or read into the file's room, in any
    // order, make the file byte for byte; a negative size goes through
    // room() and filled().
    void writesWholeFiles_data()
    {
        // Each number is one step: zero or more is the size of one write(), a negative one is that
        // many bytes copied into room(). The row names count the buffer as 262144 bytes and a
        // piece as 32768.
        QTest::addColumn<QList<int>>("pieces");
        QTest::newRow("a few bytes, then past the buffer") << QList<int>{10, 299990};
        QTest::newRow("one write past the buffer, not in whole pieces") << QList<int>{300001};
        QTest::newRow("into a part-filled buffer and far past it") << QList<int>{100000, 500000, 3};
        QTest::newRow("exactly the buffer, then exactly a piece") << QList<int>{262144, 32768};
        QTest::newRow("nothing, then bytes") << QList<int>{0, 5};
        // The sizes add up to 963217 bytes. Each change between write() and room() must go on
        // exactly where the last step ended, and -300000 asks for more than 262144 bytes of room
        // at once.
        QTest::newRow("room and writes in turn") << QList<int>{-70000, 200000, -300000, -1, 131072, -262144};
    }
    void writesWholeFiles()
    {
        QFETCH(QList<int>, pieces);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.bin"));
        qsizetype total = 0;
        // The sign only picks the way in, so the absolute sizes are summed: 10 and 299990 give
        // 300000 bytes.
        for (const int piece : pieces)
            total += qAbs(piece);
        const QByteArray bytes = letters(int(total));
        WholeFile file(path);
        QVERIFY(file.open());
        qsizetype at = 0;
        for (const int piece : pieces) {
            if (piece >= 0) {
                QVERIFY(file.write(bytes.sliced(at, piece)));
                at += piece;
                continue;
            }
            // A reader takes what room it is given, as often as it needs.
            for (qsizetype left = -piece; left > 0;) {
                // room() may hand out less than asked for, so the loop goes on until nothing is
                // left. A size of 0 would keep it running for ever, and one above what is left
                // would let memcpy read past the end of the source; the check below stops both.
                qsizetype size = 0;
                char *to = file.room(left, &size);
                QVERIFY(to && size > 0 && size <= left);
                std::memcpy(to, bytes.constData() + at, size_t(size));
                // filled() tells the file how many bytes were really put into that room, so it
                // comes after the copy and before the next room() or write().
                file.filled(size);
                at += size;
                left -= size;
            }
        }
        QVERIFY(file.commit());
        QCOMPARE(TinyDisk::contents(path), bytes);
    }

    void writesAnEmptyFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.bin"));
        // The file has bytes first, so the empty result must come from the second save. If a save
        // without bytes were skipped, "before" would still be there.
        QVERIFY(WholeFile::writeAll(path, "before"));
        QVERIFY(WholeFile::writeAll(path, {}));
        QCOMPARE(TinyDisk::contents(path), QByteArray());
    }

    // A save killed half-way (on a file system without unnamed temporary
    // files) leaves "<name>.XXXXXX"; the next save of that file removes
    // it once it is stale, and nothing else.
    void aKilledSavesLeftoverIsRemovedByTheNextSave()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("trk-ftp.dat"));
        const auto make = [&dir](const QString &name, int ageSeconds) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("partial");
            file.flush();
            // flush() has to come before the time is set: bytes still waiting in QFile's buffer
            // would be written at close and make the file look new again.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        };
        make(QStringLiteral("trk-ftp.dat.aB3xQz"), 3600);  // killed an hour ago
        make(QStringLiteral("trk-ftp.dat.Zq81Lm"), 5);     // another save, now
        // "backup" is six characters long, just like "aB3xQz", and this file is an hour old too.
        // It must stay, so length and age alone do not make a file a leftover.
        make(QStringLiteral("trk-ftp.dat.backup"), 3600);  // the user's own
        make(QStringLiteral("trk-ftp.dat.old"), 3600);
        make(QStringLiteral("words.dat.aB3xQz"), 3600);    // another file's
        QVERIFY(WholeFile::writeAll(target, "profiles\r\n"));
        // Hidden files are listed too, so a leftover with a leading dot would be seen. sort()
        // orders by character code, which puts "Zq81Lm" before "backup".
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QCOMPARE(left, QStringList({QStringLiteral("trk-ftp.dat"), QStringLiteral("trk-ftp.dat.Zq81Lm"),
                                    QStringLiteral("trk-ftp.dat.backup"), QStringLiteral("trk-ftp.dat.old"),
                                    QStringLiteral("words.dat.aB3xQz")}));
        QCOMPARE(TinyDisk::contents(target), QByteArray("profiles\r\n"));
    }

    // The folder is read for leftovers once; every target's own are still
    // removed at its next save, also after other saves in that folder.
    void leftoversOfEveryTargetInAFolderGo()
    {
        QTemporaryDir dir;
        const auto make = [&dir](const QString &name) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("partial");
            file.flush();
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        };
        make(QStringLiteral("a.html.aB3xQz"));
        make(QStringLiteral("b.html.Qz9Kk2"));
        make(QStringLiteral("c.html.backup"));
        QVERIFY(WholeFile::writeAll(dir.filePath(QStringLiteral("a.html")), "a"));
        // The leftover of b.html is just as old, but saving a.html must not touch it; it waits for
        // a save of its own target.
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("b.html.Qz9Kk2"))));
        // No leftover belongs to x.html. Its save stands between the others to show that what is
        // due for b.html is not lost on the way.
        QVERIFY(WholeFile::writeAll(dir.filePath(QStringLiteral("x.html")), "x"));
        QVERIFY(WholeFile::writeAll(dir.filePath(QStringLiteral("b.html")), "b"));
        QVERIFY(WholeFile::writeAll(dir.filePath(QStringLiteral("c.html")), "c"));
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QCOMPARE(left, QStringList({QStringLiteral("a.html"), QStringLiteral("b.html"), QStringLiteral("c.html"),
                                    QStringLiteral("c.html.backup"), QStringLiteral("x.html")}));
    }

    // A download that makes a new file is put in place without waiting for
    // the disk; one that replaces a file waits. Either way the file is
    // whole, takes its mode, and nothing is left beside it.
    void quickNewFilesAreWholeToo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.html"));
        const QByteArray bytes = letters(300000);
        {
            WholeFile file(path);
            file.setQuickNewFile(true);
            QVERIFY(file.open());
            QVERIFY(file.write(bytes));
            QVERIFY(file.commit());
        }
        QCOMPARE(TinyDisk::contents(path), bytes);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                                | QFileDevice::WriteUser | QFileDevice::ReadGroup));
        {
            WholeFile file(path);
            // This time page.html exists, so with the same option set the save must still replace
            // it and take over its 0640 mode.
            file.setQuickNewFile(true);
            QVERIFY(file.open());
            QVERIFY(file.write("replaced"));
            QVERIFY(file.commit());
        }
        QCOMPARE(TinyDisk::contents(path), QByteArray("replaced"));
        QCOMPARE(QFile(path).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
        // A file that appears at the target during the download is replaced
        // as any other.
        const QString late = dir.filePath(QStringLiteral("late.html"));
        {
            WholeFile file(late);
            file.setQuickNewFile(true);
            QVERIFY(file.open());
            // There is no late.html at open(); this save makes one before the commit. So commit()
            // cannot count on what was there at open() and must still end with "ours" at the path.
            QVERIFY(WholeFile::writeAll(late, "someone else's"));
            QVERIFY(file.write("ours"));
            QVERIFY(file.commit());
        }
        QCOMPARE(TinyDisk::contents(late), QByteArray("ours"));
        // A scratch file replaces its earlier self without the wait too.
        for (const QByteArray &text : {QByteArray("first run"), bytes}) {
            // The first round makes the file, the second replaces its 9 bytes with 300000, more
            // than the buffer holds.
            WholeFile file(dir.filePath(QStringLiteral("tmp_report.html")));
            file.setScratch(true);
            QVERIFY(file.open());
            QVERIFY(file.write(text));
            QVERIFY(file.commit());
            QCOMPARE(TinyDisk::contents(dir.filePath(QStringLiteral("tmp_report.html"))), text);
        }
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        // Three names and nothing more: the six saves above left no temporary file behind.
        QCOMPARE(left, QStringList({QStringLiteral("late.html"), QStringLiteral("page.html"), QStringLiteral("tmp_report.html")}));
    }

    void aCancelledFileLeavesTheOldOne()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.html"));
        QVERIFY(WholeFile::writeAll(path, "old"));
        {
            // Leaving this scope runs the destructor with "new text" written but not committed.
            // The count of one entry, hidden files included, shows that the unfinished file is
            // gone as well.
            WholeFile file(path);
            QVERIFY(file.open());
            QVERIFY(file.write("new text"));
            // destroyed without commit
        }
        QCOMPARE(TinyDisk::contents(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void aFullDiskFailsEveryWriterAndKeepsTheFile_data()
    {
        // The kind picks the branch in the test. "stream" and "scratch" have none of their own:
        // both end in the last else, where setScratch() tells them apart.
        QTest::addColumn<QString>("kind");
        QTest::newRow("bytes (copies, downloads, se.dat)") << QStringLiteral("bytes");
        QTest::newRow("lists (words.dat, profiles)") << QStringLiteral("lines");
        QTest::newRow("text (exports)") << QStringLiteral("text");
        QTest::newRow("settings store") << QStringLiteral("settings");
        QTest::newRow("a large streamed file") << QStringLiteral("stream");
        QTest::newRow("a scratch file (temporary reports)") << QStringLiteral("scratch");
    }

    void aFullDiskFailsEveryWriterAndKeepsTheFile()
    {
        QFETCH(QString, kind);
        TinyDisk disk;
        if (!disk.ok())
            QSKIP("no tmpfs can be mounted here (needs root)");
        const QString path = disk.filePath(QStringLiteral("user.dat"));
        const QByteArray old = kind == QLatin1String("settings") ? QByteArray("[S]\nemail=me@example.org\n\n")
                                                                 : QByteArray("before\r\n");
        // The old file must be saved while there is still space; after fill() this save would fail
        // as well.
        QVERIFY(WholeFile::writeAll(path, old));
        disk.fill();

        // Here true is the wrong answer, so the test passes only if the writer itself reports the
        // failure.
        bool ok = true;
        QString error;
        if (kind == QLatin1String("bytes")) {
            ok = TextFile::writeBytes(path, "replacement", &error);
        } else if (kind == QLatin1String("lines")) {
            ok = TextFile::writeLines(path, {QStringLiteral("one"), QStringLiteral("two")}, &error);
        } else if (kind == QLatin1String("text")) {
            ok = TextFile::writeText(path, QStringLiteral("exported"), &error);
        } else if (kind == QLatin1String("settings")) {
            SettingsStore store(path);
            QCOMPARE(store.value(QStringLiteral("S"), QStringLiteral("email")), QStringLiteral("me@example.org"));
            ok = store.setValue(QStringLiteral("S"), QStringLiteral("server"), QStringLiteral("mail.example.org"));
            error = store.errorString();
            // The value that could not be saved must not stay in memory either, or the store would
            // show a setting that the file does not have.
            QCOMPARE(store.value(QStringLiteral("S"), QStringLiteral("server")), QString());
        } else {
            WholeFile file(path);
            file.setScratch(kind == QLatin1String("scratch"));
            QVERIFY(file.open());
            const QByteArray chunk(100000, 'x');
            // Three chunks make 300000 bytes, more than the 262144-byte buffer, so the failure can
            // come up in a write() and not only in commit(). The chain stops at the first failure,
            // and diskFull() and errorString() must still tell of it afterwards.
            ok = file.write(chunk) && file.write(chunk) && file.write(chunk) && file.commit();
            QVERIFY(file.diskFull());
            error = file.errorString();
        }
        QVERIFY(!ok);
        QVERIFY2(!error.isEmpty(), "the failure says why");
        QCOMPARE(TinyDisk::contents(path), old);
    }

    // The disk has room for part of the file: the write that meets the end
    // of the space takes some bytes and carries no error of Qt's. The
    // failure must still say that the disk is full, not "Unknown error".
    void aDiskThatFillsDuringASaveSaysSo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("one large write") << QStringLiteral("whole");
        QTest::newRow("streamed in pieces") << QStringLiteral("stream");
        QTest::newRow("text lines") << QStringLiteral("lines");
    }
    void aDiskThatFillsDuringASaveSaysSo()
    {
        QFETCH(QString, kind);
        TinyDisk disk;
        if (!disk.ok())
            QSKIP("no tmpfs can be mounted here (needs root)");
        const QString path = disk.filePath(QStringLiteral("user.dat"));
        QVERIFY(WholeFile::writeAll(path, "before\r\n"));
        const QByteArray big(400 * 1024, 'x'); // more than the disk holds
        QString error;
        bool ok = true;
        bool full = false;
        if (kind == QLatin1String("whole")) {
            WholeFile file(path);
            ok = file.open() && file.write(big) && file.commit();
            full = file.diskFull();
            error = file.errorString();
        } else if (kind == QLatin1String("stream")) {
            WholeFile file(path);
            QVERIFY(file.open());
            ok = true;
            // Forty pieces of 10240 bytes make the same 409600 as the single write. The loop ends
            // at the first piece that fails, and commit() is then left out.
            for (int i = 0; ok && i < 40; ++i)
                ok = file.write(big.left(10 * 1024));
            ok = ok && file.commit();
            full = file.diskFull();
            error = file.errorString();
        } else {
            // 8000 lines of 60 characters are 480000 bytes even before the line ends, more than
            // the 409600 of the other two cases.
            QStringList lines(8000, QString(QLatin1String(big.left(60))));
            ok = TextFile::writeLines(path, lines, &error);
            // writeLines() hands back only a result and a text, so there is no diskFull() to ask;
            // in this case the text compared below carries the proof.
            full = true;
        }
        QVERIFY(!ok);
        QVERIFY(full);
        // The expected text is the system's own for ENOSPC, so the check does not depend on the
        // language set. On a mismatch the text that did come is printed.
        QVERIFY2(error == QString::fromLocal8Bit(std::strerror(ENOSPC)), qPrintable(error));
        QCOMPARE(TinyDisk::contents(path), QByteArray("before\r\n"));
    }

    void aDownloadOntoAFullDiskFailsAndKeepsTheFile()
    {
        TinyDisk disk;
        if (!disk.ok())
            QSKIP("no tmpfs can be mounted here (needs root)");
        TestHttpServer server;
        QVERIFY(server.listen());
        // So few bytes can wait in the buffer until the end, so the full disk may show as late as
        // the commit, when the transfer itself has gone well.
        server.serve(QStringLiteral("/page.html"), QByteArray(5000, 'p')); // smaller than a write buffer
        const QString path = disk.filePath(QStringLiteral("scratch.htm"));
        QVERIFY(WholeFile::writeAll(path, "earlier"));
        disk.fill();

        HttpControl http;
        http.setURL(server.url(QStringLiteral("/page.html")));
        http.setLocalFile(path);
        // awaitTask() waits for the task's result; the number -1 marks that none came.
        const HttpError error = awaitTask(http.perform(HttpControl::ActionGet)).value_or(HttpError{-1, QString()});
        QCOMPARE(error.number, HttpControl::ErrLocalFile);
        QVERIFY(error.description.startsWith(QStringLiteral("Path/file access error: ")));
        QCOMPARE(TinyDisk::contents(path), QByteArray("earlier"));
        QVERIFY(!http.busy());
    }

    void settingsReadEveryLineEnd_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("CR LF") << QByteArray("[Settings]\r\nemail=a@b.c\r\nServer=x\r\n");
        QTest::newRow("LF") << QByteArray("[Settings]\nemail=a@b.c\nServer=x\n");
        QTest::newRow("CR") << QByteArray("[Settings]\remail=a@b.c\rServer=x\r");
        // Without a last line end, the key added later must still begin a line of its own. Joined
        // to "Server=x" it would spoil that value, which is read back below as "x".
        QTest::newRow("mixed, no last line end") << QByteArray("[Settings]\r\nemail=a@b.c\rServer=x");
    }

    void settingsReadEveryLineEnd()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("registry.ini"));
        QVERIFY(WholeFile::writeAll(path, bytes));
        SettingsStore store(path);
        // Section and key are asked for in another case than the file has them, and must still be
        // found.
        QCOMPARE(store.value(QStringLiteral("settings"), QStringLiteral("EMAIL")), QStringLiteral("a@b.c"));
        QVERIFY(store.setValue(QStringLiteral("Settings"), QStringLiteral("added"), QStringLiteral("1")));
        // A second store reads the file afresh, so these values come from the disk and not from
        // the first store's memory. The old keys must have survived the rewrite.
        SettingsStore again(path);
        QCOMPARE(again.value(QStringLiteral("Settings"), QStringLiteral("email")), QStringLiteral("a@b.c"));
        QCOMPARE(again.value(QStringLiteral("Settings"), QStringLiteral("server")), QStringLiteral("x"));
        QCOMPARE(again.value(QStringLiteral("Settings"), QStringLiteral("added")), QStringLiteral("1"));
    }

    void manyKeysKeepTheirOrderAndCase()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.ini"));
        QByteArray bytes("[Big]\n");
        for (int i = 0; i < 20000; ++i)
            bytes += "Key" + QByteArray::number(i) + "=v" + QByteArray::number(i) + "\n";
        // KEY7 differs from Key7 only in case, so it is the same key: the later value wins and no
        // second name is added.
        bytes += "KEY7=later\n";
        QVERIFY(WholeFile::writeAll(path, bytes));
        SettingsStore store(path);
        QCOMPARE(store.value(QStringLiteral("big"), QStringLiteral("key19999")), QStringLiteral("v19999"));
        QCOMPARE(store.value(QStringLiteral("big"), QStringLiteral("key7")), QStringLiteral("later"));
        // Removing Key3 moves the keys behind it up by one. Key4 must still be found, now at place
        // 3 in the list of names, and 20000 keys less one leaves 19999.
        QVERIFY(store.remove(QStringLiteral("Big"), QStringLiteral("Key3")));
        QCOMPARE(store.value(QStringLiteral("big"), QStringLiteral("key4")), QStringLiteral("v4"));
        const QStringList names = store.valueNames(QStringLiteral("BIG"));
        QCOMPARE(names.size(), 19999);
        QCOMPARE(names.first(), QStringLiteral("Key0"));
        QCOMPARE(names.at(3), QStringLiteral("Key4"));
    }

    void hugeFilesAreRefusedNotReadNorWiped()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("endpoints.ini"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Network]\nConnectTimeout=5\n");
            // resize() lengthens the file to one byte over the limit. Its start stays well-formed,
            // so an empty ConnectTimeout shows that the file was refused, not that the key was
            // missing.
            QVERIFY(file.resize(SettingsStore::MaxFileSize + 1));
        }
        SettingsStore store(path);
        QCOMPARE(store.value(QStringLiteral("Network"), QStringLiteral("ConnectTimeout")), QString());
        // A store that did not take in the file would write the new key alone and lose the rest.
        // So setValue() must fail, and the size below shows that the file was not replaced.
        QVERIFY(!store.setValue(QStringLiteral("Network"), QStringLiteral("x"), QStringLiteral("1")));
        QVERIFY(store.errorString().contains(QStringLiteral("too large")));
        QCOMPARE(QFileInfo(path).size(), SettingsStore::MaxFileSize + 1);

        QStringList lines;
        QString error;
        QVERIFY(!TextFile::readLines(path, lines, &error));
        QVERIFY(error.contains(QStringLiteral("too large")));
    }
};

// This main makes a QCoreApplication, so the tests run without a display and still have an event
// loop for the download. The moc file is included below because the Q_OBJECT class stands in a
// .cpp file, not in a header.
QTEST_GUILESS_MAIN(TestWholeFile)
#include "testwholefile.moc"
