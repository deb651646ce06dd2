#pragma once

#include <QByteArray>
#include <QString>

// How bytes from files and servers become text, decided once for the whole
// program. The data files we ship and read (engine lists, word lists,
// result-page definitions) are single-byte Windows-1252 text, which our
// readers call "ANSI"; files we write are UTF-8. Pages name their charset, or are
// UTF-8 when they decode as such, else Windows-1252.
namespace TextCodec {

bool isValidUtf8(QByteArrayView bytes);
QString decodeWindows1252(QByteArrayView bytes);
// Characters outside Windows-1252 become "?"; used only where a peer
// expects single-byte text.
QByteArray encodeWindows1252(QStringView text);

// UTF-8 when valid, else Windows-1252. A UTF-8 byte-order mark is dropped.
QString decodeAnsi(QByteArrayView bytes);
// A text data file, line by line: a line that is valid UTF-8 is UTF-8, any
// other line Windows-1252, so a file that an "ANSI" editor added a line to
// keeps the characters of every line. Leading UTF-8 byte-order marks are
// dropped, all of them, so a file read and written back keeps its text.
QString decodeTextFile(QByteArrayView bytes);

// The charset named by a Content-Type value ("text/html; charset=utf-8"),
// lower case, or empty.
QString charsetFromContentType(const QString &contentType);
// The charset that a page declares in its first few kilobytes
// (<meta charset=...> or <meta http-equiv='Content-Type' content='...'>).
QString charsetFromPage(QByteArrayView page);

// UTF-16 or UTF-32 by any of their names: a page that declares one of
// them without a byte-order mark is read as UTF-8, as browsers do.
bool isWideUnicode(const QString &charset);

// Decodes a fetched page once: a byte-order mark, else the charset the
// server declared, else the one the page declares, else UTF-8 when valid,
// else Windows-1252. ISO-8859-1 and US-ASCII are read as Windows-1252, and
// a declared UTF-16 or UTF-32 without a byte-order mark as UTF-8, as
// browsers do: such pages are byte streams whatever they say.
QString decodePage(QByteArrayView page, const QString &contentType = {});

} // namespace TextCodec
