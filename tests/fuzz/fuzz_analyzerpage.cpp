#include "analyzer/bodycounter.h"
#include "analyzer/pagedecoder.h"
#include "analyzer/sectionextractor.h"
#include "analyzer/wordtable.h"
#include "tests/fuzz/fuzzinput.h"

// A page on its way through the Analyzer, as the Analyze command takes it:
// decoded by what the server or the page declares (in small pieces, so the
// seams between pieces are met too), its sections cut out, then its body
// words counted on the page's threads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes = FuzzInput::bytes(data, size);
    for (const QString &type : {QString(), QStringLiteral("text/html; charset=utf-8"),
                                QStringLiteral("text/html; charset=windows-1252")}) {
        QString page = PageDecoder::decode(bytes, type, [] {}, 64);
        WordTable table;
        SectionChoice choice;
        SectionExtractor extractor(table, choice);
        extractor.extract(page, {{QStringLiteral("<b>"), QStringLiteral("</b>")}});
        WordCounts counts;
        BodyCounter::countWords(page, counts);
    }
    return 0;
}
