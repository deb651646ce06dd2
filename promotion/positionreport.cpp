/*
 * Builds the report's HTML as strings and writes nothing itself; PositionRun passes the results to
 * the report line by line. The order matters, because pieces leave tags open for later ones: the
 * heading and its lines come first, then for each URL and term a table head, the engine rows and
 * the table end. No state is kept between calls, so colours, fonts and row values arrive as
 * arguments.
 */
#include "promotion/positionreport.h"

#include "frame/reportstyle.h"
#include "frame/reporttemplate.h"

namespace {

const QString CRLF = QStringLiteral("\r\n");

QString escaped(const QString &text)
{
    return ReportTemplate::htmlEscape(text);
}

// Leaves the cell open: the caller adds the content and the closing td.
QString cellOpening(const ReportStyle &style)
{
    return QStringLiteral("<td bgcolor='") + style.ScellBackgroundHEX + QStringLiteral("'>")
           + ReportTemplate::StandardCellFont(style);
}

// The standard cell font in size 1, for the rows of advice that span the
// table.
QString smallCellFont(const ReportStyle &style)
{
    return QStringLiteral("<p align='Center'><font color='") + style.ScellTextHEX
           + QStringLiteral("' size='1' face='") + style.StandardFontName + QStringLiteral("'>");
}

// The text goes in as markup, so callers escape outside values first. The cell spans both columns
// of the table that tableHead opens.
QString spanningRow(const ReportStyle &style, const QString &text)
{
    return QStringLiteral("<tr><td colspan = '2' bgcolor='") + style.ScellBackgroundHEX + QStringLiteral("'>")
           + smallCellFont(style) + text + QStringLiteral("</td></tr>");
}

// Both arguments are finished HTML, since the first may hold the link from pageLink; escaping them
// here would show its tags as text.
QString engineRow(const ReportStyle &style, const QString &first, const QString &second)
{
    return QStringLiteral("<tr>") + cellOpening(style) + first + QStringLiteral("</td>") + cellOpening(style)
           + second + QStringLiteral("</td></tr>");
}

// Takes the raw engine name and escapes it itself. Passing a name already escaped would do it
// twice, and "A&B" would appear on the page as "A&amp;B". The caption is inserted as it is, so it
// has to be fixed wording.
QString pageLink(const QString &engine, const QString &pageUrl, const QString &caption)
{
    return escaped(engine) + QStringLiteral("<br><a href='") + escaped(pageUrl)
           + QStringLiteral("'><font size = '1'>[") + caption + QStringLiteral("]</font></a>");
}

} // namespace

QString PositionReport::heading()
{
    return QStringLiteral("Position Analysis Report for <br>");
}

// Gives one line per URL and then the depth line, which is the only one when the list is empty.
// The depth appears as typed, not as counted with: for "2.5" the report says 2.5, while
// PositionCounter::depthNumber rounds it to 2.
QStringList PositionReport::headingLines(const QStringList &urls, const QString &depthText)
{
    QStringList lines;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        // Commas separate the URLs, so the last one ends in a blank instead.
        const bool last = i == urls.size() - 1;
        lines.append(QStringLiteral("<font size = '2'>") + escaped(urls.at(i))
                     + (last ? QStringLiteral(" </font>") : QStringLiteral(", </font>")));
    }
    lines.append(QStringLiteral("<br>(Check upto ") + escaped(depthText) + QStringLiteral(" positions deep)"));
    return lines;
}

