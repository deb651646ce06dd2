#include "analyzer/pagedecoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <QFile>
#include <QList>
#include <QStringDecoder>

#include "analyzer/inorderwork.h"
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

// The page's pieces: each ends after about `size` bytes, never inside a
// UTF-8 character.
QList<std::pair<qsizetype, qsizetype>> piecesOf(QByteArrayView page, qsizetype size)
{
    QList<std::pair<qsizetype, qsizetype>> pieces;
    for (qsizetype from = 0; from < page.size();) {
        const qsizetype end = pieceEnd(page, from, std::max<qsizetype>(size, 1));
        pieces.append({from, end});
        from = end;
    }
    return pieces;
}

// How long the UTF-16 text of valid UTF-8 is: a character for each byte
// that is no continuation byte, two for the four-byte ones.
qsizetype utf16Length(QByteArrayView bytes)
{
    qsizetype n = 0;
    for (const char c : bytes) {
        const auto b = quint8(c);
        n += ((b & 0xC0) != 0x80) + (b >= 0xF0);
    }
    return n;
}

// The UTF-16 length of bytes that are UTF-8 through and through (no
// overlong form, no surrogate, nothing above U+10FFFF: what the decoder
// takes without a replacement character), or -1. ASCII goes eight bytes
// at a time.
qsizetype validUtf8Length(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const quint8 *>(bytes.data());
    const quint8 *const end = p + bytes.size();
    qsizetype n = 0;
    const auto continues = [](quint8 b) { return (b & 0xC0) == 0x80; };
    while (p < end) {
        if (end - p >= 8) {
            quint64 eight;
            std::memcpy(&eight, p, 8);
            if ((eight & 0x8080808080808080ULL) == 0) {
                p += 8;
                n += 8;
                continue;
            }
        }
        const quint8 b = *p;
        if (b < 0x80) {
            ++p;
            ++n;
            continue;
        }
        if (b < 0xC2 || b > 0xF4)
            return -1;
        const qsizetype size = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (end - p < size)
            return -1;
        // The second byte's range rules out the overlong forms (E0, F0),
        // the surrogates (ED) and what lies above U+10FFFF (F4).
        const quint8 second = p[1];
        const quint8 low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
        const quint8 high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
        if (second < low || second > high)
            return -1;
        if ((size > 2 && !continues(p[2])) || (size > 3 && !continues(p[3])))
            return -1;
        p += size;
        n += size == 4 ? 2 : 1;
    }
    return n;
}

struct Decoded
{
    QString text;
    bool failed = false; // not UTF-8; or the pieces did not fit
};

// The pieces decoded on several threads, each written into its place in
// the text; `length` says how long a piece's text will be, so that the
// text is made once, at its size, and no piece is held twice. A piece
// that decodes to another length (bad bytes replaced) leaves the text to
// be made the slow way: one piece after the other.
template<typename Length, typename Decode>
Decoded inPieces(QByteArrayView page, qsizetype pieceBytes, const std::function<void()> &yield, Length length,
                 Decode decode, bool stopAtError)
{
    // Pieces small enough to keep every thread busy on a page of a few
    // megabytes as well.
    constexpr qsizetype SMALLEST_PIECE = 64 * 1024;
    const qsizetype share = std::max(SMALLEST_PIECE, page.size() / (InOrderWork::threads() * 2) + 1);
    const auto pieces = piecesOf(page, std::min(pieceBytes, share));
    // The lengths are found on the threads too: that is one more walk
    // over the page.
    QList<qsizetype> starts(pieces.size() + 1, 0);
    InOrderWork::forEachInOrder(
        pieces.size(),
        [&](qsizetype i) { starts[i + 1] = length(page.sliced(pieces[i].first, pieces[i].second - pieces[i].first)); },
        {});
    for (qsizetype i = 0; i < pieces.size(); ++i)
        starts[i + 1] += starts[i];
    Decoded out;
    out.text = QString(starts.last(), Qt::Uninitialized);
    QChar *const text = out.text.data();
    std::atomic<bool> misfit = false;
    std::atomic<bool> error = false;
    const auto work = [&](qsizetype i) {
        if (misfit || (stopAtError && error))
            return;
        bool bad = false;
        const QString piece = decode(page.sliced(pieces[i].first, pieces[i].second - pieces[i].first), bad);
        if (bad)
            error = true;
        if (piece.size() != starts[i + 1] - starts[i]) {
            misfit = true;
            return;
        }
        std::copy(piece.cbegin(), piece.cend(), text + starts[i]);
    };
    const auto seen = [&](qsizetype) {
        if (yield)
            yield();
        return !misfit && !(stopAtError && error);
    };
    // Without a window to give turns to, the calling thread decodes pieces
    // itself instead of waiting to see each one through.
    InOrderWork::forEachInOrder(pieces.size(), work, yield ? std::function<bool(qsizetype)>(seen) : nullptr);
    if (stopAtError && error) {
        out = {QString(), true};
        return out;
    }
    if (!misfit)
        return out;
    // One piece after the other.
    out.text.clear();
    out.text.reserve(page.size());
    for (const auto &[from, end] : pieces) {
        bool bad = false;
        out.text += decode(page.sliced(from, end - from), bad);
        if (yield)
            yield();
    }
    return out;
}

