#pragma once

#include <QByteArray>
#include <QString>

// How bytes from files and servers become text, decided once for the whole
// program. The data files of the original program are "ANSI" (Windows-1252)
// text; files written by us are UTF-8. Pages name their charset, or are
// UTF-8 when they decode as such, else Windows-1252.
namespace TextCodec {

bool isValidUtf8(QByteArrayView bytes);
QString decodeWindows1252(QByteArrayView bytes);
// Characters outside Windows-1252 become "?"; used only where a peer
// expects single-byte text.
QByteArray encodeWindows1252(QStringView text);

// UTF-8 when valid, else Windows-1252. A UTF-8 byte-order mark is dropped.
QString decodeAnsi(QByteArrayView bytes);

// The charset named by a Content-Type value ("text/html; charset=utf-8"),
// lower case, or empty.
QString charsetFromContentType(const QString &contentType);
// The charset that a page declares in its first few kilobytes
// (<meta charset=...> or <meta http-equiv='Content-Type' content='...'>).
QString charsetFromPage(QByteArrayView page);

// Decodes a fetched page once: the charset the server declared, else the
// one the page declares, else UTF-8 when valid, else Windows-1252.
// ISO-8859-1 and US-ASCII are read as Windows-1252, as browsers do.
QString decodePage(QByteArrayView page, const QString &contentType = {});

} // namespace TextCodec
