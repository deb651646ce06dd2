#include "promotion/positioncounter.h"
#include "promotion/resultpagedefs.h"
#include "tests/fuzz/fuzzinput.h"

#include <QList>

namespace {

// The shipped definitions of a few engines, read once: every result page
// the Position Analyzer reads is counted with one of them.
const QList<ResultPageDef> &shippedDefinitions()
{
    static const QList<ResultPageDef> defs = [] {
        QList<ResultPageDef> list;
        for (const QString &engine : {QStringLiteral("Bing"), QStringLiteral("Yahoo"), QStringLiteral("DuckDuckGo")}) {
            for (const bool several : {false, true}) {
                ResultPageDef d;
                ResultPageDefs::read(QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/pos.dat"), engine, several, d);
                list << d;
            }
        }
        return list;
    }();
    return defs;
}

} // namespace

// A result page from a server is outside input: counted with each shipped
// definition, on a first and a further page, with and without a depth.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = TextCodec::decodePage(FuzzInput::bytes(data, size));
    for (const ResultPageDef &def : shippedDefinitions()) {
        for (const int earlier : {0, 10}) {
            PositionCounter::Page page;
            page.text = text;
            page.url = QStringLiteral("docs.python.org/3/library/functions.html");
            page.marker = earlier == 0 || def.FurtherResultMarker.isEmpty() ? def.ResultMarker : def.FurtherResultMarker;
            page.noResultsText = def.NoResultsText;
            page.correction = def.PositionCorrection;
            page.resultCount = earlier;
            page.depth = earlier == 0 ? std::optional<int>() : std::optional<int>(PositionCounter::MaximumDepth);
            PositionCounter::countPage(page);
        }
        PositionCounter::countMarker(text, def.ResultMarker);
    }
    return 0;
}
