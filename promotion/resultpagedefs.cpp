#include "promotion/resultpagedefs.h"

#include "platform/textfile.h"

#include <optional>

namespace {

const QString ENGINE_KEY = QStringLiteral("engine=");

enum class Field {
    SearchUrlSingle,
    SearchUrlMultiple,
    NoResults,
    Further,
    MultiMarker,
    MultiCorrection,
    FurtherMarker,
    StartAddend,
    Marker,
    Correction,
    LinkMarker1,
    LinkSide1,
    LinkMarker2,
    LinkSide2,
    LinkEnd1,
    LinkEnd2,
};

// The order in which each reader tests the keys. It matters where one key
// holds another: "MultiPOS+" comes before "POS+", so a MultiPOS+ line has
// lost its key before the POS+ test.
constexpr Field POSITION_ORDER[] = {
    Field::SearchUrlSingle, Field::SearchUrlMultiple, Field::NoResults,   Field::Further,
    Field::MultiMarker,     Field::MultiCorrection,   Field::FurtherMarker, Field::StartAddend,
    Field::Marker,          Field::Correction,        Field::LinkMarker1, Field::LinkSide1,
    Field::LinkMarker2,     Field::LinkSide2,         Field::LinkEnd1,    Field::LinkEnd2,
};
constexpr Field OPTIMIZER_ORDER[] = {
    Field::SearchUrlSingle, Field::SearchUrlMultiple, Field::NoResults,   Field::LinkMarker1,
    Field::LinkSide1,       Field::LinkMarker2,       Field::LinkSide2,   Field::LinkEnd1,
    Field::LinkEnd2,        Field::MultiCorrection,   Field::StartAddend, Field::Marker,
    Field::Correction,
};

// Corrections and start addends are small numbers; one beyond this is no
// number for us, so no sum of them can overflow.
constexpr int MAX_MAGNITUDE = 1000000;

std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value > MAX_MAGNITUDE || value < -MAX_MAGNITUDE)
        return std::nullopt;
    return value;
}

QString withoutQuotes(QString text)
{
    return text.remove(u'"');
}

// Takes the value of every key the line holds into the record.
void readKeys(QString line, const QString &engine, bool severalWords, ResultPageDef &def,
              ResultPageDefs::Reader reader)
{
    auto has = [&line](const QString &key) { return line.contains(key, Qt::CaseInsensitive); };
    auto cut = [&line](qsizetype count) { return line.mid(count); };
    // "POS+" lines lose their key wherever it stands, capitals counting,
    // and the rest of the line is the number.
    auto correction = [&line](const QString &key, int &field) {
        line.remove(key, Qt::CaseSensitive);
        if (const std::optional<int> value = wholeNumber(line))
            field = *value;
    };

    const QString markerKey = QStringLiteral("Look for in ") + engine + QStringLiteral(": ");
    const bool position = reader == ResultPageDefs::Reader::Position;
    const auto test = [&](Field field) {
        switch (field) {
        case Field::SearchUrlSingle:
            if (!severalWords && has(QStringLiteral("Singlephrase:")))
                def.SearchUrl = cut(13);
            break;
        case Field::SearchUrlMultiple:
            // The key is 15 characters; the value starts after one separator.
            if (severalWords && has(QStringLiteral("Multiplephrase:")))
                def.SearchUrl = cut(16);
            break;
        case Field::NoResults:
            if (has(QStringLiteral("noresults: ")))
                def.NoResultsText = cut(11).trimmed();
            break;
        case Field::Further:
            if (has(QStringLiteral("further: ")))
                def.FurtherUrl = cut(9);
            break;
        case Field::MultiMarker:
            if (has(QStringLiteral("Look for in Multi: ")))
                def.MultiResultMarker = cut(19);
            break;
        case Field::MultiCorrection:
            if (has(QStringLiteral("MultiPOS+")))
                correction(QStringLiteral("MultiPOS+"), def.MultiPositionCorrection);
            break;
        case Field::FurtherMarker:
            if (has(QStringLiteral("Look for in further: ")))
                def.FurtherResultMarker = cut(21);
            break;
        case Field::StartAddend:
            if (has(QStringLiteral("instances: "))) {
                if (const std::optional<int> value = wholeNumber(cut(11)))
                    def.StartAddend = *value;
            }
            break;
        case Field::Marker:
            if (has(markerKey))
                def.ResultMarker = withoutQuotes(cut(markerKey.size()));
            break;
        case Field::Correction:
            if (has(QStringLiteral("POS+")))
                correction(QStringLiteral("POS+"), def.PositionCorrection);
            break;
        case Field::LinkMarker1:
            if (has(QStringLiteral("optlookfor1: ")))
                def.LinkMarker1 = withoutQuotes(cut(13));
            break;
        case Field::LinkSide1:
            if (has(QStringLiteral("optlookforwhere1: ")))
                def.LinkSide1 = withoutQuotes(cut(18));
            break;
        case Field::LinkMarker2:
            if (has(QStringLiteral("optlookfor2: ")))
                def.LinkMarker2 = withoutQuotes(cut(13));
            break;
        case Field::LinkSide2:
            if (has(QStringLiteral("optlookforwhere2: ")))
                def.LinkSide2 = withoutQuotes(cut(18));
            break;
        // The end texts are quoted; cutting one more character at the front
        // and the last one takes the quotes away by position.
        case Field::LinkEnd1:
            if (has(QStringLiteral("end1: ")))
                def.LinkEnd1 = cut(7).chopped(qMin<qsizetype>(1, cut(7).size()));
            break;
        case Field::LinkEnd2:
            if (has(QStringLiteral("end2: ")))
                def.LinkEnd2 = cut(7).chopped(qMin<qsizetype>(1, cut(7).size()));
            break;
        }
    };
    if (position) {
        for (Field field : POSITION_ORDER)
            test(field);
    } else {
        for (Field field : OPTIMIZER_ORDER)
            test(field);
    }
}

