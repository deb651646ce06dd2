#include "linkcheck/pagescanner.h"

namespace {

bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f';
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool equalsLower(QStringView text, QLatin1StringView lower)
{
    return text.compare(lower, Qt::CaseInsensitive) == 0;
}

// Where the end tag "</name" begins from position from on, any case, or -1.
qsizetype findEndTag(QStringView html, qsizetype from, QLatin1StringView name)
{
    for (;;) {
        const qsizetype at = html.indexOf(QLatin1StringView("</"), from);
        if (at < 0)
            return -1;
        const qsizetype after = at + 2 + name.size();
        if (after <= html.size() && equalsLower(html.mid(at + 2, name.size()), name)
            && (after == html.size() || isSpace(html[after]) || html[after] == u'>' || html[after] == u'/'))
            return at;
        from = at + 2;
    }
}

struct Attribute
{
    QStringView name;
    QStringView value;
};

// One start tag from just after its "<": its name, its attributes and the
// position after its ">". False when a quote never closes or no ">" comes.
struct StartTag
{
    QStringView name;
    QList<Attribute> attributes;
    qsizetype end = 0;

    bool read(QStringView html, qsizetype pos)
    {
        attributes.clear();
        const qsizetype size = html.size();
        qsizetype i = pos;
        while (i < size && !isSpace(html[i]) && html[i] != u'/' && html[i] != u'>')
            ++i;
        name = html.mid(pos, i - pos);
        for (;;) {
            while (i < size && (isSpace(html[i]) || html[i] == u'/'))
                ++i;
            if (i >= size)
                return false;
            if (html[i] == u'>') {
                end = i + 1;
                return true;
            }
            // A name may begin with "=" (the tokenizer keeps it as a letter).
            const qsizetype nameStart = i++;
            while (i < size && !isSpace(html[i]) && html[i] != u'/' && html[i] != u'>' && html[i] != u'=')
                ++i;
            const QStringView attrName = html.mid(nameStart, i - nameStart);
            qsizetype j = i;
            while (j < size && isSpace(html[j]))
                ++j;
            QStringView value;
            if (j < size && html[j] == u'=') {
                ++j;
                while (j < size && isSpace(html[j]))
                    ++j;
                if (j >= size)
                    return false;
                const QChar quote = html[j];
                if (quote == u'"' || quote == u'\'') {
                    const qsizetype close = html.indexOf(quote, j + 1);
                    if (close < 0)
                        return false;
                    value = html.mid(j + 1, close - j - 1);
                    i = close + 1;
                } else {
                    qsizetype k = j;
                    while (k < size && !isSpace(html[k]) && html[k] != u'>')
                        ++k;
                    value = html.mid(j, k - j);
                    i = k;
                }
            }
            attributes.append({attrName, value});
        }
    }

    // The first attribute of that name, as the tokenizer keeps it.
    const Attribute *find(QLatin1StringView wanted) const
    {
        for (const Attribute &a : attributes) {
            if (equalsLower(a.name, wanted))
                return &a;
        }
        return nullptr;
    }
};

} // namespace

PageLinks PageScanner::scan(QStringView html)
{
    return scan(html, Found());
}

