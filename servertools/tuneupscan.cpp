#include "servertools/tuneupscan.h"

#include <QUrl>

namespace {

const QString TAG = QStringLiteral("<img src");

// The address inside one tag (tag text through its ">").
QString addressIn(QString tag)
{
    tag.replace(u'\'', u'"');
    const qsizetype open = tag.indexOf(u'"');
    if (open >= 0) {
        const qsizetype close = tag.indexOf(u'"', open + 1);
        if (close >= 0)
            return tag.mid(open + 1, close - open - 1);
        tag = tag.mid(open + 1);
    } else {
        tag = tag.mid(TAG.size());
        const qsizetype equals = tag.indexOf(u'=');
        if (equals >= 0)
            tag = tag.mid(equals + 1);
    }
    if (tag.endsWith(u'>'))
        tag.chop(1);
    tag = tag.trimmed();
    if (tag.endsWith(u'/'))
        tag.chop(1);
    const qsizetype blank = tag.indexOf(QChar(u' '));
    return (blank >= 0 ? tag.left(blank) : tag).trimmed();
}

} // namespace

QStringList TuneUpScan::findImages(const QString &page, int maxImages)
{
    QStringList images;
    qsizetype from = 0;
    while (images.size() < maxImages) {
        const qsizetype start = page.indexOf(TAG, from, Qt::CaseInsensitive);
        if (start < 0)
            break;
        const qsizetype end = page.indexOf(u'>', start);
        if (end < 0)
            break;
        images.append(addressIn(page.mid(start, end - start + 1)));
        from = end + 1;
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