// Whether the line opens the block of engine: "engine=" (in any case)
// followed by the name and nothing more but blanks. The name is matched
// whole, so the opening line of "P17" is no opening line of "P1".
bool namesEngine(const QString &line, const QString &engine, Qt::CaseSensitivity cs)
{
    for (qsizetype at = line.indexOf(ENGINE_KEY, 0, Qt::CaseInsensitive); at >= 0;
         at = line.indexOf(ENGINE_KEY, at + 1, Qt::CaseInsensitive)) {
        const QStringView rest = QStringView(line).mid(at + ENGINE_KEY.size());
        if (rest.startsWith(engine, cs) && rest.mid(engine.size()).trimmed().isEmpty())
            return true;
    }
    return false;
}

} // namespace

ResultPageDefs::Result ResultPageDefs::read(const QString &path, const QString &engine, bool severalWords,
                                            ResultPageDef &def, Reader reader, const Hooks &hooks)
{
    QStringList lines;
    QString error;
    if (!TextFile::readLines(path, lines, &error)) {
        Result result;
        result.error = error;
        return result;
    }
    return readLines(lines, engine, severalWords, def, reader, hooks);
}

ResultPageDefs::Result ResultPageDefs::readLines(const QStringList &lines, const QString &engine, bool severalWords,
                                                 ResultPageDef &def, Reader reader, const Hooks &hooks)
{
    Result result;
    result.fileRead = true;
    // A nameless engine would match every block.
    if (engine.isEmpty())
        return result;
    bool inside = false;
    for (const QString &line : lines) {
        // The opening line names the engine in any case after "engine=",
        // but a line with "engine=" that does not name it in its own case
        // closes the block, so only the exact name keeps it open.
        if (namesEngine(line, engine, Qt::CaseInsensitive)) {
            inside = true;
            if (hooks.blockOpened)
                hooks.blockOpened();
        }
        if (line.contains(ENGINE_KEY, Qt::CaseInsensitive) && !namesEngine(line, engine, Qt::CaseSensitive))
            inside = false;
        if (inside) {
            result.blockFound = true;
            readKeys(line, engine, severalWords, def, reader);
        }
        if (hooks.stop && hooks.stop()) {
            result.stopped = true;
            break;
        }
    }
    return result;
}
