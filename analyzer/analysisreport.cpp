#include "analyzer/analysisreport.h"

#include "analyzer/wordtable.h"
#include "frame/reporttemplate.h"

namespace {

const QString COLUMN_HEADING_BACKGROUND = QStringLiteral("#808080");

void writeTable(ReportTemplate &report, const WordTable &table, const QString &heading, int column, bool withShare)
{
    const ReportStyle &style = report.style();
    const QString columns = withShare ? QStringLiteral("3") : QStringLiteral("2");
    const QString headerFont = report.HeaderCellFont();
    const QString cell = QStringLiteral("<td bgcolor='") + style.ScellBackgroundHEX + QStringLiteral("'>")
                         + report.StandardCellFont();
    const QString columnHeading = QStringLiteral("<td bgcolor='") + COLUMN_HEADING_BACKGROUND
                                  + QStringLiteral("'>\r\n") + headerFont + QStringLiteral("<b>");

    report.line(QStringLiteral("<P><div align='center'><center><table border='") + style.BorderWidth
                + QStringLiteral("' width='85%' cellpadding='") + style.CellPadding + QStringLiteral("' cellspacing='")
                + style.CellSpacing + QStringLiteral("'><tr>"));
    report.line(QStringLiteral("<td colspan ='") + columns + QStringLiteral("' bgcolor='") + style.HcellBackgroundHEX
                + QStringLiteral("'>\r\n") + headerFont + QStringLiteral("<b>") + heading
                + QStringLiteral("</td></tr><tr>"));
    report.line(columnHeading + QStringLiteral("Word</td>"));
    if (withShare) {
        report.line(columnHeading + QStringLiteral("Frequency</td>"));
        report.line(columnHeading + QStringLiteral("Percent</td></tr>"));
    } else {
        report.line(columnHeading + QStringLiteral("Frequency</td></tr>"));
    }

    bool any = false;
    for (const WordTable::Row &row : table.rows()) {
        const int count = row.counts.value(column);
        if (count == 0)
            continue;
        any = true;
        QString line = QStringLiteral("<tr>") + cell + ReportTemplate::htmlEscape(row.word) + QStringLiteral("</td>")
                       + cell + QString::number(count) + QStringLiteral("</td>");
        if (withShare)
            line += cell + row.share + QStringLiteral("</td>");
        report.line(line + QStringLiteral("</tr>"));
    }
    if (!any) {
        report.line(QStringLiteral("<tr><td colspan='") + columns + QStringLiteral("' bgcolor='")
                    + style.ScellBackgroundHEX + QStringLiteral("'>") + report.StandardCellFont()
                    + QStringLiteral("No keywords found in this section of the page</td></tr>"));
    }
    report.line(QStringLiteral("</table>"));
}

} // namespace

QString AnalysisReport::heading(const QString &page)
{
    const QString name = ReportTemplate::htmlEscape(page);
    return QStringLiteral("Analysis Report for<br><a href='") + name + QStringLiteral("'>") + name
           + QStringLiteral("</a>");
}

void AnalysisReport::writeTables(ReportTemplate &report, const WordTable &table, const SectionChoice &choice)
{
    const struct
    {
        bool chosen;
        const char *heading;
        int column;
    } sections[] = {
        {choice.title, "TITLE", WordTable::Title},
        {choice.keywords, "KEYWORDS", WordTable::Keywords},
        {choice.description, "DESCRIPTION", WordTable::Description},
        {choice.headings, "HEADER TAGS", WordTable::Headings},
        {choice.alt, "ALT", WordTable::Alt},
    };
    for (const auto &section : sections) {
        if (section.chosen)
            writeTable(report, table, QLatin1String(section.heading), section.column, false);
    }
    const QStringList &custom = table.customHeadings();
    for (qsizetype i = 0; i < custom.size(); ++i) {
        writeTable(report, table, QStringLiteral("CUSTOM - ") + ReportTemplate::htmlEscape(custom.at(i)),
                   WordTable::FirstCustom + int(i), false);
    }
    writeTable(report, table, QStringLiteral("BODY TEXT"), WordTable::Body, true);
}
