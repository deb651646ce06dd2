#include "analyzer/analysisreport.h"

#include "analyzer/wordtable.h"
#include "frame/reporttemplate.h"

namespace {

const QString COLUMN_HEADING_BACKGROUND = QStringLiteral("#808080");
// Characters of table rows gathered before they are written: few enough
// that the buffers stay below the size the C library maps afresh for each
// allocation, so they are reused from write to write.
constexpr qsizetype ROWS_WRITTEN_AT_ONCE = 24 * 1024;

// ReportTemplate::htmlEscape() appended to the text, without a string of
// its own for each word: most words have nothing to escape.
void appendEscaped(QString &out, QStringView text)
{
    qsizetype plain = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QLatin1String entity;
        switch (text[i].unicode()) {
        case '&': entity = QLatin1String("&amp;"); break;
        case '<': entity = QLatin1String("&lt;"); break;
        case '>': entity = QLatin1String("&gt;"); break;
        case '"': entity = QLatin1String("&quot;"); break;
        case '\'': entity = QLatin1String("&#39;"); break;
        default: continue;
        }
        out.append(text.sliced(plain, i - plain));
        out.append(entity);
        plain = i + 1;
    }
    out.append(text.sliced(plain));
}

// `rows` is the buffer the rows are gathered in, shared by the tables.
void writeTable(ReportTemplate &report, const WordTable &table, const QString &heading, int column, bool withShare,
                QString &rows, const std::function<void()> &yield)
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

    // The rows close their cells themselves and go to the report past its
    // markup keeper, which would only read them through.
    const QLatin1String cellEnd("</font></p></td>");
    // A row: rowStart, the word, nextCell, the count, (nextCell, the
    // share,) rowEnd.
    const QString rowStart = QLatin1String("<tr>") + cell;
    const QString nextCell = cellEnd + cell;
    const QString rowEnd = cellEnd + QLatin1String("</tr>");
    bool any = false;
    // The rows go to the report some thousand at a time, not one write
    // each: a large page has tens of thousands of them. The lines and
    // their CR LF ends are the same.
    rows.truncate(0);
    for (const WordTable::Row &row : table.rows()) {
        const int count = row.counts.value(column);
        if (count == 0)
            continue;
        any = true;
        if (rows.size() > ROWS_WRITTEN_AT_ONCE) {
            report.closedLine(rows);
            rows.truncate(0); // keeps its capacity for the next rows
            // The word table is ours, not the window's: nothing changes
            // it while the window has its turn.
            if (yield)
                yield();
        }
        if (!rows.isEmpty())
            rows += QLatin1String("\r\n");
        rows += rowStart;
        appendEscaped(rows, row.word);
        rows += nextCell;
        rows += QString::number(count);
        if (withShare) {
            rows += nextCell;
            rows += row.share;
        }
        rows += rowEnd;
    }
    if (!rows.isEmpty())
        report.closedLine(rows);
    if (!any) {
        report.line(QStringLiteral("<tr><td colspan='") + columns + QStringLiteral("' bgcolor='")
                    + style.ScellBackgroundHEX + QStringLiteral("'>") + report.StandardCellFont()
                    + QStringLiteral("No keywords found in this section of the page</td></tr>"));
    }
    report.line(QStringLiteral("</table></center></div>"));
}

} // namespace

QString AnalysisReport::heading(const QString &page)
{
    const QString name = ReportTemplate::htmlEscape(page);
    return QStringLiteral("Analysis Report for<br><a href='") + name + QStringLiteral("'>") + name
           + QStringLiteral("</a>");
}

void AnalysisReport::writeTables(ReportTemplate &report, const WordTable &table, const SectionChoice &choice,
                                 const std::function<void()> &yield)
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
    QString rows;
    rows.reserve(ROWS_WRITTEN_AT_ONCE + 4 * 1024);
    for (const auto &section : sections) {
        if (section.chosen)
            writeTable(report, table, QLatin1String(section.heading), section.column, false, rows, yield);
    }
    const QStringList &custom = table.customHeadings();
    for (qsizetype i = 0; i < custom.size(); ++i) {
        writeTable(report, table, QStringLiteral("CUSTOM - ") + ReportTemplate::htmlEscape(custom.at(i)),
                   WordTable::FirstCustom + int(i), false, rows, yield);
    }
    writeTable(report, table, QStringLiteral("BODY TEXT"), WordTable::Body, true, rows, yield);
}
