/*
 * Reading and writing each narrow to one path: readLines() splits what readText() has decoded,
 * while writeLines() and writeText() build the complete UTF-8 bytes in memory before writeBytes()
 * touches the disk. Failures come back as a false result with a reason, and no state is kept
 * between calls.
 */
#include "platform/textfile.h"

#include "platform/textcodec.h"
#include "platform/wholefile.h"

#include <QFile>

namespace TextFile {

ReadResult readText(const QString &path)
{
    ReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    // Checked before readAll(), so an oversized file is never loaded; exactly 16777216 bytes still
    // passes.
    if (file.size() > MaxFileSize) {
        result.error = QStringLiteral("The file is too large (%1 bytes) to be a data file of this program.")
                           .arg(file.size());
        return result;
    }
    result.text = TextCodec::decodeTextFile(file.readAll());
    result.ok = true;
    return result;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        // Two line ends in a row give an empty entry: "a\r\n\nb" becomes "a", "" and "b".
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

bool readLines(const QString &path, QStringList &lines, QString *error)
{
    const ReadResult r = readText(path);
    if (!r.ok) {
        lines.clear();
        if (error)
            *error = r.error;
        return false;
    }
    lines = splitLines(r.text);
    return true;
}

bool writeBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    return WholeFile::writeAll(path, bytes, error);
}

bool writeLines(const QString &path, const QStringList &lines, QString *error)
{
    QByteArray bytes;
    // An entry with a line end inside it is written unchanged and reads back as several lines; an
    // empty list gives an empty file.
    for (const QString &line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return writeBytes(path, bytes, error);
}

bool writeText(const QString &path, const QString &text, QString *error)
{
    QString normalised;
    // Spare room for added CRs: 1600 characters reserve 1700, and beyond that the string grows.
    normalised.reserve(text.size() + text.size() / 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            normalised += QLatin1String("\r\n");
            // Without this skip the LF would match the next branch and double the line end.
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            normalised += QLatin1String("\r\n");
        } else {
            normalised += c;
        }
    }
    return writeBytes(path, normalised.toUtf8(), error);
}

} // namespace TextFile
