#include "analyzer/tagplaces.h"

#include <algorithm>
#include <array>
#include <vector>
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
        char16_t before;  // the needle's character before the anchor, lower case; 0 for none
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
            groups.append({anchor, {}, {}});
            g = groups.end() - 1;
        }
        const QString &needle = needles.at(n);
        const char16_t next = a + 1 < needle.size() ? asciiLower(needle.at(a + 1).unicode()) : char16_t(0);
        const char16_t second = a + 2 < needle.size() ? asciiLower(needle.at(a + 2).unicode()) : char16_t(0);
        const char16_t before = a > 0 ? asciiLower(needle.at(a - 1).unicode()) : char16_t(0);
        if (next != 0 && next < 128)
            g->byNext[next].append({n, a, second, before});
        else
            g->others.append({n, a, 0, before});
    }

    // The group of each ASCII anchor, counted from 1 (0: none).
    std::array<quint8, 128> groupOfAscii{};
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const char16_t anchor = groups.at(g).anchor.unicode();
        if (anchor < 128)
            groupOfAscii[anchor] = quint8(g + 1);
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
            const auto atHit = [&](const Group &g, qsizetype hit) {
                const auto take = [&](const Anchored &a) {
                    const qsizetype start = hit - a.offset;
                    if (start >= begin && start < end && standsAt(text, start, needles.at(a.needle)))
                        into[a.needle].append({start, start + needles.at(a.needle).size()});
                };
                const char16_t next = hit + 1 < text.size() ? asciiLower(text[hit + 1].unicode()) : char16_t(0);
                if (next < 128) {
                    const char16_t second = hit + 2 < text.size() ? asciiLower(text[hit + 2].unicode()) : char16_t(0);
                    const char16_t before = hit > 0 ? asciiLower(text[hit - 1].unicode()) : char16_t(0);
                    for (const Anchored &a : g.byNext[next]) {
                        if ((a.second == 0 || a.second == second) && (a.before == 0 || a.before == before))
                            take(a);
                    }
                }
                for (const Anchored &a : g.others)
                    take(a);
            };
            // The ASCII anchors in one walk over the part: anchors are
            // common ("<" and "="), and a search call for each costs more
            // than looking at every character once.
            const char16_t *const chars = searched.utf16();
            const qsizetype size = searched.size();
            qsizetype at = begin;
            for (; at < size; ++at) {
                const char16_t c = chars[at];
                if (c < 128 && groupOfAscii[c] != 0)
                    atHit(groups.at(groupOfAscii[c] - 1), at);
            }
            for (const Group &g : groups) {
                if (g.anchor.unicode() < 128)
                    continue;
                for (qsizetype hit = searched.indexOf(g.anchor, begin); hit >= 0;
                     hit = searched.indexOf(g.anchor, hit + 1))
                    atHit(g, hit);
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
    std::vector<qsizetype> positions;
    for (const CutText::Range &seam : seams) {
        positions.clear();
        for (qsizetype p = m_text.keptBefore(seam.from); p >= 0 && qsizetype(positions.size()) < longest - 1;
             p = m_text.keptBefore(p))
            positions.push_back(p);
        std::reverse(positions.begin(), positions.end());
        const qsizetype seamAt = qsizetype(positions.size());
        for (qsizetype p = m_text.kept(seam.to); p < text.size() && qsizetype(positions.size()) < seamAt + longest - 1;
             p = m_text.kept(p + 1))
            positions.push_back(p);
        chars.resize(qsizetype(positions.size()));
        for (size_t i = 0; i < positions.size(); ++i)
            chars[qsizetype(i)] = text[positions[i]];
        for (qsizetype n = 0; n < m_needles.size(); ++n) {
            const qsizetype length = m_needles.at(n).size();
            for (qsizetype i = std::max<qsizetype>(0, seamAt - length + 1); i < seamAt; ++i) {
                if (i + length <= chars.size() && standsAt(chars, i, m_needles.at(n)))
                    added[n].append({positions[size_t(i)], positions[size_t(i + length - 1)] + 1});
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
