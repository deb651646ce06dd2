#pragma once

#include <QString>

#include <optional>

// Whether a published se.dat or pos.dat reads as a whole data file before
// it replaces the local one. A body can arrive "whole" as far as HTTP can
// tell and still be no data file: a server that closes early without a
// length, a page of junk behind a plausible version line. Either would
// leave every engine list empty from then on.
//
// Accepted input: the text as the tools read it (UTF-8, else
// Windows-1252), its first line the version line (checked elsewhere). A
// whole file ends with a line end; every later line is empty or begins,
// capitals not counting, with a key that the file's reader knows; at least
// one block opens with an engine's name, and the tools' own reader finds
// that engine's block.
namespace DataFileCheck {

// Why the text is not a whole copy of the named file ("se.dat", "pos.dat");
// nothing when it is. A file of another name is not checked.
std::optional<QString> problem(const QString &fileName, const QString &text);

} // namespace DataFileCheck
