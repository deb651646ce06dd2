/*
 * Reads the input as a catalogue file: first its flags, then one entry for each engine they name.
 */
#include "promotion/enginecatalogue.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EngineCatalogue catalogue(FuzzInput::file(data, size, "se.dat"));
    const QList<TabFlagPair> flags = catalogue.readFlags();
    // This name is looked up whether or not the flags listed it.
    catalogue.readEntry(QStringLiteral("Google"));
    for (const TabFlagPair &pair : flags)
        catalogue.readEntry(pair.engine);
    catalogue.readBlock(QStringLiteral("Bing"), EngineCatalogue::wizardKeys(), [](CatalogueKey, const QString &) {});
    return 0;
}
