/*
 * Turns listing entries, byte counts and times into the rows and texts the FTP tab shows, and
 * reads the time-out box back into a number. The functions keep no state between calls;
 * freeFolderName() hands its counter back to the caller instead. remoteEntries() takes the kind of
 * each plain file from fileIconKey(), and isFileKind() recognizes those kinds again later.
 */
#include "ftp/ftpformat.h"

#include "platform/ftplistingparser.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Compared with the last four characters of a name in capitals, so an entry needs its dot, three
// letters and capitals to match.
const QStringList ZIP_ENDS = {QStringLiteral(".ZIP"), QStringLiteral(".ARJ"), QStringLiteral(".TGZ"),
                              QStringLiteral(".TAR"), QStringLiteral(".LZH"), QStringLiteral(".LZA")};
const QStringList EXE_ENDS = {QStringLiteral(".EXE"), QStringLiteral(".COM"), QStringLiteral(".BAT")};
// The number a text begins with, as the original's Val() read it.
const QRegularExpression LEADING_NUMBER(QStringLiteral("^\\s*([-+]?(\\d+\\.?\\d*|\\.\\d+))"));

// Rounding as the original runtime did: halves to the even neighbour.
double roundEven(double value)
{
    // nearbyint() follows the current rounding mode, by default to nearest with halves to even:
    // 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(value);
}

} // namespace

namespace FtpFormat {

bool isFileKind(const QString &kind)
{
    // The up-dir entry, folders and both kinds of link give false.
    return kind == ExeFile || kind == TextFile || kind == ZipFile || kind == File;
}

QString fileIconKey(const QString &name)
{
    const QString end = name.right(4).toUpper();
    if (end == QLatin1String(".TXT"))
        return TextFile;
    if (ZIP_ENDS.contains(end))
        return ZipFile;
    if (EXE_ENDS.contains(end))
        return ExeFile;
    return File;
}

QList<RemoteEntry> remoteEntries(const FtpListing &listing)
{
    // The up-dir row comes before the style test, so that even a listing of unknown style offers a
    // way up.
    QList<RemoteEntry> rows{{QString(), QString(), QString(), Cdup, QString()}};
    if (listing.Style == FtpListing::StyleUnknown)
        return rows;
    const auto dotted = [](const QString &name) { return name == u'.' || name == QLatin1String(".."); };
    // Two passes over the same entries, since folders come first wherever they stand in the
    // listing. A folder of size 0 shows a blank size, while a file of size 0 shows "0".
    for (const FtpListingEntry &e : listing.Entries) {
        if (e.Type.toUpper() == u'D' && !dotted(e.Name))
            rows.append({e.Name, e.Size ? QString::number(e.Size) : QString(), e.Date, FolderClose, QString()});
    }
    for (const FtpListingEntry &e : listing.Entries) {
        const QString type = e.Type.toUpper();
        if (dotted(e.Name) || type == u'D')
            continue;
        if (type == u'L')
            rows.append({e.Name, QString::number(e.Size), e.Date, Link, e.LinkTarget});
        else
            rows.append({e.Name, QString::number(e.Size), e.Date, fileIconKey(e.Name), QString()});
    }
    return rows;
}

QString badListingMessage(const QString &text)
{
    return QStringLiteral("Some non-UNIX or non-DOS listing were encountered. \r\n"
                          "Tarnwick only supports UNIX and DOS compliant listings. \r\n\r\n"
                          "The lines that failed are: \r\n\r\n")
           + text;
}

QString transferRate(qint64 bytes, double seconds)
{
    // 5000 bytes in 2.5 seconds count as 2 seconds, so the rate is 2500 and the text "2.5 KBps".
    // Up to half a second rounds to 0, which gives an empty text instead of a division by zero.
    const double whole = roundEven(seconds);
    double rate = 0;
    if (whole > 0)
        rate = roundEven(double(bytes) / whole);
    if (rate <= 0)
        return QString();
    if (rate <= 1000)
        return QString::number(qint64(rate)) + QStringLiteral(" Bps");
    if (rate <= 1000000)
        return QString::number(rate / 1000, 'f', 1) + QStringLiteral(" KBps");
    return QString::number(rate / 1000000, 'f', 1) + QStringLiteral(" MBps");
}

QString sizeLabel(qint64 bytes)
{
    // Rounds to the nearest KB with halves up: 1536 bytes give "2 KB", where
    // BatchRow::addedSizeText() cuts to "1 KB".
    if (bytes > 1024)
        return QString::number(qint64(std::llround(double(bytes) / 1024))) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" Bytes");
}

std::optional<int> timeoutSeconds(const QString &text)
{
    // "30 sec" gives 30, "2.5" gives 2, "abc" gives 0 and "-1" nothing. The range is tested before
    // rounding, so 9999.4 is already out.
    const QRegularExpressionMatch m = LEADING_NUMBER.match(text);
    const double value = m.hasMatch() ? m.captured(1).toDouble() : 0;
    if (value < 0 || value > 9999)
        return std::nullopt;
    return int(roundEven(value));
}

QString logText(const QStringList &lines)
{
    QString out;
    for (const QString &line : lines)
        out += QStringLiteral("\r\n") + line;
    return out;
}

QString remotePath(const QString &folder, const QString &name)
{
    // An empty folder gives a path from the root: "" and "a" make "/a".
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString freeFolderName(const QStringList &taken, int *counter)
{
    const auto used = [&taken](const QString &name) { return taken.contains(name, Qt::CaseInsensitive); };
    // The search starts at the caller's counter, or at 0 without one, and writes back the number
    // it settled on. With "new folder" and "New Folder(1)" taken and a counter of 0, it returns
    // "New Folder(2)" and sets the counter to 2.
    int n = counter ? *counter : 0;
    for (;; ++n) {
        const QString name = n == 0 ? QStringLiteral("New Folder") : QStringLiteral("New Folder(%1)").arg(n);
        if (!used(name)) {
            if (counter)
                *counter = n;
            return name;
        }
    }
}

} // namespace FtpFormat
