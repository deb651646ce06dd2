#include "optimizer/htmltext.h"

#include <optional>

namespace {

// The named references of HTML 4 that pages commonly carry; others stay
// as written.
struct NamedReference
{
    const char16_t *name;
    char32_t code;
};
constexpr NamedReference NAMED_REFERENCES[] = {
    {u"amp", u'&'},
    {u"lt", u'<'},
    {u"gt", u'>'},
    {u"quot", u'"'},
    {u"apos", u'\''},
    {u"nbsp", 0xA0},
    {u"iexcl", 0xA1},
    {u"cent", 0xA2},
    {u"pound", 0xA3},
    {u"curren", 0xA4},
    {u"yen", 0xA5},
    {u"brvbar", 0xA6},
    {u"sect", 0xA7},
    {u"uml", 0xA8},
    {u"copy", 0xA9},
    {u"ordf", 0xAA},
    {u"laquo", 0xAB},
    {u"not", 0xAC},
    {u"shy", 0xAD},
    {u"reg", 0xAE},
    {u"macr", 0xAF},
    {u"deg", 0xB0},
    {u"plusmn", 0xB1},
    {u"sup2", 0xB2},
    {u"sup3", 0xB3},
    {u"acute", 0xB4},
    {u"micro", 0xB5},
    {u"para", 0xB6},
    {u"middot", 0xB7},
    {u"cedil", 0xB8},
    {u"sup1", 0xB9},
    {u"ordm", 0xBA},
    {u"raquo", 0xBB},
    {u"frac14", 0xBC},
    {u"frac12", 0xBD},
    {u"frac34", 0xBE},
    {u"iquest", 0xBF},
    {u"Agrave", 0xC0},
    {u"Aacute", 0xC1},
    {u"Acirc", 0xC2},
    {u"Atilde", 0xC3},
    {u"Auml", 0xC4},
    {u"Aring", 0xC5},
    {u"AElig", 0xC6},
    {u"Ccedil", 0xC7},
    {u"Egrave", 0xC8},
    {u"Eacute", 0xC9},
    {u"Ecirc", 0xCA},
    {u"Euml", 0xCB},
    {u"Igrave", 0xCC},
    {u"Iacute", 0xCD},
    {u"Icirc", 0xCE},
    {u"Iuml", 0xCF},
    {u"ETH", 0xD0},
    {u"Ntilde", 0xD1},
    {u"Ograve", 0xD2},
    {u"Oacute", 0xD3},
    {u"Ocirc", 0xD4},
    {u"Otilde", 0xD5},
    {u"Ouml", 0xD6},
    {u"times", 0xD7},
    {u"Oslash", 0xD8},
    {u"Ugrave", 0xD9},
    {u"Uacute", 0xDA},
    {u"Ucirc", 0xDB},
    {u"Uuml", 0xDC},
    {u"Yacute", 0xDD},
    {u"THORN", 0xDE},
    {u"szlig", 0xDF},
    {u"agrave", 0xE0},
    {u"aacute", 0xE1},
    {u"acirc", 0xE2},
    {u"atilde", 0xE3},
    {u"auml", 0xE4},
    {u"aring", 0xE5},
    {u"aelig", 0xE6},
    {u"ccedil", 0xE7},
    {u"egrave", 0xE8},
    {u"eacute", 0xE9},
    {u"ecirc", 0xEA},
    {u"euml", 0xEB},
    {u"igrave", 0xEC},
    {u"iacute", 0xED},
    {u"icirc", 0xEE},
    {u"iuml", 0xEF},
    {u"eth", 0xF0},
    {u"ntilde", 0xF1},
    {u"ograve", 0xF2},
    {u"oacute", 0xF3},
    {u"ocirc", 0xF4},
    {u"otilde", 0xF5},
    {u"ouml", 0xF6},
    {u"divide", 0xF7},
    {u"oslash", 0xF8},
    {u"ugrave", 0xF9},
    {u"uacute", 0xFA},
    {u"ucirc", 0xFB},
    {u"uuml", 0xFC},
    {u"yacute", 0xFD},
    {u"thorn", 0xFE},
    {u"yuml", 0xFF},
    {u"OElig", 0x152},
    {u"oelig", 0x153},
    {u"Scaron", 0x160},
    {u"scaron", 0x161},
    {u"Yuml", 0x178},
    {u"fnof", 0x192},
    {u"circ", 0x2C6},
    {u"tilde", 0x2DC},
    {u"ensp", 0x2002},
    {u"emsp", 0x2003},
    {u"thinsp", 0x2009},
    {u"zwnj", 0x200C},
    {u"zwj", 0x200D},
    {u"ndash", 0x2013},
    {u"mdash", 0x2014},
    {u"lsquo", 0x2018},
    {u"rsquo", 0x2019},
    {u"sbquo", 0x201A},
    {u"ldquo", 0x201C},
    {u"rdquo", 0x201D},
    {u"bdquo", 0x201E},
    {u"dagger", 0x2020},
    {u"Dagger", 0x2021},
    {u"bull", 0x2022},
    {u"hellip", 0x2026},
    {u"permil", 0x2030},
    {u"prime", 0x2032},
    {u"lsaquo", 0x2039},
    {u"rsaquo", 0x203A},
    {u"euro", 0x20AC},
    {u"trade", 0x2122},
    {u"larr", 0x2190},
    {u"rarr", 0x2192},
    {u"pi", 0x3C0},
};

std::optional<char32_t> namedReference(QStringView name)
{
    for (const NamedReference &reference : NAMED_REFERENCES) {
        if (name == QStringView(reference.name))
            return reference.code;
    }
    return std::nullopt;
}

constexpr qsizetype LONGEST_REFERENCE = 10;

} // namespace

