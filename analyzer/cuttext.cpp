/*
 * Keeps a sorted list of ranges taken out of a page and answers questions about the text as if
 * they were gone. The lookups rest on holding(), whose binary search needs the ranges in order and
 * apart. cut() keeps them so by merging each batch into the list. apply() closes the gaps in the
 * string itself and empties the list, after which positions count in the shortened page.
 */
#include "analyzer/cuttext.h"

#include <algorithm>
#include <cstring>

namespace {

// How much of the page one move of apply() shifts before the window gets a
// turn.
constexpr qsizetype MOVED_AT_ONCE = 8 * 1024 * 1024;

} // namespace

CutText::CutText(QString &page)
    : m_page(page)
{
}

const CutText::Range *CutText::holding(qsizetype p) const
{
    // The last cut that begins at or before p.
    const auto after = std::upper_bound(m_cuts.cbegin(), m_cuts.cend(), p,
                                        [](qsizetype at, const Range &r) { return at < r.from; });
    if (after == m_cuts.cbegin())
        return nullptr;
    const Range &r = *(after - 1);
    // `to` is past the end: with a cut [5, 9), position 8 is held and 9 is not.
    return p < r.to ? &r : nullptr;
}

qsizetype CutText::kept(qsizetype p) const
{
    if (p >= size())
        return size();
    // Cuts stand apart, so the end of one is kept.
    const Range *r = holding(p);
    return r ? r->to : p;
}

qsizetype CutText::keptBefore(qsizetype p) const
{
    const qsizetype q = p - 1;
    if (q < 0)
        return -1;
    const Range *r = holding(q);
    // The character before a cut is kept, since touching cuts were merged. A cut from 0 gives -1,
    // the answer for nothing before.
    return r ? r->from - 1 : q;
}

qsizetype CutText::indexOf(QChar c, qsizetype from) const
{
    while (from < size()) {
        const qsizetype hit = m_page.indexOf(c, from);
        if (hit < 0)
            return -1;
        const Range *r = holding(hit);
        if (!r)
            return hit;
        // Goes on behind the whole cut, so further hits inside it are not tried one by one.
        from = r->to;
    }
    return -1;
}

// The result points into the page or into `joined`, so it holds only while both stay unchanged.
QStringView CutText::slice(qsizetype from, qsizetype to, QString &joined) const
{
    // The first cut that ends after `from`.
    auto c = std::upper_bound(m_cuts.cbegin(), m_cuts.cend(), from,
                              [](qsizetype at, const Range &r) { return at < r.to; });
    if (c == m_cuts.cend() || c->from >= to)
        return QStringView(m_page).sliced(from, to - from);
    joined.clear();
    qsizetype p = from;
    // With "abcdef" and the cut [2, 4), slice(0, 6) appends "ab", moves p to 4 and leaves "ef" for
    // the last append.
    for (; c != m_cuts.cend() && c->from < to; ++c) {
        if (c->from > p)
            joined.append(QStringView(m_page).sliced(p, c->from - p));
        p = std::max(p, c->to);
    }
    if (p < to)
        joined.append(QStringView(m_page).sliced(p, to - p));
    return joined;
}

QList<CutText::Range> CutText::cut(const QList<Range> &cuts)
{
    if (cuts.isEmpty())
        return {};
    QList<Range> all;
    all.reserve(m_cuts.size() + cuts.size());
    // std::merge needs both lists sorted by `from`, so the caller's cuts must come in order.
    std::merge(m_cuts.cbegin(), m_cuts.cend(), cuts.cbegin(), cuts.cend(), std::back_inserter(all),
               [](const Range &a, const Range &b) { return a.from < b.from; });
    // Overlapping and touching cuts become one.
    QList<Range> merged;
    merged.reserve(all.size());
    for (const Range &r : all) {
        if (r.to <= r.from)
            continue;
        // Touching counts as overlapping: if [2, 5) and [5, 8) stayed apart, kept(3) would return
        // 5, which is cut.
        if (!merged.isEmpty() && r.from <= merged.last().to)
            merged.last().to = std::max(merged.last().to, r.to);
        else
            merged.append(r);
    }
    m_cuts = std::move(merged);

    QList<Range> seams;
    for (const Range &c : cuts) {
        // Looked up after the merge, so a new [5, 8) beside an old [2, 5) gives the seam [2, 8).
        // Cuts that fell into one range follow each other, so comparing with the last seam is
        // enough.
        const Range *r = holding(c.from);
        if (r && (seams.isEmpty() || seams.last().from != r->from))
            seams.append(*r);
    }
    return seams;
}

void CutText::apply(const std::function<void()> &yield)
{
    if (m_cuts.isEmpty())
        return;
    QChar *data = m_page.data();
    qsizetype written = m_cuts.first().from;
    for (qsizetype i = 0; i < m_cuts.size(); ++i) {
        const qsizetype from = m_cuts.at(i).to;
        const qsizetype to = i + 1 < m_cuts.size() ? m_cuts.at(i + 1).from : m_page.size();
        const qsizetype n = to - from;
        // A long stretch moves in parts, the window getting its turn
        // between them.
        for (qsizetype done = 0; done < n; done += MOVED_AT_ONCE) {
            const qsizetype part = std::min(MOVED_AT_ONCE, n - done);
            // The target lies below the source, so moving front to back overwrites nothing still
            // to be moved. Of 10 characters with cuts [2, 4) and [6, 7), 4 to 5 go to 2, then 7 to
            // 9 go to 4, leaving 7.
            std::memmove(data + written + done, data + from + done, size_t(part) * sizeof(QChar));
            // The page is half moved here, so yield() must not read it.
            if (part == MOVED_AT_ONCE && yield)
                yield();
        }
        written += n;
    }
    m_page.truncate(written);
    m_cuts.clear();
}
