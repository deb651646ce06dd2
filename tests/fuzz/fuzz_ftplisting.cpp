#include "platform/ftplistingparser.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    for (const FtpListing &listing : {FtpListingParser::parseList(text), FtpListingParser::parseMachineList(text)}) {
        // No name from a listing may become more than one path component.
        for (const FtpListingEntry &entry : listing.Entries) {
            if (!FtpListingParser::isSafeLocalName(entry.Name))
                __builtin_trap();
        }
    }
    return 0;
}