void HtmlText::removeBlocks(QString &text, QStringView name)
{
    const QString open = u'<' + name.toString();
    const QString close = QStringLiteral("</") + name.toString() + u'>';
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(open, from, Qt::CaseInsensitive);
        if (start < 0)
            return;
        // "<scripts>" or "<stylesheet>" are other elements.
        const qsizetype after = start + open.size();
        if (after < text.size() && text.at(after).isLetterOrNumber()) {
            from = after;
            continue;
        }
        const qsizetype end = text.indexOf(close, after, Qt::CaseInsensitive);
        if (end < 0) {
            text.truncate(start);
            return;
        }
        text.remove(start, end + close.size() - start);
        from = start;
    }
}

QString HtmlText::withoutTags(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool inTag = false;
    for (const QChar c : text) {
        if (c == u'<') {
            inTag = true;
        } else if (c == u'>' && inTag) {
            inTag = false;
            out += u' ';
        } else if (!inTag) {
            out += c;
        }
    }
    return out;
}

QString HtmlText::decodeEntities(QStringView text, bool markupSafe)
{
    if (!text.contains(u'&'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    const auto put = [&out, markupSafe](char32_t code) {
        if (markupSafe && (code == u'<' || code == u'>'))
            code = u' ';
        out += QString::fromUcs4(&code, 1);
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype semicolon = text.indexOf(u';', i + 1);
        const qsizetype length = semicolon - i - 1;
        if (semicolon < 0 || length < 1 || length > LONGEST_REFERENCE) {
            out += c;
            ++i;
            continue;
        }
        const QStringView name = text.sliced(i + 1, length);
        bool decoded = false;
        if (name.startsWith(u'#')) {
            bool ok = false;
            uint code = 0;
            if (name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X'))
                code = name.sliced(2).toUInt(&ok, 16);
            else
                code = name.sliced(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                put(char32_t(code));
                decoded = true;
            }
        } else if (const std::optional<char32_t> code = namedReference(name)) {
            put(*code);
            decoded = true;
        }
        if (decoded) {
            i = semicolon + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}
