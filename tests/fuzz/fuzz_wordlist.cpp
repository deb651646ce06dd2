/*
 * Converts the same decoded text twice, with the analyzer's options and then with the optimizer's.
 */
#include "analyzer/wordfilebuilder.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString copy = TextCodec::decodePage(FuzzInput::bytes(data, size));
    WordFileBuilder::convert(copy, WordFileOptions::analyzer());
    WordFileBuilder::convert(copy, WordFileOptions::optimizer());
    return 0;
}
