#include "analyzer/pagedecoder.h"

#include <algorithm>

#include <QStringDecoder>

#include "platform/textcodec.h"

namespace {

constexpr QByteArrayView UTF8_BOM = "\xEF\xBB\xBF";

// The single-byte charsets that decodePage reads as Windows-1252 (a name
// missing here is decoded whole, as decodePage does, only slower).
bool isWindows1252Alias(const QString &name)
{
    for (const char *alias : {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "latin1", "latin-1",
                              "l1", "us-ascii", "ascii", "iso_8859-1", "ansi_x3.4-1968"}) {
        if (name == QLatin1String(alias))
            return true;
    }
    return false;
}

// Where the piece from `from` ends: after about `size` bytes, moved on
// past UTF-8 continuation bytes (at most the three of one character) so
// that no character is split.
qsizetype pieceEnd(QByteArrayView page, qsizetype from, qsizetype size)
{
    qsizetype end = std::min(page.size(), from + size);
    for (int on = 0; on < 3 && end < page.size() && (quint8(page[end]) & 0xC0) == 0x80; ++on)
        ++end;
    return end;
}

template<typename Decode>
QString inPieces(QByteArrayView page, qsizetype pieceBytes, const std::function<void()> &yield, Decode decode)
{
    QString text;
    text.reserve(page.size());
    for (qsizetype from = 0; from < page.size();) {
        const qsizetype end = pieceEnd(page, from, pieceBytes);
        text += decode(page.sliced(from, end - from));
        from = end;
        if (yield)
            yield();
    }
    return text;
}

bool isValidUtf8InPieces(QByteArrayView page, qsizetype pieceBytes, const std::function<void()> &yield)
{
    for (qsizetype from = 0; from < page.size();) {
        const qsizetype end = pieceEnd(page, from, pieceBytes);
        if (!TextCodec::isValidUtf8(page.sliced(from, end - from)))
            return false;
        from = end;
        if (yield)
            yield();
    }
    return true;
}

} // namespace

QString PageDecoder::decode(QByteArrayView page, const QString &contentType, const std::function<void()> &yield,
                            qsizetype pieceBytes)
{
    // A UTF-16 page (it has its byte-order mark) is decoded whole.
    if (page.startsWith("\xFF\xFE") || page.startsWith("\xFE\xFF"))
        return TextCodec::decodePage(page, contentType);
    QString charset = TextCodec::charsetFromContentType(contentType);
    if (charset.isEmpty())
        charset = TextCodec::charsetFromPage(page);
    // QString::fromUtf8 drops a U+FEFF at the start of what it is given;
    // only the page's first bytes can be its byte-order mark (taken off
    // below), so every piece keeps its own.
    const auto utf8 = [](QByteArrayView piece) {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return QString(decoder(piece));
    };
    const auto windows1252 = [](QByteArrayView piece) { return TextCodec::decodeWindows1252(piece); };

    if (charset == QLatin1String("utf-8") || charset == QLatin1String("utf8")) {
        if (page.startsWith(UTF8_BOM))
            page = page.sliced(UTF8_BOM.size());
        return inPieces(page, pieceBytes, yield, utf8);
    }
    if (isWindows1252Alias(charset))
        return inPieces(page, pieceBytes, yield, windows1252);
    if (!charset.isEmpty() && QStringDecoder(charset.toLatin1().constData()).isValid())
        return TextCodec::decodePage(page, contentType);
    // Undeclared, or a charset we cannot read: UTF-8 when the whole page
    // is valid UTF-8, else Windows-1252.
    if (page.startsWith(UTF8_BOM))
        page = page.sliced(UTF8_BOM.size());
    if (isValidUtf8InPieces(page, pieceBytes, yield))
        return inPieces(page, pieceBytes, yield, utf8);
    return inPieces(page, pieceBytes, yield, windows1252);
}
