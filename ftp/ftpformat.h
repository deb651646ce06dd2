#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct FtpListing;

// One row of the remote list: name, size and date texts, the kind (the key
// of its small icon) and, for links, the target.
struct RemoteEntry
{
    QString name;
    QString size;
    QString date;
    QString kind;
    QString target;
};

// The texts, numbers and rows of the FTP tab that need no widget.
namespace FtpFormat {

// The kinds of remote entries, as the keys of their small icons.
inline const QString Cdup = QStringLiteral("Cdup");
inline const QString FolderClose = QStringLiteral("FolderClose");
inline const QString Link = QStringLiteral("Link");
inline const QString FolderLink = QStringLiteral("FolderLink");
inline const QString ExeFile = QStringLiteral("ExeFile");
inline const QString TextFile = QStringLiteral("TextFile");
inline const QString ZipFile = QStringLiteral("ZipFile");
inline const QString File = QStringLiteral("File");

bool isFileKind(const QString &kind);
// The kind of a file by the last four characters of its name, letter case
// aside.
QString fileIconKey(const QString &name);
// The rows of a listing: the up-dir entry, then the folders, then links
// and files in the server's order; "." and ".." left out.
QList<RemoteEntry> remoteEntries(const FtpListing &listing);
// The message for a listing in no known dialect.
QString badListingMessage(const QString &text);

// The rate of bytes moved in the given seconds (whole seconds count, halves
// to even): "", "N Bps", "N.N KBps" or "N.N MBps".
QString transferRate(qint64 bytes, double seconds);
// "N Bytes" up to 1024, else "N KB".
QString sizeLabel(qint64 bytes);
// The time-out box: the number the text begins with, rounded halves to
// even (a text without one is 0); nothing when it is out of 0 to 9999.
std::optional<int> timeoutSeconds(const QString &text);
// The log as the clipboard gets it: CR LF before every line.
QString logText(const QStringList &lines);
// A remote folder and a name joined by one "/".
QString remotePath(const QString &folder, const QString &name);
// The first of "New Folder", "New Folder(1)", ... from start on that no
// entry is named (letter case aside); its counter in *counter.
QString freeFolderName(const QStringList &taken, int *counter);

} // namespace FtpFormat
