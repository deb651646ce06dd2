#include "servertools/whoisexport.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString answer = FuzzInput::text(data, size);
    const QString path = FuzzInput::folder() + QStringLiteral("/tarnwick-fuzz-whois-%1.html").arg(QCoreApplication::applicationPid());
    WhoisExport::writeHtml(path, QStringLiteral("example.org"), answer);
    WhoisExport::writeText(path, answer);
    return 0;
}
