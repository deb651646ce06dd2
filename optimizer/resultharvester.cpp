#include "optimizer/resultharvester.h"

#include "analyzer/htmlentities.h"
#include "optimizer/htmltext.h"
#include "promotion/resultpagedefs.h"

#include <QUrl>

namespace {

// Where an address starts: the first "http://" or "https://" at or after
// from, capitals not counting.
qsizetype nextAddress(const QString &page, qsizetype from)
{
    const qsizetype plain = page.indexOf(u"http://", from, Qt::CaseInsensitive);
    const qsizetype secure = page.indexOf(u"https://", from, Qt::CaseInsensitive);
    if (plain < 0)
        return secure;
    if (secure < 0)
        return plain;
    return qMin(plain, secure);
}

// The last address that starts at or before `at`, no earlier than `floor`.
qsizetype previousAddress(const QString &page, qsizetype at, qsizetype floor)
{
    const qsizetype plain = page.lastIndexOf(u"http://", at);
    const qsizetype secure = page.lastIndexOf(u"https://", at);
    const qsizetype found = qMax(plain, secure);
    return found >= floor ? found : -1;
}

// An address ends where HTML ends it, whatever the end text allows.
QString cleanAddress(QStringView candidate)
{
    qsizetype end = 0;
    while (end < candidate.size()) {
        const QChar c = candidate.at(end);
        if (c.isSpace() || c == u'"' || c == u'\'' || c == u'<' || c == u'>')
            break;
        ++end;
    }
    return HtmlEntities::decodeAll(candidate.first(end), HtmlEntities::Context::Attribute).trimmed();
}

// The character codes that requestUrl() takes off the end, ascending.
constexpr std::pair<int, int> TRAILING_RANGES[] = {{34, 47}, {58, 63}, {91, 96}, {123, 162}, {164, 187}};

QChar windows1252(int code)
{
    // 128 to 159 are the only codes whose Windows-1252 character is not
    // the Latin-1 one.
    static constexpr char16_t HIGH[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
    };
    if (code >= 128 && code < 160)
        return QChar(HIGH[code - 128]);
    return QChar(code);
}

} // namespace

ResultHarvester::Harvest ResultHarvester::harvest(QString page, const ResultPageDef &def, bool severalWords)
{
    Harvest result;
    HtmlText::removeBlocks(page, u"script");
    if (!def.NoResultsText.isEmpty() && page.contains(def.NoResultsText, Qt::CaseInsensitive)) {
        result.tail = Tail::NoResults;
        return result;
    }
    const QString &marker = severalWords ? def.LinkMarker2 : def.LinkMarker1;
    const QString &side = severalWords ? def.LinkSide2 : def.LinkSide1;
    const QString &endText = severalWords ? def.LinkEnd2 : def.LinkEnd1;
    // "a" exactly: the link follows its marker; anything else: it precedes.
    const bool follows = side == QLatin1String("a");

    qsizetype from = 0;
    bool markerSeen = false;
    while (result.urls.size() < MaximumResults) {
        const qsizetype m = marker.isEmpty() ? -1 : page.indexOf(marker, from, Qt::CaseInsensitive);
        if (m < 0) {
            if (!markerSeen)
                result.tail = Tail::MarkerMissing;
            else if (result.urls.isEmpty())
                result.tail = Tail::NoResults;
            return result;
        }
        markerSeen = true;
        const qsizetype afterMarker = m + marker.size();
        const qsizetype h = follows ? nextAddress(page, afterMarker) : previousAddress(page, m, from);
        if (h < 0) {
            result.tail = Tail::NoResults;
            return result;
        }
        const qsizetype e = page.indexOf(endText, h, Qt::CaseInsensitive);
        if (e < 0)
            return result;
        const QString url = cleanAddress(QStringView(page).sliced(h, e - h));
        if (isWebAddress(url))
            result.urls.append(url);
        // The next result is looked for past this one's end text and
        // never before its marker's end, so every marker is read once.
        from = qMax(e + endText.size(), afterMarker);
        if (follows)
            from = qMax(from, h + 1);
    }
    return result;
}

QString ResultHarvester::requestUrl(const QString &url)
{
    QString tidy = url;
    if (tidy.endsWith(u'\n'))
        tidy.remove(u'\n');
    for (const auto &[first, last] : TRAILING_RANGES) {
        for (int code = first; code <= last; ++code) {
            if (tidy.endsWith(windows1252(code)))
                tidy.chop(1);
        }
    }
    return tidy;
}

bool ResultHarvester::isWebAddress(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !parsed.host().isEmpty();
}
