/*
 * Turns the run's flat list of result rows into the HTML of nested tables, one string per piece,
 * for the caller to write out in order. tables walks the rows once and compares each with the page
 * and engine of the row before it, which decides whether to open a table, add a link line and
 * header, or add data cells alone. Rows of one page, and pages of one engine, must therefore be
 * adjacent. The helpers return fragments whose row tags fit together only in the order used there.
 */
#include "optimizer/optimizationreport.h"

#include "frame/reportstyle.h"
#include "frame/reporttemplate.h"

namespace {

// Also used inside a single list entry, so one entry can span two lines of the written report.
const QString CRLF = QStringLiteral("\r\n");

QString esc(const QString &text)
{
    return ReportTemplate::htmlEscape(text);
}

QString headerFont(const ReportStyle &style)
{
    return QStringLiteral("<p align='Center'><font color='") + style.HcellTextHEX + QStringLiteral("' size='")
           + style.HeaderFontSize + QStringLiteral("' face='") + style.HeaderFontName + QStringLiteral("'><b>");
}

QString openingLine(const ReportStyle &style)
{
    // The div, the centring and the table stay open here; tableEnd closes them, so each call needs
    // one matching tableEnd.
    return QStringLiteral("<P><div align='center'><center><table border='") + style.BorderWidth
           + QStringLiteral("' width='85%' cellpadding='") + style.CellPadding + QStringLiteral("' cellspacing='")
           + style.CellSpacing + QStringLiteral("'>");
}

// A line across the table: a link to the page, or the text alone where
// there is no page to link to.
QString linkLine(const ReportStyle &style, const QString &target, const QString &text)
{
    // Starts at the cell, not the row: the caller puts the row's opening tag in front, while the
    // closing tag is written here.
    QString line = QStringLiteral("<td colspan ='7' bgcolor='WHITE'>") + CRLF + headerFont(style);
    if (target.isEmpty())
        return line + esc(text) + QStringLiteral("</td></tr>");
    return line + QStringLiteral("<a href='") + esc(target) + QStringLiteral("'>") + esc(text)
           + QStringLiteral("</a></td></tr>");
}

QString engineLine(const ReportStyle &style, const QString &engine)
{
    return QStringLiteral("<tr><td colspan ='7' bgcolor='WHITE'>") + CRLF + QStringLiteral("<p align='Center'><font color='BLACK' size='")
           + style.HeaderFontSize + QStringLiteral("' face='") + style.HeaderFontName + QStringLiteral("'><b>")
           + esc(engine) + QStringLiteral("</td></tr>");
}

// Seven cells, matching the colspan of 7 in the link and engine lines. leadingRow is true when the
// caller has not opened the row yet; it is false where the preceding link line already ended with
// an opening row tag.
QStringList headerCells(const ReportStyle &style, bool leadingRow)
{
    QStringList lines;
    const QString cell = QStringLiteral("<td bgcolor='#808080'>") + CRLF + headerFont(style);
    const char *names[] = {"Search Term", "Body", "Title", "Keywords", "Description", "Headings"};
    for (const char *name : names)
        lines << cell + QString::fromLatin1(name) + QStringLiteral("</td>");
    lines << cell + QStringLiteral("Alt</b></td></tr>");
    if (leadingRow)
        lines.first().prepend(QStringLiteral("<tr>"));
    return lines;
}

QString countText(int count)
{
    // A count of 3 gives "3&nbsp;", while zero or less gives the space alone, so the cell still
    // has content but shows no number.
    return (count > 0 ? QString::number(count) : QString()) + QStringLiteral("&nbsp;");
}

QStringList dataCells(const ReportStyle &style, const ResultRow &row)
{
    const QString cell = QStringLiteral("<td bgcolor='") + style.ScellBackgroundHEX + QStringLiteral("'>") + CRLF
                         + ReportTemplate::StandardCellFont(style);
    QStringList lines;
    lines << QStringLiteral("<tr>") + cell + esc(row.term) + QStringLiteral("</td>");
    // The term's cell plus one cell spanning six columns fills the same seven columns as a
    // measured row.
    if (row.notMeasured) {
        lines << QStringLiteral("<td colspan='6' bgcolor='") + style.ScellBackgroundHEX + QStringLiteral("'>") + CRLF
                     + ReportTemplate::StandardCellFont(style) + QStringLiteral("not measured</td></tr>");
        return lines;
    }
    const TermCounts &c = row.counts;
    // The order must follow the names in headerCells, with alt last because its cell also closes
    // the row; nothing else ties a number to its heading.
    for (int count : {c.body, c.title, c.keywords, c.description, c.headings})
        lines << cell + countText(count) + QStringLiteral("</td>");
    lines << cell + countText(c.alt) + QStringLiteral("</td></tr>");
    return lines;
}

// Rows of one page stand together; a no-results row is a page of its own.
QString pageKey(const ResultRow &row, qsizetype index)
{
    // The prefixes keep the two numberings apart: block 5 and row 5 are different pages. Result
    // rows share their block's key, one row per term, whereas the kinds that break out get the row
    // index and so never join a neighbour.
    switch (row.kind) {
    case ResultRow::Kind::OwnPage: return QStringLiteral("own");
    case ResultRow::Kind::Result: return QStringLiteral("block %1").arg(row.block);
    case ResultRow::Kind::NoResults:
    case ResultRow::Kind::MarkerMissing:
    case ResultRow::Kind::EngineFailed: break;
    }
    return QStringLiteral("row %1").arg(index);
}

// The page line's target and text.
std::pair<QString, QString> pageLink(const ResultRow &row)
{
    // For EngineFailed, page holds the reason and not an address, so it becomes the text and the
    // target stays empty. MarkerMissing keeps its target, so the reader can open the search page
    // itself.
    switch (row.kind) {
    case ResultRow::Kind::OwnPage: return {row.page, row.page};
    case ResultRow::Kind::Result:
        return {row.page, QStringLiteral("Position %1").arg(row.position)
                              + (row.duplicate ? QStringLiteral(" - duplicate") : QString())};
    case ResultRow::Kind::NoResults: return {QString(), QStringLiteral("No results")};
    case ResultRow::Kind::MarkerMissing: return {row.page, QStringLiteral("No results")};
    case ResultRow::Kind::EngineFailed: return {QString(), row.page};
    }
    return {};
}

// A table ends with the centring its opening line began.
QString tableEnd()
{
    return QStringLiteral("</table></center></div>");
}

} // namespace