// A page that is UTF-8 through and through, decoded on several threads
// straight into its place in the text: the lengths come with the check, so
// the text is made once at its size and no piece is held on its own.
// Empty when some piece is not valid UTF-8 (`valid` false): such a page
// takes the way that replaces bad bytes.
QString validUtf8InPieces(QByteArrayView page, qsizetype pieceBytes, const std::function<void()> &yield, bool &valid)
{
    constexpr qsizetype SMALLEST_PIECE = 64 * 1024;
    const qsizetype share = std::max(SMALLEST_PIECE, page.size() / (InOrderWork::threads() * 2) + 1);
    const auto pieces = piecesOf(page, std::min(pieceBytes, share));
    QList<qsizetype> starts(pieces.size() + 1, 0);
    std::atomic<bool> invalid = false;
    InOrderWork::forEachInOrder(
        pieces.size(),
        [&](qsizetype i) {
            if (invalid)
                return;
            const qsizetype n = validUtf8Length(page.sliced(pieces[i].first, pieces[i].second - pieces[i].first));
            if (n < 0)
                invalid = true;
            starts[i + 1] = n;
        },
        {});
    valid = !invalid;
    if (!valid)
        return {};
    for (qsizetype i = 0; i < pieces.size(); ++i)
        starts[i + 1] += starts[i];
    QString text(starts.last(), Qt::Uninitialized);
    QChar *const out = text.data();
    // Each piece decodes to exactly its length (it is valid), so no piece
    // writes past its place.
    std::atomic<bool> misfit = false;
    const auto work = [&](qsizetype i) {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QChar *end = decoder.appendToBuffer(
            out + starts[i], page.sliced(pieces[i].first, pieces[i].second - pieces[i].first));
        if (end - out != starts[i + 1] || decoder.hasError())
            misfit = true;
    };
    const auto seen = [&](qsizetype) {
        yield();
        return true;
    };
    // Without a window to give turns to, the calling thread decodes pieces
    // itself instead of waiting to see each one through.
    InOrderWork::forEachInOrder(pieces.size(), work, yield ? std::function<bool(qsizetype)>(seen) : nullptr);
    if (misfit) {
        valid = false;
        return {};
    }
    return text;
}

// QString::fromUtf8 drops a U+FEFF at the start of what it is given;
// only the page's first bytes can be its byte-order mark (taken off
// before), so every piece keeps its own.
QString utf8(QByteArrayView piece, bool &bad)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(piece);
    bad = decoder.hasError();
    return text;
}

QString windows1252(QByteArrayView piece, bool &)
{
    return TextCodec::decodeWindows1252(piece);
}

qsizetype bytesLength(QByteArrayView piece)
{
    return piece.size();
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
    if (charset == QLatin1String("utf-8") || charset == QLatin1String("utf8")) {
        if (page.startsWith(UTF8_BOM))
            page = page.sliced(UTF8_BOM.size());
        bool valid = false;
        QString text = validUtf8InPieces(page, pieceBytes, yield, valid);
        if (valid)
            return text;
        return inPieces(page, pieceBytes, yield, utf16Length, utf8, false).text;
    }
    if (isWindows1252Alias(charset))
        return inPieces(page, pieceBytes, yield, bytesLength, windows1252, false).text;
    if (!charset.isEmpty() && QStringDecoder(charset.toLatin1().constData()).isValid())
        return TextCodec::decodePage(page, contentType);
    // Undeclared, or a charset we cannot read: UTF-8 when the whole page
    // is valid UTF-8, else Windows-1252.
    if (page.startsWith(UTF8_BOM))
        page = page.sliced(UTF8_BOM.size());
    bool valid = false;
    QString text = validUtf8InPieces(page, pieceBytes, yield, valid);
    if (valid)
        return text;
    // Decoded as UTF-8 at once, the check on the way.
    Decoded asUtf8 = inPieces(page, pieceBytes, yield, utf16Length, utf8, true);
    if (!asUtf8.failed)
        return std::move(asUtf8.text);
    return inPieces(page, pieceBytes, yield, bytesLength, windows1252, false).text;
}

AnalyzerError PageDecoder::readFile(const QString &path, QByteArray &bytes, const std::function<bool()> &stopped)
{
    // Before the page's block is allocated, so that the analysis uses its
    // memory again once the page is decoded.
    InOrderWork::setUpMemory();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.exists() ? ReportFailure::pathFileAccess() : ReportFailure::fileNotFound();
    // A byte more than the file holds: the read that finds nothing there
    // ends it, and the block grows only for a file that grew.
    constexpr qint64 READ_PIECE_BYTES = 1024 * 1024;
    bytes.resize(file.size() + 1);
    qint64 have = 0;
    while (true) {
        if (have == bytes.size())
            bytes.resize(have + READ_PIECE_BYTES);
        const qint64 n = file.read(bytes.data() + have, std::min<qint64>(READ_PIECE_BYTES, bytes.size() - have));
        if (n < 0)
            return ReportFailure::pathFileAccess();
        if (n == 0)
            break;
        have += n;
        if (stopped && stopped())
            return analysisStopped();
    }
    bytes.truncate(have);
    return {};
}
