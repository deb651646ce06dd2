/*
 * Turns the rows of a ping run into an HTML table and writes it through a ReportTemplate. Each row
 * goes through cells(), which shortens the messages, and rowLines(), which escapes the texts and
 * wraps them in styled table cells. write() frames those lines with a heading and a caption row
 * between BeginReport and EndReport, and hands back what EndReport returns.
 */
#include "servertools/pingreport.h"

#include "platform/services.h"

namespace {

constexpr int MESSAGE_SHOWN = 15;

// The dots are appended whatever the length, so the empty reply of an unanswered probe comes out
// as just "...  ", and 64 letters as 15 letters and the dots.
QString cutMessage(const QString &message)
{
    return message.left(MESSAGE_SHOWN) + QStringLiteral("...  ");
}

QString cellOpening(const ReportTemplate &report)
{
    return QStringLiteral("<td bgcolor='") + report.style().ScellBackgroundHEX + QStringLiteral("'>");
}

} // namespace

namespace PingReport {

QString fileName()
{
    return QStringLiteral("tmp_Ping_Report.html");
}

QStringList cells(const Row &row)
{
    return {row.id, row.timeTaken, cutMessage(row.messageOut), cutMessage(row.messageIn)};
}

QStringList rowLines(const ReportTemplate &report, const Row &row)
{
    const QStringList texts = cells(row);
    QString first = QStringLiteral("<tr>");
    for (int i = 0; i < 3; ++i)
        first += cellOpening(report) + report.StandardCellFont() + ReportTemplate::htmlEscape(texts[i])
               + QStringLiteral("</td>");
    first += cellOpening(report);
    const QString second = report.StandardCellFont() + ReportTemplate::htmlEscape(texts[3])
                         + QStringLiteral("</td></tr>");
    return {first, second};
}

ReportError write(const Services &services, const QString &path, const QString &host, const QList<Row> &rows,
                  const ReportTemplate::Clock &clock)
{
    ReportTemplate report(services);
    if (clock)
        report.setClock(clock);
    report.BeginReport(path, QStringLiteral("Ping Report"));
    // The host is text from the user and is escaped; the line break stays outside the escape so
    // that it works as markup.
    report.WriteReportHeading(QStringLiteral("Ping Report for<br>") + ReportTemplate::htmlEscape(host));
    report.WriteReportDate();
    report.line(QStringLiteral("<div align='center'><center><table ") + report.TableAttributes()
                + QStringLiteral("><tr>"));
    const QString headerOpening = QStringLiteral("<td bgcolor='") + report.style().HcellBackgroundHEX
                                + QStringLiteral("'>");
    for (const char *caption : {"Ping ID", "Time Taken", "Message Out", "Message In"}) {
        report.line(headerOpening);
        report.line(report.HeaderCellFont() + QStringLiteral("<b>") + QString::fromLatin1(caption) + QStringLiteral("</td>"));
    }
    report.line(QStringLiteral("</p></b></font></tr>"));
    for (const Row &row : rows) {
        // A row without a reply is still written, with its time cell empty.
        for (const QString &text : rowLines(report, row))
            report.line(text);
    }
    report.line(QStringLiteral("</table></center></div>\r\n"));
    return report.EndReport();
}

} // namespace PingReport