QString OptimizationReport::heading(const QString &pageLocation)
{
    return QStringLiteral("Optimization Report for<br><a href='") + esc(pageLocation) + QStringLiteral("'>")
           + esc(pageLocation) + QStringLiteral("</a>");
}

QStringList OptimizationReport::tables(const ReportStyle &style, const QList<ResultRow> &rows, const QString &errorLog,
                                      bool stopped)
{
    QStringList lines;
    if (stopped) {
        lines << QStringLiteral("<p align='center'><font size='3'><b>The run was stopped before it was complete.</b>"
                                "</font></p>");
    }
    QString lastPage;
    QString lastEngine;
    // With two terms, rows 0 and 1 are the user's page, rows 2 and 3 an engine's first result,
    // rows 4 and 5 its second. Row 0 opens a table, row 2 closes it and opens the engine's, row 4
    // adds a link line and header to that table, and rows 1, 3 and 5 add data cells alone.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ResultRow &row = rows.at(i);
        const QString page = pageKey(row, i);
        const auto [target, text] = pageLink(row);
        // Needs an earlier row, because it begins by closing the table that row left open. The
        // continue skips the header and data cells.
        if (row.kind == ResultRow::Kind::EngineFailed && i > 0) {
            // No page of this engine was had: its table holds the reason
            // alone.
            lines << tableEnd() << openingLine(style) << engineLine(style, row.engineName);
            lines << QStringLiteral("<tr>") + linkLine(style, target, text);
            lastPage = page;
            // Cleared so that a following row with a named engine starts a table of its own
            // instead of continuing this one.
            lastEngine = QString();
            continue;
        }
        if (i == 0) {
            lines << openingLine(style) + QStringLiteral("<tr>");
            // The user's own page has no search engine to name, so its table goes straight to the
            // link line.
            if (row.kind != ResultRow::Kind::OwnPage)
                lines << engineLine(style, row.engineName);
            lines << linkLine(style, target, text) + QStringLiteral("<tr>");
            lines << headerCells(style, false);
        } else if (page == lastPage) {
            // Another entry of the same page.
        } else if (row.engineName == lastEngine) {
            // Same engine, next page: the table stays open, and the trailing row tag is the one
            // headerCells relies on when called with false.
            lines << QStringLiteral("<tr>") + linkLine(style, target, text) + QStringLiteral("<tr>");
            lines << headerCells(style, false);
        } else {
            lines << tableEnd() << openingLine(style) << engineLine(style, row.engineName);
            lines << QStringLiteral("<tr>") + linkLine(style, target, text);
            lines << headerCells(style, true);
        }
        lines << dataCells(style, row);
        lastPage = page;
        lastEngine = row.engineName;
    }
    lines << tableEnd();
    if (!errorLog.isEmpty()) {
        // The log goes in unescaped because it is already HTML: errorEntry escaped its texts and
        // added the breaks, and escaping again would show those tags to the reader.
        lines << QStringLiteral("<center><b><font size='3'>The following errors occured during this process...</b>"
                                "</font><BR><font size='1'>")
                     + errorLog + QStringLiteral("</font></center>");
    }
    return lines;
}

QString OptimizationReport::errorEntry(const QString &url, int number, const QString &description)
{
    // The closing breaks let entries be joined end to end into one log without a separator.
    return esc(url) + QStringLiteral(" was not processed.<BR>Error number ") + QString::number(number)
           + QStringLiteral(", ") + esc(description) + QStringLiteral("<BR><BR>");
}
