#include "analyzer/tagplaces.h"

#include <algorithm>
#include <array>
#include <utility>

#include "analyzer/inorderwork.h"

namespace {

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The needle's first character without a case, which the text is scanned
// for with the fast exact search; -1 when it has none.
qsizetype anchorOf(QStringView needle)
{
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (!isAsciiLetter(needle[i].unicode()))
            return i;
    }
    return -1;
}

} // namespace

bool TagPlaces::standsAt(QStringView text, qsizetype at, QStringView needle)
{
    if (at < 0 || at + needle.size() > text.size())
        return false;
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (asciiLower(text[at + i].unicode()) != asciiLower(needle[i].unicode()))
            return false;
    }
    return true;
}

TagPlaces::TagPlaces(const CutText &cutText, const QStringList &needles)
    : m_text(cutText)
    , m_needles(needles)
    , m_places(needles.size())
{
    const QStringView text(cutText.text());
    // The needles grouped by their anchor character, each group's anchor
    // scanned for once.
    struct Anchored
    {
        qsizetype needle;
        qsizetype offset; // of the anchor in the needle
        char16_t second;  // the needle's second character after the anchor, lower case; 0 for none
    };
    // The needles of an anchor by the character after it, lower case: most
    // hits are told apart by that and the one after it alone.
    struct Group
    {
        QChar anchor;
        std::array<QList<Anchored>, 128> byNext;
        QList<Anchored> others; // nothing after the anchor, or no ASCII
    };
    QList<Group> groups;
    QList<qsizetype> unanchored;
    qsizetype longest = 0;
    for (qsizetype n = 0; n < needles.size(); ++n) {
        longest = std::max(longest, needles.at(n).size());
        const qsizetype a = anchorOf(needles.at(n));
        if (a < 0) {
            unanchored.append(n);
            continue;
        }
        const QChar anchor = needles.at(n).at(a);
        auto g = std::find_if(groups.begin(), groups.end(), [anchor](const Group &x) { return x.anchor == anchor; });
        if (g == groups.end()) {
            groups.append({anchor, {}});
            g = groups.end() - 1;
        }
        const QString &needle = needles.at(n);
        const char16_t next = a + 1 < needle.size() ? asciiLower(needle.at(a + 1).unicode()) : char16_t(0);
        const char16_t second = a + 2 < needle.size() ? asciiLower(needle.at(a + 2).unicode()) : char16_t(0);
        if (next != 0 && next < 128)
            g->byNext[next].append({n, a, second});
        else
            g->others.append({n, a, 0});
    }

    constexpr qsizetype SMALLEST_PART = 128 * 1024;
    const qsizetype part = std::max(SMALLEST_PART, text.size() / (InOrderWork::threads() * 2) + 1);
    const qsizetype parts = std::max<qsizetype>(1, (text.size() + part - 1) / part);
    // Each part holds the places that begin in it; a place across the seam
    // of two parts begins in the first.
    QList<QList<QList<Place>>> found(parts, QList<QList<Place>>(needles.size()));
    InOrderWork::forEachInOrder(
        parts,
        [&](qsizetype i) {
            const qsizetype begin = i * part;
            const qsizetype end = std::min(text.size(), begin + part);
            QList<QList<Place>> &into = found[i];
            const QStringView searched = text.first(std::min(text.size(), end + longest));
            for (const Group &g : groups) {
                for (qsizetype hit = searched.indexOf(g.anchor, begin); hit >= 0;
                     hit = searched.indexOf(g.anchor, hit + 1)) {
                    const auto take = [&](const Anchored &a) {
                        const qsizetype start = hit - a.offset;
                        if (start >= begin && start < end && standsAt(text, start, needles.at(a.needle)))
                            into[a.needle].append({start, start + needles.at(a.needle).size()});
                    };
                    const char16_t next = hit + 1 < text.size() ? asciiLower(text[hit + 1].unicode()) : char16_t(0);
                    if (next < 128) {
                        const char16_t second =
                            hit + 2 < text.size() ? asciiLower(text[hit + 2].unicode()) : char16_t(0);
                        for (const Anchored &a : g.byNext[next]) {
                            if (a.second == 0 || a.second == second)
                                take(a);
                        }
                    }
                    for (const Anchored &a : g.others)
                        take(a);
                }
            }
            for (const qsizetype n : unanchored) {
                const QStringView needle = needles.at(n);
                for (qsizetype hit = searched.indexOf(needle, begin, Qt::CaseInsensitive); hit >= 0 && hit < end;
                     hit = searched.indexOf(needle, hit + 1, Qt::CaseInsensitive))
                    into[n].append({hit, hit + needle.size()});
            }
        },
        {});
    for (qsizetype n = 0; n < needles.size(); ++n) {
        // A group's hits come in the text's order, but one anchor serves
        // needles of several offsets.
        for (const QList<QList<Place>> &f : found)
            m_places[n].append(f.at(n));
        std::sort(m_places[n].begin(), m_places[n].end(),
                  [](const Place &a, const Place &b) { return a.start < b.start; });
    }
}

