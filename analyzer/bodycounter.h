#pragma once

#include "analyzer/analyzererror.h"
#include "analyzer/analyzerprogress.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class WordTable;

// Body words and how often each came, in the order they first came.
using WordCounts = QList<std::pair<QString, int>>;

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
    // The body words of the page text as its WordFile gives them.
    static AnalyzerError countWords(const QString &pageText, WordCounts &counts, const AnalyzerProgress &progress = {});

    // Calls `take` with each word of a WordFile's text (`word` is the
    // buffer it comes in).
    template<typename Take>
    static void eachWord(QStringView wordFile, QString &word, Take take)
    {
        qsizetype start = 0;
        const char16_t *const text = wordFile.utf16();
        const qsizetype size = wordFile.size();
        while (start < size) {
            // Lines end in CR LF; a token holds neither CR nor LF. Lines
            // are a word long: a walk to the LF costs less than a search
            // call for each.
            qsizetype end = start;
            while (end < size && text[end] != u'\n')
                ++end;
            wordOf(wordFile.sliced(start, end - start), word);
            if (!word.isEmpty())
                take(word);
            start = end + 1;
        }
    }

private:
    static void wordOf(QStringView line, QString &word);
    static AnalyzerError writeCopy(const QString &pageText, const QString &copyPath, const AnalyzerProgress &progress);
};
