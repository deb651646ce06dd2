/*
 * Checks the directory listing parser by feeding it literal server listings and comparing the
 * style, entries, rejected lines and text it gives back. Table rows drive the single-line cases
 * for Unix and DOS shapes, for machine listings and for local names, while longer texts cover
 * order, size and stray lines. A last test cuts one text into pieces for FtpListStream and expects
 * the result that FtpListingParser::parseList gives for the whole. Each test builds its own input
 * and shares no state with the others, so they can run singly or in any order.
 */
#include "platform/ftplistingparser.h"

#include <QTest>

// QTest finds the tests through the meta-object: private slots run in the order declared here, and
// a slot whose name ends in _data is no test but fills the table for its namesake, which then runs
// once per row. As the Q_OBJECT class sits in a .cpp file, the .moc include at the end has to
// stay, or the meta-object code is not built in.
class TestFtpListingParser final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesOneLine_data();
    void parsesOneLine();
    void rejectsUnsafeNames_data();
    void rejectsUnsafeNames();
    void unknownListingIsStyleTwo();
    void emptyFolderIsNoFailure();
    void keepsServerOrderAndDropsDotEntries();
    void readsLargeListing();
    void streamedListingIsTheSame();
    void machineListing_data();
    void machineListing();
    void safeLocalName_data();
    void safeLocalName();
};

