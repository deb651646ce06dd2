/*
 * Writes the outcome of a link check as an HTML report through one ReportTemplate. begin() opens
 * the report with its date and heading; finish() later appends a table of failed nodes and a table
 * of missing titles, then ends the report. begin() has to come first, since finish() only adds to
 * what it opened.
 */
#include "linkcheck/linkreport.h"

#include "linkcheck/linktree.h"

LinkReport::LinkReport(const Services &services)
    : m_report(services)
{
}

ReportError LinkReport::begin(const QString &path, const QString &startUrl)
{
    m_report.BeginReport(path, QStringLiteral("Link Check"));
    // This report has its date line above its heading.
    m_report.WriteReportDate();
    return m_report.WriteReportHeading(QStringLiteral("Link Checker Report for<BR>")
                                       + ReportTemplate::htmlEscape(startUrl) + QStringLiteral("</b></font></p>"));
}

// The text goes in as markup, unescaped, so that a caller can put tags such as a line break in a
// cell. Callers therefore escape page text and addresses themselves.
QString LinkReport::cell(const QString &text) const
{
    return QStringLiteral("<td bgcolor='") + m_report.style().ScellBackgroundHEX + QStringLiteral("'>")
           + m_report.StandardCellFont() + text + QStringLiteral("</td>");
}

ReportError LinkReport::finish(const LinkTree &tree, const QStringList &missingTitles)
{
    const ReportStyle &style = m_report.style();
    const auto headerCell = [&](const QString &heading) {
        m_report.line(QStringLiteral("<td bgcolor='") + style.HcellBackgroundHEX + QStringLiteral("'>\r\n")
                      + m_report.HeaderCellFont() + QStringLiteral("<b>") + heading + QStringLiteral("</td>"));
    };

    m_report.line(QStringLiteral("<div align='center'><center><table ") + m_report.TableAttributes()
                  + QStringLiteral("><tr>"));
    headerCell(QStringLiteral("Page"));
    headerCell(QStringLiteral("Missing Link"));
    m_report.line(QStringLiteral("</p></b></font></tr>"));
    // Node numbers start at 1, so the loop includes count() itself.
    for (int i = 1; i <= tree.count(); ++i) {
        const LinkNode &node = tree.node(i);
        if (node.image != QLatin1String("error"))
            continue;
        // A parent of 0 means a top node; it has no parent to look up, and its first cell stays
        // empty.
        const QString parentKey = node.parent > 0 ? tree.node(node.parent).key : QString();
        // Text and reason are escaped separately so that the break between them stays a tag:
        // "a.html" with reason "404" gives "a.html<BR>(404)".
        QString missing = ReportTemplate::htmlEscape(node.text);
        // Why it failed: the status the server answered, or why it could
        // not be reached.
        if (!node.reason.isEmpty())
            missing += QStringLiteral("<BR>(") + ReportTemplate::htmlEscape(node.reason) + u')';
        m_report.line(QStringLiteral("<tr>") + cell(ReportTemplate::htmlEscape(parentKey)) + cell(missing)
                      + QStringLiteral("</tr>"));
    }
    m_report.line(QStringLiteral("</table></center></div>\r\n"));

    m_report.line(QStringLiteral("<BR><p align=center><div align='center'><center><table ")
                  + m_report.TableAttributes() + QStringLiteral("><tr>"));
    headerCell(QStringLiteral("Missing Titles"));
    m_report.line(QStringLiteral("</p></b></font></tr>"));
    for (const QString &url : missingTitles) {
        // Empty entries get no row.
        if (!url.isEmpty())
            m_report.line(QStringLiteral("<tr>") + cell(ReportTemplate::htmlEscape(url)) + QStringLiteral("</tr>"));
    }
    m_report.line(QStringLiteral("</table></center></div>\r\n"));
    return m_report.EndReport();
}
