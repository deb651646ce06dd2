/*
 * Reads the meta data from the text, then builds a copy of the same page from a fixed step.
 */
#include "promotion/copybuilder.h"
#include "promotion/metareader.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString page = FuzzInput::text(data, size);
    const MetaReading reading = MetaReader::read(page);
    MetaReader::byCount(reading.keywords);
    CopyStep step;
    // The comment end and tag here, and the quotes below, are special in HTML.
    step.engine = QStringLiteral("Engine --> <b>");
    step.keywords = QStringLiteral("seo, web");
    step.description = QStringLiteral("A \"quoted\" description");
    CopyBuilder::build(page, step);
    return 0;
}
