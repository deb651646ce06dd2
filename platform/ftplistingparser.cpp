#include "platform/ftplistingparser.h"

#include <QRegularExpression>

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

bool isTotalLine(const QString &line)
{
    return TOTAL_LINE.match(line).hasMatch();
}

bool isDotName(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

QStringList linesOf(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

// Adds an entry, or reports its line when its name cannot be one path
// component.
void take(FtpListing &listing, FtpListingEntry entry, const QString &line)
{
    if (isDotName(entry.Name))
        return;
    if (!FtpListingParser::isSafeLocalName(entry.Name)) {
        listing.Rejected.append(line);
        return;
    }
    listing.Entries.append(std::move(entry));
}

} // namespace

FtpListing FtpListingParser::parseList(const QString &text)
{
    FtpListing listing;
    listing.Text = text;
    bool anyParsed = false;
    bool anyOther = false;
    for (const QString &line : linesOf(text)) {
        if (line.trimmed().isEmpty() || isTotalLine(line))
            continue;
        Parsed parsed = parseUnix(line);
        if (parsed.dialect == Dialect::None)
            parsed = parseDos(line);
        if (parsed.dialect == Dialect::None) {
            anyOther = true;
            listing.Rejected.append(line);
            continue;
        }
        if (!anyParsed)
            listing.Style = parsed.dialect == Dialect::Unix ? FtpListing::StyleUnix : FtpListing::StyleDos;
        anyParsed = true;
        take(listing, std::move(parsed.entry), line);
    }
    if (!anyParsed && anyOther) {
        listing.Style = FtpListing::StyleUnknown;
        listing.Entries.clear();
        listing.Rejected.clear();
    } else if (!anyParsed) {
        // An empty folder: nothing failed.
        listing.Style = FtpListing::StyleUnix;
    }
    return listing;
}

// RFC 3659: "fact=value;fact=value; name", facts in any order and case.
FtpListing FtpListingParser::parseMachineList(const QString &text)
{
    FtpListing listing;
    listing.Text = text;
    listing.Style = FtpListing::StyleMachine;
    for (const QString &line : linesOf(text)) {
        if (line.trimmed().isEmpty())
            continue;
        // The facts hold no blank; the one blank after them starts the name.
        const qsizetype space = line.indexOf(u' ');
        if (space < 0) {
            listing.Rejected.append(line);
            continue;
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
            continue;
        if (!typed) {
            listing.Rejected.append(line);
            continue;
        }
        take(listing, std::move(entry), line);
    }
    return listing;
}

bool FtpListingParser::isSafeLocalName(const QString &name)
{
    return !name.isEmpty() && !isDotName(name) && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(QChar(0));
}
