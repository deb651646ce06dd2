#include "promotion/metareader.h"

#include "platform/textcodec.h"

#include <QHash>

#include <algorithm>

namespace {

const QString TAG_START = QStringLiteral("<meta");
const QString VALUE_START = QStringLiteral("content=\"");

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Whether one of the tag's name or http-equiv attributes has this value,
// quoted with either quote or not at all. Only attribute values count: a
// description that holds the word 'keywords' in quotes names no keywords.
bool namesAs(QStringView tag, QLatin1StringView wanted)
{
    qsizetype i = TAG_START.size();
    const qsizetype n = tag.size();
    while (i < n) {
        while (i < n && (isBlank(tag[i]) || tag[i] == u'/'))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && !isBlank(tag[i]) && tag[i] != u'=' && tag[i] != u'>' && tag[i] != u'/')
            ++i;
        const QStringView name = tag.sliced(nameStart, i - nameStart);
        while (i < n && isBlank(tag[i]))
            ++i;
        if (i >= n || tag[i] != u'=') {
            if (name.isEmpty())
                ++i;
            continue;
        }
        ++i;
        while (i < n && isBlank(tag[i]))
            ++i;
        QStringView value;
        if (i < n && (tag[i] == u'"' || tag[i] == u'\'')) {
            const QChar quote = tag[i++];
            const qsizetype close = tag.indexOf(quote, i);
            const qsizetype end = close < 0 ? n : close;
            value = tag.sliced(i, end - i);
            i = end + 1;
        } else {
            const qsizetype valueStart = i;
            while (i < n && !isBlank(tag[i]) && tag[i] != u'>')
                ++i;
            value = tag.sliced(valueStart, i - valueStart);
        }
        const bool naming = name.compare(QLatin1StringView("name"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1StringView("http-equiv"), Qt::CaseInsensitive) == 0;
        if (naming && value.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

bool MetaTag::namesKeywords() const
{
    return namesAs(text, QLatin1StringView("keywords"));
}

bool MetaTag::namesDescription() const
{
    return namesAs(text, QLatin1StringView("description"));
}

std::optional<QString> MetaTag::contentValue() const
{
    const qsizetype at = text.indexOf(VALUE_START, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + VALUE_START.size();
    const qsizetype close = text.indexOf(u'"', from);
    if (close < 0)
        return std::nullopt;
    return text.mid(from, close - from);
}

namespace MetaReader {

MetaTag nextTag(const QString &text, qsizetype from)
{
    MetaTag tag;
    const qsizetype start = text.indexOf(TAG_START, from, Qt::CaseInsensitive);
    if (start < 0)
        return tag;
    const qsizetype close = text.indexOf(u'>', start);
    if (close < 0)
        return tag;
    tag.start = start;
    tag.length = close - start + 1;
    tag.text = text.mid(start, tag.length);
    return tag;
}

MetaReading read(const QString &pageText)
{
    MetaReading reading;
    // The next tag is looked for after this one's ">", as a browser reads
    // the page: a "<meta" inside a tag is not a tag of its own, and a page
    // of many "<meta" without their ">" costs one pass, not one per tag.
    for (MetaTag tag = nextTag(pageText, 0); tag.start >= 0; tag = nextTag(pageText, tag.end())) {
        const bool keywords = tag.namesKeywords();
        const bool description = tag.namesDescription();
        if (!keywords && !description)
            continue;
        const std::optional<QString> value = tag.contentValue();
        if (!value)
            continue;
        if (keywords)
            addKeywords(*value, reading.keywords);
        if (description)
            reading.description = *value;
    }
    return reading;
}

bool isSeparator(QChar c)
{
    const char16_t u = c.unicode();
    int code = -1;
    if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
        code = u;
    } else {
        // The rest of Windows-1252 lies in 0x80..0x9F, all separators; a
        // character outside the code page is a letter of some script.
        const QByteArray b = TextCodec::encodeWindows1252(QStringView(&c, 1));
        if (b != "?")
            code = static_cast<unsigned char>(b[0]);
    }
    return (code >= 34 && code <= 47) || (code >= 58 && code <= 63) || (code >= 91 && code <= 96)
        || (code >= 123 && code <= 162) || (code >= 164 && code <= 187);
}

void addKeywords(const QString &value, QList<KeywordCount> &words)
{
    QString text = value;
    for (QChar &c : text) {
        if (isSeparator(c))
            c = u' ';
    }
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < words.size(); ++i)
        index.insert(words[i].word, i);
    // Line breaks and tabs inside a value part words as blanks do.
    const QStringList parts = text.simplified().split(u' ', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString word = part.toLower();
        const auto found = index.constFind(word);
        if (found != index.constEnd()) {
            ++words[*found].count;
        } else {
            index.insert(word, words.size());
            words.append({word, 1});
        }
    }
}

QList<KeywordCount> byCount(QList<KeywordCount> words)
{
    std::stable_sort(words.begin(), words.end(),
                     [](const KeywordCount &a, const KeywordCount &b) { return a.count > b.count; });
    return words;
}

QString withCrLf(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 32);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            out += u'\r';
        out += c;
    }
    return out;
}

} // namespace MetaReader