PageLinks PageScanner::scan(QStringView html, const Found &found)
{
    PageLinks page;
    bool haveBase = false;
    StartTag tag;
    const qsizetype size = html.size();
    qsizetype pos = 0;
    // Per raw-text element: set once its end tag was looked for from some
    // position and is missing from there on; a later one of that name has
    // none either, and is not looked for again.
    bool noEndTag[4] = {false, false, false, false};
    while (pos < size) {
        const qsizetype lt = html.indexOf(u'<', pos);
        if (lt < 0 || lt + 1 >= size)
            break;
        const QChar next = html[lt + 1];
        if (next == u'!') {
            if (html.mid(lt + 2, 2) == QLatin1StringView("--")) {
                // A comment that never ends runs to the end of the page.
                const qsizetype close = html.indexOf(QLatin1StringView("-->"), lt + 4);
                if (close < 0)
                    break;
                pos = close + 3;
            } else {
                const qsizetype close = html.indexOf(u'>', lt + 2);
                pos = close < 0 ? size : close + 1;
            }
            continue;
        }
        if (next == u'?' || next == u'/') {
            const qsizetype close = html.indexOf(u'>', lt + 2);
            pos = close < 0 ? size : close + 1;
            continue;
        }
        if (!isAsciiLetter(next)) {
            pos = lt + 1;
            continue;
        }
        // A tag that never closes takes the rest of the page.
        if (!tag.read(html, lt + 1))
            break;
        pos = tag.end;

        const QStringView name = tag.name;
        if (equalsLower(name, QLatin1StringView("a"))) {
            if (const Attribute *href = tag.find(QLatin1StringView("href"))) {
                if (found)
                    found(false, decodeEntities(href->value));
                else
                    page.links.append(decodeEntities(href->value));
            }
        } else if (equalsLower(name, QLatin1StringView("img"))) {
            if (const Attribute *src = tag.find(QLatin1StringView("src"))) {
                if (found)
                    found(true, decodeEntities(src->value));
                else
                    page.images.append(decodeEntities(src->value));
            }
        } else if (equalsLower(name, QLatin1StringView("base"))) {
            // The document's base address is that of the first <base>
            // with an href; a later one changes nothing.
            if (const Attribute *href = tag.find(QLatin1StringView("href")); href && !haveBase) {
                haveBase = true;
                page.baseHref = decodeEntities(href->value).trimmed();
            }
        } else {
            static constexpr QLatin1StringView RAW_TEXT[] = {QLatin1StringView("title"), QLatin1StringView("script"),
                                                              QLatin1StringView("style"), QLatin1StringView("textarea")};
            for (int r = 0; r < 4; ++r) {
                const QLatin1StringView raw = RAW_TEXT[r];
                if (!equalsLower(name, raw))
                    continue;
                const qsizetype close = noEndTag[r] ? -1 : findEndTag(html, pos, raw);
                if (close < 0) {
                    noEndTag[r] = true;
                    break; // no end tag: the element is ignored, its text scanned
                }
                if (raw == QLatin1StringView("title"))
                    page.hasTitle = true;
                pos = close;
                break;
            }
        }
    }
    return page;
}

QString PageScanner::decodeEntities(QStringView value)
{
    if (!value.contains(u'&'))
        return value.toString();
    static constexpr struct
    {
        QLatin1StringView name;
        char16_t character;
    } NAMED[] = {{QLatin1StringView("amp"), u'&'},  {QLatin1StringView("lt"), u'<'},
                 {QLatin1StringView("gt"), u'>'},   {QLatin1StringView("quot"), u'"'},
                 {QLatin1StringView("apos"), u'\''}, {QLatin1StringView("nbsp"), u'\u00a0'}};

    QString out;
    out.reserve(value.size());
    qsizetype i = 0;
    while (i < value.size()) {
        const QChar c = value[i];
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool decoded = false;
        if (j < value.size() && value[j] == u'#') {
            ++j;
            const bool hex = j < value.size() && (value[j] == u'x' || value[j] == u'X');
            if (hex)
                ++j;
            const qsizetype digits = j;
            while (j < value.size() && (hex ? isxdigit(value[j].unicode()) : value[j].isDigit()))
                ++j;
            bool ok = false;
            const uint code = value.mid(digits, j - digits).toUInt(&ok, hex ? 16 : 10);
            if (ok && j > digits) {
                if (j < value.size() && value[j] == u';')
                    ++j;
                // Out of range and surrogate codes become the replacement
                // character, as in the tokenizer.
                const char32_t character = (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                                               ? char32_t(0xFFFD)
                                               : char32_t(code);
                out.append(QString::fromUcs4(&character, 1));
                decoded = true;
            }
        } else {
            for (const auto &entity : NAMED) {
                const QStringView candidate = value.mid(j, entity.name.size());
                if (candidate.compare(entity.name, Qt::CaseSensitive) != 0)
                    continue;
                const qsizetype after = j + entity.name.size();
                const bool closed = after < value.size() && value[after] == u';';
                // In an attribute "&amp" without ";" before a letter, a
                // digit or "=" is query text ("?a=1&ampx=2"), not a name.
                if (!closed && after < value.size() && (value[after].isLetterOrNumber() || value[after] == u'='))
                    break;
                j = closed ? after + 1 : after;
                out.append(QChar(entity.character));
                decoded = true;
                break;
            }
        }
        if (!decoded) {
            out.append(c);
            ++i;
            continue;
        }
        i = j;
    }
    return out;
}