TagPlaces::Place TagPlaces::find(QStringView needle, qsizetype from) const
{
    const qsizetype n = m_needles.indexOf(needle);
    if (n < 0)
        return {};
    const QList<Place> &places = m_places.at(n);
    const auto at = std::lower_bound(places.cbegin(), places.cend(), from,
                                     [](const Place &p, qsizetype f) { return p.start < f; });
    return at == places.cend() ? Place{} : *at;
}

void TagPlaces::cut(const QList<CutText::Range> &cuts, const QList<CutText::Range> &seams)
{
    if (cuts.isEmpty())
        return;
    // The places a cut went through.
    for (QList<Place> &places : m_places) {
        auto c = cuts.cbegin();
        qsizetype kept = 0;
        for (const Place &p : std::as_const(places)) {
            while (c != cuts.cend() && c->to <= p.start)
                ++c;
            if (c == cuts.cend() || c->from >= p.stop)
                places[kept++] = p;
        }
        places.resize(kept);
    }

    // Those the kept text makes across a seam: the few kept characters on
    // either side of it, compared with each needle at every start that
    // reaches over.
    qsizetype longest = 0;
    for (const QString &needle : m_needles)
        longest = std::max(longest, needle.size());
    if (longest < 2)
        return;
    const QStringView text(m_text.text());
    QList<QList<Place>> added(m_needles.size());
    QString chars;
    QList<qsizetype> positions;
    for (const CutText::Range &seam : seams) {
        QList<qsizetype> before;
        for (qsizetype p = m_text.keptBefore(seam.from); p >= 0 && before.size() < longest - 1;
             p = m_text.keptBefore(p))
            before.append(p);
        std::reverse(before.begin(), before.end());
        positions = before;
        for (qsizetype p = m_text.kept(seam.to); p < text.size() && positions.size() < before.size() + longest - 1;
             p = m_text.kept(p + 1))
            positions.append(p);
        chars.resize(positions.size());
        for (qsizetype i = 0; i < positions.size(); ++i)
            chars[i] = text[positions.at(i)];
        const qsizetype seamAt = before.size();
        for (qsizetype n = 0; n < m_needles.size(); ++n) {
            const qsizetype length = m_needles.at(n).size();
            for (qsizetype i = std::max<qsizetype>(0, seamAt - length + 1); i < seamAt; ++i) {
                if (i + length <= chars.size() && standsAt(chars, i, m_needles.at(n)))
                    added[n].append({positions.at(i), positions.at(i + length - 1) + 1});
            }
        }
    }
    for (qsizetype n = 0; n < m_needles.size(); ++n) {
        if (added.at(n).isEmpty())
            continue;
        QList<Place> &places = m_places[n];
        places.append(added.at(n));
        const auto earlier = [](const Place &a, const Place &b) { return a.start < b.start; };
        std::sort(places.begin(), places.end(), earlier);
        places.erase(std::unique(places.begin(), places.end(),
                                 [](const Place &a, const Place &b) { return a.start == b.start; }),
                     places.end());
    }
}
