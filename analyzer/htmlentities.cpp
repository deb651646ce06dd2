/*
 * Turns character references into the UTF-16 units they stand for. decodeAll() goes from one "&"
 * to the next and asks decode() at each; that hands "&#" to numeric() and looks names up through
 * findName(). The answer is a Decoded, whose length says how much text to skip and whose units
 * replace it. With length 0 the "&" is copied as it is. Output is not read again, which is why a
 * reference is decoded only once.
 */
#include "analyzer/htmlentities.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "analyzer/htmlentitytable.h"
#include "platform/textcodec.h"

namespace {

// The longest name of the list; the longest legacy name ("curren",
// "middot", ...).
constexpr qsizetype LONGEST_NAME = 32;
constexpr qsizetype LONGEST_LEGACY_NAME = 6;
constexpr char32_t REPLACEMENT = 0xFFFD;

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

void append(HtmlEntities::Decoded &d, char32_t cp)
{
    // A character above U+FFFF takes two units. A named reference appends at most two characters,
    // so the four units of Decoded are enough.
    if (cp > 0xFFFF) {
        d.units[d.unitCount++] = QChar::highSurrogate(cp);
        d.units[d.unitCount++] = QChar::lowSurrogate(cp);
    } else {
        d.units[d.unitCount++] = char16_t(cp);
    }
}

const HtmlEntity *findName(const char *name, qsizetype length)
{
    const std::string_view wanted(name, size_t(length));
    const auto less = [](const HtmlEntity &e, std::string_view n) { return std::string_view(e.name) < n; };
    // The binary search needs the table sorted by name in byte order, capitals before small
    // letters; an entry out of place may not be found. Case counts in the comparison.
    const HtmlEntity *it = std::lower_bound(std::begin(HTML_ENTITIES), std::end(HTML_ENTITIES), wanted, less);
    return it != std::end(HTML_ENTITIES) && std::string_view(it->name) == wanted ? it : nullptr;
}

HtmlEntities::Decoded numeric(QStringView text, qsizetype at)
{
    HtmlEntities::Decoded d;
    qsizetype i = at + 2;
    const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
    if (hex)
        ++i;
    const qsizetype digitsFrom = i;
    char32_t value = 0;
    bool tooLarge = false;
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        const int v = hex ? hexValue(c) : (c >= u'0' && c <= u'9' ? c - u'0' : -1);
        if (v < 0)
            break;
        value = value * (hex ? 16 : 10) + char32_t(v);
        // Checked after each digit, so the 32 bits cannot overflow: the largest value carried on
        // is 0x110000, and 16 times that plus 15 still fits. The loop reads on so that the length
        // covers all the digits.
        if (value > 0x10FFFF) {
            tooLarge = true;
            value = 0x110000; // stays past the range however many digits follow
        }
        ++i;
    }
    if (i == digitsFrom)
        return d; // "&#" or "&#x" without digits is text
    if (i < text.size() && text[i] == u';')
        ++i;
    // "&#65;" gives 5 and "&#65" gives 4, so the optional ";" is skipped with the reference.
    d.length = i - at;
    if (tooLarge || value == 0 || (value >= 0xD800 && value <= 0xDFFF)) {
        append(d, REPLACEMENT);
    } else if (value >= 0x80 && value <= 0x9F) {
        // The value is at most 0x9F and fits one byte. "&#150;" is byte 0x96, an en dash in
        // Windows-1252, where U+0096 would be a control character.
        const char byte = char(value);
        append(d, TextCodec::decodeWindows1252(QByteArrayView(&byte, 1)).at(0).unicode());
    } else {
        append(d, value);
    }
    return d;
}

} // namespace

HtmlEntities::Decoded HtmlEntities::decode(QStringView text, qsizetype at, Context context)
{
    if (at + 1 >= text.size() || text[at] != u'&')
        return {};
    if (text[at + 1] == u'#')
        return numeric(text, at);

    char name[LONGEST_NAME + 1];
    qsizetype n = 0;
    qsizetype i = at + 1;
    // Only ASCII passes, so the cast to char loses nothing. A name of more than 32 characters
    // stops before its end, so no ";" is found and only a legacy name at its start can match.
    while (i < text.size() && n < LONGEST_NAME && isAsciiAlnum(text[i].unicode()))
        name[n++] = char(text[i++].unicode());
    if (n == 0)
        return {};

    Decoded d;
    if (i < text.size() && text[i] == u';') {
        if (const HtmlEntity *e = findName(name, n)) {
            d.length = n + 2;
            append(d, e->first);
            // A second character of 0 means that the name stands for one character.
            if (e->second)
                append(d, e->second);
            return d;
        }
    }
    // A legacy name without ";": the longest one that the name begins
    // with ("&copy2024" is "©2024").
    for (qsizetype k = std::min(n, LONGEST_LEGACY_NAME); k >= 2; --k) {
        // "&ampx" tries "ampx", then "amp", which gives a length of 4 and leaves the "x" as text.
        // Names that need their ";" are passed over, and a shorter one may still match.
        const HtmlEntity *e = findName(name, k);
        if (!e || !e->legacy)
            continue;
        const qsizetype after = at + 1 + k;
        // The longest legacy match decides, and no shorter one is tried. For "&copy=2" at 0,
        // `after` is 5, the "=": an attribute keeps it as text, while ordinary text reads "©=2".
        if (context == Context::Attribute && after < text.size()
            && (isAsciiAlnum(text[after].unicode()) || text[after] == u'='))
            return {};
        d.length = k + 1;
        append(d, e->first);
        return d;
    }
    return {};
}

QString HtmlEntities::decodeAll(QStringView text, Context context)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (amp >= 0) {
        out.append(text.sliced(from, amp - from));
        const Decoded d = decode(text, amp, context);
        if (d.length > 0) {
            out.append(reinterpret_cast<const QChar *>(d.units), d.unitCount);
            from = amp + d.length;
        } else {
            out.append(u'&');
            // Steps over the "&" alone, so that in "&&amp;" the second one is still decoded,
            // giving "&&".
            from = amp + 1;
        }
        amp = text.indexOf(u'&', from);
    }
    out.append(text.sliced(from));
    return out;
}
