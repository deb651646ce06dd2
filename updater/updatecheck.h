#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// The version lines that decide what the updater offers. Accepted input:
// a data file (se.dat, pos.dat) begins with a version line of two
// characters of any kind followed by the data version as a decimal whole
// number (e.g. "SE12"); the version marker and the published appver.dat
// begin with two characters followed by the program version as text
// (e.g. "V.1.016").
namespace UpdateCheck {

// The number after the first two characters of a data version line;
// nothing when the line is too short or the rest is not a 32-bit whole
// number.
std::optional<int> dataVersion(QStringView firstLine);

// The first line of a published body, without its line end (CR LF, CR or
// LF); nothing when no line end arrived, which means no whole data file.
std::optional<QString> firstLine(const QString &body);

// The program version text of a version marker or of the published
// appver.dat: the first line after its first two characters. Nothing when
// there is no such text.
std::optional<QString> programVersion(const QString &text);

// The versions compare as texts, character code by character code from
// the left, a text that is the beginning of a longer one being the
// smaller: so a published 1.1 is newer than an installed 1.016.
bool isNewerProgram(const QString &published, const QString &installed);

// "http://host" or "https://host" with the published file's path; a site
// written without a scheme gets http.
QString publishedUrl(const QString &productSite, const QString &fileName);
// The update page as the out-of-date message names it: host and path,
// without a scheme.
QString updatePage(const QString &productSite);

} // namespace UpdateCheck
