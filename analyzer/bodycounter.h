#pragma once

#include "analyzer/analyzererror.h"
#include "analyzer/analyzerprogress.h"

#include <QString>
#include <QStringList>

class WordTable;

// The body count of an analysis: the page text left after the sections
// goes to the page copy, through the word-list conversion into the
// WordFile, and word by word into the table's "Body" column; then the
// ignore words and, on request, the numbers go, the shares are computed
// and the table is sorted by the body count. The copy stays for a look
// afterwards; the WordFile is deleted once read.
class BodyCounter final
{
public:
    struct Options
    {
        QStringList ignoreWords;
        bool ignoreNumbers = false;
    };

    static AnalyzerError count(const QString &pageText, const QString &copyPath, WordTable &table,
                               const Options &options, const AnalyzerProgress &progress = {});

    // Counts the words of a WordFile's text into the table.
    static void countWordFile(QStringView wordFile, WordTable &table);

private:
    static AnalyzerError writeCopy(const QString &pageText, const QString &copyPath, const AnalyzerProgress &progress);
    static AnalyzerError readWordFile(const QString &wordFilePath, WordTable &table, const AnalyzerProgress &progress);
};
