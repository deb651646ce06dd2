#pragma once

#include <QString>
#include <QStringList>

// The program's text files: read line by line as UTF-8 when valid, else
// Windows-1252; CR LF, CR and LF all end a line; written as UTF-8 with
// CR LF, whole (WholeFile), so a failed write leaves the old file in place.
// A file far larger than any data file of ours is refused, not read.
namespace TextFile {

struct ReadResult
{
    bool ok = false;
    QString text;
    QString error; // why the file could not be read
};

constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

ReadResult readText(const QString &path);
// The file's lines without their line ends. A last line without a line end
// counts; a final line end does not add an empty line.
QStringList splitLines(const QString &text);
// False when the file could not be read; lines empty then.
bool readLines(const QString &path, QStringList &lines, QString *error = nullptr);

// Every line followed by CR LF.
bool writeLines(const QString &path, const QStringList &lines, QString *error = nullptr);
// The text as it stands, its line ends made CR LF.
bool writeText(const QString &path, const QString &text, QString *error = nullptr);
// Bytes as they stand, whole or not at all.
bool writeBytes(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace TextFile