// The four lines must be written together and in this order: the first ends with an open row that
// the second fills and closes. The table itself stays open for the engine rows until tableEnd.
QStringList PositionReport::tableHead(const ReportStyle &style, const QString &url, const QString &term)
{
    const QString headerFont = ReportTemplate::HeaderCellFont(style);
    const QString headerCell = QStringLiteral("<td bgcolor='") + style.HcellBackgroundHEX + QStringLiteral("'>") + CRLF;
    // The term row has a fixed grey background, so a change to the style's header colour reaches
    // the URL and column rows but not this one.
    return {
        QStringLiteral("<P><div align='center'><center><table ") + ReportTemplate::TableAttributes(style)
            + QStringLiteral(" width='80%'><tr>"),
        QStringLiteral("<td colspan ='2' bgcolor='") + style.HcellBackgroundHEX + QStringLiteral("'>") + CRLF
            + headerFont + QStringLiteral("<b><a href=\"") + escaped(url) + QStringLiteral("\">") + escaped(url)
            + QStringLiteral("</a></b></td></tr>"),
        QStringLiteral("<tr><td colspan = '2' bgcolor='#808080'>") + CRLF + headerFont
            + QStringLiteral("Searched against ") + escaped(term) + QStringLiteral("</td></tr>"),
        QStringLiteral("<tr>") + headerCell + headerFont + QStringLiteral("<b>SEARCH ENGINE</b></td>") + headerCell
            + headerFont + QStringLiteral("<b>POSITION</b></td></tr>"),
    };
}

QString PositionReport::tableEnd()
{
    return QStringLiteral("</table></center></div><BR><BR>");
}

// Chooses the wording and shape of one engine's row: two cells for a result, or one spanning cell
// for advice. Only some fields matter to each kind, and pageUrl must be set for the kinds that
// carry a link.
QString PositionReport::row(const ReportStyle &style, const RowValues &v)
{
    // For the rows that insert the name directly; those using pageLink pass v.engine, which is
    // escaped there.
    const QString engine = escaped(v.engine);
    switch (v.row) {
    case Row::Position:
        // resultCount already includes the engine's correction here, so it is printed unchanged as
        // the position.
        return engineRow(style, pageLink(v.engine, v.pageUrl, QStringLiteral("click here to view results")),
                         QString::number(v.resultCount));
    case Row::NoResults:
        return engineRow(style, pageLink(v.engine, v.pageUrl, QStringLiteral("click here to view actual page")),
                         QStringLiteral("Your search produced no results on this search engine."));
    case Row::Inconsistent:
        return spanningRow(style,
                           QStringLiteral("There was an inconsistency with the ") + engine
                               + QStringLiteral(" results. Tarnwick is unable to tell you the exact position. "
                                                "Numerous reasons could have caused this problem, and we would "
                                                "suggest you try this Position Analysis once again before "
                                                "updating your copy of Tarnwick."));
    case Row::ChangedLayout:
        return spanningRow(style,
                           engine
                               + QStringLiteral(" appears to have modified the way it returns results.  Whilst your "
                                                "page is in the first page of results, Tarnwick cannot tell you the "
                                                "exact position. Once the rest of this analysis is complete, please "
                                                "proceed to 'UPDATE' your copy of Tarnwick."));
    case Row::NotFound:
        return engineRow(style, engine,
                         QStringLiteral("This URL was not found in the top ") + escaped(v.depthText)
                             + QStringLiteral(" results."));
    // Here resultCount is the total over all pages fetched. With a depth of 50 and pages adding
    // 10, 7 and 0 results, the row says 17.
    case Row::EndOfResults:
        return engineRow(style, pageLink(v.engine, v.pageUrl, QStringLiteral("click here to view actual page")),
                         QStringLiteral("This URL was not found in the ") + QString::number(v.resultCount)
                             + QStringLiteral(" results this engine returned."));
    case Row::RequestFailed:
        return engineRow(style, pageLink(v.engine, v.pageUrl, QStringLiteral("click here to view actual page")),
                         QStringLiteral("The search could not be completed: ") + escaped(v.failure));
    // PositionRun writes this row before any request is made, so there is no page address to link
    // to.
    case Row::NoDefinitions:
        return spanningRow(style, QStringLiteral("Tarnwick has no search definitions for ") + engine
                                      + QStringLiteral(". Please proceed to 'UPDATE' your copy of Tarnwick."));
    }
    // Reached only by a value outside the enumeration, since each Row has a case that returns.
    // Without a default label, compilers can warn when a new Row is not handled.
    return {};
}
