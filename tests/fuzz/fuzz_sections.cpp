/*
 * Cuts sections out of the decoded input, with a new word table for each run.
 */
#include "analyzer/sectionextractor.h"
#include "analyzer/wordtable.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString page = TextCodec::decodePage(FuzzInput::bytes(data, size));
    WordTable table;
    SectionChoice choice;
    SectionExtractor extractor(table, choice);
    // The second pair has an unclosed tag and an empty end.
    extractor.extract(page, {{QStringLiteral("<b>"), QStringLiteral("</b>")}, {QStringLiteral("<x"), QString()}});
    return 0;
}
