/*
 * Lays out the rows of a monitor run as an HTML table inside the frame's report. write opens the
 * report first, then adds the heading, the date, the caption row and one table row per check, and
 * closes it last. A failure to open ends the work before anything else is written.
 */
#include "servertools/webmonitorreport.h"

#include "platform/apppaths.h"
#include "platform/services.h"

namespace {

// The order must match the cells written for each row in write, since captions and values are
// paired by position alone.
const char *const COLUMNS[] = {"Start Time",        "End Time",           "Time Taken",
                               "Bytes Transferred", "Average Transfer Rate", "BITS per second"};

} // namespace

namespace WebMonitorReport {

QString title()
{
    return QStringLiteral("Web Monitor Report");
}

QString heading(const QString &url)
{
    // One escaped text serves as both the link's target and its visible words.
    const QString escaped = ReportTemplate::htmlEscape(url);
    return QStringLiteral("Web Monitor Report for<br><a href='") + escaped + QStringLiteral("'>") + escaped
           + QStringLiteral("</a>");
}

QString temporaryPath(const Services &services)
{
    // The name is fixed, so successive unsaved reports share one path.
    return services.paths.programFile(QStringLiteral("tmp_WebMon_Report.html"));
}

ReportError write(const Services &services, const QString &path, const QString &url,
                  const QList<WebMonitorRow> &rows, const ReportTemplate::Clock &clock)
{
    ReportTemplate report(services);
    // An empty clock leaves the one the report already has.
    if (clock)
        report.setClock(clock);
    // A ReportError converts to true when it holds a failure.
    if (const ReportError e = report.BeginReport(path, title()))
        return e;
    report.WriteReportHeading(heading(url));
    report.WriteReportDate();

    const ReportStyle &style = report.style();
    report.line(QStringLiteral("<div align='center'><center><table ") + report.TableAttributes()
                + QStringLiteral("><tr>"));
    for (const char *caption : COLUMNS) {
        report.line(QStringLiteral("<td bgcolor='") + style.HcellBackgroundHEX + QStringLiteral("'>"));
        report.line(report.HeaderCellFont() + QStringLiteral("<b>") + QString::fromLatin1(caption)
                    + QStringLiteral("</td>"));
    }
    report.line(QStringLiteral("</p></b></font></tr>"));

    // The opening tags are the same for every cell, so they are built once before the loop.
    const QString cellStart = QStringLiteral("<td bgcolor='") + style.ScellBackgroundHEX + QStringLiteral("'>");
    const QString font = report.StandardCellFont();
    const auto cell = [&](const QString &text) {
        // Cell texts are escaped because the rate cell can carry an error description instead of a
        // figure.
        return cellStart + font + ReportTemplate::htmlEscape(text) + QStringLiteral("</td>");
    };
    // With no rows the table still gets its captions and is closed normally.
    for (const WebMonitorRow &row : rows) {
        // The bytes cell is split over the two lines of the row.
        report.line(QStringLiteral("<tr>") + cell(row.start) + cell(row.end) + cell(row.taken) + cellStart);
        report.line(font + ReportTemplate::htmlEscape(row.bytes) + QStringLiteral("</td>") + cell(row.rate)
                    + cell(row.bits) + QStringLiteral("</tr>"));
    }
    report.line(QStringLiteral("</table></center></div>\r\n"));
    return report.EndReport();
}

} // namespace WebMonitorReport
