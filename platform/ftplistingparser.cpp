#include "platform/ftplistingparser.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <QRegularExpression>
#include <QStringDecoder>
#include <QVarLengthArray>

// LIST has no standard format: servers send what their "ls -l" or their
// own imitation of it prints, and Windows servers their DIR output. The
// lines are tried from the commonest dialect down; a line that none fits
// is reported, never guessed at. A name is everything after the single
// blank that follows the date, so names with blanks (leading ones too)
// come through whole.

namespace {

// mode, links, owner and group (one or two words, kept lazy so that the
// last number before the month is the size), size, month, day, year or
// time, name. The mode may carry an ACL mark ("+", "@", ".").
const QRegularExpression UNIX_LINE(QStringLiteral(
    R"(^([-dlcbpsD])[-rwxsStTlL]{9}[+@.]?\s+\d+\s+(?:\S.*?\s+)?(\d+)\s+)"
    R"(([A-Za-z]{3})\s+(\d{1,2})\s+(\d{4}|\d{1,2}:\d{2}) (.+)$)"));

// The same with the dates of "ls --time-style=long-iso": 2024-01-05 12:34.
const QRegularExpression UNIX_ISO_LINE(QStringLiteral(
    R"(^([-dlcbpsD])[-rwxsStTlL]{9}[+@.]?\s+\d+\s+(?:\S.*?\s+)?(\d+)\s+)"
    R"((\d{4}-\d{2}-\d{2})\s+(\d{2}:\d{2}) (.+)$)"));

// 01-05-24  12:34PM       <DIR>          name
// 01-05-2024  12:34               1,234 name
const QRegularExpression DOS_LINE(QStringLiteral(
    R"(^(\d{1,2}-\d{1,2}-\d{2,4})\s+(\d{1,2}:\d{2}(?:[AaPp][Mm])?)\s+(<DIR>|[\d,.]+)\s+(.+)$)"));

// "ls -l" begins with the blocks used.
const QRegularExpression TOTAL_LINE(QStringLiteral(R"(^total\s+\d+$)"), QRegularExpression::CaseInsensitiveOption);

enum class Dialect { None, Unix, Dos };


struct Parsed
{
    Dialect dialect = Dialect::None;
    FtpListingEntry entry;
};

// The blanks of \s in the patterns above (ASCII only).
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// Passes the blanks from `pos` on. Listings pad their columns with runs
// of spaces: those go four characters at a time.
qsizetype skipBlanks(QStringView line, qsizetype pos)
{
    const char16_t *const s = line.utf16();
    const qsizetype n = line.size();
    constexpr quint64 FOUR_SPACES = 0x0020002000200020ULL;
    for (quint64 four; pos + 4 <= n; pos += 4) {
        std::memcpy(&four, s + pos, sizeof four);
        if (four != FOUR_SPACES)
            break;
    }
    while (pos < n && isBlank(QChar(s[pos])))
        ++pos;
    return pos;
}

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode() | 0x20;
    return u >= u'a' && u <= u'z';
}

bool allDigits(QStringView text)
{
    for (const QChar c : text) {
        if (!isDigit(c))
            return false;
    }
    return !text.isEmpty();
}

// \d{1,2}:\d{2}
bool isClock(QStringView t)
{
    const qsizetype colon = t.size() - 3;
    return (colon == 1 || colon == 2) && t.at(colon) == u':' && allDigits(t.first(colon)) && allDigits(t.sliced(colon + 1));
}

// \d{4}-\d{2}-\d{2}
bool isIsoDate(QStringView t)
{
    return t.size() == 10 && t.at(4) == u'-' && t.at(7) == u'-' && allDigits(t.first(4)) && allDigits(t.sliced(5, 2))
        && allDigits(t.sliced(8, 2));
}

