#pragma once

#include "analyzer/sectionextractor.h"

#include <QString>

#include <functional>

class ReportTemplate;
class WordTable;

// The Analysis Report's own parts inside the common report frame: its
// title, its heading and one table per section, the body last. Tables list
// the rows in the word table's order. Words, custom headings and the page
// name come from outside and are escaped.
class AnalysisReport final
{
public:
    static QString title() { return QStringLiteral("Analysis Report"); }
    // The heading's text after the frame's opening; it names the page as
    // the user typed it, as a link.
    static QString heading(const QString &page);
    // The section tables (those chosen, then one per custom column) and
    // the "BODY TEXT" table. The window gets a turn now and then through
    // the yield.
    static void writeTables(ReportTemplate &report, const WordTable &table, const SectionChoice &choice,
                            const std::function<void()> &yield = {});
};
