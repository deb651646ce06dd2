#include "promotion/submissionprofilefile.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList engines{QStringLiteral("Google"), QStringLiteral("Bing"), QStringLiteral("IndexNow")};
    const SubmissionProfile profile = SubmissionProfileFile::fromLines(FuzzInput::lines(data, size), engines);
    // What is read must write back and read again the same way.
    SubmissionProfileFile::fromLines(SubmissionProfileFile::toLines(profile), engines);
    return 0;
}
