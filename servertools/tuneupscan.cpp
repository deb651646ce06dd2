#include "servertools/tuneupscan.h"

#include <QUrl>

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// An unquoted value from at to the next blank or ">"; "/>" right after it
// closes the tag rather than ending the address.
QString unquotedValue(const QString &page, qsizetype &at)
{
    const qsizetype start = at;
    while (at < page.size() && !isBlank(page[at]) && page[at] != u'>')
        ++at;
    qsizetype valueEnd = at;
    if (at < page.size() && page[at] == u'>' && valueEnd > start && page[valueEnd - 1] == u'/')
        --valueEnd;
    return page.mid(start, valueEnd - start);
}

// One tag's attributes from just after its name up to its ">": the value
// of src, or nothing. end is set to the position after the tag, or -1 when
// the page ends inside it.
QString srcOf(const QString &page, qsizetype at, qsizetype &end)
{
    const qsizetype size = page.size();
    QString src;
    bool found = false;
    for (;;) {
        while (at < size && (isBlank(page[at]) || page[at] == u'/'))
            ++at;
        if (at >= size) {
            end = -1;
            return {};
        }
        if (page[at] == u'>') {
            end = at + 1;
            return src;
        }
        const qsizetype nameStart = at;
        while (at < size && !isBlank(page[at]) && page[at] != u'=' && page[at] != u'>' && page[at] != u'/')
            ++at;
        const QStringView name = QStringView(page).mid(nameStart, at - nameStart);
        while (at < size && isBlank(page[at]))
            ++at;
        QString value;
        if (at < size && page[at] == u'=') {
            ++at;
            while (at < size && isBlank(page[at]))
                ++at;
            if (at < size && (page[at] == u'"' || page[at] == u'\'')) {
                const QChar quote = page[at];
                const qsizetype close = page.indexOf(quote, at + 1);
                if (close >= 0) {
                    value = page.mid(at + 1, close - at - 1);
                    at = close + 1;
                } else {
                    // A quote that never closes: the value runs to the
                    // next blank, so one slip does not swallow the page.
                    ++at;
                    value = unquotedValue(page, at);
                }
            } else {
                value = unquotedValue(page, at);
            }
        }
        // The first src counts, as in a browser.
        if (!found && name.compare(QLatin1String("src"), Qt::CaseInsensitive) == 0) {
            src = value;
            found = true;
        }
    }
}

} // namespace

QStringList TuneUpScan::findImages(const QString &page, int maxImages)
{
    QStringList images;
    const qsizetype size = page.size();
    qsizetype from = 0;
    while (images.size() < maxImages) {
        const qsizetype open = page.indexOf(u'<', from);
        if (open < 0)
            break;
        if (QStringView(page).mid(open, 4) == QLatin1String("<!--")) {
            const qsizetype close = page.indexOf(QLatin1String("-->"), open + 4);
            if (close < 0)
                break;
            from = close + 3;
            continue;
        }
        const qsizetype afterName = open + 4;
        if (afterName > size || QStringView(page).mid(open + 1, 3).compare(QLatin1String("img"), Qt::CaseInsensitive) != 0
            || (afterName < size && !isBlank(page[afterName]) && page[afterName] != u'/' && page[afterName] != u'>')) {
            from = open + 1;
            continue;
        }
        qsizetype end = -1;
        const QString src = srcOf(page, afterName, end).trimmed();
        if (end < 0)
            break;
        if (!src.isEmpty())
            images.append(src);
        from = end;
    }
    return images;
}

QString TuneUpScan::resolve(const QString &pageUrl, const QString &address)
{
    QString written = address.trimmed();
    // Addresses in HTML source carry their ampersands as entities.
    written.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    if (written.isEmpty())
        return {};
    const QUrl base(pageUrl.trimmed());
    const QUrl url = base.resolved(QUrl(written));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url.toString(QUrl::FullyEncoded);
}
