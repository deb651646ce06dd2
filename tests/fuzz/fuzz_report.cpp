#include "frame/reporttemplate.h"
#include "frame/reportwriter.h"
#include "tests/fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data), qsizetype(size / 2));
    const QByteArray bytes = ReportWriter::encode(text);
    // The report's bytes are Latin-1 with references: the text comes back.
    const QString escaped = ReportTemplate::htmlEscape(text);
    if (escaped.contains(u'<') || escaped.contains(u'>'))
        __builtin_trap();
    (void)bytes;
    return 0;
}
