#include "analyzer/sectionextractor.h"

#include <algorithm>
#include <cstring>

#include "analyzer/inorderwork.h"
#include "analyzer/visibletext.h"
#include "analyzer/wordtable.h"

namespace {

constexpr Qt::CaseSensitivity ANY_CASE = Qt::CaseInsensitive;
// How much of the page one search goes through before the window gets a
// turn.
constexpr qsizetype SEARCH_STRETCH = 4 * 1024 * 1024;
// How much of the page one move of a cut shifts before the window gets a
// turn.
constexpr qsizetype MOVED_AT_ONCE = 8 * 1024 * 1024;

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// How well a character of a needle serves as its anchor: the rarer in
// pages, the fewer hits to compare. Letters have a case and cannot serve.
int anchorRank(char16_t c)
{
    if (isAsciiLetter(c))
        return 0;
    if (c >= u'0' && c <= u'9')
        return 3;
    if (c == u'<' || c == u'>' || c == u'"' || c == u'/' || c == u' ')
        return 1;
    return 2;
}

// Finds the needle from the given position without regard to letter case.
// Tags and markers are ASCII with a character that has no case ("<", "=",
// the digit of "<h1>"): the text is scanned for that character with the
// fast exact search and each hit compared in full, instead of folding every
// character of a large page. Other needles take Qt's own search.
qsizetype findAnyCase(QStringView text, QStringView needle, qsizetype from)
{
    qsizetype anchor = -1;
    int best = 0;
    for (qsizetype i = 0; i < needle.size(); ++i) {
        const char16_t c = needle[i].unicode();
        if (c >= 0x80)
            return text.indexOf(needle, from, ANY_CASE);
        if (const int rank = anchorRank(c); rank > best) {
            best = rank;
            anchor = i;
        }
    }
    if (anchor < 0)
        return text.indexOf(needle, from, ANY_CASE);
    const QChar anchorChar = needle[anchor];
    qsizetype hit = text.indexOf(anchorChar, from + anchor);
    while (hit >= 0) {
        const qsizetype start = hit - anchor;
        if (start + needle.size() > text.size())
            return -1;
        bool same = true;
        for (qsizetype i = 0; i < needle.size() && same; ++i)
            same = asciiLower(text[start + i].unicode()) == asciiLower(needle[i].unicode());
        if (same)
            return start;
        hit = text.indexOf(anchorChar, hit + 1);
    }
    return -1;
}

bool containsAnyCase(QStringView text, QStringView needle)
{
    return findAnyCase(text, needle, 0) >= 0;
}

// Shortens the page text in one pass and in place: the kept stretches
// move left as the search goes on, instead of the whole text being rebuilt
// for every cut. The search only reads ahead of the last cut, which the
// moves never touch.
class Cutter final
{
public:
    Cutter(QString &page, std::function<void()> yield)
        : m_page(page)
        , m_yield(std::move(yield))
    {
    }

    // Removes [from, to) of the text as it was when the walk began.
    void cut(qsizetype from, qsizetype to)
    {
        keep(from);
        m_kept = to;
        m_cut = true;
    }

    void finish()
    {
        if (!m_cut)
            return;
        keep(m_page.size());
        m_page.truncate(m_written);
    }

private:
    void keep(qsizetype upTo)
    {
        const qsizetype n = upTo - m_kept;
        if (n > 0 && m_written != m_kept) {
            // A long stretch moves in parts, the window getting its turn
            // between them.
            QChar *data = m_page.data();
            for (qsizetype done = 0; done < n; done += MOVED_AT_ONCE) {
                const qsizetype part = std::min(MOVED_AT_ONCE, n - done);
                std::memmove(data + m_written + done, data + m_kept + done, size_t(part) * sizeof(QChar));
                if (part == MOVED_AT_ONCE && m_yield)
                    m_yield();
            }
        }
        m_written += std::max<qsizetype>(n, 0);
    }

    QString &m_page;
    std::function<void()> m_yield;
    qsizetype m_kept = 0;
    qsizetype m_written = 0;
    bool m_cut = false;
};

// Takes the text between a start tag and the next end tag, counting it and
// cutting the pair out, occurrence after occurrence. An empty text is
// neither counted nor cut; an occurrence without an end tag ends the walk.
template<typename Find, typename Take>
void takeEnclosed(QString &page, QStringView startTag, QStringView endTag, Find find, Take take,
                  const std::function<void()> &yield)
{
    if (startTag.isEmpty())
        return;
    Cutter cutter(page, yield);
    const QString &text = page;
    qsizetype from = 0;
    while (true) {
        const qsizetype s = find(text, startTag, from);
        if (s < 0)
            break;
        const qsizetype inner = s + startTag.size();
        const qsizetype e = find(text, endTag, inner);
        if (e < 0)
            break;
        if (e == inner) {
            from = inner;
            continue;
        }
        take(QStringView(text).sliced(inner, e - inner));
        cutter.cut(s, e + endTag.size());
        from = e + endTag.size();
    }
    cutter.finish();
}

} // namespace

