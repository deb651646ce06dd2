#pragma once

#include <QString>
#include <QStringView>

// Cuts code out of a page before its words are looked at or its links
// picked out.
class HtmlText final
{
public:
    // Cuts every block from "<name" through the next "</name>" out of the
    // text, capitals not counting; a block without its end tag is cut to
    // the end of the text.
    static void removeBlocks(QString &text, QStringView name);
};
