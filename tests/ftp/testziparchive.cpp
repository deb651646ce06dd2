/*
 * Puts ZipArchive through whole runs: archives come from the byte-level builder makeZip, from
 * ZipFiles itself or from the Info-ZIP programs when installed, and are unpacked into a temporary
 * folder. A test then judges the run by its result code, its messages and file count, and what
 * lies on disk, leftovers included. Questions are answered by ScriptedDialogs, whose answers have
 * to be queued before the call that asks. A slot ending in _data supplies the rows for the slot of
 * the same name. The tests build their own fixtures and share no state, so they can run singly or
 * in another order.
 */
#include "ftp/ziparchive.h"

#include "ftp/ziparchivesupport.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/taskwait.h"
#include "tests/support/tinydisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <zip.h>
#include <zlib.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Runs an archive job as the program does, on a worker the window's thread
// awaits, so a Stop from the event loop reaches it while it works.
int aside(ZipArchive &zip, const std::function<int()> &job)
{
    // Zero means success in ZipArchive's results, so the value kept when the job never gets to run
    // has to be something else.
    int result = -1;
    // The coroutine body reaches job, zip and result through the lambda's captures, which live in
    // the lambda object and not in the coroutine frame. That is why the lambda has a name and
    // outlives the task; calling a temporary lambda here would leave the suspended body with
    // dangling captures.
    auto run = [&]() -> Task<> {
        std::function<void()> work = [&] { result = job(); };
        std::function<void()> stop = [&] { zip.stop(); };
        ZipSupport::Worker worker(std::move(work), std::move(stop));
        co_await worker;
    };
    Task<> task = run();
    waitForTask(task, 60000);
    return result;
}

// Hand-made archives: the names, flags, attributes and sizes that a
// hostile or foreign archive can hold, byte for byte.
struct RawEntry
{
    // Tests fill this struct by position, so the order of the fields matters to them. For example
    // {"c.txt", {}, 0, 0100644, false, -1, 0} is a name, no data, no flags, mode 0644, stored, the
    // true size, and a central record that points at the data of entry 0.
    QByteArray name;
    QByteArray data;
    // Copied as it is into both headers. It changes nothing about the data: an entry with flag 1
    // holds whatever bytes the test gave it.
    quint16 flags = 0;            // 0x800: UTF-8 name; 1: encrypted
    // A full mode word with its type bits, not just permissions: 0100644 is a regular file, 040755
    // a folder, 0120777 a symbolic link and 0010644 a pipe.
    quint32 unixMode = 0100644;   // 0: made on DOS
    bool deflate = false;
    qint64 declaredSize = -1;     // the uncompressed size claimed, -1: true one
    int sharesDataOf = -1;        // the central record points at that entry's data
    QByteArray extra = {};        // extra fields, in the local and the central record
};

// The extended-timestamp extra field with only the modification time.
QByteArray timestampField(quint32 seconds)
{
    // The explicit length keeps the zero byte and the byte after it; taken as a plain C string the
    // literal would end after three bytes. The payload length in it is 5: the flag byte that says
    // a modification time follows, and the four bytes of that time.
    QByteArray field("\x55\x54\x05\x00\x01", 5);
    // Low byte first: 0x12345678 is appended as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        field += char(seconds >> (8 * i) & 0xff);
    return field;
}

// A zip archive marks a folder by the slash at the end of its name, so callers pass "site/" and
// not "site". The folder type bit is added here: mode 0700 becomes 040700. The given time goes
// into the extra field only, while the DOS date stays the fixed one of makeZip.
RawEntry folderEntry(const QByteArray &name, quint32 mode, quint32 seconds)
{
    RawEntry entry{name, {}};
    entry.unixMode = 040000 | mode;
    entry.extra = timestampField(seconds);
    return entry;
}

