#include "platform/textcodec.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five undefined
// codes map to themselves, as Windows' own conversion does.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isWindows1252Alias(const QString &name)
{
    static const char *const aliases[] = {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1",
                                          "latin1", "latin-1", "l1", "us-ascii", "ascii", "iso_8859-1",
                                          "ansi_x3.4-1968"};
    for (const char *alias : aliases) {
        if (name == QLatin1String(alias))
            return true;
    }
    return false;
}

} // namespace

namespace TextCodec {

bool isValidUtf8(QByteArrayView bytes)
{
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decodeWindows1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *dst++ = (b >= 0x80 && b < 0xA0) ? QChar(CP1252_HIGH[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray encodeWindows1252(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
            out += char(u);
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i) {
            if (CP1252_HIGH[i] == u) {
                mapped = char(0x80 + i);
                break;
            }
        }
        out += mapped;
    }
    return out;
}

QString decodeAnsi(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return decodeWindows1252(bytes);
}

QString decodeTextFile(QByteArrayView bytes)
{
    while (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    QString out;
    out.reserve(bytes.size());
    qsizetype start = 0;
    while (start < bytes.size()) {
        // Each piece ends after its line end; CR and LF are the same byte in
        // both encodings, so where exactly a piece ends does not matter.
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        if (end < bytes.size())
            ++end;
        const QByteArrayView piece = bytes.sliced(start, end - start);
        out += isValidUtf8(piece) ? QString::fromUtf8(piece) : decodeWindows1252(piece);
        start = end;
    }
    return out;
}

QString charsetFromContentType(const QString &contentType)
{
    // Most local pages come without one; the expression is then not even
    // made.
    if (contentType.isEmpty())
        return {};
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9._:+-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(contentType);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

QString charsetFromPage(QByteArrayView page)
{
    // The first "charset=NAME" inside a <meta ...> tag of the first 4 KB,
    // found by a plain walk over the bytes (no expression to build in
    // every process): a tag is "<meta" (any case) not followed by a word
    // character, up to the next ">"; inside it "charset" (any case, no
    // word character before it), blanks, "=", blanks, one optional quote
    // and the name's characters. A tag without a name is passed over, as
    // is a "<meta" that no ">" closes.
    const QByteArrayView head = page.first(qMin<qsizetype>(page.size(), 4096));
    const qsizetype n = head.size();
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    const auto isWord = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    const auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    // A name is of letters, digits and "._:+-".
    const auto isNameChar = [&isWord](char c) { return isWord(c) || c == '.' || c == ':' || c == '+' || c == '-'; };
    // Whether `word` (lower case) stands at `at`, in any case.
    const auto at = [&](qsizetype i, qsizetype end, const char *word) {
        for (; *word; ++word, ++i) {
            if (i >= end || lower(head[i]) != *word)
                return false;
        }
        return true;
    };
    qsizetype from = 0;
    while (from < n) {
        const qsizetype open = head.indexOf('<', from);
        if (open < 0)
            break;
        from = open + 1;
        if (!at(open + 1, n, "meta") || (open + 5 < n && isWord(head[open + 5])))
            continue;
        const qsizetype close = head.indexOf('>', open + 5);
        if (close < 0)
            break; // no later tag closes either
        // Inside the tag, "<meta" to ">".
        for (qsizetype i = open + 5; i + 7 <= close; ++i) {
            if (!at(i, close, "charset") || isWord(head[i - 1]))
                continue;
            qsizetype j = i + 7;
            while (j < close && isBlank(head[j]))
                ++j;
            if (j == close || head[j] != '=')
                continue;
            ++j;
            while (j < close && isBlank(head[j]))
                ++j;
            if (j < close && (head[j] == '"' || head[j] == '\''))
                ++j;
            const qsizetype name = j;
            while (j < close && isNameChar(head[j]))
                ++j;
            if (j > name)
                return QString::fromLatin1(head.sliced(name, j - name)).toLower();
        }
        from = close + 1;
    }
    return {};
}

bool isWideUnicode(const QString &charset)
{
    const QString name = charset.toLower();
    return name.startsWith(QLatin1String("utf-16")) || name.startsWith(QLatin1String("utf-32"))
        || name.startsWith(QLatin1String("utf16")) || name.startsWith(QLatin1String("utf32"))
        || name.startsWith(QLatin1String("ucs-")) || name.startsWith(QLatin1String("unicode"));
}

QString decodePage(QByteArrayView page, const QString &contentType)
{
    if (page.startsWith("\xFF\xFE") || page.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(page.startsWith("\xFF") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return decoder.decode(page.sliced(2));
    }
    QString charset = charsetFromContentType(contentType);
    if (charset.isEmpty())
        charset = charsetFromPage(page);
    if (isWideUnicode(charset))
        charset = QStringLiteral("utf-8");

    if (charset == QLatin1String("utf-8") || charset == QLatin1String("utf8")) {
        if (page.startsWith("\xEF\xBB\xBF"))
            page = page.sliced(3);
        return QString::fromUtf8(page);
    }
    if (isWindows1252Alias(charset))
        return decodeWindows1252(page);
    if (!charset.isEmpty()) {
        auto decoder = QStringDecoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(page);
    }
    return decodeAnsi(page);
}

} // namespace TextCodec