// Each row holds one raw line, then the style, name, type, size, date and link target expected
// from it. Type is empty for a file, "D" for a folder and "L" for a link. Values must follow the
// column order and have the exact column type, which is why sizes are wrapped in qint64 and the
// styles are first copied into int.
void TestFtpListingParser::parsesOneLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("target");

    const int unix = FtpListing::StyleUnix;
    const int dos = FtpListing::StyleDos;
    // pyftpdlib: owner and group names, a time for this half-year, a year before.
    QTest::newRow("pyftpdlib file") << "-rw-r--r--   1 root     root            3 Dec 26 20:18 notes.txt" << unix
                                    << "notes.txt" << "" << qint64(3) << "Dec 26 20:18" << "";
    QTest::newRow("pyftpdlib old file") << "-rw-r--r--   1 root     root            0 Mar 04  2019 old.txt" << unix
                                        << "old.txt" << "" << qint64(0) << "Mar 04 2019" << "";
    // 5368709120 is 5 * 2^30, so a size held in 32 bits anywhere on the way would fail here.
    QTest::newRow("pyftpdlib past 4 GB") << "-rw-r--r--   1 root     root     5368709120 Dec 26 20:18 big.bin" << unix
                                         << "big.bin" << "" << qint64(5368709120) << "Dec 26 20:18" << "";
    QTest::newRow("pyftpdlib link") << "lrwxrwxrwx   1 root     root            3 Dec 26 20:18 link -> sub" << unix
                                    << "link" << "L" << qint64(3) << "Dec 26 20:18" << "sub";
    // vsftpd: numeric owner and group.
    QTest::newRow("vsftpd folder") << "drwxr-xr-x    2 0        0            4096 Dec 26 20:18 sub" << unix
                                   << "sub" << "D" << qint64(4096) << "Dec 26 20:18" << "";
    QTest::newRow("vsftpd blanks") << "-rw-r--r--    1 0        0               3 Dec 26 20:18 name with  blanks.txt"
                                   << unix << "name with  blanks.txt" << "" << qint64(3) << "Dec 26 20:18" << "";
    // Exactly one blank parts the date from the name. The second blank belongs to the name, so "
    // lead" comes out and not "lead".
    QTest::newRow("leading blank kept") << "-rw-r--r--    1 0        0               3 Dec 26 20:18  lead" << unix
                                        << " lead" << "" << qint64(3) << "Dec 26 20:18" << "";
    // The link is split at " -> " and the target keeps its slashes and blanks. The day is padded
    // in the result: "Jan  5  2024" becomes "Jan 05 2024".
    QTest::newRow("vsftpd link to path") << "lrwxrwxrwx    1 0        0              11 Jan  5  2024 www -> /var/a b/www"
                                         << unix << "www" << "L" << qint64(11) << "Jan 05 2024" << "/var/a b/www";
    // A date ends in either a time or a year, not both. After "Jan  5 09:07" the date is complete,
    // so 2024 is the file name, and 12345 rather than either 1000 is the size because the date
    // follows it.
    QTest::newRow("numbers as owner") << "-rw-r--r--    1 1000     1000        12345 Jan  5 09:07 2024" << unix
                                      << "2024" << "" << qint64(12345) << "Jan 05 09:07" << "";
    // Owner and group can't be found by counting columns: this row has one word between link count
    // and size, the next has three. Both must still give size 77, the number right before the
    // date.
    QTest::newRow("no group column") << "-rw-r--r--   1 owner 77 Feb 10 2020 a.zip" << unix << "a.zip" << ""
                                     << qint64(77) << "Feb 10 2020" << "";
    QTest::newRow("owner with blank") << "-rw-r--r--   1 web master  staff 77 Feb 10 2020 a.zip" << unix << "a.zip"
                                      << "" << qint64(77) << "Feb 10 2020" << "";
    QTest::newRow("acl mark") << "drwxr-xr-x+  3 user  staff  96 Feb 10 10:00 docs" << unix << "docs" << "D"
                              << qint64(96) << "Feb 10 10:00" << "";
    QTest::newRow("sticky bit") << "drwxrwxrwt  3 root  root  96 Feb 10 10:00 tmp" << unix << "tmp" << "D"
                                << qint64(96) << "Feb 10 10:00" << "";
    QTest::newRow("long iso") << "-rw-r--r-- 1 user group 1024 2024-01-05 12:34 iso.txt" << unix << "iso.txt" << ""
                              << qint64(1024) << "2024-01-05 12:34" << "";
    // Only a line that starts with "l" is split at the arrow. This one starts with "-", so the
    // whole of "a -> b" is the name and the target stays empty.
    QTest::newRow("arrow in a file name") << "-rw-r--r-- 1 u g 1 Feb 10 2020 a -> b" << unix << "a -> b" << ""
                                          << qint64(1) << "Feb 10 2020" << "";
    // The row supplies the "\r" and parsesOneLine() adds the "\n", which makes a CRLF line end.
    // The "\r" must not end up in the name; the other rows end in a bare "\n".
    QTest::newRow("crlf line end") << "-rw-r--r-- 1 u g 1 Feb 10 2020 crlf.txt\r" << unix << "crlf.txt" << ""
                                   << qint64(1) << "Feb 10 2020" << "";
    // Windows servers.
    // The size is the first number after the link count that a date follows.
    QTest::newRow("numeric owner, date-like name") << "-rw-r--r-- 1 1000 staff 12 Jan 5 2024 2024 Jan 5 12:00 x" << unix
                                                   << "2024 Jan 5 12:00 x" << "" << qint64(12) << "Jan 05 2024" << "";
    // "5 Feb 10 2020" is followed by a tab instead of a blank and so doesn't count. The search
    // goes on to "7 Mar 3 10:00", which gives size 7 and name "y". In the tab-separated row below,
    // the tabs stand between fields, but a blank still follows the date.
    QTest::newRow("a tab after a date ends no date") << "-rw-r--r-- 1 u g 5 Feb 10 2020\tx 7 Mar 3 10:00 y" << unix << "y" << ""
                                                     << qint64(7) << "Mar 03 10:00" << "";
    QTest::newRow("one-digit hour") << "-rw-r--r-- 1 u g 1 Feb 10 9:07 t" << unix << "t" << "" << qint64(1) << "Feb 10 9:07" << "";
    QTest::newRow("tab-separated fields") << "-rw-r--r--\t1\tu\tg\t8\tFeb\t10\t2020 tabs" << unix << "tabs" << ""
                                          << qint64(8) << "Feb 10 2020" << "";
    QTest::newRow("long iso with acl mark") << "-rw-r--r--@ 1 u g 3 2024-01-05 12:34 a b" << unix << "a b" << "" << qint64(3)
                                            << "2024-01-05 12:34" << "";
    QTest::newRow("long iso link") << "lrwxrwxrwx 1 u g 3 2024-01-05 12:34 l -> t" << unix << "l" << "L" << qint64(3)
                                   << "2024-01-05 12:34" << "t";
    // A folder has <DIR> where a file has its size, and is reported with size 0. The run of blanks
    // between date and time shrinks to one.
    QTest::newRow("iis folder") << "01-05-24  12:34PM       <DIR>          Web Site" << dos << "Web Site" << "D"
                                << qint64(0) << "01-05-24 12:34PM" << "";
    QTest::newRow("iis file") << "11-30-23  09:05AM              5368709120 big.bin" << dos << "big.bin" << ""
                              << qint64(5368709120) << "11-30-23 09:05AM" << "";
    // The thousands separators are dropped, so "1,234,567" is read as 1234567. Four-digit years
    // and 24-hour times are kept in the date as sent.
    QTest::newRow("dos separators, 24 h") << "01-05-2024  17:34            1,234,567 report.doc" << dos
                                          << "report.doc" << "" << qint64(1234567) << "01-05-2024 17:34" << "";
}

