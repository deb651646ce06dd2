#include "promotion/positioncounter.h"

#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Only blanks are trimmed, as the term list shows them; a tab inside a term
// is the user's and goes into the search encoded.
QString trimBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == u' ')
        ++start;
    while (end > start && text.at(end - 1) == u' ')
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString PositionCounter::searchedTerm(const QString &term)
{
    QString searched = trimBlanks(term);
    searched.replace(u' ', u'+');
    return searched;
}

bool PositionCounter::severalWords(const QString &searchedTerm)
{
    return searchedTerm.contains(u'+');
}

QString PositionCounter::encodedTerm(const QString &term)
{
    const QStringList words = trimBlanks(term).split(u' ');
    QStringList encoded;
    encoded.reserve(words.size());
    for (const QString &word : words)
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(word)));
    return encoded.join(u'+');
}

QString PositionCounter::searchUrl(const QString &templateUrl, const QString &term, std::optional<int> startNumber)
{
    QString url = templateUrl;
    if (startNumber)
        url.replace(QStringLiteral("****"), QString::number(*startNumber));
    url.replace(QStringLiteral("####"), encodedTerm(term));
    return url;
}

std::optional<int> PositionCounter::depthNumber(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // nearbyint rounds in the default mode: to the nearest, halves to even.
    const double rounded = std::nearbyint(value);
    if (rounded < -32768.0 || rounded > 32767.0)
        return std::nullopt;
    return int(rounded);
}

int PositionCounter::saturatedSum(int a, int b, int c)
{
    const qint64 sum = qint64(a) + b + c;
    return int(std::clamp<qint64>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int PositionCounter::countMarker(QStringView text, QStringView marker)
{
    if (marker.isEmpty())
        return 0;
    int count = 0;
    qsizetype from = 1;
    while (from < text.size()) {
        const qsizetype hit = text.indexOf(marker, from, Qt::CaseInsensitive);
        if (hit < 0)
            break;
        ++count;
        from = hit + 1;
    }
    return count;
}

PositionCounter::Outcome PositionCounter::countPage(const Page &page)
{
    const bool noResults
        = !page.noResultsText.isEmpty() && page.text.contains(page.noResultsText, Qt::CaseInsensitive);
    const bool found = !page.url.isEmpty() && page.text.contains(page.url, Qt::CaseSensitive);
    Outcome outcome;
    outcome.resultCount = page.resultCount;

    if (found) {
        // The results before the URL: the text up to the URL's first
        // character, the URL looked for from the page's second character.
        const qsizetype at = page.text.indexOf(page.url, 1, Qt::CaseSensitive);
        const QStringView before = at >= 0 ? QStringView(page.text).left(at + 1) : QStringView();
        outcome.resultCount = saturatedSum(outcome.resultCount, countMarker(before, page.marker), page.correction);
        // A correction that leaves no positive position means the markers
        // did not match the page; no position is claimed then.
        if (outcome.resultCount > 0)
            outcome.verdict = Verdict::Position;
        else
            outcome.verdict = noResults ? Verdict::NoResults : Verdict::Inconsistent;
        return outcome;
    }

    const int added = countMarker(page.text, page.marker);
    outcome.resultCount = saturatedSum(outcome.resultCount, added, 0);
    if (outcome.resultCount == 0)
        outcome.verdict = noResults ? Verdict::NoResults : Verdict::ChangedLayout;
    else if (!page.depth || outcome.resultCount >= *page.depth)
        outcome.verdict = Verdict::NotFound;
    else if (added == 0)
        outcome.verdict = Verdict::EndOfResults;
    else
        outcome.verdict = Verdict::NextPage;
    return outcome;
}