SectionExtractor::SectionExtractor(WordTable &table, const SectionChoice &choice, Yield yield)
    : m_table(table)
    , m_choice(choice)
    , m_yield(std::move(yield))
{
}

void SectionExtractor::extract(QString &page, const QList<TagPair> &pairs)
{
    customPairs(page, pairs);
    scriptBlocks(page);
    title(page);
    altTexts(page);
    headings(page);
    metaTags(page);
}

void SectionExtractor::yield()
{
    m_searched = 0;
    if (m_yield)
        m_yield();
    if (m_isStopped && m_isStopped())
        m_stopped = true;
}

void SectionExtractor::indexNeedles(QStringView text, std::initializer_list<QStringView> needles)
{
    m_indexed.clear();
    if (m_stopped)
        return;
    constexpr qsizetype SMALLEST_PART = 128 * 1024;
    const qsizetype part = std::max(SMALLEST_PART, text.size() / (InOrderWork::threads() * 2) + 1);
    const qsizetype parts = std::max<qsizetype>(1, (text.size() + part - 1) / part);
    for (const QStringView needle : needles) {
        // Each part holds the places that begin in it; a match across the
        // seam of two parts begins in the first.
        QList<QList<qsizetype>> found(parts);
        InOrderWork::forEachInOrder(
            parts,
            [&](qsizetype i) {
                const qsizetype begin = i * part;
                const qsizetype end = std::min(text.size(), begin + part);
                const QStringView searched = text.first(std::min(text.size(), end + needle.size() - 1));
                for (qsizetype hit = findAnyCase(searched, needle, begin); hit >= 0 && hit < end;
                     hit = findAnyCase(searched, needle, hit + 1))
                    found[i].append(hit);
            },
            {});
        Indexed indexed{needle.toString(), {}};
        for (const QList<qsizetype> &places : found)
            indexed.places.append(places);
        m_indexed.append(std::move(indexed));
    }
}

qsizetype SectionExtractor::find(QStringView text, QStringView needle, qsizetype from)
{
    for (const Indexed &indexed : m_indexed) {
        if (indexed.needle != needle)
            continue;
        if (m_stopped)
            return -1;
        const auto at = std::lower_bound(indexed.places.cbegin(), indexed.places.cend(), from);
        const qsizetype hit = at == indexed.places.cend() ? -1 : *at;
        m_searched += std::max<qsizetype>((hit >= 0 ? hit : text.size()) - from, 0);
        if (m_searched >= SEARCH_STRETCH)
            yield();
        return m_stopped ? -1 : hit;
    }
    // The window gets its turn after every few megabytes searched, within
    // one long search or over many short ones; a match across the seam of
    // two stretches is found in the second.
    if (m_stopped)
        return -1;
    while (true) {
        const qsizetype end = std::min(text.size(), from + (SEARCH_STRETCH - m_searched) + needle.size());
        const qsizetype hit = findAnyCase(text.first(end), needle, from);
        m_searched += std::max<qsizetype>((hit >= 0 ? hit : end) - from, 0);
        if (m_searched >= SEARCH_STRETCH)
            yield();
        if (m_stopped)
            return -1;
        if (hit >= 0 || end == text.size())
            return hit;
        from = std::max(from + 1, end - needle.size() + 1);
    }
}

QStringList SectionExtractor::words(QStringView text, const SeparatorSet &separators)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool breaks = i == text.size() || separators.contains(text[i]);
        if (!breaks) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            words.append(text.sliced(start, i - start).toString().toLower());
            start = -1;
        }
    }
    return words;
}

void SectionExtractor::countWords(QStringView text, int column, bool counted, Source source)
{
    if (!counted)
        return;
    // The words a reader sees: a heading's permalink tag or a title's
    // "&#8212;" is no word of the page.
    const QString visible = source == Source::Element ? VisibleText::ofElement(text) : VisibleText::ofAttribute(text);
    for (const QString &word : words(visible, m_separators))
        m_table.count(word, column);
}

void SectionExtractor::customPairs(QString &page, const QList<TagPair> &pairs)
{
    const auto finder = [this](QStringView text, QStringView needle, qsizetype from) { return find(text, needle, from); };
    for (const TagPair &pair : pairs) {
        if (pair.start.isEmpty())
            continue; // an empty start tag marks nothing
        yield();
        const QString heading = pair.start + pair.end;
        // The column comes with the first start tag found, whether or not
        // its end tag follows; a pair that never occurs adds none.
        if (find(page, pair.start, 0) < 0)
            continue;
        const int column = m_table.customColumn(heading);
        takeEnclosed(page, pair.start, pair.end, finder, [&](QStringView text) {
            countWords(text, column, true);
            yield();
        }, m_yield);
    }
}

