#pragma once

#include "optimizer/pagemeasurer.h"

#include <QString>

// One row of the result table: a term entry on one page. The run keeps the
// rows in the order it adds them, and the report is written from them in
// that order, however the table on screen is sorted.
struct ResultRow
{
    enum class Kind {
        OwnPage,       // the user's page
        Result,        // a page an engine listed
        NoResults,     // the engine found nothing (or gave no link)
        MarkerMissing, // the engine's page did not look as its definitions say
        EngineFailed,  // the engine could not be asked; page holds the reason
    };

    Kind kind = Kind::OwnPage;
    QString term;   // "Search Term"
    QString page;   // "Page"
    QString engine; // "Search Engine"
    // The engine's name as listed (the user's page: "------"): the report
    // gives each engine a table of its own.
    QString engineName;
    int position = 0;  // 1 to 5 for a result
    int block = -1;    // the harvested link this row belongs to
    bool duplicate = false;
    // A result page that the run did not measure (it could not be had, or
    // the run was stopped first): its empty counts mean nothing.
    bool notMeasured = false;
    TermCounts counts;
};
