#pragma once

#include "analyzer/analyzererror.h"
#include "analyzer/analyzerprogress.h"
#include "analyzer/bodycounter.h"
#include "analyzer/sectionextractor.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class ReportTemplate;
class WordTable;
struct Services;

// What one analysis works with once the page is in hand.
struct PageAnalysisJob
{
    QString pageName;   // the page box's text, named in the report heading
    QString reportPath; // the saved report, or the temporary one
    SectionChoice sections;
    QList<TagPair> tagPairs;
    BodyCounter::Options body;
};

// An analysis from the page text to the finished report: the report's
// head, the sections, the body count, the tables and the footer. The word
// table keeps what was counted also when a step fails; the report file
// appears only when it is complete.
//
// run() does it all; a run that keeps the window live calls the three
// steps itself: begin() on the window's thread (it reads the report style
// and may show a message), count() anywhere (it touches only the page
// text, the word table, the report file and the temporary files, so a
// worker thread may do it), end() once count() has returned.
class PageAnalysis final
{
public:
    PageAnalysis(const Services &services, WordTable &table);
    ~PageAnalysis();
    Q_DISABLE_COPY_MOVE(PageAnalysis)

    // Fixes the report's date line (tests).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    AnalyzerError run(QString &pageText, const PageAnalysisJob &job, const AnalyzerProgress &progress = {});

    // The report's style, pictures and file, opened at the job's path.
    AnalyzerError begin(const PageAnalysisJob &job);
    // The report's heading, the sections, the body count and the tables.
    // Ends with analysisStopped() when the progress says so, the report
    // then given up.
    AnalyzerError count(QString &pageText, const PageAnalysisJob &job, const AnalyzerProgress &progress = {});
    // The footer: the report file appears at its path now.
    AnalyzerError end();

    // The temporary files in the Resources folder.
    QString copyPath() const;
    QString temporaryReportPath() const;

private:
    const Services &m_services;
    WordTable &m_table;
    std::function<QDateTime()> m_clock;
    std::unique_ptr<ReportTemplate> m_report;
};
