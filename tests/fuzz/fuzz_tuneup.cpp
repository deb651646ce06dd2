/*
 * Finds image addresses in the decoded input and resolves each one against a fixed page address.
 */
#include "servertools/tuneupscan.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString page = TextCodec::decodePage(FuzzInput::bytes(data, size));
    for (const QString &address : TuneUpScan::findImages(page))
        TuneUpScan::resolve(QStringLiteral("http://127.0.0.1:8080/docs/page.html"), address);
    return 0;
}
