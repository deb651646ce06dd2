/*
 * Writes the submission report as HTML through a ReportTemplate, a piece at a time. The calls have
 * a fixed order: begin, then beginEngine, the URL rows and endEngine for each engine, and finally
 * end. m_tableOpen records whether an engine's table still waits for its closing tags, which lets
 * cancelled come at any point between begin and end.
 */
#include "promotion/submissionreport.h"

namespace {

QString esc(const QString &text)
{
    return ReportTemplate::htmlEscape(text);
}

} // namespace

SubmissionReport::SubmissionReport(const Services &services)
    : m_report(services)
{
}

ReportError SubmissionReport::begin(const QString &path)
{
    m_report.BeginReport(path, QStringLiteral("Submission Report"));
    m_report.WriteReportHeading(QStringLiteral("Submission Report<br>"));
    return m_report.WriteReportDate();
}

// Opens a table of three columns: the engine's name across all three, then the column titles.
// urlRow must write three cells to match, and the colspan here and in endEngine has to follow if a
// column is added.
void SubmissionReport::beginEngine(const QString &engine)
{
    const ReportStyle &style = m_report.style();
    const QString header = m_report.HeaderCellFont();
    m_report.line(QStringLiteral("<P><div align='center'><center><table ") + m_report.TableAttributes()
                  + QStringLiteral(" width='80%'><tr>"));
    m_tableOpen = true;
    m_report.line(QStringLiteral("<td colspan ='3' bgcolor='") + style.HcellBackgroundHEX + QStringLiteral("'>\r\n")
                  + header + QStringLiteral("<b>") + esc(engine) + QStringLiteral("</b></td></tr>"));
    m_report.line(QStringLiteral("<tr><td bgcolor='#808080'>\r\n") + header
                  + QStringLiteral("URL</td><td bgcolor='#808080'>\r\n") + header
                  + QStringLiteral("SUBMISSION</td><td bgcolor='#808080'>\r\n") + header
                  + QStringLiteral("NOTES</td></tr>"));
}

// The third cell depends on the outcome. A success gives the advice to submit again, so a
// `resubmit` of "4 weeks" ends the sentence with "in about 4 weeks."; a failure gives its reason
// instead.
void SubmissionReport::urlRow(const QString &url, const QString &engine, const QString &resubmit,
                              const SubmissionOutcome &outcome)
{
    const QString cell = QStringLiteral("<td bgcolor='") + m_report.style().ScellBackgroundHEX + QStringLiteral("'>")
                         + m_report.StandardCellFont();
    const QString result = outcome.ok ? QStringLiteral("OK") : QStringLiteral("FAILED");
    const QString advice = outcome.ok ? QStringLiteral("It is recommended that you re-submit this page to ") + esc(engine)
                                            + QStringLiteral(" in about ") + esc(resubmit) + u'.'
                                      : QStringLiteral("The submission did not go through: ") + esc(outcome.failure);
    m_report.line(QStringLiteral("<tr>") + cell + QStringLiteral("<a href='") + esc(url) + QStringLiteral("'>")
                  + esc(url) + QStringLiteral("</a></td>") + cell + result + QStringLiteral("</td>") + cell + advice
                  + QStringLiteral("</td></tr>"));
}

// Writes the notes as the last row and closes the table. After this a cancel notice needs no
// closing tags before it.
void SubmissionReport::endEngine(const QString &notes)
{
    m_report.line(QStringLiteral("<tr><td colspan='3'><Font size ='1' face='Verdana'><b>NOTES:</b> ") + esc(notes)
                  + QStringLiteral("</td></tr></font>"));
    m_report.line(QStringLiteral("</table></center></div><BR>"));
    m_tableOpen = false;
}

void SubmissionReport::cancelled()
{
    // A table left open would show the notice above it in a browser.
    if (m_tableOpen) {
        m_report.line(QStringLiteral("</table></center></div><BR>"));
        m_tableOpen = false;
    }
    // The notice only adds to the report. The rows written before it stay, and end is still needed
    // to finish the file.
    m_report.line(QStringLiteral(
        "<P align=center><b><u><font size=4 color=red>The submission was cancelled</font></u></b></p>"));
}

ReportError SubmissionReport::end()
{
    return m_report.EndReport();
}
