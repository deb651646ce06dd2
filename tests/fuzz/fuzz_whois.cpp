#include "servertools/whoisexport.h"
#include "tests/fuzz/fuzzinput.h"

// The whois answer is outside input. Its page is built in memory for every
// input; the files are written only now and then, since each write syncs
// to disk and a disk without a memory-backed folder would cut the runs a
// second to a few.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A whois answer is a few kilobytes; the fuzzer's megabyte inputs
    // would spend its time on length, not on shapes.
    if (size > 64 * 1024)
        return 0;
    static unsigned runs = 0;
    const QString answer = FuzzInput::text(data, size);
    WhoisExport::htmlLines(QStringLiteral("example.org"), answer);
    if (runs++ % 256 == 0) {
        const QString path = FuzzInput::folder() + QStringLiteral("/tarnwick-fuzz-whois-%1.html").arg(QCoreApplication::applicationPid());
        WhoisExport::writeHtml(path, QStringLiteral("example.org"), answer);
        WhoisExport::writeText(path, answer);
    }
    return 0;
}
