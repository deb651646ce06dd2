/*
 * Vets a downloaded text in two passes: a walk over its lines against the keys known for that
 * file, then a trial read of the first engine it names through the readers the tools use.
 * problem() drives both, and the helpers keep no state between calls. The first obstacle ends the
 * check and comes back as a phrase that the caller sets into a longer sentence.
 */
#include "updater/datafilecheck.h"

#include "platform/textfile.h"
#include "promotion/enginecatalogue.h"
#include "promotion/resultpagedefs.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

namespace {

const QString ENGINE_OPENING = QStringLiteral("enginename=");
const QString POSITION_OPENING = QStringLiteral("engine=");

// The keys the result-page reader looks for. "Look for in " stands for
// the marker keys, which go on with an engine's name, "Multi" or
// "further".
const char *const POSITION_KEYS[] = {
    "engine=",      "Singlephrase:", "Multiplephrase:", "noresults:",       "further:",
    "Look for in ", "MultiPOS+",     "POS+",            "instances:",       "optlookfor1:",
    "optlookforwhere1:", "optlookfor2:", "optlookforwhere2:", "end1:", "end2:",
};

// The loop relies on EngineName and GenText being the first and last values of the enumeration,
// with no gaps between them. A key outside that range would make its lines count as foreign.
QStringList catalogueKeys()
{
    QStringList keys;
    // A flag line counts by its name: "submission=n" is read as no flag.
    for (int key = int(CatalogueKey::EngineName); key <= int(CatalogueKey::GenText); ++key) {
        const QString text = EngineCatalogue::keyText(CatalogueKey(key));
        // The cut falls just after the equals sign, so "submission=n" gives "submission=". A key
        // text must hold that sign: without it indexOf() is -1, the key becomes empty, and an
        // empty key matches any line.
        keys << text.left(text.indexOf(u'=') + 1);
    }
    return keys;
}

QStringList positionKeys()
{
    QStringList keys;
    for (const char *key : POSITION_KEYS)
        keys << QString::fromLatin1(key);
    return keys;
}

bool isTextLine(const QString &line)
{
    for (const QChar c : line) {
        if (c.unicode() < 0x20 && c != u'\t')
            return false;
    }
    return true;
}

bool beginsWithKey(const QString &line, const QStringList &keys)
{
    for (const QString &key : keys) {
        if (line.startsWith(key, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The engine named by the first block of the catalogue, read back through
// the catalogue's own reader from a copy of the text.
bool catalogueReads(const QString &text, const QString &engine)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    const QString path = dir.filePath(QStringLiteral("se.dat"));
    if (!TextFile::writeText(path, text))
        return false;
    EngineCatalogue catalogue(path);
    // The reader reports trouble in two ways, so a found entry counts only if no error text was
    // left as well.
    const EngineEntry entry = catalogue.readEntry(engine);
    return entry.found && catalogue.errorString().isEmpty();
}

bool definitionsRead(const QStringList &lines, const QString &engine)
{
    ResultPageDef def;
    const ResultPageDefs::Result result = ResultPageDefs::readLines(lines, engine, false, def);
    return result.fileRead && result.blockFound;
}

} // namespace

namespace DataFileCheck {

std::optional<QString> problem(const QString &fileName, const QString &text)
{
    const bool catalogue = fileName == QLatin1String("se.dat");
    if (!catalogue && fileName != QLatin1String("pos.dat"))
        return std::nullopt;
    if (!text.endsWith(u'\n') && !text.endsWith(u'\r'))
        return QStringLiteral("it does not end with a complete line, so it was probably cut short");

    // CR LF stands first in the pattern so that it counts as one break. Otherwise it would split
    // twice and the line numbers in the messages would run ahead.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    const QStringList keys = catalogue ? catalogueKeys() : positionKeys();
    const QString &opening = catalogue ? ENGINE_OPENING : POSITION_OPENING;
    QString firstEngine;
    // Index 0 is the version line, which has no key and would fail here. Messages count from one,
    // hence i + 1.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty())
            continue;
        if (!isTextLine(line))
            return QStringLiteral("line %1 holds characters that are no text").arg(i + 1);
        if (!beginsWithKey(line, keys))
            return QStringLiteral("line %1 is no part of an engine's entry").arg(i + 1);
        if (line.startsWith(opening, Qt::CaseInsensitive)) {
            const QString name = line.mid(opening.size());
            if (name.trimmed().isEmpty())
                return QStringLiteral("line %1 opens an entry without an engine's name").arg(i + 1);
            // The name is kept with its spaces, as trimming serves only the test for emptiness.
            // Later names are checked for being present but are not read back.
            if (firstEngine.isEmpty())
                firstEngine = name;
        }
    }
    if (firstEngine.isEmpty())
        return QStringLiteral("it names no engine");
    // The catalogue reader works from a file and so gets the text, while the other takes the lines
    // already split, version line included.
    if (catalogue ? !catalogueReads(text, firstEngine) : !definitionsRead(lines, firstEngine))
        return QStringLiteral("the entry of %1 cannot be read from it").arg(firstEngine);
    return std::nullopt;
}

} // namespace DataFileCheck