// A run of digits as a number; none when it is past what a qint64 holds.
std::optional<qint64> decimal(QStringView digits)
{
    if (digits.size() > 18) {
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    }
    qint64 value = 0;
    for (const QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// Most listings are "ls -l" lines: they are read here in one pass, with
// the same outcome as UNIX_LINE and UNIX_ISO_LINE (the size is the first
// number of the line, after the link count, that the date follows; the
// name is everything after the blank that ends the date). A line that
// this does not take goes through the patterns.
// [-dlcbpsD]
bool isKind(char16_t c)
{
    switch (c) {
    case u'-': case u'd': case u'l': case u'c': case u'b': case u'p': case u's': case u'D':
        return true;
    default:
        return false;
    }
}

// [-rwxsStTlL]
bool isModeLetter(char16_t c)
{
    switch (c) {
    case u'-': case u'r': case u'w': case u'x': case u's': case u'S': case u't': case u'T': case u'l': case u'L':
        return true;
    default:
        return false;
    }
}

bool parseUnixFast(QStringView line, FtpListingEntry &entry, QString &recentDate)
{
    const qsizetype n = line.size();
    if (n < 11 || !isKind(line.at(0).unicode()))
        return false;
    for (qsizetype i = 1; i < 10; ++i) {
        if (!isModeLetter(line.at(i).unicode()))
            return false;
    }
    qsizetype pos = 10;
    if (const char16_t mark = line.at(pos).unicode(); mark == u'+' || mark == u'@' || mark == u'.')
        ++pos;
    // The blanks, the link count, the blanks.
    if (pos >= n || !isBlank(line.at(pos)))
        return false;
    pos = skipBlanks(line, pos);
    const qsizetype links = pos;
    while (pos < n && isDigit(line.at(pos)))
        ++pos;
    if (pos == links || pos >= n || !isBlank(line.at(pos)))
        return false;
    // The words that follow, split off as they are needed: only the first
    // few after the size matter, and the name is not split at all.
    QVarLengthArray<QStringView, 24> tokens;
    const auto more = [&] {
        pos = skipBlanks(line, pos);
        if (pos == n)
            return false;
        const qsizetype start = pos;
        while (pos < n && !isBlank(line.at(pos)))
            ++pos;
        tokens.append(line.sliced(start, pos - start));
        return true;
    };
    // After the date: one blank, then the name (at least one character).
    const auto nameAfter = [&](QStringView date) {
        const qsizetype end = date.constData() + date.size() - line.constData();
        return end + 1 < n && line.at(end) == u' ' ? end + 1 : qsizetype(-1);
    };
    for (int iso = 0; iso < 2; ++iso) {
        const qsizetype width = iso ? 3 : 4;
        for (qsizetype k = 0;; ++k) {
            while (k + width > tokens.size() && more()) {
            }
            if (k + width > tokens.size())
                break;
            if (!allDigits(tokens[k]))
                continue;
            qsizetype nameStart = -1;
            if (!iso) {
                const QStringView month = tokens[k + 1];
                const QStringView day = tokens[k + 2];
                const QStringView when = tokens[k + 3];
                if (month.size() != 3 || !isAsciiLetter(month.at(0)) || !isAsciiLetter(month.at(1))
                    || !isAsciiLetter(month.at(2)) || day.size() > 2 || !allDigits(day)
                    || !((when.size() == 4 && allDigits(when)) || isClock(when)))
                    continue;
                nameStart = nameAfter(when);
                if (nameStart < 0)
                    continue;
                // Most lines of a listing share their date with the line
                // before: that one's text is shared, not made again.
                char16_t date[16];
                qsizetype length = 0;
                for (const QChar c : month)
                    date[length++] = c.unicode();
                date[length++] = u' ';
                if (day.size() == 1)
                    date[length++] = u'0';
                for (const QChar c : day)
                    date[length++] = c.unicode();
                date[length++] = u' ';
                for (const QChar c : when)
                    date[length++] = c.unicode();
                if (recentDate.size() != length
                    || std::memcmp(recentDate.constData(), date, size_t(length) * sizeof(char16_t)) != 0)
                    recentDate = QString(reinterpret_cast<const QChar *>(date), length);
                entry.Date = recentDate;
            } else {
                const QStringView day = tokens[k + 1];
                const QStringView time = tokens[k + 2];
                if (!isIsoDate(day) || time.size() != 5 || !isClock(time))
                    continue;
                nameStart = nameAfter(time);
                if (nameStart < 0)
                    continue;
                entry.Date = day.toString().append(u' ').append(time);
            }
            const std::optional<qint64> size = decimal(tokens[k]);
            if (!size)
                return false;
            entry.Size = *size;
            QStringView name = line.sliced(nameStart);
            // [-dlcbpsD]: 'D' is the only capital.
            const char16_t type = line.at(0).unicode() | 0x20;
            if (type == u'd') {
                entry.Type = QStringLiteral("D");
            } else if (type == u'l') {
                entry.Type = QStringLiteral("L");
                if (const qsizetype arrow = name.indexOf(QLatin1String(" -> ")); arrow >= 0) {
                    entry.LinkTarget = name.sliced(arrow + 4).toString();
                    name = name.first(arrow);
                }
            }
            entry.Name = name.toString();
            return true;
        }
    }
    return false;
}

Parsed parseUnix(const QString &line)
{
    Parsed parsed;
    QString kind;
    QString sizeText;
    QString name;
    if (const auto m = UNIX_LINE.match(line); m.hasMatch()) {
        kind = m.captured(1);
        sizeText = m.captured(2);
        parsed.entry.Date = m.captured(3) + u' ' + m.captured(4).rightJustified(2, u'0') + u' ' + m.captured(5);
        name = m.captured(6);
    } else if (const auto iso = UNIX_ISO_LINE.match(line); iso.hasMatch()) {
        kind = iso.captured(1);
        sizeText = iso.captured(2);
        parsed.entry.Date = iso.captured(3) + u' ' + iso.captured(4);
        name = iso.captured(5);
    } else {
        return parsed;
    }
    bool ok = false;
    parsed.entry.Size = sizeText.toLongLong(&ok);
    if (!ok)
        return parsed;
    const QChar type = kind.at(0).toLower();
    if (type == u'd') {
        parsed.entry.Type = QStringLiteral("D");
    } else if (type == u'l') {
        parsed.entry.Type = QStringLiteral("L");
        // "name -> target"; a name holding " -> " itself cannot be told
        // apart, so the first arrow splits.
        if (const qsizetype arrow = name.indexOf(QLatin1String(" -> ")); arrow >= 0) {
            parsed.entry.LinkTarget = name.mid(arrow + 4);
            name.truncate(arrow);
        }
    }
    parsed.entry.Name = name;
    parsed.dialect = Dialect::Unix;
    return parsed;
}

Parsed parseDos(const QString &line)
{
    Parsed parsed;
    const auto m = DOS_LINE.match(line);
    if (!m.hasMatch())
        return parsed;
    parsed.entry.Date = m.captured(1) + u' ' + m.captured(2);
    const QString size = m.captured(3);
    if (size.compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0) {
        parsed.entry.Type = QStringLiteral("D");
    } else {
        QString digits = size;
        digits.remove(u',').remove(u'.');
        bool ok = false;
        parsed.entry.Size = digits.toLongLong(&ok);
        if (!ok)
            return parsed;
    }
    parsed.entry.Name = m.captured(4);
    parsed.dialect = Dialect::Dos;
    return parsed;
}

bool isTotalLine(QStringView line)
{
    if (line.isEmpty() || (line.front() != u't' && line.front() != u'T'))
        return false;
    return TOTAL_LINE.match(line.toString()).hasMatch();
}

bool isDotName(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

// Calls take(line) for each line of text, without its CR LF or LF.
template<typename Take>
void forEachLine(QStringView all, Take take)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = all.indexOf(u'\n', start);
        QStringView line = all.sliced(start, (end < 0 ? all.size() : end) - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        take(line);
        if (end < 0)
            return;
        start = end + 1;
    }
}

// Adds an entry, or reports its line when its name cannot be one path
// component.
void take(FtpListing &listing, FtpListingEntry entry, QStringView line)
{
    if (isDotName(entry.Name))
        return;
    if (!FtpListingParser::isSafeLocalName(entry.Name)) {
        listing.Rejected.append(line.toString());
        return;
    }
    listing.Entries.append(std::move(entry));
}

} // namespace

QString FtpListing::Text() const
{
    if (m_utf8.isNull())
        return m_text;
    // As the bytes were decoded to be parsed: a BOM at the start is dropped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decoder.decode(m_utf8);
}

void FtpListing::setText(const QString &text)
{
    m_text = text;
    m_utf8 = QByteArray();
}

void FtpListing::setUtf8Text(const QByteArray &bytes)
{
    m_text = QString();
    m_utf8 = bytes;
}

void FtpListStream::line(QStringView line)
{
    // A line that begins with a character other than a blank is not blank.
    if (line.isEmpty() || (line.front().isSpace() && line.trimmed().isEmpty()) || isTotalLine(line))
        return;
    Parsed parsed;
    if (parseUnixFast(line, parsed.entry, m_recentDate)) {
        parsed.dialect = Dialect::Unix;
    } else {
        const QString copy = line.toString();
        parsed = parseUnix(copy);
        if (parsed.dialect == Dialect::None)
            parsed = parseDos(copy);
    }
    if (parsed.dialect == Dialect::None) {
        m_anyOther = true;
        m_listing.Rejected.append(line.toString());
        return;
    }
    if (!m_anyParsed)
        m_listing.Style = parsed.dialect == Dialect::Unix ? FtpListing::StyleUnix : FtpListing::StyleDos;
    m_anyParsed = true;
    take(m_listing, std::move(parsed.entry), line);
}

void FtpListStream::add(QStringView lines)
{
    // The entries grow as they are appended: their block is enlarged in
    // place (they are relocatable), where reserve() would copy each one.
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = lines.indexOf(u'\n', start);
        if (end < 0)
            return;
        QStringView piece = lines.sliced(start, end - start);
        if (piece.endsWith(u'\r'))
            piece.chop(1);
        line(piece);
        start = end + 1;
    }
}

