/*
 * Checks that report HTML arriving in pieces comes out balanced. take() returns what to write for
 * a piece, closeInside() returns the end tags for what is open within a named element, and
 * finish() returns the end tags for whatever remains. The object remembers open elements and
 * unfinished tags between calls, so a case starts with a fresh one and the full-output tests call
 * finish() last. Tables of known shapes give exact output, and a random test checks what must hold
 * for mixed input.
 */
#include "frame/reportmarkup.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

class TestReportMarkup final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closesWhatIsLeftOpen_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("written");
        QTest::newRow("balanced markup passes unchanged")
            << QStringList{"<p align='center'><font size='3'><b>x</b></font></p>"}
            << "<p align='center'><font size='3'><b>x</b></font></p>";
        // The cell's end tag first closes what is open inside it, innermost first: b, font, p,
        // then td. The row and table never get an end tag in the input, so finish() adds theirs.
        QTest::newRow("a header cell ended by its </td>")
            << QStringList{"<table><tr><td bgcolor='#FF8000'>", "<p align='Center'><font color='#FFFFFF'><b>Time</td>"}
            << "<table><tr><td bgcolor='#FF8000'><p align='Center'><font color='#FFFFFF'><b>Time</b></font></p></td></tr></table>";
        // By the time the second piece arrives, </td> has already closed b, font and p. Their own
        // end tags then match nothing open and vanish, while </tr> and </table> still count.
        QTest::newRow("stray end tags after the cells are dropped")
            << QStringList{"<table><tr><td><p><font><b>A</td>", "</p></b></font></tr>", "</table>"}
            << "<table><tr><td><p><font><b>A</b></font></p></td></tr></table>";
        // A paragraph cannot hold another, so the second <p> forces out </b></font></p> ahead of
        // itself. The body stays open until finish().
        QTest::newRow("the open heading ends before the date line")
            << QStringList{"<body><p align='center'><font size='4'><b>Ping Report for<br>host",
                           "<p align='center'><font size='3'><b>Report created</b></font></p>"}
            << "<body><p align='center'><font size='4'><b>Ping Report for<br>host"
               "</b></font></p><p align='center'><font size='3'><b>Report created</b></font></p></body>";
        QTest::newRow("the open heading ends before the table")
            << QStringList{"<body><p><font><b>Heading", "<div align='center'><center><table>"}
            << "<body><p><font><b>Heading</b></font></p><div align='center'><center><table></table></center></div></body>";
        // The early </b> closes font before b, which puts the two end tags in nesting order. The
        // </font> that follows has no partner left and is dropped.
        QTest::newRow("misnested end tags")
            << QStringList{"<center><b><font size='3'>errors</b></font><BR><font size='1'>x</font>"}
            << "<center><b><font size='3'>errors</font></b><BR><font size='1'>x</font></center>";
        QTest::newRow("a picture paragraph ended by the rule")
            << QStringList{"<p align='center'><img src='images/s.jpg'>", "<hr width='250'>"}
            << "<p align='center'><img src='images/s.jpg'></p><hr width='250'>";
        QTest::newRow("the footer's centre closed at the body's end")
            << QStringList{"<html><body><center><font size='1'>notice</font></body></html>"}
            << "<html><body><center><font size='1'>notice</font></center></body></html>";
        // A new <td> ends the open cell, and </tr> then ends the second one. Rows behave alike in
        // the next case, where the new <tr> closes both the cell and its row.
        QTest::newRow("a cell that starts while one is open")
            << QStringList{"<table><tr><td>a<td>b</tr></table>"} << "<table><tr><td>a</td><td>b</td></tr></table>";
        QTest::newRow("a row that starts while one is open")
            << QStringList{"<table><tr><td>a<tr><td>b</table>"}
            << "<table><tr><td>a</td></tr><tr><td>b</td></tr></table>";
        // The font was opened outside the table. Honouring </font> inside the cell would have to
        // close the table around it, so it is dropped there and takes effect after </table>.
        QTest::newRow("an end tag does not reach out of its cell")
            << QStringList{"<font size='1'><table><tr><td>a</font></td></tr></table></font>"}
            << "<font size='1'><table><tr><td>a</td></tr></table></font>";
        // A <div> ends an open paragraph in the heading case above, but here the paragraph lies
        // outside the cell, and the search for it must stop at the cell's edge.
        QTest::newRow("a table stays in its paragraph, a block in a cell leaves it open")
            << QStringList{"<p><font><table><tr><td><div>x</div></td></tr></table></font></p>"}
            << "<p><font><table><tr><td><div>x</div></td></tr></table></font></p>";
        // The piece ends inside the end tag, so its start has to be held back until the next piece
        // shows whether style really ends.
        QTest::newRow("a style's end tag cut between two pieces")
            << QStringList{"<style>a { }</st", "yle><p>x</p>"} << "<style>a { }</style><p>x</p>";
        QTest::newRow("a tag cut between two pieces")
            << QStringList{"<p><font color='#FF", "0000'>x</font></p>"} << "<p><font color='#FF0000'>x</font></p>";
        QTest::newRow("quoted '>' inside a tag") << QStringList{"<a title='a>b' href='x'>y</a>"}
                                                 << "<a title='a>b' href='x'>y</a>";
        // Names match without regard to case, so </p> closes <P>. The start tags keep their
        // spelling, and the added </b> is lower case.
        QTest::newRow("capitals and bare values") << QStringList{"<P align=center><B>x</p>"}
                                                  << "<P align=center><B>x</b></p>";
        // If a<b were read as a tag inside the style, an end tag for b would turn up in the
        // output.
        QTest::newRow("style content is no markup") << QStringList{"<style>a<b { }</style><p>x</p>"}
                                                    << "<style>a<b { }</style><p>x</p>";
        QTest::newRow("text with a bare '<'") << QStringList{"1 < 2 <= 3"} << "1 < 2 <= 3";
        QTest::newRow("void elements are never opened")
            << QStringList{"<br><BR><img src='x'><meta a='b'><basefont size=3><hr>"}
            << "<br><BR><img src='x'><meta a='b'><basefont size=3><hr>";
        QTest::newRow("what is open at the end is closed")
            << QStringList{"<html><body><center><font>x"} << "<html><body><center><font>x</font></center></body></html>";
    }
    void closeInsideKeepsTheElementOpen_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("closed");
        QTest::addColumn<QStringList>("stillOpen");
        // The end tags run from the innermost element outwards and stop short of body, so more
        // content can still be written into it.
        QTest::newRow("a table left open in the body")
            << "<html><body><div><center><table><tr><td><p><font>x" << "</font></p></td></tr></table></center></div>"
            << QStringList{"html", "body"};
        QTest::newRow("nothing open inside") << "<html><body>" << "" << QStringList{"html", "body"};
        // Without an open body there is no boundary to close up to, so nothing is returned and p
        // and b stay open.
        QTest::newRow("no body open") << "<p><b>x" << "" << QStringList{"p", "b"};
    }
    void closeInsideKeepsTheElementOpen()
    {
        QFETCH(QString, before);
        QFETCH(QString, closed);
        QFETCH(QStringList, stillOpen);
        ReportMarkup markup;
        // The input holds no element that needs closing yet, so take() must hand it back
        // unchanged.
        QCOMPARE(markup.take(before), before);
        QCOMPARE(markup.closeInside(u"body"), closed);
        QCOMPARE(markup.openElements(), stillOpen);
    }

    void closesWhatIsLeftOpen()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QString, written);
        ReportMarkup markup;
        QString out;
        for (const QString &piece : pieces)
            out += markup.take(piece);
        // Must follow the last piece, since it closes everything still open and leaves the list of
        // open elements empty.
        out += markup.finish();
        QCOMPARE(out, written);
        QVERIFY(markup.openElements().isEmpty());
    }

    // Whatever comes in, every start tag and every character of text goes
    // out unchanged and in order, and nothing stays open.
    void anyInputKeepsItsStartTagsAndText()
    {
        // The mix includes a lone quote, a bare '<' and a '>' inside quotes, so the tag reader is
        // tested along with the nesting.
        const QStringList parts{"<p>", "</p>", "<b>", "</b>", "<font size='1'>", "</font>", "<td>", "</td>",
                                "<tr>", "</tr>", "<table>", "</table>", "<br>", "<div>", "</div>", "text ", "1 < 2 ",
                                "> ", "'", "<center>", "</center>", "</body>", "<a href='x>y'>", "</a>"};
        // The fixed seed gives the same inputs on each run, so a failure can be repeated.
        QRandomGenerator random(8);
        for (int round = 0; round < 300; ++round) {
            QString in;
            const int count = random.bounded(1, 60);
            for (int i = 0; i < count; ++i)
                in += parts.at(random.bounded(int(parts.size())));
            ReportMarkup markup;
            QString out;
            qsizetype at = 0;
            while (at < in.size()) {
                // The upper bound is excluded, so pieces have 1 to 11 characters. The 15
                // characters of <font size='1'> can never fit into one piece, which makes cuts
                // inside tags certain whenever it occurs. mid() shortens the last piece at the end
                // of the input.
                const qsizetype length = random.bounded(1, 12);
                out += markup.take(QStringView(in).mid(at, length));
                at += length;
            }
            out += markup.finish();
            QVERIFY(markup.openElements().isEmpty());
            static const QRegularExpression endTags(QStringLiteral("</[A-Za-z][^>]*>"));
            QString inStarts = in;
            QString outStarts = out;
            // End tags may be added, moved or dropped, so they are taken out of both sides before
            // comparing. What is left is start tags and text, which must be identical. remove()
            // changes its string in place, hence the copies.
            QCOMPARE(outStarts.remove(endTags), inStarts.remove(endTags));
        }
    }
};

QTEST_GUILESS_MAIN(TestReportMarkup)
#include "testreportmarkup.moc"
