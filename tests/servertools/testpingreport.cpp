/*
 * Checks the ping report from the shortened table cells to the finished HTML file. The file tests
 * write into their own test environment, read the bytes back and compare whole stretches of
 * markup, line ends included, so a change of layout shows here. The style settings are put to 0
 * before each write, so that the page rests on known settings.
 */
#include "platform/services.h"
#include "servertools/pingreport.h"
#include "tests/support/testenvironment.h"

#include <QFile>
#include <QTest>

namespace {

// Opened without text mode, so carriage returns survive, and Latin-1 turns each byte into one
// character. A file that cannot be opened gives an empty string, which fails the contains checks
// of the callers.
QString readLatin1(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

void plainStyle(TestEnvironment &env)
{
    for (const char *name : {"UseLargePic", "UseSmallPic", "showDate", "showTime"})
        env.registry.saveSetting(QString::fromLatin1(name), QStringLiteral("0"));
}

} // namespace

class TestPingReport final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cellsCutTheMessages()
    {
        const PingReport::Row answered{QStringLiteral("a"), QStringLiteral("0.047 seconds"),
                                       QString(64, u'a'), QString(64, u'a')};
        // Of the 64 letters 15 stay, followed by three dots and two blanks.
        QCOMPARE(PingReport::cells(answered),
                 QStringList({"a", "0.047 seconds", QString(15, u'a') + "...  ", QString(15, u'a') + "...  "}));
        const PingReport::Row unanswered{QStringLiteral("b"), {}, QString(64, u'b'), {}};
        // The tail is added whatever the length: a missing reply still gives dots and blanks,
        // while a missing time stays empty.
        QCOMPARE(PingReport::cells(unanswered), QStringList({"b", "", QString(15, u'b') + "...  ", "...  "}));
    }

    void reportHoldsHeadingCaptionsAndRowsInTwoLines()
    {
        TestEnvironment env;
        plainStyle(env);
        const QString path = env.folder() + QStringLiteral("/r.html");
        const QList<PingReport::Row> rows{{"a", "0.001 seconds", QString(64, u'a'), QString(64, u'a')},
                                          {"b", "", QString(64, u'b'), ""}};
        // The result is false on success, hence the negation.
        QVERIFY(!PingReport::write(env.services, path, QStringLiteral("host<b>&1"), rows));
        const QString text = readLatin1(path);
        QVERIFY(text.contains("<title>Ping Report</title>\r\n"));
        // The host is typed text, so its angle brackets and ampersand must arrive escaped, or a
        // browser would read them as markup.
        QVERIFY(text.contains("<b>Ping Report for<br>host&lt;b&gt;&amp;1\r\n"));
        const QString cell = "<td bgcolor='#FFFFFF'>";
        const QString font = "<p align='Center'><font color='#000000' size='3' face='Arial'>";
        for (const char *caption : {"Ping ID", "Time Taken", "Message Out", "Message In"})
            QVERIFY2(text.contains("<td bgcolor='#FF8000'>\r\n<p align='Center'><font color='#FFFFFF' size='4' "
                                   "face='Arial'><b>" + QString::fromLatin1(caption) + "</b></font></p></td>\r\n"),
                     caption);
        // Each cell's paragraph and font closed before the cell ends.
        const QString end = "</font></p></td>";
        // The fourth cell differs from the other three: a line end stands between its opening tag
        // and its paragraph, which splits each row into two lines.
        QVERIFY(text.contains("</tr>\r\n<tr>" + cell + font + "a" + end + cell + font + "0.001 seconds" + end + cell
                              + font + "aaaaaaaaaaaaaaa...  " + end + cell + "\r\n" + font + "aaaaaaaaaaaaaaa...  "
                              + end + "</tr>\r\n"));
        QVERIFY(text.contains("<tr>" + cell + font + "b" + end + cell + font + end + cell + font
                              + "bbbbbbbbbbbbbbb...  " + end + cell + "\r\n" + font + "...  " + end + "</tr>\r\n"
                              + "</table></center></div>"));
    }

    void emptyListGivesHeaderRowOnly()
    {
        TestEnvironment env;
        plainStyle(env);
        const QString path = env.folder() + QStringLiteral("/r.html");
        QVERIFY(!PingReport::write(env.services, path, QStringLiteral("example.test"), {}));
        // With no rows the table closes straight after the caption row.
        QVERIFY(readLatin1(path).contains("<b>Message In</b></font></p></td>\r\n</tr>\r\n</table></center></div>"));
    }
};

QTEST_GUILESS_MAIN(TestPingReport)
#include "testpingreport.moc"
