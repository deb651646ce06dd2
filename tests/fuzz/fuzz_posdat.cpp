/*
 * Reads the same lines for one engine four times, once for each pairing of several flag and
 * reader.
 */
#include "promotion/resultpagedefs.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList lines = FuzzInput::lines(data, size);
    for (const bool several : {false, true}) {
        for (const auto reader : {ResultPageDefs::Reader::Position, ResultPageDefs::Reader::Optimizer}) {
            // Made afresh so no pass sees another's fields.
            ResultPageDef def;
            ResultPageDefs::readLines(lines, QStringLiteral("Google"), several, def, reader);
        }
    }
    return 0;
}
