#pragma once

#include "analyzer/cuttext.h"
#include "analyzer/separatorset.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TagPlaces;
class WordTable;

// Which sections' words are counted. A section that is not counted is
// still found and still cut out of the page text.
struct SectionChoice
{
    bool title = true;
    bool keywords = true;
    bool description = true;
    bool headings = true;
    bool alt = true;
};

// A custom section: the text between a start tag and the next end tag.
struct TagPair
{
    QString start;
    QString end;
};

// Finds the sections of a page's text, counts their words into the word
// table and cuts them out of the text, so that the body count does not
// count them again. The order is fixed, each step working on what the
// steps before it left: custom tag pairs, script blocks, the title, alt
// texts, headings, META tags. Tags and markers are found without regard to
// letter case.
//
// Accepted input: any text. Every search moves forward and every step
// ends: an unclosed pair, title or heading is left in the text uncounted,
// an unclosed alt quote or META tag ends its step, an unclosed script is
// cut to the end of the text. A cut removes exactly the tags and the text
// between them. Alt texts are counted but stay in the text. A section's
// words are those a reader sees (VisibleText): markup inside a section is
// dropped, character references decoded.
class SectionExtractor final
{
public:
    using Yield = std::function<void()>;

    SectionExtractor(WordTable &table, const SectionChoice &choice, Yield yield = {});

    // Looked at whenever the window gets its turn: once it holds, every
    // search finds nothing more, so each step ends where it is and the
    // page text is left part-way (the run that stopped drops it).
    void setStopped(std::function<bool()> stopped) { m_isStopped = std::move(stopped); }
    bool stopped() const { return m_stopped; }

    // All six steps. After the custom pairs the page is searched once for
    // every tag of the other steps, and shortened once, at the end.
    void extract(QString &page, const QList<TagPair> &pairs);

    // Each step on its own.
    void customPairs(QString &page, const QList<TagPair> &pairs);
    void scriptBlocks(QString &page);
    void title(QString &page);
    void altTexts(const QString &page);
    void headings(QString &page);
    void metaTags(QString &page);

    // The lower-case words of a text, split at the separators as it
    // stands (markup and references are not looked at here).
    static QStringList words(QStringView text, const SeparatorSet &separators);

private:
    // A section's text is an element's content (title, headings, custom
    // pairs: markup in it is dropped) or an attribute's value (alt texts,
    // META values: a "<" in it is text).
    enum class Source { Element, Attribute };

    // A tag found in the text a step sees: its first position and the
    // first kept one after it.
    struct Found
    {
        qsizetype start = -1; // -1: none
        qsizetype end = -1;
    };

    void countWords(QStringView text, int column, bool counted, Source source = Source::Element);
    void yield();
    // The needle, without regard to letter case, from the position on.
    qsizetype find(QStringView text, QStringView needle, qsizetype from);
    Found find(const CutText &text, const TagPlaces &places, QStringView needle, qsizetype from);
    // A step's cuts go into the text once it has searched to its end: a
    // step sees the text as the steps before it left it.
    void cut(CutText &text, TagPlaces &places, const QList<CutText::Range> &cuts);
    void takeHeadings(CutText &text, TagPlaces &places, QStringView startTag, QStringView endTag);

    void scriptBlocks(CutText &text, TagPlaces &places);
    void title(CutText &text, TagPlaces &places);
    void altTexts(CutText &text, TagPlaces &places);
    void headings(CutText &text, TagPlaces &places);
    void metaTags(CutText &text, TagPlaces &places);

    WordTable &m_table;
    SectionChoice m_choice;
    Yield m_yield;
    std::function<bool()> m_isStopped;
    bool m_stopped = false;
    SeparatorSet m_separators = SeparatorSet::strict();
    // Characters searched since the window last had a turn.
    qsizetype m_searched = 0;
};
