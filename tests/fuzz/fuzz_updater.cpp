/*
 * Looks for a first line and a program version in the input, and passes each on only when found.
 */
#include "tests/fuzz/fuzzinput.h"
#include "updater/updatecheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = FuzzInput::text(data, size);
    if (const std::optional<QString> line = UpdateCheck::firstLine(body))
        UpdateCheck::dataVersion(*line);
    if (const std::optional<QString> version = UpdateCheck::programVersion(body))
        UpdateCheck::isNewerProgram(*version, QStringLiteral("V.1.016"));
    // The whole body also serves as a version.
    UpdateCheck::isNewerProgram(body, QStringLiteral("V.1.016"));
    return 0;
}
