/*
 * Runs an analysis and writes its report, with m_report carried through the three steps. begin()
 * makes it, count() fills it and end() finishes and releases it, so they must be called in that
 * order: the later two use it unchecked. An error from a step ends run() at once.
 */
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

// Defined here, where ReportTemplate is a complete type, as the unique_ptr needs to delete it.
PageAnalysis::~PageAnalysis() = default;

AnalyzerError PageAnalysis::run(QString &pageText, const PageAnalysisJob &job, const AnalyzerProgress &progress)
{
    if (const AnalyzerError e = begin(job))
        return e;
    if (const AnalyzerError e = count(pageText, job, progress))
        return e;
    return end();
}

AnalyzerError PageAnalysis::begin(const PageAnalysisJob &job)
{
    m_report = std::make_unique<ReportTemplate>(m_services);
    // The clock is handed over only here, so setClock() must be called before begin().
    if (m_clock)
        m_report->setClock(m_clock);
    return m_report->BeginReport(job.reportPath, AnalysisReport::title());
}

AnalyzerError PageAnalysis::count(QString &pageText, const PageAnalysisJob &job, const AnalyzerProgress &progress)
{
    ReportTemplate &report = *m_report;
    report.WriteReportHeading(AnalysisReport::heading(job.pageName));
    report.WriteReportDate();

    SectionExtractor sections(m_table, job.sections, progress.yield);
    sections.setStopped(progress.stopped);
    // Must precede the body count, which takes the text that the sections leave.
    sections.extract(pageText, job.tagPairs);
    if (sections.stopped())
        return analysisStopped();

    if (const AnalyzerError e = BodyCounter::count(pageText, copyPath(), m_table, job.body, progress))
        return e;
    // Stopped (or the program closed) while the page was counted: the
    // report is given up, and the file at its path stays as it was.
    if (progress.stopRequested())
        return analysisStopped();

    AnalysisReport::writeTables(report, m_table, job.sections, progress.yield);
    // Checked again because a stop during the tables would otherwise return success, and run()
    // would go on to end().
    if (progress.stopRequested())
        return analysisStopped();
    return {};
}

AnalyzerError PageAnalysis::end()
{
    const AnalyzerError e = m_report->EndReport();
    // Released also when EndReport() failed; another analysis starts with begin().
    m_report.reset();
    return e;
}
