#pragma once

#include <QString>
#include <QStringList>

// The whois answer as a file: the HTML page that is printed and exported,
// and the plain text.
namespace WhoisExport {

// The page's lines, each to be followed by CR LF. The answer's lines are
// escaped; the status line that says "Connecting to " stays out, and so
// does text after the answer's last line end (every line the server sent
// has one), which leaves a lone "<BR>" as the answer's last line.
QStringList htmlLines(const QString &domain, const QString &answer);

// Each returns an empty text on success, else why the file could not be
// written; a failed write leaves an earlier file in place.
QString writeHtml(const QString &path, const QString &domain, const QString &answer);
QString writeText(const QString &path, const QString &answer);

} // namespace WhoisExport
