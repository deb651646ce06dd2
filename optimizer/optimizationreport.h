#pragma once

#include "optimizer/resultrow.h"

#include <QList>
#include <QString>
#include <QStringList>

struct ReportStyle;

// The tables of the Optimization Report: one for the user's page, one per
// engine with a link line and a header row for each result page, then the
// list of pages that could not be fetched. An engine that could not be
// asked gets its table with the reason and no rows; a result page that was
// not measured says so in place of its counts. Every text from a page or a
// server is escaped here; the style's values go in as stored.
class OptimizationReport final
{
public:
    // The heading's text after the template's opening.
    static QString heading(const QString &pageLocation);

    // The lines after the date line, up to the footer. A stopped run says
    // so above its tables.
    static QStringList tables(const ReportStyle &style, const QList<ResultRow> &rows, const QString &errorLog,
                              bool stopped = false);

    // One entry of the error list: the address, and why it failed.
    static QString errorEntry(const QString &url, int number, const QString &description);
};
