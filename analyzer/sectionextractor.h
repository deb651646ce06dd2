#pragma once

#include "analyzer/separatorset.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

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

    void extract(QString &page, const QList<TagPair> &pairs);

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

    void countWords(QStringView text, int column, bool counted, Source source = Source::Element);
    void yield();
    // The needle, without regard to letter case, from the position on.
    qsizetype find(QStringView text, QStringView needle, qsizetype from);
    // Finds every place of the needles in the text at once, on several
    // threads, for the finds of one step: a step changes the text only
    // behind the place it has searched to, until its cutter finishes.
    void indexNeedles(QStringView text, std::initializer_list<QStringView> needles);
    void dropIndex() { m_indexed.clear(); }

    struct Indexed
    {
        QString needle;
        QList<qsizetype> places;
    };

    WordTable &m_table;
    SectionChoice m_choice;
    Yield m_yield;
    std::function<bool()> m_isStopped;
    bool m_stopped = false;
    SeparatorSet m_separators = SeparatorSet::strict();
    // Characters searched since the window last had a turn.
    qsizetype m_searched = 0;
    QList<Indexed> m_indexed;
};