void TestFtpListingParser::parsesOneLine()
{
    QFETCH(QString, line);
    QFETCH(int, style);
    const FtpListing listing = FtpListingParser::parseList(line + QStringLiteral("\n"));
    QCOMPARE(listing.Style, style);
    // Tested before the entry count so that a refused line is printed in the failure message
    // instead of showing up only as a wrong count.
    QVERIFY2(listing.Rejected.isEmpty(), qPrintable(listing.Rejected.join(u'|')));
    // A failed QCOMPARE leaves the function, so first() below is reached only when there is an
    // entry.
    QCOMPARE(listing.Entries.size(), 1);
    const FtpListingEntry &entry = listing.Entries.first();
    QTEST(entry.Name, "name");
    QTEST(entry.Type, "type");
    QTEST(entry.Size, "size");
    QTEST(entry.Date, "date");
    QTEST(entry.LinkTarget, "target");
}

void TestFtpListingParser::rejectsUnsafeNames_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("climbs out") << "-rw-r--r-- 1 u g 1 Feb 10 2020 ../x";
    QTest::newRow("slash") << "-rw-r--r-- 1 u g 1 Feb 10 2020 a/b";
    QTest::newRow("absolute") << "-rw-r--r-- 1 u g 1 Feb 10 2020 /etc/passwd";
    QTest::newRow("backslash") << "01-05-24  12:34PM  1 ..\\evil.exe";
    // The NUL is joined in as a QChar because a plain C string would end at it when turned into a
    // QString, leaving just the name "a".
    QTest::newRow("nul") << QStringLiteral("-rw-r--r-- 1 u g 1 Feb 10 2020 a") + QChar(0) + QStringLiteral("b");
    // It is the link's own name that is refused for its slash. A slash in the target alone is
    // accepted, as the "vsftpd link to path" row shows.
    QTest::newRow("link named a/b") << "lrwxrwxrwx 1 u g 1 Feb 10 2020 a/b -> c";
}

void TestFtpListingParser::rejectsUnsafeNames()
{
    QFETCH(QString, line);
    // The good line in front shows that one refused name doesn't cost the other entries. The
    // refused line must come back in Rejected unchanged, but without its CRLF.
    const QString text = QStringLiteral("-rw-r--r-- 1 u g 1 Feb 10 2020 good.txt\r\n") + line + QStringLiteral("\r\n");
    const FtpListing listing = FtpListingParser::parseList(text);
    QCOMPARE(listing.Entries.size(), 1);
    QCOMPARE(listing.Entries.first().Name, QStringLiteral("good.txt"));
    QCOMPARE(listing.Rejected, QStringList{line});
}

void TestFtpListingParser::unknownListingIsStyleTwo()
{
    const QString text = QStringLiteral("+i8388621.29609,m824255902,/,\tdev\r\nsomething else\r\n");
    const FtpListing listing = FtpListingParser::parseList(text);
    QCOMPARE(listing.Style, FtpListing::StyleUnknown);
    QVERIFY(listing.Entries.isEmpty());
    QCOMPARE(listing.Text(), text);

    // A recognised listing with one stray line keeps its entries and reports the line.
    const FtpListing mixed = FtpListingParser::parseList(
        QStringLiteral("drwxr-xr-x 2 u g 4096 Feb 10 2020 a\r\nGARBAGE LINE\r\n"));
    QCOMPARE(mixed.Style, FtpListing::StyleUnix);
    QCOMPARE(mixed.Entries.size(), 1);
    QCOMPARE(mixed.Rejected, QStringList{QStringLiteral("GARBAGE LINE")});
}

// Null text, a lone "total" line and a blank line must all differ from an unreadable listing: no
// entries, yet a style other than StyleUnknown. The "total" line is not reported as rejected
// either.
void TestFtpListingParser::emptyFolderIsNoFailure()
{
    for (const QString &text : {QString(), QStringLiteral("total 0\r\n"), QStringLiteral("\r\n")}) {
        const FtpListing listing = FtpListingParser::parseList(text);
        QVERIFY(listing.Style != FtpListing::StyleUnknown);
        QVERIFY(listing.Entries.isEmpty());
        QVERIFY(listing.Rejected.isEmpty());
    }
}

