#pragma once

#include "analyzer/analyzererror.h"
#include "analyzer/analyzerprogress.h"
#include "analyzer/bodycounter.h"
#include "analyzer/sectionextractor.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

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
class PageAnalysis final
{
public:
    PageAnalysis(const Services &services, WordTable &table);

    // Fixes the report's date line (tests).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    AnalyzerError run(QString &pageText, const PageAnalysisJob &job, const AnalyzerProgress &progress = {});

    // The temporary files in the Resources folder.
    QString copyPath() const;
    QString temporaryReportPath() const;

private:
    const Services &m_services;
    WordTable &m_table;
    std::function<QDateTime()> m_clock;
};
