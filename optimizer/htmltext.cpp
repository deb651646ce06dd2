#include "optimizer/htmltext.h"

void HtmlText::removeBlocks(QString &text, QStringView name)
{
    const QString open = u'<' + name.toString();
    const QString close = QStringLiteral("</") + name.toString() + u'>';
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(open, from, Qt::CaseInsensitive);
        if (start < 0)
            return;
        // "<scripts>" or "<stylesheet>" are other elements.
        const qsizetype after = start + open.size();
        if (after < text.size() && text.at(after).isLetterOrNumber()) {
            from = after;
            continue;
        }
        const qsizetype end = text.indexOf(close, after, Qt::CaseInsensitive);
        if (end < 0) {
            text.truncate(start);
            return;
        }
        text.remove(start, end + close.size() - start);
        from = start;
    }
}
