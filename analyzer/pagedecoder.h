#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

#include "analyzer/analyzererror.h"

// A fetched or read page decoded as TextCodec::decodePage decodes it (the
// charset the server or the page declares, else UTF-8 when valid, else
// Windows-1252), but a piece at a time with the window getting its turn
// between pieces, so that a page of many megabytes does not freeze it.
//
// Accepted input: any bytes. UTF-8 is cut only before a character's first
// byte, so no piece splits a character; the single-byte charsets are cut
// anywhere. A page in any other charset (Shift_JIS, UTF-16, ...) is
// decoded in one call.
class PageDecoder final
{
public:
    static QString decode(QByteArrayView page, const QString &contentType, const std::function<void()> &yield,
                          qsizetype pieceBytes = 1024 * 1024);
    // A local page's bytes, read whole, a piece at a time, `stopped` looked
    // at between pieces; what the file holds when it is read, should it
    // grow or shrink meanwhile.
    static AnalyzerError readFile(const QString &path, QByteArray &bytes, const std::function<bool()> &stopped = {});
};