void TestFtpListingParser::keepsServerOrderAndDropsDotEntries()
{
    const FtpListing listing = FtpListingParser::parseList(QStringLiteral(
        "total 12\r\n"
        "drwxr-xr-x 2 u g 4096 Feb 10 2020 .\r\n"
        "drwxr-xr-x 2 u g 4096 Feb 10 2020 ..\r\n"
        "-rw-r--r-- 1 u g 1 Feb 10 2020 zeta\r\n"
        "drwxr-xr-x 2 u g 4096 Feb 10 2020 ...\r\n"
        "-rw-r--r-- 1 u g 1 Feb 10 2020 alpha\r\n"));
    QStringList names;
    for (const FtpListingEntry &entry : listing.Entries)
        names << entry.Name;
    // Only "." and ".." are dropped; "..." is an ordinary name. The extra parentheses are needed
    // because the preprocessor would otherwise take the commas inside the braces as separators of
    // macro arguments.
    QCOMPARE(names, (QStringList{"zeta", "...", "alpha"}));
}

void TestFtpListingParser::readsLargeListing()
{
    QString text;
    // The first arg() fills %1 with the size and the second fills %2 with the number padded to
    // five digits. For i = 42 that gives size 42 and "file-00042.html", so every entry can be told
    // from its neighbours.
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("-rw-r--r--    1 0        0            %1 Dec 27 10:40 file-%2.html\r\n").arg(i).arg(i, 5, 10, QLatin1Char('0'));
    text += QStringLiteral("not a listing line\r\n");
    const FtpListing listing = FtpListingParser::parseList(text);
    QCOMPARE(listing.Style, FtpListing::StyleUnix);
    QCOMPARE(listing.Entries.size(), 10000);
    QCOMPARE(listing.Rejected, QStringList{QStringLiteral("not a listing line")});
    QCOMPARE(listing.Entries.at(9999).Name, QStringLiteral("file-09999.html"));
    QCOMPARE(listing.Entries.at(9999).Size, qint64(9999));
    QCOMPARE(listing.Entries.at(9999).Date, QStringLiteral("Dec 27 10:40"));
    QCOMPARE(listing.Text(), text);
}

// Facts end at the first "; " and the rest is the name, blanks included. A time such as
// 20261226201832 becomes "2026-12-26 20:18", without the seconds. A missing size gives 0 and a
// missing modify gives an empty date. The cdir row expects no entry, so its columns after count
// are mere fillers.
void TestFtpListingParser::machineListing_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("date");
    QTest::newRow("pyftpdlib file") << "modify=20261226201832;perm=r;size=3;type=file;unique=fe00ga72531; name with  blanks.txt"
                                    << 1 << "name with  blanks.txt" << "" << qint64(3) << "2026-12-26 20:18";
    QTest::newRow("folder") << "type=dir;modify=20190304000000;perm=el; sub" << 1 << "sub" << "D" << qint64(0)
                            << "2019-03-04 00:00";
    QTest::newRow("big, upper-case facts") << "Type=file;Size=5368709120; big.bin" << 1 << "big.bin" << ""
                                           << qint64(5368709120) << "";
    QTest::newRow("current folder skipped") << "type=cdir;perm=el; /home/x" << 0 << "" << "" << qint64(0) << "";
    QTest::newRow("symlink") << "type=OS.unix=slink:/srv/www;size=8; www" << 1 << "www" << "L" << qint64(8) << "";
}

void TestFtpListingParser::machineListing()
{
    QFETCH(QString, line);
    QFETCH(int, count);
    const FtpListing listing = FtpListingParser::parseMachineList(line + QStringLiteral("\r\n"));
    QCOMPARE(listing.Style, FtpListing::StyleMachine);
    QCOMPARE(listing.Entries.size(), count);
    // first() must not be called on an empty list. The style is compared before this point, so a
    // listing that yields no entries still has to be StyleMachine.
    if (count == 0)
        return;
    QTEST(listing.Entries.first().Name, "name");
    QTEST(listing.Entries.first().Type, "type");
    QTEST(listing.Entries.first().Size, "size");
    QTEST(listing.Entries.first().Date, "date");

    const FtpListing hostile = FtpListingParser::parseMachineList(QStringLiteral("type=file;size=1; ../../x\r\n"));
    QVERIFY(hostile.Entries.isEmpty());
    QCOMPARE(hostile.Rejected.size(), 1);
}

