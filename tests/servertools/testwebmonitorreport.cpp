/*
 * Writes Web Monitor reports into a test environment's folder and checks the resulting HTML line
 * by line. The first test turns the pictures off, writes two rows and compares the title, heading,
 * column headers and table cells at fixed distances from the first header cell. The second leaves
 * the picture settings unset and checks that a missing masthead still yields a report and one
 * message. Both take the path from temporaryPath and pass it to write, whose returned error
 * converts to true on failure.
 */
#include "servertools/webmonitorreport.h"

#include "tests/support/testenvironment.h"

#include <QFile>
#include <QTest>

namespace {

const QDateTime FIXED_NOW(QDate(2026, 3, 4), QTime(9, 5));

// Splits on carriage return plus line feed, so a report with bare line feeds would come back as
// one long line and fail the comparisons. A file that cannot be opened gives an empty list, which
// fails the first contains check.
QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
}

} // namespace

class TestWebMonitorReport final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function, so both start from the same default locale.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void writesHeadingHeaderAndTwoLinesPerRow()
    {
        TestEnvironment env;
        // Both flags are "0" so that no masthead is wanted here; left unset, as in the second
        // test, the default picture is looked for.
        env.registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
        env.registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
        const QString path = WebMonitorReport::temporaryPath(env.services);
        QCOMPARE(path, env.folder() + QStringLiteral("/tmp_WebMon_Report.html"));

        // The values follow the order of the column headers. The second row is a check without a
        // rate: bytes and bits are empty and the rate text begins with a space.
        const QList<WebMonitorRow> rows = {
            {QStringLiteral("10:00:00"), QStringLiteral("10:00:01"), QStringLiteral("0.25"), QStringLiteral("40,000"),
             QStringLiteral("160,000 Bytes per second (156.25 K)"), QStringLiteral("1,280,000")},
            {QStringLiteral("10:00:02"), QStringLiteral("10:00:02"), QStringLiteral("0"), QString(),
             QStringLiteral(" Bytes per second (0 K)"), QString()},
        };
        // The address holds an ampersand and apostrophes on purpose. It is written inside an
        // attribute quoted with apostrophes, so an unescaped one would end the link early; the
        // heading check expects them escaped in both the link and its visible text.
        const ReportError e = WebMonitorReport::write(env.services, path, QStringLiteral("http://a.test/?x=1&y='2'"),
                                                      rows, [] { return FIXED_NOW; });
        QVERIFY2(!e, qPrintable(e.description));

        const QStringList lines = linesOf(path);
        QVERIFY(lines.contains(QStringLiteral("<title>Web Monitor Report</title>")));
        QVERIFY(lines.contains(QStringLiteral(
            "<p align='center'><font size='4' face='Arial, Helvetica, sans - serif'><b>Web Monitor Report for<br>"
            "<a href='http://a.test/?x=1&amp;y=&#39;2&#39;'>http://a.test/?x=1&amp;y=&#39;2&#39;</a>")));
        QVERIFY(lines.contains(
            QStringLiteral("<div align='center'><center><table border='1' cellpadding='2' cellspacing='2'><tr>")));
        const char *captions[] = {"Start Time",        "End Time",              "Time Taken",
                                  "Bytes Transferred", "Average Transfer Rate", "BITS per second"};
        const QString headerFont = QStringLiteral("<p align='Center'><font color='#FFFFFF' size='4' face='Arial'><b>");
        // Anchor for the positions below. indexOf gives -1 when the cell is missing, so the check
        // after it must come before any use of at().
        const qsizetype first = lines.indexOf(QStringLiteral("<td bgcolor='#FF8000'>"));
        QVERIFY(first > 0);
        // Each header takes two lines, the cell's opening tag and then its content: "Bytes
        // Transferred", at index 3, sits at offsets 6 and 7. Six headers fill offsets 0 to 11,
        // which puts the end of the row at 12.
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(lines.at(first + 2 * i), QStringLiteral("<td bgcolor='#FF8000'>"));
            QCOMPARE(lines.at(first + 2 * i + 1), headerFont + QString::fromLatin1(captions[i])
                                                  + QStringLiteral("</b></font></p></td>"));
        }
        QCOMPARE(lines.at(first + 12), QStringLiteral("</tr>"));

        const QString cell = QStringLiteral("<td bgcolor='#FFFFFF'><p align='Center'><font color='#000000' size='3' "
                                            "face='Arial'>");
        // The same paragraph and font without the cell tag, for the fourth cell, whose opening tag
        // ends the line before.
        const QString font = QStringLiteral("<p align='Center'><font color='#000000' size='3' face='Arial'>");
        // Each cell's paragraph and font closed before the cell ends.
        const QString end = QStringLiteral("</font></p></td>");
        // A data row is split inside its fourth cell: three full cells and the opening tag come
        // first, the remaining contents on the next line. The first row therefore takes offsets 13
        // and 14, the second 15 and 16.
        QCOMPARE(lines.at(first + 13), QStringLiteral("<tr>") + cell + QStringLiteral("10:00:00") + end + cell
                                           + QStringLiteral("10:00:01") + end + cell + QStringLiteral("0.25") + end
                                           + QStringLiteral("<td bgcolor='#FFFFFF'>"));
        QCOMPARE(lines.at(first + 14), font + QStringLiteral("40,000") + end + cell
                                           + QStringLiteral("160,000 Bytes per second (156.25 K)") + end + cell
                                           + QStringLiteral("1,280,000") + end + QStringLiteral("</tr>"));
        // A rate of 0: an empty bits cell, the rate text starting with its space.
        QCOMPARE(lines.at(first + 16), font + end + cell + QStringLiteral(" Bytes per second (0 K)") + end + cell
                                           + end + QStringLiteral("</tr>"));
        // Two rows of two lines after offset 12 end at 16, so each further row would move the
        // closing tags down by two.
        QCOMPARE(lines.at(first + 17), QStringLiteral("</table></center></div>"));
        QCOMPARE(lines.at(first + 18), QString());
        QCOMPARE(lines.at(first + 19), QStringLiteral("<BR><BR><BR>"));
    }

    void missingPictureLeavesOnlyThePictureOut()
    {
        TestEnvironment env;
        const QString path = WebMonitorReport::temporaryPath(env.services);
        // The default masthead is not in this program folder: the report is
        // written without it, and the user is told once.
        QVERIFY(!WebMonitorReport::write(env.services, path, QStringLiteral("http://a.test/"), {}));
        QVERIFY(QFile::exists(path));
        QCOMPARE(env.dialogs.messages().size(), 1);
    }
};

// The report needs no window here, so a core application is enough. The include after it supplies
// the meta-object code for a Q_OBJECT class defined in a source file.
QTEST_GUILESS_MAIN(TestWebMonitorReport)
#include "testwebmonitorreport.moc"
