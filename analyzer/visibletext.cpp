/*
 * Reduces HTML to readable text in one forward walk: references are decoded, tags are dropped, and
 * a blank is left where a tag parts words. A tag's name decides both whether it leaves that blank
 * and whether the content after it is skipped as code. Breaking names are looked up by spelling or
 * by numeric key, each with a binary search over a table from the same list, so that list must
 * stay sorted.
 */
#include "analyzer/visibletext.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "analyzer/htmlentities.h"

namespace {

// Elements that a browser shows on lines or in cells of their own, in
// order for a binary search.
constexpr QStringView BREAKING_TAGS[] = {
    u"address", u"article", u"aside", u"blockquote", u"br", u"caption", u"dd", u"div", u"dl", u"dt",
    u"fieldset", u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2", u"h3", u"h4", u"h5",
    u"h6", u"header", u"hr", u"li", u"main", u"nav", u"ol", u"option", u"p", u"pre", u"section",
    u"table", u"tbody", u"td", u"tfoot", u"th", u"thead", u"title", u"tr", u"ul",
};
constexpr qsizetype LONGEST_TAG_NAME = 10;

// The same names as keys, sorted.
constexpr auto BREAKING_KEYS = [] {
    std::array<quint64, std::size(BREAKING_TAGS)> keys{};
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = VisibleText::tagKey(BREAKING_TAGS[i]);
    // Alphabetical order is not key order: "br" comes before "p" in the list, but its key is 12 *
    // 37 + 28 = 472 and that of "p" is 26.
    std::sort(keys.begin(), keys.end());
    return keys;
}();

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

bool VisibleText::isBreakingTag(QStringView name)
{
    // The length test also keeps the copy below inside its fixed buffer.
    if (name.isEmpty() || name.size() > LONGEST_TAG_NAME)
        return false;
    char16_t lower[LONGEST_TAG_NAME];
    for (qsizetype i = 0; i < name.size(); ++i)
        lower[i] = asciiLower(name[i].unicode());
    const QStringView wanted(lower, name.size());
    return std::binary_search(std::begin(BREAKING_TAGS), std::end(BREAKING_TAGS), wanted);
}

bool VisibleText::isBreakingTag(quint64 key)
{
    // Key 0, an empty name, is never found, as each letter or digit adds at least 1.
    return std::binary_search(BREAKING_KEYS.begin(), BREAKING_KEYS.end(), key);
}

bool VisibleText::isRawTextTag(QStringView name)
{
    return name.compare(u"style", Qt::CaseInsensitive) == 0 || name.compare(u"script", Qt::CaseInsensitive) == 0;
}

QString VisibleText::ofElement(QStringView html)
{
    QString out;
    out.reserve(html.size());
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html[i];
        if (c == u'&') {
            const HtmlEntities::Decoded d = HtmlEntities::decode(html, i);
            if (d.length > 0) {
                // Decoded characters go straight to the output and are not scanned again, so
                // "&lt;b&gt;" reads "<b>" and opens no tag.
                out.append(reinterpret_cast<const QChar *>(d.units), d.unitCount);
                i += d.length;
                continue;
            }
        }
        if (c != u'<') {
            out.append(c);
            ++i;
            continue;
        }
        // A tag: its name, then everything up to ">".
        qsizetype j = i + 1;
        const bool closing = j < html.size() && html[j] == u'/';
        if (closing)
            ++j;
        const qsizetype nameFrom = j;
        while (j < html.size() && isAsciiAlnum(html[j].unicode()))
            ++j;
        const QStringView name = html.sliced(nameFrom, j - nameFrom);
        const qsizetype close = html.indexOf(u'>', j);
        if (close < 0)
            break;
        if (isBreakingTag(name))
            out.append(u' ');
        i = close + 1;
        // Only an opening tag starts a skip; a stray "</style>" must not hide the text after it.
        if (!closing && isRawTextTag(name)) {
            const QString end = QStringLiteral("</") + name.toString();
            const qsizetype e = html.indexOf(end, i, Qt::CaseInsensitive);
            if (e < 0)
                break;
            // The walk resumes on the end tag itself, which the next turn drops like other closing
            // tags.
            i = e;
        }
    }
    return out;
}

QString VisibleText::ofAttribute(QStringView value)
{
    return HtmlEntities::decodeAll(value, HtmlEntities::Context::Attribute);
}
