/*
 * Cuts named elements out of a page in one forward pass, copying the stretches between them into a
 * second string that replaces the caller's text at the end.
 */
#include "optimizer/htmltext.h"

void HtmlText::removeBlocks(QString &text, QStringView name)
{
    const QString open = u'<' + name.toString();
    const QString close = QStringLiteral("</") + name.toString() + u'>';
    // The text without its blocks, built in one pass.
    QString kept;
    qsizetype copied = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(open, from, Qt::CaseInsensitive);
        if (start < 0)
            break;
        // "<scripts>" or "<stylesheet>" are other elements.
        const qsizetype after = start + open.size();
        if (after < text.size() && text.at(after).isLetterOrNumber()) {
            // Only the search moves on; copied stays behind, so the passed-over tag is kept with
            // the next stretch.
            from = after;
            continue;
        }
        kept += QStringView(text).sliced(copied, start - copied);
        const qsizetype end = text.indexOf(close, after, Qt::CaseInsensitive);
        if (end < 0) {
            copied = text.size();
            break;
        }
        copied = end + close.size();
        from = copied;
    }
    // Any cut leaves copied above zero, so zero means nothing matched and the text stays
    // untouched.
    if (copied == 0)
        return;
    kept += QStringView(text).sliced(copied);
    text = std::move(kept);
}
