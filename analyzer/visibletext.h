#pragma once

#include <QString>
#include <QtGlobal>
#include <QStringView>

// What a reader sees of a piece of a page: the text of an element with its
// markup left out, or an attribute's value, with the character references
// decoded (see HtmlEntities). The sections of a page (title, headings,
// custom pairs, alt texts, META values) are counted from this text, as the
// body is counted from the word list, so that no tag, attribute or
// reference is counted as a word.
//
// Accepted input: any text. In an element's text "<" opens a tag up to the
// next ">" (an unclosed one hides the rest); a tag that starts a line or a
// cell (<br>, <p>, <td>, ...) leaves a blank, other tags nothing, so
// "Built-in<a href=x>¶</a>" reads "Built-in¶" and "one<br>two" reads
// "one two"; the content of <style> and <script> is left out.
namespace VisibleText {

QString ofElement(QStringView html);
// An attribute's value: a "<" in it is text.
QString ofAttribute(QStringView value);

// Whether the tag named so (any case, at most 10 characters) shows on a
// line or in a cell of its own, so that the words on either side of it
// stay apart.
bool isBreakingTag(QStringView name);
// Whether the element's content is code, not text: <style>, <script>.
bool isRawTextTag(QStringView name);

// A tag name of up to 10 ASCII letters and digits as one number, built a
// character at a time (key = key * 37 + code), so that a walk over a large
// page tells the tags apart without keeping their names. 0 is no name.
constexpr quint64 tagKeyStep(quint64 key, char16_t c)
{
    const int code = (c >= u'0' && c <= u'9') ? c - u'0' + 1
                     : (c >= u'a' && c <= u'z') ? c - u'a' + 11
                     : (c >= u'A' && c <= u'Z') ? c - u'A' + 11
                                                 : 0;
    return key * 37 + quint64(code);
}
constexpr quint64 tagKey(QStringView name)
{
    quint64 key = 0;
    for (qsizetype i = 0; i < name.size(); ++i)
        key = tagKeyStep(key, name.utf16()[i]);
    return key;
}
bool isBreakingTag(quint64 key);

} // namespace VisibleText
