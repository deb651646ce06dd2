#pragma once

#include <QList>
#include <QString>

#include <optional>

// One word of a page's META keywords and how often the page names it.
struct KeywordCount
{
    QString word;
    int count = 0;

    friend bool operator==(const KeywordCount &, const KeywordCount &) = default;
};

// One "<meta" tag of a page: from its "<" up to and including the first ">"
// after it.
struct MetaTag
{
    qsizetype start = -1;
    qsizetype length = 0;
    QString text;

    qsizetype end() const { return start + length; }
    // The tag's name (or http-equiv) attribute is keywords (or
    // description), in any case and quoting; that is how both the reader
    // and the copy builder tell a keywords or description tag.
    bool namesKeywords() const;
    bool namesDescription() const;
    // The text after the first content=" up to the next double quote in the
    // tag; nothing when the tag has no content=" or no closing quote.
    std::optional<QString> contentValue() const;
};

struct MetaReading
{
    // The words in the order of their first occurrence, with their counts
    // over every keywords tag of the page.
    QList<KeywordCount> keywords;
    // The content of the last description tag; nothing when there is none.
    std::optional<QString> description;
};

// Reads the META keywords and description of a page's text. A tag counts
// as a keywords or description tag by its name attribute;
// its value must be written as content=" ... ", with no blanks around the
// equals sign. Letter case is ignored in every search; the words come out
// in lower case.
namespace MetaReader {

// The next tag at or after position from; start -1 when there is none or
// when the last "<meta" has no ">" after it.
MetaTag nextTag(const QString &text, qsizetype from);

MetaReading read(const QString &pageText);

// Cuts a keywords value into words and adds them to words: the characters
// that separate words (those whose Windows-1252 codes are 34 to 47, 58 to
// 63, 91 to 96, 123 to 162 and 164 to 187) become blanks, the text is cut
// at white space, and each part is counted in lower case.
void addKeywords(const QString &value, QList<KeywordCount> &words);
bool isSeparator(QChar c);

// The words by count, the highest first, compared as numbers; words of
// equal count keep their order.
QList<KeywordCount> byCount(QList<KeywordCount> words);

// Every line feed that does not follow a carriage return gets one; a lone
// carriage return stays as it is.
QString withCrLf(const QString &text);

} // namespace MetaReader