void SectionExtractor::scriptBlocks(QString &page)
{
    yield();
    static constexpr QStringView OPEN = u"<script";
    static constexpr QStringView CLOSE = u"</script>";
    indexNeedles(page, {OPEN, CLOSE});
    Cutter cutter(page, m_yield);
    const QString &text = page;
    qsizetype from = 0;
    while (true) {
        const qsizetype m = find(text, OPEN, from);
        if (m < 0)
            break;
        const qsizetype e = find(text, CLOSE, m + OPEN.size());
        if (e < 0) {
            // An unclosed script runs to the end of the page: all of it is
            // code, none of it words.
            cutter.cut(m, text.size());
            break;
        }
        cutter.cut(m, e + CLOSE.size());
        from = e + CLOSE.size();
    }
    dropIndex();
    cutter.finish();
}

void SectionExtractor::title(QString &page)
{
    yield();
    static constexpr QStringView OPEN = u"<title>";
    static constexpr QStringView CLOSE = u"</title>";
    // Only the first title counts; a second one stays in the text.
    const qsizetype s = find(page, OPEN, 0);
    if (s < 0)
        return;
    const qsizetype inner = s + OPEN.size();
    const qsizetype e = find(page, CLOSE, inner);
    if (e <= inner)
        return;
    countWords(QStringView(page).sliced(inner, e - inner), WordTable::Title, m_choice.title);
    Cutter cutter(page, m_yield);
    cutter.cut(s, e + CLOSE.size());
    cutter.finish();
}

void SectionExtractor::altTexts(const QString &page)
{
    static constexpr QStringView MARKER = u"alt=\"";
    indexNeedles(page, {MARKER});
    qsizetype from = 0;
    while (true) {
        const qsizetype a = find(page, MARKER, from);
        yield();
        if (a < 0)
            break;
        const qsizetype inner = a + MARKER.size();
        const qsizetype q = page.indexOf(u'"', inner);
        if (q < 0)
            break;
        if (q > inner)
            countWords(QStringView(page).sliced(inner, q - inner), WordTable::Alt, m_choice.alt, Source::Attribute);
        from = inner + 1;
    }
    dropIndex();
}

void SectionExtractor::headings(QString &page)
{
    // Every heading of every level is taken, level by level; the counts do
    // not depend on the order.
    const auto finder = [this](QStringView text, QStringView needle, qsizetype from) { return find(text, needle, from); };
    for (int level = 1; level <= 6; ++level) {
        yield();
        const QString open = QStringLiteral("<h%1>").arg(level);
        const QString close = QStringLiteral("</h%1>").arg(level);
        indexNeedles(page, {open, close});
        takeEnclosed(page, open, close, finder, [&](QStringView text) {
            countWords(text, WordTable::Headings, m_choice.headings);
            yield();
        }, m_yield);
        dropIndex();
    }
}

void SectionExtractor::metaTags(QString &page)
{
    static constexpr QStringView OPEN = u"<meta";
    static constexpr QStringView CONTENT = u"content=\"";
    indexNeedles(page, {OPEN});
    Cutter cutter(page, m_yield);
    const QString &text = page;
    qsizetype from = 0;
    while (true) {
        yield();
        const qsizetype m = find(text, OPEN, from);
        if (m < 0)
            break;
        const qsizetype g = text.indexOf(u'>', m + OPEN.size());
        if (g < 0)
            break; // an unclosed tag ends the step; it stays in the text
        QString tag = text.mid(m, g + 1 - m);
        tag.replace(QLatin1String("'keywords'"), QLatin1String("\"keywords\""), ANY_CASE);
        tag.replace(QLatin1String("'description'"), QLatin1String("\"description\""), ANY_CASE);
        const bool keywords = containsAnyCase(tag, u"\"keywords\"");
        const bool description = containsAnyCase(tag, u"\"description\"");

        // Every META tag goes; a keywords or description tag counts the
        // double-quoted value after content=.
        if (keywords || description) {
            const qsizetype c = findAnyCase(tag, CONTENT, 0);
            const qsizetype inner = c < 0 ? -1 : c + CONTENT.size();
            const qsizetype q = inner < 0 ? -1 : tag.indexOf(u'"', inner);
            if (q >= 0) {
                const QStringView value = QStringView(tag).sliced(inner, q - inner);
                if (keywords)
                    countWords(value, WordTable::Keywords, m_choice.keywords, Source::Attribute);
                if (description)
                    countWords(value, WordTable::Description, m_choice.description, Source::Attribute);
            }
        }
        cutter.cut(m, g + 1);
        from = g + 1;
    }
    dropIndex();
    cutter.finish();
}