// The rule is about a single path component: empty, "." and ".." are refused, as is a name holding
// a slash, backslash or NUL. Blanks at either end and "..." are accepted.
void TestFtpListingParser::safeLocalName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "index.html" << true;
    QTest::newRow("blanks") << " a b " << true;
    QTest::newRow("three dots") << "..." << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("nul") << QStringLiteral("a") + QChar(0) << false;
}

void TestFtpListingParser::safeLocalName()
{
    QFETCH(QString, name);
    QTEST(FtpListingParser::isSafeLocalName(name), "safe");
}

// Makes a main() with a QCoreApplication, so no display is needed. The test defined below still
// runs, since it is declared in the class.
QTEST_GUILESS_MAIN(TestFtpListingParser)
// The listing parsed as it arrives, whole lines at a time in pieces of any
// size, comes out as the listing parsed whole.
void TestFtpListingParser::streamedListingIsTheSame()
{
    // Mixes what could depend on where the text is cut: CRLF and bare LF, a blank line, a stray
    // line, a dropped "..", a refused name, several line shapes and a last line without a line
    // break.
    const QString text = QStringLiteral(
        "total 12\r\n"
        "drwxr-xr-x    2 0        0            4096 Jan 05  2024 docs\r\n"
        "-rw-r--r--    1 0        0         1048576 Jan 05 12:34  leading blank.bin\r\n"
        "GARBAGE LINE\r\n"
        "\r\n"
        "lrwxrwxrwx    1 0        0               7 Jan 05 12:34 link -> target\r\n"
        "-rw-r--r--    1 0        0               0 Jan 05 12:34 ..\r\n"
        "-rw-r--r--    1 0        0               0 Jan 05 12:34 a\\b\r\n"
        "01-05-24  12:34PM       <DIR>          dosdir\r\n"
        "-rw-r--r-- 1 user group 123 2024-01-05 12:34 iso.txt\n"
        "-rw-r--r--    1 0        0              12 Jan 05 12:34 no line break at the end");
    const FtpListing whole = FtpListingParser::parseList(text);
    // Keeps the comparison from passing merely because both results are empty.
    QVERIFY(whole.Entries.size() >= 5);
    for (int piece = 1; piece <= 4; ++piece) {
        FtpListStream stream;
        qsizetype added = 0;
        int lines = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == u'\n' && ++lines % piece == 0) {
                // The slice runs from the first character not yet handed over up to and including
                // the line break, so add() sees whole lines only. The slices are views into text,
                // which outlives the stream.
                stream.add(QStringView(text).sliced(added, i + 1 - added));
                added = i + 1;
            }
        }
        // Whatever follows the last slice goes to finish(), the one call here that may receive a
        // line without a line break.
        const FtpListing streamed = stream.finish(QStringView(text).sliced(added));
        QCOMPARE(streamed.Style, whole.Style);
        QCOMPARE(streamed.Rejected, whole.Rejected);
        // Comparing the sizes first keeps at(i) in the loop below within both lists.
        QCOMPARE(streamed.Entries.size(), whole.Entries.size());
        for (qsizetype i = 0; i < whole.Entries.size(); ++i) {
            QCOMPARE(streamed.Entries.at(i).Name, whole.Entries.at(i).Name);
            QCOMPARE(streamed.Entries.at(i).Type, whole.Entries.at(i).Type);
            QCOMPARE(streamed.Entries.at(i).Size, whole.Entries.at(i).Size);
            QCOMPARE(streamed.Entries.at(i).Date, whole.Entries.at(i).Date);
            QCOMPARE(streamed.Entries.at(i).LinkTarget, whole.Entries.at(i).LinkTarget);
        }
    }
    // Nothing but unknown lines: style 2, no entries, also streamed.
    const QString unknown = QStringLiteral("what\r\nis this\r\n");
    FtpListStream stream;
    stream.add(unknown);
    // All lines went through add(), so finish() gets an empty view and only closes the listing.
    // With no line recognised, the lines are not listed in Rejected, unlike a stray line in a
    // known listing.
    const FtpListing none = stream.finish({});
    QCOMPARE(none.Style, FtpListing::StyleUnknown);
    QVERIFY(none.Entries.isEmpty());
    QVERIFY(none.Rejected.isEmpty());
}

#include "testftplistingparser.moc"
