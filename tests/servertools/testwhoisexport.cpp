/*
 * Pins what WhoisExport makes of a Whois answer, down to the single byte. The htmlLines tests look
 * at the page as a list of strings: a head, the opening of a table, the rows of the answer and a
 * foot. The file tests write into a temporary folder and compare raw bytes, so encoding and line
 * ends count as well. HEAD, TABLE and FOOT serve both kinds of test.
 */
#include "servertools/whoisexport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString HEAD = QStringLiteral(
    "<HTML><HEAD><TITLE>Whois Report on example.test</TITLE></head><body bgcolor=#ffffff text=#000000 "
    "link=#000099 vlink=#663366 alink=#ff0000><BR><BR><BR>");
const QString TABLE = QStringLiteral("<table border='1' align='Center'><tr><td bgcolor='#FFCC00'><center>Result of "
                                     "Search</center></td></tr><tr><td>");
const QString FOOT = QStringLiteral("</td></tr></table></BODY></HTML>");

// An unreadable file gives an empty array, so the comparison in the test fails rather than the
// helper.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestWhoisExport final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answerLines_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("lines");
        // The status line goes, but the blank line behind it stays as a row; the closing BR has no
        // CR.
        QTest::newRow("status line left out")
            << "Connecting to whois.test...   Connected.  Waiting for data...\n\ndomain: example.test\n"
            << QStringList{"\r<BR>", "domain: example.test\r<BR>", "<BR>"};
        QTest::newRow("letter case of the status ignored")
            << "CONNECTING TO x\r\nkept\r\n" << QStringList{"kept\r<BR>", "<BR>"};
        // A row comes from a line end: "one" has its row, "two" is absent, and the closing BR
        // follows.
        QTest::newRow("last line without an end")
            << "one\ntwo" << QStringList{"one\r<BR>", "<BR>"};
        QTest::newRow("empty") << "" << QStringList{"<BR>"};
        QTest::newRow("server text escaped")
            << "owner: A & B <a@b.test> \"q\"\n"
            << QStringList{"owner: A &amp; B &lt;a@b.test&gt; &quot;q&quot;\r<BR>", "<BR>"};
    }

    void answerLines()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, lines);
        const QStringList page = WhoisExport::htmlLines(QStringLiteral("example.test"), answer);
        QCOMPARE(page.first(), HEAD);
        QCOMPARE(page.at(1), TABLE);
        QCOMPARE(page.last(), FOOT);
        // Three entries are fixed, two in front and one behind: a page of five leaves mid(2, 2)
        // for the answer.
        QCOMPARE(page.mid(2, page.size() - 3), lines);
    }

    void theTitleIsEscaped()
    {
        const QStringList page = WhoisExport::htmlLines(QStringLiteral("<b>x&y</b>"), {});
        QVERIFY(page.first().startsWith(QStringLiteral("<HTML><HEAD><TITLE>Whois Report on &lt;b&gt;x&amp;y&lt;/b&gt;</TITLE>")));
    }

    void theHtmlFileIsLatin1WithCrLf()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("w.html"));
        QCOMPARE(WhoisExport::writeHtml(path, QStringLiteral("example.test"),
                                        QStringLiteral("caf\u00e9 \u4e2d\n")),
                 QString());
        // U+00E9 exists in Latin-1 and becomes the byte E9; U+4E2D does not and becomes its
        // decimal reference, 20013.
        const QByteArray expected = HEAD.toLatin1() + "\r\n" + TABLE.toLatin1() + "\r\n" + "caf\xe9 &#20013;\r<BR>\r\n"
                                  + "<BR>\r\n" + FOOT.toLatin1() + "\r\n";
        QCOMPARE(readAll(path), expected);
    }

    void theTextFileIsTheAnswerAndCrLf()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("w.txt"));
        QCOMPARE(WhoisExport::writeText(path, QStringLiteral("a\nb <c>\n")), QString());
        // LF becomes CRLF, markup stays unescaped, and one more CRLF ends the file.
        QCOMPARE(readAll(path), QByteArray("a\r\nb <c>\r\n\r\n"));
    }

    void anUnwritableFileSaysWhy()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/w.html"));
        // An empty result means success, so a failure has to return a reason.
        QVERIFY(!WhoisExport::writeHtml(path, {}, QStringLiteral("x\n")).isEmpty());
        QVERIFY(!WhoisExport::writeText(path, QStringLiteral("x\n")).isEmpty());
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestWhoisExport)
#include "testwhoisexport.moc"
