#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The six counts of one term entry on one page. Zero means nothing found;
// the result table shows it as an empty cell.
struct TermCounts
{
    int body = 0;
    int title = 0;
    int keywords = 0;
    int description = 0;
    int headings = 0;
    int alt = 0;

    bool operator==(const TermCounts &) const = default;
};

struct MeasureProgress
{
    // The word list's conversion: a new percentage, 0 to 100.
    std::function<void(int percent)> reading;
    // Lets the window repaint now and then.
    std::function<void()> yield;
};

// Measures how often each term entry occurs in each section of a page:
// the title, the META keywords and description, the headings (levels 1 to
// 6), the alt texts of images, and the body text. The user's page and the
// competing pages are measured alike, so their figures compare.
//
// Accepted input: any text. Script and style blocks are cut out first (an
// unclosed one runs to the end of the page); the title and the heading
// texts are cut out once counted, so the body does not count them again;
// META tags are cut out; alt texts stay in place and go with their tags.
// A section's text is counted as shown: tags dropped, references decoded.
// Titles, headings and alt texts count every occurrence, also inside
// longer words; the body counts whole words of the word list, and a term
// of several words as those words in a row.
class PageMeasurer final
{
public:
    static QList<TermCounts> measure(QString page, const QStringList &entries, const MeasureProgress &progress = {});

    // The steps, each on what the steps before it left (tests).
    static void title(QString &page, const QStringList &entries, QList<TermCounts> &counts);
    static void altTexts(const QString &page, const QStringList &entries, QList<TermCounts> &counts,
                         const MeasureProgress &progress = {});
    static void headings(QString &page, const QStringList &entries, QList<TermCounts> &counts,
                         const MeasureProgress &progress = {});
    static void metaTags(QString &page, const QStringList &entries, QList<TermCounts> &counts,
                         const MeasureProgress &progress = {});
    static void body(const QString &page, const QStringList &entries, QList<TermCounts> &counts,
                     const MeasureProgress &progress = {});
};