FtpListing FtpListStream::finish(QStringView rest)
{
    forEachLine(rest, [this](QStringView piece) { line(piece); });
    FtpListing listing = std::move(m_listing);
    m_listing = {};
    if (!m_anyParsed && m_anyOther) {
        listing.Style = FtpListing::StyleUnknown;
        listing.Entries.clear();
        listing.Rejected.clear();
    } else if (!m_anyParsed) {
        // An empty folder: nothing failed.
        listing.Style = FtpListing::StyleUnix;
    }
    m_anyParsed = false;
    m_anyOther = false;
    return listing;
}

FtpListing FtpListingParser::parseList(const QString &text)
{
    FtpListStream stream;
    // About one entry per 60 characters of a typical listing.
    stream.reserve(text.size() / 60 + 1);
    FtpListing listing = stream.finish(text);
    listing.setText(text);
    return listing;
}

// RFC 3659: "fact=value;fact=value; name", facts in any order and case.
FtpListing FtpListingParser::parseMachineList(const QString &text)
{
    FtpListing listing;
    listing.setText(text);
    listing.Style = FtpListing::StyleMachine;
    forEachLine(text, [&](QStringView lineView) {
        if (lineView.trimmed().isEmpty())
            return;
        const QString line = lineView.toString();
        // The facts hold no blank; the one blank after them starts the name.
        const qsizetype space = line.indexOf(u' ');
        if (space < 0) {
            listing.Rejected.append(line);
            return;
        }
        const QString facts = line.left(space);
        FtpListingEntry entry;
        entry.Name = line.mid(space + 1);
        bool typed = false;
        bool skip = false;
        for (const QString &fact : facts.split(u';', Qt::SkipEmptyParts)) {
            const qsizetype eq = fact.indexOf(u'=');
            if (eq <= 0)
                continue;
            const QString key = fact.left(eq).toLower();
            const QString value = fact.mid(eq + 1);
            if (key == QLatin1String("type")) {
                typed = true;
                const QString type = value.toLower();
                if (type == QLatin1String("dir"))
                    entry.Type = QStringLiteral("D");
                else if (type == QLatin1String("cdir") || type == QLatin1String("pdir"))
                    skip = true;
                else if (type.startsWith(QLatin1String("os.unix=slink")) || type == QLatin1String("os.unix=symlink")) {
                    entry.Type = QStringLiteral("L");
                    const qsizetype colon = value.indexOf(u':');
                    if (colon >= 0)
                        entry.LinkTarget = value.mid(colon + 1);
                }
            } else if (key == QLatin1String("size") || key == QLatin1String("sizd")) {
                entry.Size = value.toLongLong();
            } else if (key == QLatin1String("modify") && value.size() >= 12) {
                // YYYYMMDDHHMMSS[.sss], UTC
                entry.Date = value.mid(0, 4) + u'-' + value.mid(4, 2) + u'-' + value.mid(6, 2) + u' '
                    + value.mid(8, 2) + u':' + value.mid(10, 2);
            }
        }
        if (skip)
            return;
        if (!typed) {
            listing.Rejected.append(line);
            return;
        }
        take(listing, std::move(entry), line);
    });
    return listing;
}

bool FtpListingParser::isSafeLocalName(const QString &name)
{
    if (name.isEmpty() || isDotName(name))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\' || u == 0)
            return false;
    }
    return true;
}
