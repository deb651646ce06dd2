#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The word table of an analysis: one row per distinct lower-case word with
// its count in each section. Rows keep the order in which their words were
// first met until sortByBody(). Custom columns (one per tag pair heading)
// are added as pairs are found and stay for later analyses; clearRows()
// empties the table for the next one.
//
// Counts are plain ints: zero is the empty cell, a count of zero is never
// shown.
class WordTable final
{
public:
    // The count columns. Custom columns follow from FirstCustom on.
    enum Column { Body = 0, Title, Keywords, Description, Headings, Alt, FirstCustom };

    struct Row
    {
        QString word;
        QList<int> counts; // one per count column
        QString share;     // the body share as shown, empty without a body count
    };

    WordTable() = default;

    int columnCount() const { return FirstCustom + int(m_customHeadings.size()); }
    const QStringList &customHeadings() const { return m_customHeadings; }
    // The column headed so (start tag and end tag run together), added at
    // the right end when there is none yet.
    int customColumn(const QString &heading);

    void clearRows();
    // Adds one to the word's count in the column, with a new row at the end
    // for a word met for the first time.
    void count(const QString &word, int column);
    // A body word also adds to the body total, which the shares divide by.
    void countBody(const QString &word);
    // As `times` calls of countBody().
    void addBody(const QString &word, int times);
    // Room for this many rows in all.
    void reserve(qsizetype rows);
    int bodyTotal() const { return m_bodyTotal; }

    const QList<Row> &rows() const { return m_rows; }
    const Row *find(const QString &word) const;
    int cell(const QString &word, int column) const;

    // Removes the rows whose word equals an entry exactly (an entry with a
    // capital letter never matches a lower-case word). Returns how many.
    int removeWords(const QStringList &words);
    // Removes the numbers (as the locale writes them) and the number words
    // "one" to "trillion". Returns how many rows went.
    int removeNumbers();
    static bool isNumber(const QString &word);

    // Sets each row's share of the body total, "0.####" with the locale's
    // decimal point: 25. for one word in four, 33.3333 for one in three.
    void computeShares();
    static QString shareText(int count, int total);

    // Body count descending, rows without one last; rows of equal count
    // keep their order.
    void sortByBody();

private:
    void reindex();

    QStringList m_customHeadings;
    QList<Row> m_rows;
    QHash<QString, qsizetype> m_index;
    int m_bodyTotal = 0;
};
