#include "analyzer/pageanalysis.h"

#include "analyzer/analysisreport.h"
#include "analyzer/wordtable.h"
#include "frame/reporttemplate.h"
#include "platform/apppaths.h"
#include "platform/services.h"

PageAnalysis::PageAnalysis(const Services &services, WordTable &table)
    : m_services(services)
    , m_table(table)
{
}

QString PageAnalysis::copyPath() const
{
    return m_services.paths.resourceFile(QStringLiteral("tmp_stripfile.dat"));
}

QString PageAnalysis::temporaryReportPath() const
{
    return m_services.paths.resourceFile(QStringLiteral("tmp_analysis.html"));
}

AnalyzerError PageAnalysis::run(QString &pageText, const PageAnalysisJob &job, const AnalyzerProgress &progress)
{
    ReportTemplate report(m_services);
    if (m_clock)
        report.setClock(m_clock);
    if (const ReportError e = report.BeginReport(job.reportPath, AnalysisReport::title()))
        return e;
    report.WriteReportHeading(AnalysisReport::heading(job.pageName));
    report.WriteReportDate();

    SectionExtractor sections(m_table, job.sections, progress.yield);
    sections.extract(pageText, job.tagPairs);

    if (const AnalyzerError e = BodyCounter::count(pageText, copyPath(), m_table, job.body, progress))
        return e;
    // The program closed while the page was counted: the report is given
    // up, and the file at its path stays as it was.
    if (progress.stopRequested())
        return {AnalyzerProgress::Stopped, QStringLiteral("The analysis was stopped.")};

    AnalysisReport::writeTables(report, m_table, job.sections, progress.yield);
    return report.EndReport();
}
