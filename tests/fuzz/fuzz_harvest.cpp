/*
 * Decodes the input as a page, harvests addresses from it with the several flag off and on, and
 * traps on an address that fails the harvester's own test. The page is then measured for two
 * phrases, where only a crash can fail the run.
 */
#include "optimizer/pagemeasurer.h"
#include "optimizer/resultharvester.h"
#include "promotion/resultpagedefs.h"
#include "tests/fuzz/fuzzinput.h"

namespace {

// The shipped definitions of one engine, read once.
const ResultPageDef &shippedDefinition()
{
    static const ResultPageDef def = [] {
        ResultPageDef d;
        ResultPageDefs::read(QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/pos.dat"), QStringLiteral("Bing"), false,
                             d, ResultPageDefs::Reader::Optimizer);
        return d;
    }();
    return def;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString page = TextCodec::decodePage(FuzzInput::bytes(data, size));
    for (const bool several : {false, true}) {
        const ResultHarvester::Harvest harvest = ResultHarvester::harvest(page, shippedDefinition(), several);
        for (const QString &url : harvest.urls) {
            if (!ResultHarvester::isWebAddress(url))
                __builtin_trap();
            // Reached only by addresses that passed the test above.
            ResultHarvester::requestUrl(url);
        }
    }
    // One phrase is a single word, the other holds a hyphen and a space.
    PageMeasurer::measure(page, {QStringLiteral("python"), QStringLiteral("built-in functions")});
    return 0;
}
