/*
 * Turns a page's bytes into text and back, keeping in a PageEncoding which reading succeeded so
 * that encode can reverse decode. The readings are tried in order: a declared charset outside
 * UTF-8 and the Windows-1252 names, then UTF-8, then Windows-1252. On the way out, characters that
 * Windows-1252 or the named charset lacks become decimal references.
 */
#include "promotion/pageencoding.h"

#include "platform/textcodec.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// The match is exact, capitals included, and an empty name matches nothing, so a page without a
// declaration goes on to the UTF-8 test.
bool isWindows1252Name(const QString &name)
{
    static const char *const names[] = {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1",
                                        "latin1", "latin-1", "l1", "us-ascii", "ascii", "iso_8859-1",
                                        "ansi_x3.4-1968"};
    for (const char *n : names) {
        if (name == QLatin1String(n))
            return true;
    }
    return false;
}

QByteArray characterReference(char32_t codePoint)
{
    return "&#" + QByteArray::number(quint32(codePoint)) + ';';
}

} // namespace

QString PageEncoding::decode(QByteArrayView bytes, PageEncoding *encoding)
{
    PageEncoding found;
    QString text;
    QString declared = TextCodec::charsetFromPage(bytes);
    if (TextCodec::isWideUnicode(declared))
        declared = QStringLiteral("utf-8");
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArrayView body = bom ? bytes.sliced(3) : bytes;

    bool named = false;
    if (!declared.isEmpty() && declared != QLatin1String("utf-8") && declared != QLatin1String("utf8")
        && !isWindows1252Name(declared)) {
        QStringDecoder decoder(declared.toLatin1().constData());
        if (decoder.isValid()) {
            text = decoder.decode(bytes);
            // decode() returns a proxy that converts only on assignment, so the error flag can be
            // read only after text is filled. After an error, text is overwritten below.
            if (!decoder.hasError()) {
                found.m_kind = Kind::Named;
                found.m_charset = declared.toLatin1();
                named = true;
            }
        }
    }
    if (!named) {
        // A page whose named charset was unknown or failed comes here too and is still read as
        // UTF-8 if valid. A declared Windows-1252 name skips the test, even for bytes that would
        // pass it.
        if (!isWindows1252Name(declared) && TextCodec::isValidUtf8(body)) {
            found.m_kind = Kind::Utf8;
            found.m_bom = bom;
            text = QString::fromUtf8(body);
        } else {
            found.m_kind = Kind::Windows1252;
            text = TextCodec::decodeWindows1252(bytes);
        }
    }
    if (encoding)
        *encoding = found;
    return text;
}

QByteArray PageEncoding::encode(const QString &text) const
{
    switch (m_kind) {
    case Kind::Utf8:
        return m_bom ? QByteArray("\xEF\xBB\xBF") + text.toUtf8() : text.toUtf8();
    case Kind::Windows1252: {
        const QByteArray plain = TextCodec::encodeWindows1252(text);
        QByteArray out;
        out.reserve(plain.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // The shared index relies on plain holding one byte per UTF-16 unit. A '?' that is not
            // in the text marks a character without a place: Greek omega, U+03A9, becomes &#937;.
            if (plain[i] != '?' || c == u'?') {
                out += plain[i];
                continue;
            }
            char32_t codePoint = c.unicode();
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                codePoint = QChar::surrogateToUcs4(c, text[i + 1]);
                ++i;
            }
            out += characterReference(codePoint);
        }
        return out;
    }
    case Kind::Named: {
        QStringEncoder whole(m_charset.constData());
        QByteArray out = whole.encode(text);
        if (!whole.hasError())
            return out;
        // Some character has no place in the charset: go through the text
        // one character at a time and write those as references.
        out.clear();
        for (qsizetype i = 0; i < text.size(); ++i) {
            qsizetype length = 1;
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                length = 2;
            const QStringView one = QStringView(text).mid(i, length);
            // A new encoder for each character, because the error flag stays set once raised and
            // would turn all later characters into references.
            QStringEncoder single(m_charset.constData());
            const QByteArray bytes = single.encode(one);
            out += single.hasError() ? characterReference(one.toUcs4().constFirst()) : bytes;
            i += length - 1;
        }
        return out;
    }
    }
    return text.toUtf8();
}
