#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One entry of a parsed folder listing, in the server's order.
struct FtpListingEntry
{
    QString Name;
    // "D" folder, "L" link, empty for a file.
    QString Type;
    qint64 Size = 0;
    // The date as the listing gives it ("Jan 05 2024", "Jan 05 12:34",
    // "01-05-24 12:34PM", or "2024-01-05 12:34" from a machine listing).
    QString Date;
    // For links: the target as the listing gives it.
    QString LinkTarget;
};
// Its members move by their bytes: a long listing's entries grow in place
// rather than being moved one by one into each larger block.
Q_DECLARE_TYPEINFO(FtpListingEntry, Q_RELOCATABLE_TYPE);

// A folder listing: the text as received and the entries parsed from it.
// Style tells which dialect the lines were in; Style 2 means that none
// was recognised and Entries is empty.
struct FtpListing
{
    static constexpr int StyleUnix = 0;
    static constexpr int StyleDos = 1;
    static constexpr int StyleUnknown = 2;
    static constexpr int StyleMachine = 3;

    // The listing's text as received (its lines).
    QString Text() const;
    // The text itself, or the UTF-8 bytes it came as: those are decoded
    // only when the text is read, which a listing that parses seldom is,
    // and a long one's text would be twice their size.
    void setText(const QString &text);
    void setUtf8Text(const QByteArray &bytes);

    int Style = StyleUnknown;
    QList<FtpListingEntry> Entries;
    // Lines of a recognised dialect that still held no usable entry: a
    // malformed line, or a name that cannot be a single path component
    // ("..", "a/b", "x\y", a NUL). They are left out of Entries.
    QStringList Rejected;

private:
    QString m_text;
    QByteArray m_utf8;
};

// Turns the text of a LIST or MLSD answer into entries.
//
// Accepted: UNIX "ls -l" lines (permissions, link count, owner, optional
// group, size, month day year-or-time, name; links "name -> target";
// names with blanks; sizes past 4 GB; "total N" lines skipped), DOS/IIS
// lines ("01-05-24  12:34PM  <DIR>  name", sizes with or without
// separators) and MLSD facts ("type=file;size=12;modify=...; name").
// The dialect is that of the first line that parses. "." and ".." are
// dropped; any other name that is not a single path component is rejected
// and reported.
// parseList fed with the text as it arrives: add() takes whole lines (text
// that ends with a line break), finish() the part not yet added; the
// outcome is parseList's over the whole text, but for the text itself,
// which the caller sets.
class FtpListStream final
{
public:
    void add(QStringView lines);
    FtpListing finish(QStringView rest);
    void reserve(qsizetype entries) { m_listing.Entries.reserve(entries); }

private:
    void line(QStringView line);

    FtpListing m_listing;
    QString m_recentDate;
    bool m_anyParsed = false;
    bool m_anyOther = false;
};

class FtpListingParser final
{
public:
    static FtpListing parseList(const QString &text);
    static FtpListing parseMachineList(const QString &text);

    // A name that may become one local path component: not empty, not "."
    // or "..", without "/", "\" or NUL.
    static bool isSafeLocalName(const QString &name);
};
