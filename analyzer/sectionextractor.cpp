#include "analyzer/sectionextractor.h"

#include <algorithm>
#include <cstring>

#include "analyzer/tagplaces.h"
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

namespace {

constexpr QStringView SCRIPT_OPEN = u"<script";
constexpr QStringView SCRIPT_CLOSE = u"</script>";
constexpr QStringView TITLE_OPEN = u"<title>";
constexpr QStringView TITLE_CLOSE = u"</title>";
constexpr QStringView ALT_MARKER = u"alt=\"";
constexpr QStringView META_OPEN = u"<meta";

QString headingOpen(int level)
{
    return QStringLiteral("<h%1>").arg(level);
}

QString headingClose(int level)
{
    return QStringLiteral("</h%1>").arg(level);
}

QStringList headingTags()
{
    QStringList tags;
    for (int level = 1; level <= 6; ++level)
        tags << headingOpen(level) << headingClose(level);
    return tags;
}

} // namespace

void SectionExtractor::extract(QString &page, const QList<TagPair> &pairs)
{
    customPairs(page, pairs);
    CutText text(page);
    TagPlaces places(text, QStringList{SCRIPT_OPEN.toString(), SCRIPT_CLOSE.toString(), TITLE_OPEN.toString(),
                                       TITLE_CLOSE.toString(), ALT_MARKER.toString(), META_OPEN.toString()}
                               + headingTags());
    scriptBlocks(text, places);
    title(text, places);
    altTexts(text, places);
    headings(text, places);
    metaTags(text, places);
    text.apply(m_yield);
}

void SectionExtractor::scriptBlocks(QString &page)
{
    CutText text(page);
    TagPlaces places(text, {SCRIPT_OPEN.toString(), SCRIPT_CLOSE.toString()});
    scriptBlocks(text, places);
    text.apply(m_yield);
}

void SectionExtractor::title(QString &page)
{
    CutText text(page);
    TagPlaces places(text, {TITLE_OPEN.toString(), TITLE_CLOSE.toString()});
    title(text, places);
    text.apply(m_yield);
}

void SectionExtractor::altTexts(const QString &page)
{
    // Alt texts stay in the text: nothing is cut.
    QString copy = page;
    CutText text(copy);
    TagPlaces places(text, {ALT_MARKER.toString()});
    altTexts(text, places);
}

void SectionExtractor::headings(QString &page)
{
    CutText text(page);
    TagPlaces places(text, headingTags());
    headings(text, places);
    text.apply(m_yield);
}

void SectionExtractor::metaTags(QString &page)
{
    CutText text(page);
    TagPlaces places(text, {META_OPEN.toString()});
    metaTags(text, places);
    text.apply(m_yield);
}

void SectionExtractor::yield()
{
    m_searched = 0;
    if (m_yield)
        m_yield();
    if (m_isStopped && m_isStopped())
        m_stopped = true;
}

SectionExtractor::Found SectionExtractor::find(const CutText &text, const TagPlaces &places, QStringView needle,
                                               qsizetype from)
{
    if (m_stopped)
        return {};
    const TagPlaces::Place place = places.find(needle, from);
    m_searched += std::max<qsizetype>((place.start >= 0 ? place.start : text.size()) - from, 0);
    if (m_searched >= SEARCH_STRETCH)
        yield();
    if (m_stopped || place.start < 0)
        return {};
    return {place.start, text.kept(place.stop)};
}

void SectionExtractor::cut(CutText &text, TagPlaces &places, const QList<CutText::Range> &cuts)
{
    const QList<CutText::Range> seams = text.cut(cuts);
    places.cut(cuts, seams);
}

qsizetype SectionExtractor::find(QStringView text, QStringView needle, qsizetype from)
{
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

void SectionExtractor::takeHeadings(CutText &text, TagPlaces &places, QStringView startTag, QStringView endTag)
{
    // The text between a start tag and the next end tag, counted and cut
    // out with both tags, occurrence after occurrence. An empty text is
    // neither counted nor cut; an occurrence without an end tag ends the
    // walk.
    QList<CutText::Range> cuts;
    QString joined;
    qsizetype from = 0;
    while (true) {
        const Found s = find(text, places, startTag, from);
        if (s.start < 0)
            break;
        const qsizetype inner = s.end;
        const Found e = find(text, places, endTag, inner);
        if (e.start < 0)
            break;
        if (e.start == inner) {
            from = inner;
            continue;
        }
        countWords(text.slice(inner, e.start, joined), WordTable::Headings, m_choice.headings);
        yield();
        cuts.append({s.start, e.end});
        from = e.end;
    }
    cut(text, places, cuts);
}

void SectionExtractor::scriptBlocks(CutText &text, TagPlaces &places)
{
    yield();
    QList<CutText::Range> cuts;
    qsizetype from = 0;
    while (true) {
        const Found m = find(text, places, SCRIPT_OPEN, from);
        if (m.start < 0)
            break;
        const Found e = find(text, places, SCRIPT_CLOSE, m.end);
        if (e.start < 0) {
            // An unclosed script runs to the end of the page: all of it is
            // code, none of it words.
            cuts.append({m.start, text.size()});
            break;
        }
        cuts.append({m.start, e.end});
        from = e.end;
    }
    cut(text, places, cuts);
}

void SectionExtractor::title(CutText &text, TagPlaces &places)
{
    yield();
    // Only the first title counts; a second one stays in the text.
    const Found s = find(text, places, TITLE_OPEN, 0);
    if (s.start < 0)
        return;
    const qsizetype inner = s.end;
    const Found e = find(text, places, TITLE_CLOSE, inner);
    if (e.start < 0 || e.start <= inner)
        return;
    QString joined;
    countWords(text.slice(inner, e.start, joined), WordTable::Title, m_choice.title);
    cut(text, places, {{s.start, e.end}});
}

void SectionExtractor::altTexts(CutText &text, TagPlaces &places)
{
    QString joined;
    qsizetype from = 0;
    while (true) {
        const Found a = find(text, places, ALT_MARKER, from);
        yield();
        if (a.start < 0)
            break;
        const qsizetype inner = a.end;
        const qsizetype q = text.indexOf(u'"', inner);
        if (q < 0)
            break;
        if (q > inner) {
            countWords(text.slice(inner, q, joined), WordTable::Alt, m_choice.alt, Source::Attribute);
        }
        from = text.kept(inner + 1);
    }
}

void SectionExtractor::headings(CutText &text, TagPlaces &places)
{
    // Every heading of every level is taken, level by level; the counts do
    // not depend on the order.
    for (int level = 1; level <= 6; ++level) {
        yield();
        takeHeadings(text, places, headingOpen(level), headingClose(level));
    }
}

void SectionExtractor::metaTags(CutText &text, TagPlaces &places)
{
    static constexpr QStringView CONTENT = u"content=\"";
    QList<CutText::Range> cuts;
    QString joined;
    qsizetype from = 0;
    while (true) {
        yield();
        const Found m = find(text, places, META_OPEN, from);
        if (m.start < 0)
            break;
        const qsizetype g = text.indexOf(u'>', m.end);
        if (g < 0)
            break; // an unclosed tag ends the step; it stays in the text
        QString tag = text.slice(m.start, g + 1, joined).toString();
        if (tag.contains(u'\'')) {
            tag.replace(QLatin1String("'keywords'"), QLatin1String("\"keywords\""), ANY_CASE);
            tag.replace(QLatin1String("'description'"), QLatin1String("\"description\""), ANY_CASE);
        }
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
        cuts.append({m.start, text.kept(g + 1)});
        from = text.kept(g + 1);
    }
    cut(text, places, cuts);
}
