#pragma once

#include <QString>
#include <QStringList>

struct ReportStyle;

// The lines of the Position Analysis Report that the tool writes between
// the report frame's head and footer: the heading with the URLs, one table
// per URL and term, one row per engine. Texts from outside (URLs, terms,
// engine names, server answers) are escaped here.
class PositionReport final
{
public:
    enum class Row {
        Position,      // the position found, with a link to the result page
        NoResults,     // the engine found nothing for the term
        Inconsistent,  // the URL is there, but no result stands before it
        ChangedLayout, // the page holds neither the URL nor a result marker
        NotFound,      // not within the depth asked for
        EndOfResults,  // the engine returned fewer results than the depth
        RequestFailed, // the result page could not be fetched
        NoDefinitions, // the definitions file has nothing for the engine
    };

    struct RowValues
    {
        Row row = Row::Position;
        QString engine;
        QString pageUrl;    // of the last request
        int resultCount = 0;
        QString depthText;  // the depth box as typed
        QString failure;    // why the request failed
    };

    // The heading text (for the frame's heading line) and the lines after
    // it: the URLs and the depth.
    static QString heading();
    static QStringList headingLines(const QStringList &urls, const QString &depthText);
    // The opening of the table of one URL and term: URL row, term row,
    // column row.
    static QStringList tableHead(const ReportStyle &style, const QString &url, const QString &term);
    static QString tableEnd();
    static QString row(const ReportStyle &style, const RowValues &values);
};
