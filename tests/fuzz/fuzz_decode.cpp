#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes = FuzzInput::bytes(data, size);
    // The first line, when short, plays the server's Content-Type.
    const qsizetype eol = bytes.indexOf('\n');
    const QString contentType = eol > 0 && eol < 100 ? QString::fromLatin1(bytes.first(eol)) : QString();
    TextCodec::decodePage(bytes, contentType);
    TextCodec::charsetFromPage(bytes);
    const QString text = TextCodec::decodeTextFile(bytes);
    TextFile::splitLines(text);
    TextCodec::encodeWindows1252(text);
    // Text we write as UTF-8 reads back as itself.
    if (TextCodec::decodeTextFile(text.toUtf8()) != text && !text.startsWith(QChar(0xFEFF)))
        __builtin_trap();
    return 0;
}
