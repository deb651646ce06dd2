#pragma once

#include <QString>
#include <QStringView>

// Small pieces of HTML handling shared by the optimizer's measurement and
// harvesting. Searches ignore letter case; nothing here fails on broken
// markup: an unclosed block runs to the end of the text, an unclosed tag
// hides what follows it.
class HtmlText final
{
public:
    // Cuts every block from "<name" through the next "</name>" out of the
    // text; a block without its end tag is cut to the end of the text.
    static void removeBlocks(QString &text, QStringView name);

    // The text with every tag dropped, as a browser would show it inside
    // one section (a title, a heading): tags part words with a blank.
    static QString withoutTags(QStringView text);

    // Character references decoded: the named ones a page commonly uses
    // and every numeric one. With markupSafe, "<" and ">" made by a
    // reference become blanks, so decoded text never opens a tag.
    static QString decodeEntities(QStringView text, bool markupSafe = false);

    // The visible text of a section: tags dropped, references decoded.
    static QString sectionText(QStringView html) { return decodeEntities(withoutTags(html)); }
};