// Works on the path and not on an open file, so it can date folders too. Both times get whole
// seconds, because the archive's time field holds no fraction and the tests compare exactly. A
// failed QCOMPARE in a helper marks the test as failed but returns only from the helper, so the
// caller goes on.
void setModified(const QString &path, const QDateTime &when)
{
    const QByteArray native = QFile::encodeName(path);
    const timespec times[2] = {{time_t(when.toSecsSinceEpoch()), 0}, {time_t(when.toSecsSinceEpoch()), 0}};
    QCOMPARE(::utimensat(AT_FDCWD, native.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Names in the order of the archive's directory. An archive that cannot be opened gives a
// placeholder, so that it cannot compare equal to an empty one. The pointers from zip_get_name
// belong to the open archive, hence the copy into QString before zip_close.
QStringList entryNames(const QString &archivePath)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {QStringLiteral("(no archive)")};
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
    zip_close(archive);
    return names;
}

// Lists files and folders at every depth, hidden and special ones included, so a forgotten
// temporary file makes a comparison fail. The iterator promises no order, so the paths are sorted,
// and expected lists have to be written in sorted order: "sub" comes before "sub/a.txt".
QStringList entriesIn(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

// Keeps the low 16 bits and drops the rest without notice, so makeZip suits up to 65535 entries
// and names or extra fields of at most 65535 bytes.
void le16(QByteArray &out, quint32 v) { out.append(char(v & 0xff)).append(char(v >> 8 & 0xff)); }
// The low half goes first: 0x04034b50 is written as 50 4b 03 04, the "PK" mark that starts a local
// header.
void le32(QByteArray &out, quint32 v)
{
    le16(out, v & 0xffff);
    le16(out, v >> 16);
}

// Negative window bits make zlib leave out its own header and checksum, which is the bare form a
// zip entry holds. The output buffer has deflateBound's size, so one call with Z_FINISH completes
// the stream. Equal input gives equal output, and failedFilesLeaveNothing relies on that to find
// an entry's data again inside a finished archive.
QByteArray rawDeflate(const QByteArray &data)
{
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Builds the archive in two passes. The first writes the local headers with their data and notes
// each offset, checksum and packed size under the entry's index; the second writes the central
// records from those notes into a buffer of its own, which is appended afterwards. Nothing is
// checked for sense, so an entry can contradict its own data. An empty list yields just the
// 22-byte end record.
QByteArray makeZip(const QList<RawEntry> &entries)
{
    QByteArray out, central;
    QList<quint32> offsets, crcs, compSizes;
    for (const RawEntry &e : entries) {
        const QByteArray body = e.deflate ? rawDeflate(e.data) : e.data;
        // Taken over the uncompressed data, even when the entry claims another size, so a false
        // size is the only thing wrong with such an entry.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(e.data.constData()), uInt(e.data.size())));
        const quint32 size = quint32(e.declaredSize >= 0 ? e.declaredSize : e.data.size());
        offsets << quint32(out.size());
        crcs << crc;
        compSizes << quint32(body.size());
        // Local header. The order and width of these fields are fixed by the zip format:
        // signature, version needed (20 means 2.0), flags, method, time, date, CRC, packed and
        // unpacked size, then the lengths of the name and the extra field that follow.
        le32(out, 0x04034b50);
        le16(out, 20);
        le16(out, e.flags);
        le16(out, e.deflate ? 8 : 0);
        // Five bits of hours, six of minutes, five of seconds halved: 01001 010001 00111 is 9, 17
        // and 7, and 7 stands for 14 seconds. The date below has seven bits of years since 1980,
        // four of month and five of day: 0101101 0011 00101 is 45, 3 and 5. No time zone is
        // stored.
        le16(out, 0x4a27); // 9:17:14
        le16(out, 0x5a65); // 5 March 2025
        le32(out, crc);
        le32(out, quint32(body.size()));
        le32(out, size);
        le16(out, quint32(e.name.size()));
        le16(out, quint32(e.extra.size()));
        out += e.name;
        out += e.extra;
        out += body;
    }
    for (int i = 0; i < entries.size(); ++i) {
        const RawEntry &e = entries[i];
        // The entry whose local header this record points at, normally itself. Method, checksum,
        // packed size and offset are taken from there, while name, flags, mode and extra field
        // stay the record's own. With sharesDataOf 0 in two further entries, three records claim
        // the same bytes. The index has to lie within the list.
        const int at = e.sharesDataOf >= 0 ? e.sharesDataOf : i;
        const quint32 size = quint32(e.declaredSize >= 0 ? e.declaredSize : e.data.size());
        le32(central, 0x02014b50);
        // The high byte names the system the entry was made on: 3 is Unix, which gives the
        // attributes below a mode in their upper half; 0 is DOS, where a reader has no mode to
        // restore.
        le16(central, e.unixMode ? (3 << 8 | 20) : 20);
        le16(central, 20);
        le16(central, e.flags);
        le16(central, entries[at].deflate ? 8 : 0);
        le16(central, 0x4a27);
        le16(central, 0x5a65);
        le32(central, crcs[at]);
        le32(central, compSizes[at]);
        // A record that shares data states the true size of the entry it borrows from, so the
        // sharing itself is what is wrong with it.
        le32(central, e.sharesDataOf >= 0 ? quint32(entries[at].data.size()) : size);
        le16(central, quint32(e.name.size()));
        le16(central, quint32(e.extra.size()));
        // Comment length, disk number and internal attributes, all unused here.
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        // Unix permissions sit in the upper 16 bits of the external attributes: 0100644 is 0x81a4
        // and becomes 0x81a40000. The lower half, with the DOS attributes, stays zero.
        le32(central, e.unixMode << 16);
        le32(central, offsets[at]);
        central += e.name;
        central += e.extra;
    }
    // Has to be read before the central records are appended, since the end record needs the place
    // where they begin.
    const quint32 centralAt = quint32(out.size());
    out += central;
    le32(out, 0x06054b50);
    le16(out, 0);
    le16(out, 0);
    // The count is written twice, once for this disk and once for the whole archive, which are the
    // same for an archive in one piece.
    le16(out, quint32(entries.size()));
    le16(out, quint32(entries.size()));
    le32(out, quint32(central.size()));
    le32(out, centralAt);
    le16(out, 0);
    return out;
}

// Creates missing parent folders and cuts an existing file to nothing before writing, keeping the
// same file on disk. The file is closed when the function returns, so the contents are there for
// the next step. As in setModified, a failed check here does not end the calling test.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A file that cannot be opened reads as empty, the same as a file with no bytes. Where the
// difference matters, the tests look at existence or at the folder's listing as well.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fixed seed gives the same bytes in every run and for every call of the same size, so a
// failure can be repeated. Such bytes do not shrink when deflated, which lets a test choose how
// large an archive gets.
QByteArray randomBytes(int size)
{
    QByteArray data(size, '\0');
    QRandomGenerator generator(7);
    for (char &c : data)
        c = char(generator.bounded(256));
    return data;
}

// The text depends on the line count alone, so a test can call it again for the expected contents
// in place of keeping a copy.
QByteArray pageText(int lines)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "<p>Line " + QByteArray::number(i) + " of a page that deflates well.</p>\n";
    return text;
}

// Every file below root as relative path -> content.
QMap<QString, QByteArray> tree(const QString &root)
{
    // A link to a folder is recorded like a file and not entered, so a link that leads back up
    // cannot send the walk round in circles. Folders themselves leave no key, so an empty folder
    // does not show in a comparison of two trees.
    QMap<QString, QByteArray> files;
    const QDir base(root);
    // Held in a std::function so that the body can call itself by name through the reference
    // capture.
    std::function<void(const QString &)> walk = [&](const QString &folder) {
        for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (info.isDir() && !info.isSymLink())
                walk(info.filePath());
            else
                files.insert(base.relativeFilePath(info.filePath()), readFile(info.filePath()));
        }
    };
    walk(root);
    return files;
}

} // namespace

// Qt Test runs the private slots. A _data slot runs ahead of its test and describes rows, and the
// test then runs once for each row. QFETCH looks a column up by name and needs exactly the type
// given to addColumn, so the two slots have to be changed together.
class TestZipArchive final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listingLines_data()
    {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // columns 1 to 74

        // A line is built from fixed fields: 50 columns of name, 7 of size, 10 of date and 7 of
        // time, each of the last three aligned to the right. That makes the 74 columns of the
        // expected texts.
        const QString fifty = QStringLiteral("index.html").leftJustified(50);
        QTest::newRow("1234 bytes, 5 March 1999, 9:07")
            << quint64(1234) << 5 << 3 << 99 << 9 << 7 << "index.html"
            << fifty + "   1234   5/03/99   9:07";
        // Only the last two digits of the year are shown, so 99 and 1999 give the same line, and
        // 2007 is shown as 07.
        QTest::newRow("four-digit year")
            << quint64(1234) << 5 << 3 << 1999 << 9 << 7 << "index.html"
            << fifty + "   1234   5/03/99   9:07";
        QTest::newRow("year 2007, two-digit day and hour")
            << quint64(0) << 25 << 12 << 2007 << 23 << 59 << "index.html"
            << fifty + "      0  25/12/07  23:59";
        QTest::newRow("60-character name shows 50")
            << quint64(7) << 1 << 1 << 2000 << 0 << 0 << QString(60, u'n')
            << QString(50, u'n') + "      7   1/01/00   0:00";
        // The size field stays 7 columns wide whatever the number: 12345678 loses its leading 1,
        // and the date does not move.
        QTest::newRow("eight-digit size shows its last seven")
            << quint64(12345678) << 1 << 1 << 2000 << 0 << 0 << "big.bin"
            << QStringLiteral("big.bin").leftJustified(50) + "2345678   1/01/00   0:00";
        // Wide (CJK) characters take two columns, combining marks none: the
        // name is cut and padded by the columns it takes, so that the size
        // and the date stay under their headings.
        const QString tail = QStringLiteral("   1234   5/03/99   9:07");
        const QString japanese = QStringLiteral("\u65e5\u672c\u8a9e.html"); // 3 wide + 5 = 11 columns
        // 11 columns of name and 39 spaces fill the 50. Counting characters would give 8 and add
        // three spaces too many.
        QTest::newRow("wide name") << quint64(1234) << 5 << 3 << 99 << 9 << 7 << japanese
                                   << japanese + QString(39, u' ') + tail;
        const QString thirty = QString(30, QChar(0x6587)); // 60 columns
        QTest::newRow("wide name cut at 50 columns") << quint64(1234) << 5 << 3 << 99 << 9 << 7 << thirty
                                                     << QString(25, QChar(0x6587)) + tail;
        // The letter and 24 wide characters take 49 columns. The next wide one would need columns
        // 50 and 51, so it is left out whole and a space fills column 50.
        QTest::newRow("wide character across column 50")
            << quint64(1234) << 5 << 3 << 99 << 9 << 7 << u'a' + thirty
            << u'a' + QString(24, QChar(0x6587)) + u' ' + tail;
        // The accent is a character of its own but takes no column: four letters and five for
        // ".html" make 9, so 41 spaces follow.
        const QString combining = QStringLiteral("cafe\u0301.html"); // 9 columns
        QTest::newRow("combining mark") << quint64(1234) << 5 << 3 << 99 << 9 << 7 << combining
                                        << combining + QString(41, u' ') + tail;
        QString beyond = QStringLiteral("a");
        for (int i = 0; i < 30; ++i)
            beyond += QStringLiteral("\U00020000"); // outside the BMP: two UTF-16 units, two columns
        // One letter and 24 characters of two units each are 49 units and also 49 columns, so
        // left(49) cuts between characters. A cut after 50 units would split a surrogate pair.
        QTest::newRow("wide characters beyond the BMP") << quint64(1234) << 5 << 3 << 99 << 9 << 7 << beyond
                                                        << beyond.left(49) + u' ' + tail;
    }

    void listingLines()
    {
        QFETCH(quint64, size);
        QFETCH(int, day);
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString line = ZipArchive::listingLine(size, day, month, year, hour, minute, name);
        // Six spaces follow the time and bring the line to 80 columns, the width that the next
        // test checks.
        QCOMPARE(line, expected + QString(6, u' '));
    }

    void listingHasHeaderOnlyWithEntries()
    {
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        QCOMPARE(zip.UnzipListing(), QString());

        zip.UnzipListCallback(1234, 600, 51, 3, 5, 1999, 9, 7, ' ', "a.html", "Defl:N", 0, false);
        // The second name has a zero byte inside. Its line has to go on with padding right after
        // "b.html", so nothing behind that byte may reach the listing.
        zip.UnzipListCallback(10, 10, 0, 3, 5, 1999, 9, 7, ' ', "b.html\0hidden", "Stored", 0, false);
        const QStringList lines = zip.UnzipListing().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 4); // header, two entries, and the empty rest after the last CR LF
        QCOMPARE(lines.last(), QString());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(lines[i].size(), 80);
        // Positions count from zero. "Time" begins at 70 and ends at 73, the last column of the
        // time field, so the heading lines up with the right edge of the times below it.
        QCOMPARE(lines[0].indexOf(QStringLiteral("Filename:")), 0);
        QCOMPARE(lines[0].indexOf(QStringLiteral("Size")), 52);
        QCOMPARE(lines[0].indexOf(QStringLiteral("Date")), 61);
        QCOMPARE(lines[0].indexOf(QStringLiteral("Time")), 70);
        QVERIFY(lines[2].startsWith(QStringLiteral("b.html ")));
    }

    void printCallbackStopsAtNul()
    {
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        // The text ends at the zero byte or at the given length, whichever comes first: 12 covers
        // both words and the zero between them but yields "first", and 3 cuts "abcdef" to "abc".
        // The messages are joined with nothing in between.
        zip.UnzipPrintCallback("first\0second", 12);
        zip.UnzipPrintCallback("abcdef", 3);
        QCOMPARE(zip.UnzipMessages(), QStringLiteral("firstabc"));
    }

    void overwriteAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("code");
        QTest::newRow("Yes") << int(MsgAnswer::Yes) << ZipArchive::ReplaceYes;
        QTest::newRow("No") << int(MsgAnswer::No) << ZipArchive::ReplaceNo;
        QTest::newRow("Cancel") << int(MsgAnswer::Cancel) << ZipArchive::ReplaceNone;
    }

    void overwriteAnswers()
    {
        QFETCH(int, answer);
        QFETCH(int, code);
        ScriptedDialogs dialogs;
        // Queued before the callback runs, since the callback asks at once and returns the code
        // for the answer.
        dialogs.answerMessage(MsgAnswer(answer));
        ZipArchive zip(dialogs);
        QCOMPARE(zip.UnzipReplaceCallback("/home/u/site/index.html"), code);
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].text, QStringLiteral("Overwrite /home/u/site/index.html?"));
        QCOMPARE(dialogs.shown()[0].title, QStringLiteral("Tarnwick - File already exists"));
        QCOMPARE(dialogs.shown()[0].buttons, MsgButtons::YesNoCancel);
        QCOMPARE(dialogs.shown()[0].icon, MsgIcon::None);
    }

    // A folder of pages, pictures that do not shrink, an empty file, an
    // executable and a UTF-8 name goes in and comes out byte for byte, with
    // its dates, its permissions less the execute bit, and the UTF-8 flag.
    void roundTrip()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("site"));
        writeFile(src + "/index.html", pageText(5000));
        // Random data cannot gain from deflating, so this file and the smaller picture should be
        // stored, while the page of 5000 similar lines should shrink to less than a quarter.
        writeFile(src + "/img/photo.jpg", randomBytes(600'000));
        writeFile(src + "/img/small.png", randomBytes(3000));
        writeFile(src + "/empty.txt", {});
        writeFile(src + "/cgi/run.sh", "#!/bin/sh\necho hi\n");
        writeFile(src + QStringLiteral("/caf\u00e9 menu.html"), pageText(40));
        QVERIFY(QFile::setPermissions(src + "/cgi/run.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                               | QFile::ReadGroup | QFile::ExeGroup));
        // The odd second is deliberate in effect: a DOS time counts in steps of two seconds and
        // cannot hold 31, so the comparison after unpacking passes only when the exact time
        // travels in the archive.
        const QDateTime when(QDate(2021, 6, 15), QTime(13, 45, 31));
        {
            // setFileTime works on an open file. The block closes it again before the archive is
            // made.
            QFile file(src + "/index.html");
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        }

        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        QStringList printed;
        zip.setZipPrintCallback([&](const QString &text) { printed << text; });
        const QString archivePath = dir.filePath(QStringLiteral("site.zip"));
        // Of the four flags, the first is set where the tests want bare file names, the second
        // where folders are to be entered, the third for update and the fourth for freshen. The
        // last argument is the folder that names are made relative to, so src is archived as
        // "site/".
        QCOMPARE(zip.ZipFiles({src}, archivePath, false, true, false, false, dir.path()), 0);
        // The output is joined first, so the match does not depend on how the text is divided
        // between calls of the callback.
        QVERIFY(printed.join(QString()).contains(QStringLiteral("adding: site/index.html (deflated")));

        // Inspect what was written: methods, flag, attributes.
        int error = 0;
        zip_t *archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        QVERIFY(archive);
        zip_stat_t st;
        QCOMPARE(zip_stat(archive, "site/index.html", 0, &st), 0);
        QCOMPARE(int(st.comp_method), ZIP_CM_DEFLATE);
        QVERIFY(st.comp_size < st.size / 4);
        QCOMPARE(zip_stat(archive, "site/img/photo.jpg", 0, &st), 0);
        QCOMPARE(int(st.comp_method), ZIP_CM_STORE);
        QCOMPARE(zip_stat(archive, "site/img/small.png", 0, &st), 0);
        QCOMPARE(int(st.comp_method), ZIP_CM_STORE);
        // Compares the stored bytes without any conversion, so the name is found only if it was
        // written as UTF-8.
        const zip_int64_t utf8 = zip_name_locate(archive, "site/caf\xc3\xa9 menu.html", ZIP_FL_ENC_RAW);
        QVERIFY(utf8 >= 0);
        zip_close(archive);
        const QByteArray raw = readFile(archivePath);
        const qsizetype central = raw.indexOf(QByteArray("PK\1\2"));
        // The name stands in the archive twice, in the local header and later in the central
        // record. The last one is the central one, and the nearest signature before it starts its
        // record.
        const qsizetype record = raw.lastIndexOf(QByteArray("PK\1\2"), raw.lastIndexOf("site/caf\xc3\xa9"));
        QVERIFY(central > 0 && record >= central);
        // The flags are bytes 8 and 9 of a central record, low byte first. Bit 11 is therefore bit
        // 3 of byte 9, which is 0x08.
        QVERIFY(quint8(raw[record + 9]) & 0x08); // general-purpose bit 11

        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        zip.resetUnzipResults();
        // The flags as these tests use them: the first asks before an existing file is replaced,
        // the second replaces without asking, the third lists and writes nothing. The fourth is
        // true throughout.
        QCOMPARE(zip.UnzipFiles(archivePath, out, true, false, false, true), 0);
        // Six files; the three folders are not counted, although they have lines in the listing.
        QCOMPARE(zip.UnzipFileCount(), 6);
        QCOMPARE(zip.UnzipMessages(), QString());
        QCOMPARE(tree(out + "/site"), tree(src));
        QCOMPARE(QFileInfo(out + "/site/index.html").lastModified(), when);
        // The script went in as 0750 and comes out as 0640. permissions() also reports the rights
        // of the current user, which is why the user bits appear beside the owner's.
        QCOMPARE(QFileInfo(out + "/site/cgi/run.sh").permissions() & 0x7777,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
        // Header line and a line for every entry, folders included.
        QCOMPARE(zip.UnzipListing().count(QStringLiteral("\r\n")), 1 + 6 + 3);
        QVERIFY(dialogs.shown().isEmpty());

        // The peer reads it as well.
        const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
        // When unzip is not installed this last check is left out and the test still passes on the
        // others. The -t option makes unzip test every entry's checksum without writing files.
        if (!unzip.isEmpty()) {
            QProcess peer;
            peer.start(unzip, {QStringLiteral("-tq"), archivePath});
            QVERIFY(peer.waitForFinished());
            QCOMPARE(peer.exitCode(), 0);
        }
    }

    // The commands archive bare names from one folder; an archive written
    // by the peer extracts here, names in UTF-8 included.
    void bareNamesAndPeerArchive()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("a.html"), pageText(10));
        writeFile(dir.filePath(QStringLiteral("\u00fcber.html")), pageText(20));
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        const QString archivePath = dir.filePath("bare.zip");
        QCOMPARE(zip.ZipFiles({dir.filePath("a.html"), dir.filePath(QStringLiteral("\u00fcber.html"))}, archivePath,
                              true, false, false, false, QString()),
                 0);
        const QString out = dir.filePath("out");
        QDir().mkpath(out);
        QCOMPARE(zip.UnzipFiles(archivePath, out, true, false, false, true), 0);
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), QStringList({"a.html", QStringLiteral("\u00fcber.html")}));

        const QString peerZip = QStandardPaths::findExecutable(QStringLiteral("zip"));
        // The skip ends the test here, after the checks of our own archive have already been made.
        if (peerZip.isEmpty())
            QSKIP("Info-ZIP zip is not installed");
        QProcess peer;
        peer.setWorkingDirectory(dir.path());
        peer.start(peerZip, {QStringLiteral("-q"), QStringLiteral("peer.zip"), QStringLiteral("a.html"), QStringLiteral("\u00fcber.html")});
        QVERIFY(peer.waitForFinished());
        QCOMPARE(peer.exitCode(), 0);
        const QString out2 = dir.filePath("out2");
        QDir().mkpath(out2);
        zip.resetUnzipResults();
        QCOMPARE(zip.UnzipFiles(dir.filePath("peer.zip"), out2, true, false, false, true), 0);
        QCOMPARE(zip.UnzipFileCount(), 2);
        QCOMPARE(readFile(out2 + QStringLiteral("/\u00fcber.html")), pageText(20));
    }

    // Without the flag a name is CP437, unless it is valid UTF-8 (as zip
    // programs on Unix write it).
    void namesWithoutTheFlagAreCp437()
    {
        QTemporaryDir dir;
        const QString archivePath = dir.filePath("names.zip");
        // The byte 82 is an accented e in CP437 and is not valid UTF-8 by itself, so it decides
        // the first name. The third is valid UTF-8 without the flag. Its literal is written in two
        // pieces because the letters b and e are hex digits and would be read as part of the
        // escape.
        writeFile(archivePath, makeZip({{"caf\x82.txt", "dos"}, {"na\xc3\xafve.txt", "utf", 0x800}, {"\xc3\xbc" "ber.txt", "unix"}}));
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        QCOMPARE(zip.UnzipFiles(archivePath, dir.path(), true, false, false, true), 0);
        QCOMPARE(readFile(dir.filePath(QStringLiteral("caf\u00e9.txt"))), QByteArray("dos"));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("na\u00efve.txt"))), QByteArray("utf"));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("\u00fcber.txt"))), QByteArray("unix"));
    }

    void slipEntriesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<quint32>("mode");
        QTest::newRow("parent") << QByteArray("../evil.txt") << quint32(0100644);
        // Goes down one folder and up two, so it ends beside the target although it begins inside
        // it.
        QTest::newRow("parent inside") << QByteArray("sub/../../evil.txt") << quint32(0100644);
        QTest::newRow("absolute") << QByteArray("/tmp/tarnwick-evil.txt") << quint32(0100644);
        // A backslash is an ordinary character in a Unix file name, and so is a colon; the rows
        // for both expect a refusal all the same.
        QTest::newRow("backslash") << QByteArray("..\\evil.txt") << quint32(0100644);
        QTest::newRow("drive letter") << QByteArray("C:evil.txt") << quint32(0100644);
        QTest::newRow("symbolic link") << QByteArray("link") << quint32(0120777);
        QTest::newRow("device") << QByteArray("fifo") << quint32(0010644);
    }

    void slipEntriesAreRefused()
    {
        QFETCH(QByteArray, name);
        QFETCH(quint32, mode);
        QTemporaryDir dir;
        const QString target = dir.filePath("target");
        QDir().mkpath(target);
        const QString archivePath = dir.filePath("slip.zip");
        // An archive stores a symbolic link's target as the entry's data, so the link row gets a
        // path for contents. The other rows only need some text.
        RawEntry bad{name, mode == 0120777 ? QByteArray("/etc/passwd") : QByteArray("evil")};
        bad.unixMode = mode;
        // The good entry shares the archive with the bad one to show that a refusal costs one
        // entry and not the run: the result is a warning, and the count is 1.
        writeFile(archivePath, makeZip({{"good.txt", "good"}, bad}));
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        QCOMPARE(zip.UnzipFiles(archivePath, target, true, false, false, true), ZipArchive::Warning);
        QCOMPARE(zip.UnzipFileCount(), 1);
        QVERIFY2(zip.UnzipMessages().contains(QStringLiteral("refused: ") + QString::fromUtf8(name)), qPrintable(zip.UnzipMessages()));
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"good.txt"});
        // Looks in the folder above the target, where the names with ".." would have landed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"slip.zip", "target"}));
        QVERIFY(!QFileInfo::exists("/tmp/tarnwick-evil.txt"));
    }

    // A link already in the target folder is never followed: neither as a
    // folder on an entry's path nor as the file an entry replaces.
    void linksInTheTargetAreNotFollowed()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("target");
        const QString outside = dir.filePath("outside");
        QDir().mkpath(target);
        QDir().mkpath(outside);
        writeFile(outside + "/keep.txt", "outside");
        // Two traps with different outcomes: the entry below "sub" is refused because a folder on
        // its path is a link, while "page.txt" is replaced, since there the link itself gives way.
        // The file outside has to stay unchanged in both cases.
        QVERIFY(QFile::link(outside, target + "/sub"));
        QVERIFY(QFile::link(outside + "/keep.txt", target + "/page.txt"));
        const QString archivePath = dir.filePath("links.zip");
        writeFile(archivePath, makeZip({{"sub/keep.txt", "through the link"}, {"page.txt", "new page"}}));
        ScriptedDialogs dialogs;
        // One answer is enough: the question is for page.txt.
        dialogs.answerMessage(MsgAnswer::Yes);
        ZipArchive zip(dialogs);
        QCOMPARE(zip.UnzipFiles(archivePath, target, true, false, false, true), ZipArchive::Warning);
        QCOMPARE(readFile(outside + "/keep.txt"), QByteArray("outside"));
        QVERIFY(zip.UnzipMessages().contains(QStringLiteral("refused: sub/keep.txt")));
        // page.txt: the link itself was replaced by a file.
        QVERIFY(!QFileInfo(target + "/page.txt").isSymLink());
        QCOMPARE(readFile(target + "/page.txt"), QByteArray("new page"));
        QCOMPARE(zip.UnzipFileCount(), 1);
    }

    // Each file gets the mode its entry stores whatever the umask (without
    // the execute bits), or the umask's default when the entry stores none,
    // and its date; nothing else is left beside it.
    void fileModes_data()
    {
        QTest::addColumn<quint32>("stored");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("expected");
        QTest::newRow("0644, umask 022") << quint32(0100644) << 022 << 0644;
        // The mode passed when a file is created is cut by the umask, 0666 to 0644 here, so
        // getting 0666 back needs the mode to be set on the file afterwards.
        QTest::newRow("0666, wider than umask 022 allows") << quint32(0100666) << 022 << 0666;
        QTest::newRow("0640, umask 077") << quint32(0100640) << 077 << 0640;
        QTest::newRow("0600") << quint32(0100600) << 022 << 0600;
        QTest::newRow("0444, read-only") << quint32(0100444) << 022 << 0444;
        // 0755 without the three execute bits is 0644.
        QTest::newRow("0755, execute not restored") << quint32(0100755) << 022 << 0644;
        QTest::newRow("made on DOS, umask 022") << quint32(0) << 022 << 0644;
        // With no mode stored, the ordinary rule for new files applies: 0666 less the bits of 027
        // is 0640.
        QTest::newRow("made on DOS, umask 027") << quint32(0) << 027 << 0640;
    }

    void fileModes()
    {
        QFETCH(quint32, stored);
        QFETCH(int, mask);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        QVERIFY(QDir().mkpath(out));
        // One stored entry at the top and one deflated entry in a folder that has no entry of its
        // own, so both ways of unpacking and the making of "sub" are covered by every row.
        writeFile(dir.filePath("m.zip"), makeZip({{"b.txt", "top", 0, stored}, {"sub/a.txt", "below", 0, stored, true}}));
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        // The umask belongs to the whole process. It is put back right after the call, and the
        // result is kept in a variable for that purpose: a failing QCOMPARE returns from the test
        // and would otherwise leave the changed mask to the tests after it.
        const mode_t before = ::umask(mode_t(mask));
        const int result = zip.UnzipFiles(dir.filePath("m.zip"), out, true, false, false, true);
        ::umask(before);
        QCOMPARE(result, 0);
        QCOMPARE(entriesIn(out), (QStringList{"b.txt", "sub", "sub/a.txt"}));
        QCOMPARE(readFile(out + "/sub/a.txt"), QByteArray("below"));
        const QDateTime when(QDate(2025, 3, 5), QTime(9, 17, 14)); // the DOS date of makeZip
        for (const char *name : {"b.txt", "sub/a.txt"}) {
            struct stat st{};
            QCOMPARE(::lstat(QFile::encodeName(out + u'/' + QLatin1String(name)).constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 07777), expected);
            QCOMPARE(QFileInfo(out + u'/' + QLatin1String(name)).lastModified(), when);
        }
    }

    // A default ACL on the folder would shape new files in place of the
    // umask: the stored mode still wins.
    void fileModesUnderADefaultAcl()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        QVERIFY(QDir().mkpath(out));
        // user::rw-, group::---, other::---
        QByteArray acl;
        // The value the kernel expects for this attribute: a 32-bit version, 2, and then eight
        // bytes for each entry with tag, permission bits and an id that these three kinds of entry
        // do not use. That makes 28 bytes, low byte first like the zip fields, so the same helpers
        // serve.
        le32(acl, 2);
        for (const auto &[tag, perm] : {std::pair{0x01u, 6u}, std::pair{0x04u, 0u}, std::pair{0x20u, 0u}}) {
            le16(acl, tag);
            le16(acl, perm);
            le32(acl, 0xffffffffu);
        }
        if (::setxattr(QFile::encodeName(out).constData(), "system.posix_acl_default", acl.constData(), size_t(acl.size()), 0) != 0)
            QSKIP("no ACLs on this file system");
        writeFile(dir.filePath("acl.zip"), makeZip({{"a.txt", "acl", 0, 0100644}, {"sub/b.txt", "acl", 0, 0100640}}));
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        QCOMPARE(zip.UnzipFiles(dir.filePath("acl.zip"), out, true, false, false, true), 0);
        struct stat st{};
        QCOMPARE(::lstat(QFile::encodeName(out + "/a.txt").constData(), &st), 0);
        // Under this ACL a newly created file would end up as 0600, so 0644 shows that the stored
        // mode was applied over it.
        QCOMPARE(int(st.st_mode & 07777), 0644);
        QCOMPARE(::lstat(QFile::encodeName(out + "/sub/b.txt").constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
    }

    // An existing file is replaced by a new one, never written into: another
    // name of the old file (a hard link) keeps the old contents and mode,
    // and a read-only file is replaced all the same.
    void replacedFilesAreNotWrittenInto()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("target");
        const QString outside = dir.filePath("outside");
        QDir().mkpath(target);
        QDir().mkpath(outside);
        writeFile(outside + "/keep.txt", "outside");
        // Both names now lead to one file on disk. Writing into page.txt would change keep.txt as
        // well, while putting a new file under the name leaves the old one to keep.txt.
        QCOMPARE(::link(QFile::encodeName(outside + "/keep.txt").constData(), QFile::encodeName(target + "/page.txt").constData()), 0);
        writeFile(target + "/locked.txt", "old");
        // Replacing a file needs the right to write to its folder and not to the file, so the
        // read-only mode is no obstacle to that way of working.
        QVERIFY(QFile::setPermissions(target + "/locked.txt", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        writeFile(dir.filePath("r.zip"), makeZip({{"page.txt", "new page", 0, 0100600}, {"locked.txt", "new", 0, 0100644}}));
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        QCOMPARE(zip.UnzipFiles(dir.filePath("r.zip"), target, false, true, false, true), 0);
        QCOMPARE(readFile(target + "/page.txt"), QByteArray("new page"));
        QCOMPARE(readFile(target + "/locked.txt"), QByteArray("new"));
        QCOMPARE(readFile(outside + "/keep.txt"), QByteArray("outside"));
        struct stat st{};
        QCOMPARE(::lstat(QFile::encodeName(outside + "/keep.txt").constData(), &st), 0);
        // The count was 2 after link(). One is left because the target's name now belongs to
        // another file.
        QCOMPARE(st.st_nlink, nlink_t(1));
        QCOMPARE(::lstat(QFile::encodeName(target + "/page.txt").constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
        QCOMPARE(entriesIn(target), (QStringList{"locked.txt", "page.txt"}));
    }

    // A file whose data fails its check leaves nothing of itself: no file
    // where none was, the old file where one was, and no temporary file.
    void failedFilesLeaveNothing_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("deflate");
        QTest::newRow("new, stored") << false << false;
        QTest::newRow("new, deflated") << false << true;
        QTest::newRow("existing, stored") << true << false;
        QTest::newRow("existing, deflated") << true << true;
    }

    void failedFilesLeaveNothing()
    {
        QFETCH(bool, existing);
        QFETCH(bool, deflate);
        QTemporaryDir dir;
        const QString target = dir.filePath("target");
        QDir().mkpath(target);
        if (existing)
            writeFile(target + "/bad.txt", "old");
        // A CRC that does not match: one byte of the data changed after the
        // archive was made.
        const QByteArray data = pageText(50);
        QByteArray archive = makeZip({{"good.txt", "fine"}, {"bad.txt", data, 0, 0100644, deflate}});
        // Finds the entry's data in the finished archive and picks a byte a little way into it.
        // The checksum in the headers was computed earlier and no longer matches once that byte
        // changes.
        const qsizetype at = deflate ? archive.indexOf(rawDeflate(data)) + 2 : archive.indexOf(data) + 10;
        // indexOf gives -1 when it finds nothing, which would make this 9 or 1. Real data lies
        // behind at least one 30-byte header, so a position above 10 rules out both.
        QVERIFY(at > 10);
        archive[at] = char(archive[at] ^ 0x01);
        writeFile(dir.filePath("crc.zip"), archive);
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        // Only a failure is asked for, not a certain code: a changed bit in deflated data can
        // break the stream itself, while in stored data it shows in the checksum alone.
        QVERIFY(zip.UnzipFiles(dir.filePath("crc.zip"), target, false, true, false, true) != 0);
        QVERIFY2(zip.UnzipMessages().contains(QStringLiteral("bad.txt")), qPrintable(zip.UnzipMessages()));
        QCOMPARE(zip.UnzipFileCount(), 1);
        QCOMPARE(readFile(target + "/good.txt"), QByteArray("fine"));
        QCOMPARE(entriesIn(target), existing ? (QStringList{"bad.txt", "good.txt"}) : QStringList{"good.txt"});
        if (existing)
            QCOMPARE(readFile(target + "/bad.txt"), QByteArray("old"));
    }

    void encryptedEntryIsSkipped()
    {
        QTemporaryDir dir;
        const QString archivePath = dir.filePath("secret.zip");
        // Traditional zip encryption puts 12 bytes of its own before the data, so the made-up
        // contents have that shape. The flag alone marks the entry; no real cipher is needed
        // because it is not to be unpacked, and no dialog may come up for it either.
        writeFile(archivePath, makeZip({{"open.txt", "open"}, {"secret.txt", QByteArray(12, 'x') + "cipher", 1}}));
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        QCOMPARE(zip.UnzipFiles(archivePath, dir.path(), true, false, false, true), ZipArchive::Warning);
        QCOMPARE(zip.UnzipFileCount(), 1);
        QVERIFY(zip.UnzipMessages().contains(QStringLiteral("secret.txt (encrypted")));
        QVERIFY(!QFileInfo::exists(dir.filePath("secret.txt")));
        QVERIFY(dialogs.shown().isEmpty());
    }

    void damagedArchivesWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<int>("result");
        const QByteArray good = makeZip({{"a.txt", pageText(100), 0, 0100644, true}, {"b.txt", "b"}});
        // The central records and the end record stand at the end of an archive, so cutting off
        // half of it removes what a reader starts from.
        QTest::newRow("truncated") << good.left(good.size() / 2) << int(ZipArchive::FormatError);
        QTest::newRow("not a zip") << QByteArray("<html>not an archive</html>") << int(ZipArchive::FormatError);
        QTest::newRow("entries sharing data")
            << makeZip({{"a.txt", pageText(2000), 0, 0100644, true},
                        {"b.txt", {}, 0, 0100644, false, -1, 0},
                        {"c.txt", {}, 0, 0100644, false, -1, 0}})
            << int(ZipArchive::FormatError);
        // Each entry claims 0xfffffffe bytes, the largest size that fits without the zip64 mark
        // 0xffffffff. A thousand of them add up to about 4.29 million million bytes, while the
        // real data is 100,000 zeros each and deflates to very little. The sum has to be weighed
        // against the free space before the first file is written.
        QList<RawEntry> huge;
        for (int i = 0; i < 1000; ++i)
            huge.append({"huge" + QByteArray::number(i), QByteArray(100'000, '\0'), 0, 0100644, true, 0xfffffffe});
        QTest::newRow("four terabytes claimed") << makeZip(huge) << int(ZipArchive::DiskFull);
    }

    void damagedArchivesWriteNothing()
    {
        QFETCH(QByteArray, archive);
        QFETCH(int, result);
        QTemporaryDir dir;
        const QString target = dir.filePath("target");
        QDir().mkpath(target);
        writeFile(dir.filePath("bad.zip"), archive);
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        QCOMPARE(zip.UnzipFiles(dir.filePath("bad.zip"), target, true, false, false, true), result);
        QCOMPARE(zip.UnzipFileCount(), 0);
        QVERIFY(!zip.UnzipMessages().isEmpty());
        QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // Data that inflates to more than the entry claims is cut off, and the
    // partial file is removed.
    void moreDataThanDeclaredStops()
    {
        QTemporaryDir dir;
        // Five million zeros behind a claim of 1000 bytes.
        writeFile(dir.filePath("bomb.zip"), makeZip({{"bomb.bin", QByteArray(5'000'000, '\0'), 0, 0100644, true, 1000}}));
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        const QString target = dir.filePath("target");
        QDir().mkpath(target);
        QVERIFY(zip.UnzipFiles(dir.filePath("bomb.zip"), target, true, false, false, true) != 0);
        QCOMPARE(zip.UnzipFileCount(), 0);
        QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void missingArchive()
    {
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        QCOMPARE(zip.UnzipFiles(dir.filePath("none.zip"), dir.path(), true, false, false, true), ZipArchive::NotFound);
        QVERIFY(zip.UnzipMessages().contains(QStringLiteral("cannot find or open")));
    }

    // Two existing files: Yes overwrites the first and counts it, No leaves
    // it; Cancel leaves it and every later existing file without asking.
    // New files are written in every case.
    void overwriteQuestion_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("written");
        // The last column counts three.txt as well, which is new and raises no question. Two
        // replaced files and the new one make 3; No takes one away; after Cancel only the new one
        // is left, and only one question is asked.
        QTest::newRow("Yes, Yes") << QList<int>{int(MsgAnswer::Yes), int(MsgAnswer::Yes)} << QByteArray("new1") << QByteArray("new2") << 2 << 3;
        QTest::newRow("No, Yes") << QList<int>{int(MsgAnswer::No), int(MsgAnswer::Yes)} << QByteArray("old1") << QByteArray("new2") << 2 << 2;
        QTest::newRow("Cancel") << QList<int>{int(MsgAnswer::Cancel)} << QByteArray("old1") << QByteArray("old2") << 1 << 1;
    }

    void overwriteQuestion()
    {
        QFETCH(QList<int>, answers);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, asked);
        QFETCH(int, written);
        QTemporaryDir dir;
        writeFile(dir.filePath("one.txt"), "old1");
        writeFile(dir.filePath("two.txt"), "old2");
        writeFile(dir.filePath("a.zip"), makeZip({{"one.txt", "new1"}, {"two.txt", "new2"}, {"three.txt", "new3"}}));
        ScriptedDialogs dialogs;
        for (int answer : answers)
            dialogs.answerMessage(MsgAnswer(answer));
        ZipArchive zip(dialogs);
        // Leaving files alone at the user's wish is not a failure, so the result is 0 in every
        // row.
        QCOMPARE(zip.UnzipFiles(dir.filePath("a.zip"), dir.path(), true, false, false, true), 0);
        QCOMPARE(readFile(dir.filePath("one.txt")), first);
        QCOMPARE(readFile(dir.filePath("two.txt")), second);
        QCOMPARE(readFile(dir.filePath("three.txt")), QByteArray("new3"));
        QCOMPARE(dialogs.shown().size(), asked);
        QCOMPARE(dialogs.shown()[0].text, QStringLiteral("Overwrite %1?").arg(dir.filePath("one.txt")));
        QCOMPARE(zip.UnzipFileCount(), written);
        QCOMPARE(dialogs.unscripted(), 0);
    }

    // The archive may not swallow one of its own inputs, and a failed or
    // empty run leaves an existing archive as it was.
    void archiveNamedLikeAnInputKeepsIt()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("page.html"), pageText(10));
        writeFile(dir.filePath("site.zip"), "an older archive the user keeps");
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        QStringList printed;
        zip.setZipPrintCallback([&](const QString &text) { printed << text; });
        // The archive's own path is among the inputs. The older file holds plain text and no zip
        // data, so comparing its bytes shows that it was neither rebuilt nor replaced.
        QVERIFY(zip.ZipFiles({dir.filePath("page.html"), dir.filePath("site.zip")}, dir.filePath("site.zip"), true,
                             false, false, false, QString())
                != 0);
        QCOMPARE(readFile(dir.filePath("site.zip")), QByteArray("an older archive the user keeps"));
        QVERIFY(!printed.isEmpty());

        QCOMPARE(zip.ZipFiles({}, dir.filePath("site.zip"), true, false, false, false, QString()), ZipArchive::NothingToDo);
        QCOMPARE(readFile(dir.filePath("site.zip")), QByteArray("an older archive the user keeps"));
        QCOMPARE(zip.ZipFiles({}, dir.filePath("new.zip"), true, false, false, false, QString()), ZipArchive::NothingToDo);
        QVERIFY(!QFileInfo::exists(dir.filePath("new.zip")));
        // Hidden files are included in this listing to show that the three runs left no half-made
        // archive behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"page.html", "site.zip"}));
    }

    // A link is archived as what it points to, under the link's own name; a
    // link to a folder is recursed into like the folder, except one that
    // leads back into its own path. What cannot be archived (a link whose
    // target is gone, a pipe, the loop) is named, and the archive of the
    // rest is not reported as complete.
    void linksAreFollowed()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath("src");
        writeFile(src + "/real.txt", "real");
        writeFile(dir.filePath("other/o.txt"), "other");
        QVERIFY(QFile::link(src + "/real.txt", src + "/alias.txt"));
        QVERIFY(QFile::link(dir.filePath("other"), src + "/linked"));
        QVERIFY(QFile::link(src, src + "/loop"));
        QVERIFY(QFile::link(dir.filePath("missing.txt"), src + "/gone.txt"));
        // Opening a pipe for reading normally waits for a writer, so treating it like a file would
        // hang the run.
        QCOMPARE(::mkfifo(QFile::encodeName(src + "/pipe").constData(), 0600), 0);
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        QStringList printed;
        zip.setZipPrintCallback([&](const QString &text) { printed << text; });
        const QString archivePath = dir.filePath("t.zip");
        QCOMPARE(zip.ZipFiles({src}, archivePath, false, true, false, false, dir.path()), ZipArchive::Warning);
        // Folders have entries of their own, with a slash at the end. The linked folder appears
        // under the link's name, and the loop has no entry at all, not even for itself.
        QCOMPARE(entryNames(archivePath),
                 QStringList({"src/", "src/alias.txt", "src/linked/", "src/linked/o.txt", "src/real.txt"}));
        const QString text = printed.join(QString());
        for (const char *leftOut : {"src/gone.txt", "src/loop", "src/pipe"})
            QVERIFY2(text.contains(QStringLiteral("zip warning: ") + dir.filePath(leftOut)), qPrintable(text));

        const QString out = dir.filePath("out");
        QDir().mkpath(out);
        // What is missing was missing when the archive was made. The archive is whole in itself,
        // so unpacking it gives 0 and not the warning of the run that made it.
        QCOMPARE(zip.UnzipFiles(archivePath, out, true, false, false, true), 0);
        QCOMPARE(readFile(out + "/src/alias.txt"), QByteArray("real"));
        QVERIFY(!QFileInfo(out + "/src/alias.txt").isSymLink());
        QCOMPARE(readFile(out + "/src/linked/o.txt"), QByteArray("other"));
    }

    // The commands archive bare names: a selected link is archived as its
    // target; a link whose target is gone is named and the result says the
    // archive is not complete.
    void selectedLinksAreFollowed()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("a.html"), "page a");
        writeFile(dir.filePath("b.html"), "page b");
        QVERIFY(QFile::link(dir.filePath("a.html"), dir.filePath("index.html")));
        QVERIFY(QFile::link(dir.filePath("gone.html"), dir.filePath("old.html")));
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        QStringList printed;
        zip.setZipPrintCallback([&](const QString &text) { printed << text; });
        const QString archivePath = dir.filePath("site.zip");
        QCOMPARE(zip.ZipFiles({dir.filePath("a.html"), dir.filePath("b.html"), dir.filePath("index.html")}, archivePath,
                              true, false, false, false, QString()),
                 ZipArchive::Ok);
        QCOMPARE(entryNames(archivePath), QStringList({"a.html", "b.html", "index.html"}));
        // Emptied so that a warning found below can come only from the second run.
        printed.clear();
        QCOMPARE(zip.ZipFiles({dir.filePath("a.html"), dir.filePath("b.html"), dir.filePath("index.html"),
                               dir.filePath("old.html")},
                              archivePath, true, false, false, false, QString()),
                 ZipArchive::Warning);
        // The second run went over an existing archive: still one entry for each name, and none
        // for the link without a target.
        QCOMPARE(entryNames(archivePath), QStringList({"a.html", "b.html", "index.html"}));
        QVERIFY2(printed.join(QString()).contains(QStringLiteral("zip warning: ") + dir.filePath("old.html")),
                 qPrintable(printed.join(QString())));
        const QString out = dir.filePath("out");
        QDir().mkpath(out);
        QCOMPARE(zip.UnzipFiles(archivePath, out, true, false, false, true), 0);
        QCOMPARE(readFile(out + "/index.html"), QByteArray("page a"));
    }

    // The exact time of the extended-timestamp field is unsigned: a date
    // after 19 January 2038 stays that date, in the file and the listing.
    void datesAfter2038_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::newRow("hand-made field") << "hand";
        QTest::newRow("Info-ZIP zip") << "zip";
        QTest::newRow("our own archive") << "own";
    }

    void datesAfter2038()
    {
        QFETCH(QString, maker);
        const QDateTime when(QDate(2040, 6, 15), QTime(13, 45, 30), Qt::UTC);
        const auto seconds = quint32(when.toSecsSinceEpoch());
        // About 2.22 thousand million seconds, above 2147483648, where a signed 32-bit number
        // turns negative. Read as signed, the date would fall before 1970.
        QVERIFY(seconds > 0x80000000u);
        QTemporaryDir dir;
        const QString archivePath = dir.filePath("future.zip");
        if (maker == u"hand") {
            RawEntry entry{"future.txt", "later"};
            // The DOS date of this entry still says 2025, so the year 2040 can come only from the
            // extra field, which has to win over it.
            entry.extra = timestampField(seconds);
            writeFile(archivePath, makeZip({entry}));
        } else {
            writeFile(dir.filePath("src/future.txt"), "later");
            setModified(dir.filePath("src/future.txt"), when);
            if (maker == u"zip") {
                const QString peerZip = QStandardPaths::findExecutable(QStringLiteral("zip"));
                if (peerZip.isEmpty())
                    QSKIP("Info-ZIP zip is not installed");
                QProcess peer;
                peer.setWorkingDirectory(dir.filePath("src"));
                peer.start(peerZip, {QStringLiteral("-q"), archivePath, QStringLiteral("future.txt")});
                QVERIFY(peer.waitForFinished());
                QCOMPARE(peer.exitCode(), 0);
            } else {
                ScriptedDialogs dialogs;
                ZipArchive zip(dialogs);
                QCOMPARE(zip.ZipFiles({dir.filePath("src/future.txt")}, archivePath, true, false, false, false, QString()), 0);
            }
        }
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        const QString out = dir.filePath("out");
        QDir().mkpath(out);
        QCOMPARE(zip.UnzipFiles(archivePath, out, true, false, false, true), 0);
        QCOMPARE(QFileInfo(out + "/future.txt").lastModified().toUTC(), when);
        // The listing shows local time, and the date can already be 16 June east of UTC, so the
        // expected text is converted too. Either day has two digits, which avoids the question of
        // padding.
        const QString shown = when.toLocalTime().toString(QStringLiteral("dd/MM/yy"));
        QVERIFY2(zip.UnzipListing().contains(shown), qPrintable(zip.UnzipListing()));
    }

    // A file from before 1970 gets no exact-time field that would read back
    // as a date after 2038.
    void datesBefore1970StayBefore()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("old.txt"), "old");
        // The seconds are negative here, about -158 million. Forced into the unsigned 32-bit field
        // they would read back as a date around the year 2101.
        const QDateTime when(QDate(1965, 1, 2), QTime(3, 4, 6), Qt::UTC);
        setModified(dir.filePath("old.txt"), when);
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        const QString archivePath = dir.filePath("old.zip");
        QCOMPARE(zip.ZipFiles({dir.filePath("old.txt")}, archivePath, true, false, false, false, QString()), 0);
        const QString out = dir.filePath("out");
        QDir().mkpath(out);
        QCOMPARE(zip.UnzipFiles(archivePath, out, true, false, false, true), 0);
        // A DOS date cannot go below 1980, so 1965 itself is lost without the exact field.
        // Anything before 1981 is accepted as staying in the past.
        QVERIFY2(QFileInfo(out + "/old.txt").lastModified() < QDateTime(QDate(1981, 1, 1), QTime(0, 0)),
                 qPrintable(QFileInfo(out + "/old.txt").lastModified().toString(Qt::ISODate)));
    }

    // A folder gets the permissions and the date stored for it, set after
    // its files are written (a read-only folder still receives them).
    void folderModesAndDates_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::newRow("hand-made") << "hand";
        QTest::newRow("Info-ZIP zip") << "zip";
        QTest::newRow("our own archive") << "own";
    }

    void folderModesAndDates()
    {
        QFETCH(QString, maker);
        const QDateTime privateTime(QDate(2020, 1, 2), QTime(3, 4, 6), Qt::UTC);
        const QDateTime readOnlyTime(QDate(2019, 7, 8), QTime(9, 10, 12), Qt::UTC);
        QTemporaryDir dir;
        const QString archivePath = dir.filePath("folders.zip");
        if (maker == u"hand") {
            // The folder entries stand ahead of the files in them, as zip programs write them.
            // Applying mode 0555 as soon as its entry is met would close the folder to b.txt for
            // an ordinary user.
            writeFile(archivePath,
                      makeZip({folderEntry("site/", 0755, quint32(privateTime.toSecsSinceEpoch())),
                               folderEntry("site/private/", 0700, quint32(privateTime.toSecsSinceEpoch())),
                               {"site/private/a.txt", "a"},
                               folderEntry("site/private/ro/", 0555, quint32(readOnlyTime.toSecsSinceEpoch())),
                               {"site/private/ro/b.txt", "b"}}));
        } else {
            const QString src = dir.filePath("src/site");
            writeFile(src + "/private/a.txt", "a");
            writeFile(src + "/private/ro/b.txt", "b");
            QCOMPARE(::chmod(QFile::encodeName(src + "/private").constData(), 0700), 0);
            QCOMPARE(::chmod(QFile::encodeName(src + "/private/ro").constData(), 0555), 0);
            // The dates come after the files and folders have been made, because creating
            // something in a folder changes that folder's modification time.
            setModified(src + "/private/ro", readOnlyTime);
            setModified(src + "/private", privateTime);
            setModified(src, privateTime);
            if (maker == u"zip") {
                const QString peerZip = QStandardPaths::findExecutable(QStringLiteral("zip"));
                if (peerZip.isEmpty())
                    QSKIP("Info-ZIP zip is not installed");
                QProcess peer;
                peer.setWorkingDirectory(dir.filePath("src"));
                peer.start(peerZip, {QStringLiteral("-q"), QStringLiteral("-r"), archivePath, QStringLiteral("site")});
                QVERIFY(peer.waitForFinished());
                QCOMPARE(peer.exitCode(), 0);
            } else {
                ScriptedDialogs dialogs;
                ZipArchive zip(dialogs);
                QCOMPARE(zip.ZipFiles({src}, archivePath, false, true, false, false, dir.filePath("src")), 0);
            }
            // Removing a file needs write permission on its folder, so the source is opened up
            // again for the temporary folder to be deleted. The same is done for the unpacked copy
            // at the end.
            QCOMPARE(::chmod(QFile::encodeName(src + "/private/ro").constData(), 0755), 0);
        }
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        const QString out = dir.filePath("out");
        QDir().mkpath(out);
        QCOMPARE(zip.UnzipFiles(archivePath, out, true, false, false, true), 0);
        QCOMPARE(zip.UnzipFileCount(), 2);
        QCOMPARE(readFile(out + "/site/private/a.txt"), QByteArray("a"));
        QCOMPARE(readFile(out + "/site/private/ro/b.txt"), QByteArray("b"));
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(out + "/site/private").constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        // Writing a.txt and making "ro" both touched this folder's date, so the stored one can
        // only be seen here if it was set after them.
        QCOMPARE(qint64(st.st_mtime), privateTime.toSecsSinceEpoch());
        QCOMPARE(::stat(QFile::encodeName(out + "/site/private/ro").constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0555));
        QCOMPARE(qint64(st.st_mtime), readOnlyTime.toSecsSinceEpoch());
        // Only the date is compared for "site": in the rows that archive real files its mode came
        // from the umask of the test run.
        QCOMPARE(::stat(QFile::encodeName(out + "/site").constData(), &st), 0);
        QCOMPARE(qint64(st.st_mtime), privateTime.toSecsSinceEpoch());
        QCOMPARE(::chmod(QFile::encodeName(out + "/site/private/ro").constData(), 0755), 0);
    }

    // A folder the user already has keeps its own permissions and date.
    void existingFolderKeepsItsMode()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        QDir().mkpath(out + "/site");
        // An unusual mode, different from the 0700 in the archive, so it is clear which of the two
        // was kept.
        QCOMPARE(::chmod(QFile::encodeName(out + "/site").constData(), 0751), 0);
        writeFile(dir.filePath("f.zip"), makeZip({folderEntry("site/", 0700, 1'000'000'000), {"site/a.txt", "a"}}));
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        QCOMPARE(zip.UnzipFiles(dir.filePath("f.zip"), out, true, false, false, true), 0);
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(out + "/site").constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0751));
        // A new file in the folder changes its date in any case, so the test can only ask that the
        // archived date was not applied.
        QVERIFY(qint64(st.st_mtime) != 1'000'000'000);
    }

    // Folders are made for what is extracted into them, and for folder
    // entries that hold nothing in the archive: encrypted entries (skipped)
    // leave no empty tree behind.
    void foldersOnlyForWhatIsExtracted_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QStringList>("expected");
        // "site" and "site/img" have entries but contain only encrypted files, so neither is made.
        // "empty" is made because nothing in the archive belongs to it, and "open" because c.txt
        // goes there.
        QTest::newRow("hand-made") << "hand" << QStringList({"empty", "open", "open/c.txt"});
        QTest::newRow("Info-ZIP zip -P") << "zip" << QStringList();
    }

    void foldersOnlyForWhatIsExtracted()
    {
        QFETCH(QString, maker);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString archivePath = dir.filePath("secret.zip");
        if (maker == u"hand") {
            const QByteArray cipher = QByteArray(12, 'x') + "cipher";
            writeFile(archivePath, makeZip({folderEntry("site/", 0755, 1'600'000'000),
                                            folderEntry("site/img/", 0755, 1'600'000'000),
                                            {"site/img/b.txt", cipher, 1},
                                            {"site/a.txt", cipher, 1},
                                            folderEntry("empty/", 0755, 1'600'000'000),
                                            folderEntry("open/", 0755, 1'600'000'000),
                                            {"open/c.txt", "c"}}));
        } else {
            writeFile(dir.filePath("src/site/a.txt"), "a");
            writeFile(dir.filePath("src/site/img/b.txt"), "b");
            const QString peerZip = QStandardPaths::findExecutable(QStringLiteral("zip"));
            if (peerZip.isEmpty())
                QSKIP("Info-ZIP zip is not installed");
            QProcess peer;
            peer.setWorkingDirectory(dir.filePath("src"));
            peer.start(peerZip, {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-P"), QStringLiteral("pw"),
                                 archivePath, QStringLiteral("site")});
            QVERIFY(peer.waitForFinished());
            QCOMPARE(peer.exitCode(), 0);
        }
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        const QString out = dir.filePath("out");
        QDir().mkpath(out);
        QCOMPARE(zip.UnzipFiles(archivePath, out, true, false, false, true), ZipArchive::Warning);
        QCOMPARE(entriesIn(out), expected);
        QVERIFY(zip.UnzipMessages().contains(QStringLiteral("site/a.txt (encrypted")));
        QVERIFY(dialogs.shown().isEmpty());
    }

    // A name that appears twice: the later entry is the one extracted, and
    // the question comes only for a file that was on disk before, once.
    void nameTwiceInTheArchive_data()
    {
        QTest::addColumn<QByteArray>("before"); // empty: no file
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("written");
        QTest::newRow("not on disk") << QByteArray() << QList<int>() << QByteArray("second") << 1;
        QTest::newRow("on disk, Yes") << QByteArray("old") << QList<int>{int(MsgAnswer::Yes)} << QByteArray("second") << 1;
        QTest::newRow("on disk, No") << QByteArray("old") << QList<int>{int(MsgAnswer::No)} << QByteArray("old") << 0;
    }

    void nameTwiceInTheArchive()
    {
        QFETCH(QByteArray, before);
        QFETCH(QList<int>, answers);
        QFETCH(QByteArray, after);
        QFETCH(int, written);
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        QDir().mkpath(out);
        if (!before.isEmpty())
            writeFile(out + "/page.html", before);
        // The two entries of the same name have another one between them, so the repetition cannot
        // be noticed just by comparing neighbours. The result is a warning in every row, whatever
        // the answer.
        writeFile(dir.filePath("twice.zip"), makeZip({{"page.html", "first"}, {"other.html", "other"}, {"page.html", "second"}}));
        ScriptedDialogs dialogs;
        for (int answer : answers)
            dialogs.answerMessage(MsgAnswer(answer));
        ZipArchive zip(dialogs);
        QCOMPARE(zip.UnzipFiles(dir.filePath("twice.zip"), out, true, false, false, true), ZipArchive::Warning);
        QCOMPARE(readFile(out + "/page.html"), after);
        QCOMPARE(readFile(out + "/other.html"), QByteArray("other"));
        // As many questions as answers: at most one, even though the name comes twice. When
        // nothing was on disk before, the first entry must not lead to a question about the
        // second.
        QCOMPARE(dialogs.shown().size(), answers.size());
        if (!answers.isEmpty())
            QCOMPARE(dialogs.shown()[0].text, QStringLiteral("Overwrite %1?").arg(out + "/page.html"));
        QCOMPARE(dialogs.unscripted(), 0);
        // The rows count page.html alone; other.html is the one added here.
        QCOMPARE(zip.UnzipFileCount(), written + 1);
        QVERIFY2(zip.UnzipMessages().contains(QStringLiteral("page.html appears twice")), qPrintable(zip.UnzipMessages()));
        QCOMPARE(entriesIn(out), QStringList({"other.html", "page.html"}));
    }

    void updateAndFreshen()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("a.txt"), "a1");
        writeFile(dir.filePath("b.txt"), "b1");
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        const QString archivePath = dir.filePath("u.zip");
        QCOMPARE(zip.ZipFiles({dir.filePath("a.txt")}, archivePath, true, false, false, false, QString()), 0);
        writeFile(dir.filePath("a.txt"), "a2");
        {
            QFile file(dir.filePath("a.txt"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The old and the new text are both two bytes long, so the change does not show in the
            // size. Moving the date a minute ahead makes the file clearly newer, also for DOS
            // times with their steps of two seconds.
            file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        }
        // Freshen replaces a.txt and does not add b.txt.
        QCOMPARE(zip.ZipFiles({dir.filePath("a.txt"), dir.filePath("b.txt")}, archivePath, true, false, false, true, QString()), 0);
        const QString out = dir.filePath("out");
        QDir().mkpath(out);
        // Replaces without asking, because the same folder is unpacked into again after the
        // update.
        QCOMPARE(zip.UnzipFiles(archivePath, out, false, true, false, true), 0);
        QCOMPARE(readFile(out + "/a.txt"), QByteArray("a2"));
        QVERIFY(!QFileInfo::exists(out + "/b.txt"));
        // Update adds it.
        QCOMPARE(zip.ZipFiles({dir.filePath("a.txt"), dir.filePath("b.txt")}, archivePath, true, false, true, false, QString()), 0);
        QCOMPARE(zip.UnzipFiles(archivePath, out, false, true, false, true), 0);
        QCOMPARE(readFile(out + "/b.txt"), QByteArray("b1"));
    }

    // A disk too small: extraction stops before writing, and an archive
    // that does not fit leaves the old one as it was.
    void fullDisk()
    {
        TinyDisk disk;
        if (!disk.ok())
            QSKIP("mounting a small disk needs root");
        QTemporaryDir dir;
        // The archive is made on the ordinary disk and only unpacked onto the small one. Random
        // bytes are used here and for the photo because zeros or text could shrink enough to fit.
        writeFile(dir.filePath("big.zip"), makeZip({{"big.bin", randomBytes(400'000)}}));
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        QCOMPARE(zip.UnzipFiles(dir.filePath("big.zip"), disk.path(), true, false, false, true), ZipArchive::DiskFull);
        QVERIFY(zip.UnzipMessages().contains(QStringLiteral("not enough free space")));
        QVERIFY(QDir(disk.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

        writeFile(disk.filePath("site.zip"), "old archive");
        writeFile(dir.filePath("photo.jpg"), randomBytes(400'000));
        QVERIFY(zip.ZipFiles({dir.filePath("photo.jpg")}, disk.filePath("site.zip"), true, false, false, false, QString()) != 0);
        QCOMPARE(readFile(disk.filePath("site.zip")), QByteArray("old archive"));
        // Lists hidden files as well, so a partly written archive left on the small disk would be
        // seen.
        QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"site.zip"});
    }

    // Stop (as closing the program does) ends a run from its wait: no
    // archive is written, no further file is extracted.
    void stopEndsTheRun()
    {
        QTemporaryDir dir;
        QStringList names;
        for (int i = 0; i < 8; ++i) {
            names << dir.filePath(QStringLiteral("part%1.bin").arg(i));
            // Nearly 5 MB each, part of it deflating well and part not at all. Together with the
            // single thread this keeps a run going long enough for the timer to fire during it.
            writeFile(names.last(), pageText(60'000) + randomBytes(2'000'000));
        }
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        zip.setThreadCount(1);
        // Stop pressed again and again until the job, started on its
        // worker, has seen it.
        QTimer stopper;
        QObject::connect(&stopper, &QTimer::timeout, [&] { zip.stop(); });
        stopper.start(5);
        // The job has to go through aside: called directly it would hold up the event loop, and
        // the timer that calls stop() would never fire.
        QCOMPARE(aside(zip, [&] { return zip.ZipFiles(names, dir.filePath("s.zip"), true, false, false, false, QString()); }),
                 ZipArchive::Stopped);
        // Ended before the archive is made in earnest, since that run has to finish. Its result of
        // 0 also shows that a stop does not carry over to the next run.
        stopper.stop();
        QVERIFY(!QFileInfo::exists(dir.filePath("s.zip")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 8);

        QCOMPARE(zip.ZipFiles(names, dir.filePath("s.zip"), true, false, false, false, QString()), 0);
        const QString out = dir.filePath("out");
        QDir().mkpath(out);
        stopper.start(5);
        QVERIFY(aside(zip, [&] { return zip.UnzipFiles(dir.filePath("s.zip"), out, true, false, false, true); }) != 0);
        // Files finished before the stop may stay, so the test asks for fewer than eight and not
        // for none.
        QVERIFY(zip.UnzipFileCount() < 8);
        for (const QString &name : QDir(out).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(!name.startsWith(u'.'), qPrintable(name)); // no temporary file left
    }

    void listOnlyWritesNothing()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("l.zip"), makeZip({{"x.txt", "x"}, {"y.txt", "y"}}));
        ScriptedDialogs dialogs;
        ZipArchive zip(dialogs);
        QCOMPARE(zip.UnzipFiles(dir.filePath("l.zip"), dir.path(), false, false, true, true), 0);
        // In a listing run the count is that of the entries listed, although no file is written.
        // The lines are one more than that because of the heading.
        QCOMPARE(zip.UnzipFileCount(), 2);
        QCOMPARE(zip.UnzipListing().count(QStringLiteral("\r\n")), 3);
        QVERIFY(zip.UnzipListing().contains(QStringLiteral(" 5/03/25   9:17")));
        QVERIFY(!QFileInfo::exists(dir.filePath("x.txt")));
    }
};

// Gives the program a QCoreApplication, which timers and the event loop need, but no display. The
// include below brings in the code moc generates, needed because the class with Q_OBJECT is
// defined in a source file.
QTEST_GUILESS_MAIN(TestZipArchive)
#include "testziparchive.moc"
