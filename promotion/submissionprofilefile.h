#pragma once

#include "promotion/submissionsetup.h"

#include <QString>
#include <QStringList>

// The file of a submission profile: "Engines", the ticked engines one a
// line, "/Engines"; a "Key=" line per detail that is not empty; per URL
// row "URLNo<n>", "URL=", "TITLE=", "DESCRIPTION=", "KEYWORDS=" and an
// empty line; then the two report choices, the YES lines before the NO
// lines.
//
// Accepted input: key lines are found by their key at the start of the
// line in any capitals; the markers, engine names and report choices are
// compared whole. Anything else is skipped, so a file of another kind
// loads as far as its lines begin with the keys. A "URLNo" that is no
// whole number, or a title, description or keyword line whose number names
// no row, changes nothing.
//
// A title, description or keyword list may hold line breaks (the
// description box has several lines). Each further line is written as a
// continuation line ("DESCRIPTION+=" and so on) that older readers skip,
// so a line of the text can never pass for a key line of its own and add a
// row or change another column.
namespace SubmissionProfileFile {

QStringList toLines(const SubmissionProfile &profile);
// `engineList` is the engine list in its order; a saved engine that the
// list no longer holds is skipped.
SubmissionProfile fromLines(const QStringList &lines, const QStringList &engineList);

// False with a reason when the file cannot be written or read.
bool save(const QString &path, const SubmissionProfile &profile, QString *error);
bool load(const QString &path, const QStringList &engineList, SubmissionProfile &profile, QString *error);

} // namespace SubmissionProfileFile
