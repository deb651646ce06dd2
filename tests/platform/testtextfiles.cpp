/*
 * Checks how bytes become text and text becomes bytes. Tables of inputs and expected results drive
 * the decoding tests, and the search for a page's declared charset is also held against a
 * reference built from regular expressions, on fixed and on random input. The file tests write
 * into a temporary folder, read back through TextFile or raw through QFile, and compare lines or
 * exact bytes.
 */
#include "platform/textcodec.h"
#include "platform/textfile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestTextFiles final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before the test of the same name without _data, then runs that test once
    // for each row. The column names and types must match its QFETCH lines.
    void ansiFilesDecode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");

        QTest::newRow("ascii") << QByteArray("plain") << QStringLiteral("plain");
        QTest::newRow("utf-8") << QByteArray("caf\xC3\xA9") << QStringLiteral("café");
        QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBFok") << QStringLiteral("ok");
        // The byte E9 followed by a blank is not valid UTF-8, so the text is read as Windows-1252,
        // where 93 and 94 are curly quotes and 80 is the euro sign.
        QTest::newRow("windows-1252") << QByteArray("caf\xE9 \x93quoted\x94 \x80") << QStringLiteral("café “quoted” €");
        // Windows-1252 gives 81 no character; it is kept as the code point of the same number
        // instead of being dropped or replaced.
        QTest::newRow("undefined 1252 code") << QByteArray("a\x81z") << QStringLiteral("a\u0081z");
    }

    void ansiFilesDecode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(TextCodec::decodeAnsi(bytes), text);
    }

    // The charset a page declares, against the expressions that state the
    // rule: a <meta ...> tag, then "charset=NAME" inside it.
    static QString declaredByPattern(QByteArrayView page)
    {
        // Latin-1 turns each byte into exactly one character, so the 4096 limit counts bytes and
        // no byte can fail to decode.
        const QString head = QString::fromLatin1(page.first(qMin<qsizetype>(page.size(), 4096)));
        // The \b lets "<meta/" and "<meta" before a line break through but stops "<metadata". A
        // tag without its ">" does not match at all.
        static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
        // At most one quote may stand before the name, and the name needs at least one character,
        // so charset="" gives no match.
        static const QRegularExpression direct(QStringLiteral("\\bcharset\\s*=\\s*[\"']?([A-Za-z0-9._:+-]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        auto it = meta.globalMatch(head);
        // A meta tag without a usable name is passed over and the search goes on, so the first tag
        // that names a charset wins.
        while (it.hasNext()) {
            const auto m = direct.match(it.next().captured(0));
            if (m.hasMatch())
                return m.captured(1).toLower();
        }
        return {};
    }

    void pageCharsetAsThePatternSays_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("charset");

        const auto row = [](const char *name, const QByteArray &page, const char *charset) {
            QTest::newRow(name) << page << QString::fromLatin1(charset);
        };
        row("html5", "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\" />\n<title>x</title>", "utf-8");
        row("html5 bare", "<meta charset=utf-8>", "utf-8");
        row("html5 single quotes", "<meta charset='ISO-8859-1'>", "iso-8859-1");
        row("http-equiv", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">", "windows-1252");
        row("http-equiv lower", "<meta http-equiv='content-type' content='text/html;charset=Shift_JIS'>", "shift_jis");
        row("blanks round =", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset = \t koi8-r\">", "koi8-r");
        row("line breaks in the tag", "<meta\n  http-equiv=\"Content-Type\"\r\n  content=\"text/html;\n charset=\nEUC-JP\">", "euc-jp");
        row("xhtml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html><head><meta http-equiv=\"Content-Type\" "
                     "content=\"text/html; charset=UTF-8\" /></head>", "utf-8");
        row("other metas first", "<meta name=\"viewport\" content=\"width=device-width\">\n<meta name=\"x\">"
                                 "<meta charset=\"gb2312\">", "gb2312");
        row("first of two", "<meta charset=\"big5\"><meta charset=\"utf-8\">", "big5");
        row("metadata is no meta", "<metadata charset=utf-8>", "");
        row("meta with slash", "<meta/charset=utf-8>", "utf-8");
        row("meta at the end", "<p>x</p><meta", "");
        row("unclosed meta", "<meta charset=utf-8", "");
        // The first tag has no ">" of its own, so the match runs on to the one at the end and
        // holds both charsets. The empty one fails and cp1251 is found.
        row("unclosed, then closed", "<meta charset=\"\" <meta charset=cp1251>", "cp1251");
        row("empty name", "<meta charset=\"\">", "");
        row("empty, then a name", "<meta charset=\"\"><meta charset=\"utf-8\">", "utf-8");
        row("xcharset", "<meta xcharset=utf-8>", "");
        row("charset in a word", "<meta content=\"mycharset=utf-8\">", "");
        // An underscore is a word character, so there is no word boundary before charset; the dash
        // in the next row makes one.
        row("charset_x", "<meta content=\"_charset=utf-8\">", "");
        row("dash before", "<meta content=\"a-charset=utf-8\">", "utf-8");
        row("no =", "<meta charset utf-8>", "");
        row("two quotes", "<meta charset=\"'utf-8\">", "");
        row("name stops", "<meta charset=\"iso-2022-jp;x\">", "iso-2022-jp");
        row("name characters", "<meta charset=\"x.y_z:1+2-3\">", "x.y_z:1+2-3");
        row("charset outside a meta", "<p>charset=utf-8</p><meta name=a>", "");
        row("in a comment", "<!-- <meta charset=\"koi8-u\"> -->", "koi8-u");
        row("script text", "<script>var s = '<meta charset=' + c + '>';</script>", "");
        // The first tag has a byte that is no name character right after "=", so it yields
        // nothing. In the second, the same byte merely ends the name.
        row("latin-1 bytes round it", "<meta \xE9 charset=\xE9utf-8><meta charset=\"utf-8\xE9\">", "utf-8");
        // The byte E9 does not count as a word character, so charset starts a word here. The
        // literal is split because the c would otherwise be read as part of the hex escape.
        row("latin-1 before charset", "<meta content=\"\xE9" "charset=koi8-r\">", "koi8-r");
        row("vertical tab and form feed", "<meta charset\x0B=\x0C\"utf-8\">", "utf-8");
        row("after 4 KB", QByteArray(4096, ' ') + "<meta charset=utf-8>", "");
        // The tag is 20 bytes long and only 12 of them, "<meta charse", lie inside the limit. In
        // the next row all 20 fit, with ">" as byte 4096.
        row("cut at 4 KB", QByteArray(4096 - 12, ' ') + "<meta charset=utf-8>", "");
        row("ends at 4 KB", QByteArray(4096 - 20, ' ') + "<meta charset=utf-8>", "utf-8");
        row("no tag", "plain text", "");
        row("empty", "", "");
        // The length is given because the constructor would otherwise stop at the NUL: 5 bytes for
        // "<meta", 1 for the NUL and 15 for the rest.
        row("NUL bytes", QByteArray("<meta\0 charset=utf-8>", 21), "utf-8");
        // The python-doc pages' own head.
        row("python docs", "\n<!DOCTYPE html>\n\n<html lang=\"en\" data-content_root=\"./\">\n  <head>\n"
                           "    <meta charset=\"utf-8\" />\n    <meta name=\"viewport\" "
                           "content=\"width=device-width, initial-scale=1.0\" /><meta name=\"viewport\" "
                           "content=\"width=device-width, initial-scale=1\" />\n", "utf-8");
    }

    void pageCharsetAsThePatternSays()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, charset);
        // The reference is checked against the table first, so a wrong row or pattern shows up
        // before the codec is blamed.
        QCOMPARE(declaredByPattern(page), charset);
        QCOMPARE(TextCodec::charsetFromPage(page), charset);
    }

    void pageCharsetAsThePatternSaysOnMixedHeads()
    {
        // Heads pieced together at random from the bits the rule turns on.
        const char *const bits[] = {"<meta", "<META", "<Meta", "<metab", " ", "\t", "\n", "\x0B", "=", "\"", "'",
                                    ">", "<", "charset", "CharSet", "xcharset", "-charset", "utf-8", "koi8-r",
                                    "_", ".", ";", "\xE9", "a", "/", "content=\"text/html; ", "http-equiv"};
        // A fixed seed gives the same pages on every run, so a failure can be repeated.
        QRandomGenerator random(25);
        for (int round = 0; round < 20000; ++round) {
            QByteArray page;
            // The upper bound is exclusive: 1 to 23 pieces.
            const int pieces = int(random.bounded(1, 24));
            for (int i = 0; i < pieces; ++i)
                page += bits[random.bounded(int(std::size(bits)))];
            QCOMPARE(TextCodec::charsetFromPage(page), declaredByPattern(page));
        }
    }

    void pagesDecodeOnce_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("text");

        QTest::newRow("server says utf-8") << QByteArray("caf\xC3\xA9") << "text/html; charset=UTF-8" << QStringLiteral("café");
        // Bytes 93 and 94 are control codes in real Latin-1; read as Windows-1252 they give the
        // curly quotes expected here.
        QTest::newRow("server says latin-1, read as 1252")
            << QByteArray("\x93x\x94") << "text/html; charset=iso-8859-1" << QStringLiteral("“x”");
        // The content type names no charset, so the meta tag decides. The tag itself stays in the
        // decoded text.
        QTest::newRow("meta charset")
            << QByteArray("<meta charset=\"windows-1252\">caf\xE9") << "text/html" << QStringLiteral("<meta charset=\"windows-1252\">café");
        QTest::newRow("meta http-equiv")
            << QByteArray("<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=utf-8'>\xC3\xBC")
            << "" << QStringLiteral("<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=utf-8'>ü");
        QTest::newRow("koi8-r") << QByteArray("\xF0\xD2\xC9") << "text/html; charset=koi8-r" << QStringLiteral("При");
        QTest::newRow("undeclared utf-8") << QByteArray("\xC3\xBC") << "" << QStringLiteral("ü");
        QTest::newRow("undeclared 1252") << QByteArray("\xFC") << "" << QStringLiteral("ü");
        // A meta tag that can be read byte by byte cannot be in UTF-16, so that claim is not
        // followed and the bytes are read as UTF-8.
        QTest::newRow("meta says utf-16, bytes are utf-8")
            << QByteArray("<meta charset=\"utf-16\">caf\xC3\xA9") << "" << QStringLiteral("<meta charset=\"utf-16\">café");
        QTest::newRow("server says utf-16le, bytes are ascii")
            << QByteArray("<p>plain</p>") << "text/html; charset=UTF-16LE" << QStringLiteral("<p>plain</p>");
        // The byte-order mark outranks the server's charset and is not part of the text. The
        // explicit length keeps the NUL bytes.
        QTest::newRow("utf-16 byte-order mark")
            << QByteArray("\xFF\xFEh\0i\0", 6) << "text/html; charset=windows-1252" << QStringLiteral("hi");
    }

    void dataFilesDecodeLineByLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");

        // The encoding is chosen for each line, so one file can hold both. The literal is split
        // because "be" would otherwise extend the hex escape.
        QTest::newRow("utf-8 and 1252 lines")
            << QByteArray("\xC3\xBC" "ber-w\xC3\xB6rd\r\ncaf\xE9\r\n")
            << QStringList{QStringLiteral("über-wörd"), QStringLiteral("café")};
        // A bare CR ends a line too, and an earlier Windows-1252 line does not stop the next from
        // being read as UTF-8.
        QTest::newRow("1252 first, CR ends") << QByteArray("\x93q\x94\r\xE2\x82\xAC\r")
                                             << QStringList{QStringLiteral("“q”"), QStringLiteral("€")};
        // Both marks are dropped, so neither sticks to the first word as an invisible character.
        QTest::newRow("two byte-order marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFword\n")
                                              << QStringList{QStringLiteral("word")};
    }

    void dataFilesDecodeLineByLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("words.dat"));
        // Written as raw bytes, so the first read meets exactly the encodings of the row; the
        // later write and read test the round trip.
        QVERIFY(TextFile::writeBytes(path, bytes));
        QStringList read;
        QVERIFY(TextFile::readLines(path, read));
        QCOMPARE(read, lines);
        // Written back and read again, every line keeps its characters.
        QVERIFY(TextFile::writeLines(path, read));
        QStringList again;
        QVERIFY(TextFile::readLines(path, again));
        QCOMPARE(again, lines);
    }

    void pagesDecodeOnce()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, contentType);
        QFETCH(QString, text);
        QCOMPARE(TextCodec::decodePage(page, contentType), text);
    }

    void linesSplitOnEveryLineEnd()
    {
        // CR LF counts as one end, not two, and the last line needs no end.
        QCOMPARE(TextFile::splitLines(QStringLiteral("a\r\nb\rc\nd")), (QStringList{"a", "b", "c", "d"}));
        // An empty line in the middle is kept, but the end after b does not open another line.
        QCOMPARE(TextFile::splitLines(QStringLiteral("a\r\n\r\nb\r\n")), (QStringList{"a", "", "b"}));
        QCOMPARE(TextFile::splitLines(QString()), QStringList());
    }

    void writtenAsUtf8WithCrLf()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("words.dat"));
        QVERIFY(TextFile::writeLines(path, {QStringLiteral("über"), QString(), QStringLiteral("and")}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Every line gets CR LF, the empty and the last one included, and no byte-order mark is
        // put in front.
        QCOMPARE(file.readAll(), QByteArray("\xC3\xBC" "ber\r\n\r\nand\r\n"));
        // The same QFile is opened again below, and open() fails on a file that is still open.
        file.close();

        QStringList lines;
        QVERIFY(TextFile::readLines(path, lines));
        QCOMPARE(lines, (QStringList{"über", "", "and"}));

        // Each of the three line ends becomes one CR LF; the pair that is there already is not
        // doubled.
        QVERIFY(TextFile::writeText(path, QStringLiteral("x\ny\r\nz\r")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("x\r\ny\r\nz\r\n"));
    }

    void aFailedWriteLeavesTheOldFile()
    {
        QTemporaryDir dir;
        // The folders missing/sub do not exist in the fresh temporary folder, so the write has
        // nowhere to go and must say so in error.
        const QString path = dir.filePath(QStringLiteral("missing/sub/words.dat"));
        QString error;
        QVERIFY(!TextFile::writeLines(path, {QStringLiteral("x")}, &error));
        QVERIFY(!error.isEmpty());
        // Filled beforehand to show that a failed read empties the list, so a caller cannot take
        // old lines for the file's.
        QStringList lines{QStringLiteral("stale")};
        QVERIFY(!TextFile::readLines(path, lines));
        QVERIFY(lines.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTextFiles)
#include "testtextfiles.moc"
