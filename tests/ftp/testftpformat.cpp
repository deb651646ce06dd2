/*
 * Pins the text rules of the FTP window's helpers: how numbers become labels, how typed text
 * becomes a timeout, and how a parsed listing becomes display rows. Simple rules are tables, with
 * a _data slot feeding the slot of the same name. The listing and naming tests build their input
 * by hand and compare whole results. The functions are called directly, without a server or a
 * window.
 */
#include "ftp/ftpformat.h"

#include "platform/ftplistingparser.h"

#include <QTest>

class TestFtpFormat final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rates_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("1000 in 1 s") << qint64(1000) << 1.0 << "1000 Bps";
        // 1000 still counts as plain bytes. Above it the unit steps by 1000, not 1024, with one
        // decimal: 1001 / 1000 gives 1.0.
        QTest::newRow("1001 in 1 s") << qint64(1001) << 1.0 << "1.0 KBps";
        QTest::newRow("1.5 million") << qint64(1500000) << 1.0 << "1.5 MBps";
        QTest::newRow("under half a second") << qint64(5000) << 0.4 << "";
        // Seconds are rounded to a whole number first, halves to the even one: 0.4 and 0.5 both
        // become 0, and no rate is shown.
        QTest::newRow("half a second rounds to even") << qint64(5000) << 0.5 << "";
        // 1.5 rounds to 2, and 1500 / 2 = 750.
        QTest::newRow("1.5 s counts 2") << qint64(1500) << 1.5 << "750 Bps";
        QTest::newRow("nothing moved") << qint64(0) << 3.0 << "";
        QTest::newRow("past 4 GB") << qint64(6'000'000'000) << 10.0 << "600.0 MBps";
    }

    void rates()
    {
        QFETCH(qint64, bytes);
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(FtpFormat::transferRate(bytes, seconds), text);
    }

    void sizeLabels_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 Bytes";
        QTest::newRow("1024") << qint64(1024) << "1024 Bytes";
        QTest::newRow("2048") << qint64(2048) << "2 KB";
        // The first factor is a qint64, so the whole product is computed in 64 bits; as int it
        // would overflow.
        QTest::newRow("5 GB") << qint64(5) * 1024 * 1024 * 1024 << "5242880 KB";
    }

    void sizeLabels()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(FtpFormat::sizeLabel(bytes), text);
    }

    void timeouts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds"); // -1: refused
        QTest::newRow("0") << "0" << 0;
        // Text without a number reads as 0 and is not refused.
        QTest::newRow("abc") << "abc" << 0;
        QTest::newRow("9999") << "9999" << 9999;
        // 9999 is the largest value accepted; one more gives an empty result.
        QTest::newRow("10000") << "10000" << -1;
        QTest::newRow("-1") << "-1" << -1;
        QTest::newRow("2.5") << "2.5" << 2;
        // Halves go to the even number: 2.5 becomes 2, but 3.5 becomes 4.
        QTest::newRow("3.5") << "3.5" << 4;
        QTest::newRow("leading blanks, trailing text") << "  45 s" << 45;
    }

    void timeouts()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        const std::optional<int> got = FtpFormat::timeoutSeconds(text);
        // -1 can stand for a refusal because the text "-1" is itself refused.
        QCOMPARE(got.value_or(-1), seconds);
    }

    void iconKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("lower-case txt") << "read me.txt" << "TextFile";
        // The ending gz is not treated as an archive although tgz is. Letter case in the ending
        // does not matter.
        QTest::newRow("tar.gz") << "site.tar.gz" << "File";
        QTest::newRow("tgz") << "site.TGZ" << "ZipFile";
        QTest::newRow("only .txt") << ".txt" << "TextFile";
        QTest::newRow("txt without dot") << "txt" << "File";
        QTest::newRow("bat") << "run.bat" << "ExeFile";
        QTest::newRow("html") << "index.html" << "File";
    }

    void iconKeys()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QCOMPARE(FtpFormat::fileIconKey(name), kind);
    }

    void listingRows()
    {
        FtpListing listing;
        listing.Style = FtpListing::StyleUnix;
        // The fields are name, type letter, size, date and link target. The parent folder stands
        // late in the list and has no type letter, so its place and kind must come from its name.
        listing.Entries = {{"b.txt", "", 0, "Jan 05 2024", ""},  {"www", "d", 0, "Jan 05 2024", ""},
                           {".", "D", 0, "", ""},                {"to", "l", 7, "Jan 05 12:34", "/etc"},
                           {"..", "", 0, "", ""},                {"...", "D", 4096, "Feb 01 2024", ""},
                           {"big.zip", "", 5'000'000'000, "", ""}};
        const QList<RemoteEntry> rows = FtpFormat::remoteEntries(listing);
        QStringList shown;
        for (const RemoteEntry &r : rows)
            shown << r.kind + u':' + r.name + u':' + r.size;
        // The parent row moves to the top, "." is dropped, and folders come before the rest, each
        // group in listing order. "..." is an ordinary folder. A zero size is blank for the folder
        // www but "0" for the file b.txt.
        QCOMPARE(shown, QStringList({"Cdup::", "FolderClose:www:", "FolderClose:...:4096", "TextFile:b.txt:0",
                                     "Link:to:7", "ZipFile:big.zip:5000000000"}));
        QCOMPARE(rows[4].target, QStringLiteral("/etc"));

        FtpListing unknown;
        unknown.Style = FtpListing::StyleUnknown;
        unknown.setText(QStringLiteral("what is this"));
        // A listing that cannot be read still gives one row, and the message ends with the raw
        // text after a blank line.
        QCOMPARE(FtpFormat::remoteEntries(unknown).size(), 1);
        QVERIFY(FtpFormat::badListingMessage(unknown.Text()).endsWith(QStringLiteral("\r\n\r\nwhat is this")));
    }

    void folderNamesAndPaths()
    {
        int counter = 0;
        QCOMPARE(FtpFormat::freeFolderName({"a"}, &counter), QStringLiteral("New Folder"));
        counter = 0;
        // Names are compared without letter case, so "new folder" takes the plain name and (1) is
        // taken too. The counter is left at 2, the number used.
        QCOMPARE(FtpFormat::freeFolderName({"new folder", "New Folder(1)"}, &counter), QStringLiteral("New Folder(2)"));
        QCOMPARE(counter, 2);
        // The root already ends in a slash, which must not be doubled.
        QCOMPARE(FtpFormat::remotePath(QStringLiteral("/"), QStringLiteral("a")), QStringLiteral("/a"));
        QCOMPARE(FtpFormat::remotePath(QStringLiteral("/www"), QStringLiteral("a")), QStringLiteral("/www/a"));
        // The line break goes before each line, so the text starts with one, and an empty log
        // stays empty.
        QCOMPARE(FtpFormat::logText({"line 1", "line 2"}), QStringLiteral("\r\nline 1\r\nline 2"));
        QCOMPARE(FtpFormat::logText({}), QString());
    }
};

QTEST_GUILESS_MAIN(TestFtpFormat)
#include "testftpformat.moc"
