/*
 * Looks up engines in a text catalogue by searching its lines for fixed key texts. Each reading
 * loads the whole file afresh through load, which also sets the error text, so readings share no
 * parsed data. readBlock does the block parsing and hands matches to a callback; readEntry
 * supplies a callback that gathers them into one EngineEntry. readFlags goes its own way, walking
 * the file without regard to blocks and pairing tab flags with the engine named last. The key
 * table serves both, and its row order must match the CatalogueKey enumerators.
 */
#include "promotion/enginecatalogue.h"

#include "platform/textfile.h"

#include <array>

namespace {

struct KeyText
{
    CatalogueKey key;
    const char *text;
};

// Order matters: a line holding several keys yields them in this order.
constexpr std::array<KeyText, 24> KEYS{{
    {CatalogueKey::EngineName, "enginename="},
    {CatalogueKey::Submission, "submission=y"},
    {CatalogueKey::Optimize, "optimize=y"},
    {CatalogueKey::Position, "position=y"},
    {CatalogueKey::Generate, "generate=y"},
    {CatalogueKey::Method, "method="},
    {CatalogueKey::FName, "fname="},
    {CatalogueKey::SName, "sname="},
    {CatalogueKey::FullName, "fullname="},
    {CatalogueKey::Email, "email="},
    {CatalogueKey::Street, "street="},
    {CatalogueKey::City, "city="},
    {CatalogueKey::State, "state="},
    {CatalogueKey::Zip, "zip="},
    {CatalogueKey::Phone, "phone="},
    {CatalogueKey::Resubmit, "resubmit="},
    {CatalogueKey::Notes, "notes="},
    {CatalogueKey::Referer, "referer="},
    {CatalogueKey::Fax, "fax="},
    {CatalogueKey::Company, "company="},
    {CatalogueKey::SubmitUrl, "submit_url="},
    {CatalogueKey::SubmitAction, "submit_action="},
    {CatalogueKey::SubmitExtras, "submit_extras="},
    {CatalogueKey::GenText, "gentext="},
}};

// These key texts include the "y", so a line such as "optimize=n" gives no pair.
constexpr std::array<std::pair<CatalogueKey, TabFlag>, 4> FLAGS{{
    {CatalogueKey::Submission, TabFlag::Submission},
    {CatalogueKey::Optimize, TabFlag::Optimize},
    {CatalogueKey::Position, TabFlag::Position},
    {CatalogueKey::Generate, TabFlag::Generate},
}};

const QString OPENING = QStringLiteral("enginename=");

int keyOrder(CatalogueKey key)
{
    return int(key);
}

} // namespace

// Capitals count: "P" gives Post, while "p", an empty text or an unknown word gives None.
EngineEntry::Method EngineEntry::submissionMethod() const
{
    if (method == QLatin1String("P"))
        return Method::Post;
    if (method == QLatin1String("G"))
        return Method::Get;
    if (method == QLatin1String("email"))
        return Method::Email;
    if (method == QLatin1String("www"))
        return Method::Www;
    return Method::None;
}

bool EngineEntry::needs(CatalogueKey detailKey) const
{
    for (const EngineField &field : fields) {
        if (field.key == detailKey)
            return true;
    }
    return false;
}

// Uses the enumerator's value as the row number: Method is 5 and finds the sixth row, "method=".
// An enumerator added or moved without the same change in KEYS would yield another key's text.
QString EngineCatalogue::keyText(CatalogueKey key)
{
    return QString::fromLatin1(KEYS[size_t(keyOrder(key))].text);
}

bool EngineCatalogue::isDetailKey(CatalogueKey key)
{
    return detailKeys().contains(key);
}

const QList<CatalogueKey> &EngineCatalogue::detailKeys()
{
    static const QList<CatalogueKey> keys{CatalogueKey::FName, CatalogueKey::SName,  CatalogueKey::FullName,
                                          CatalogueKey::Email, CatalogueKey::Street, CatalogueKey::City,
                                          CatalogueKey::State, CatalogueKey::Zip,    CatalogueKey::Phone,
                                          CatalogueKey::Fax,   CatalogueKey::Company};
    return keys;
}

const QList<CatalogueKey> &EngineCatalogue::runKeys()
{
    static const QList<CatalogueKey> keys{
        CatalogueKey::Method,   CatalogueKey::FName,     CatalogueKey::SName,        CatalogueKey::FullName,
        CatalogueKey::Email,    CatalogueKey::Street,    CatalogueKey::City,         CatalogueKey::State,
        CatalogueKey::Zip,      CatalogueKey::Phone,     CatalogueKey::Resubmit,     CatalogueKey::Notes,
        CatalogueKey::Referer,  CatalogueKey::Fax,       CatalogueKey::Company,      CatalogueKey::SubmitUrl,
        CatalogueKey::SubmitAction, CatalogueKey::SubmitExtras};
    return keys;
}

const QList<CatalogueKey> &EngineCatalogue::wizardKeys()
{
    static const QList<CatalogueKey> keys{CatalogueKey::Notes, CatalogueKey::GenText};
    return keys;
}

bool EngineCatalogue::load(QStringList &lines)
{
    // Cleared first, so an error from an earlier reading does not outlive a good one.
    m_error.clear();
    if (!TextFile::readLines(m_path, lines, &m_error)) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("The engine catalogue %1 cannot be read.").arg(m_path);
        return false;
    }
    return true;
}

bool EngineCatalogue::readBlock(const QString &engineName, const QList<CatalogueKey> &keys, const BlockSink &sink)
{
    QStringList lines;
    if (!load(lines))
        return false;

    // The caller's keys in table order, whatever order it listed them in.
    QList<CatalogueKey> wanted;
    for (const KeyText &known : KEYS) {
        if (keys.contains(known.key))
            wanted.append(known.key);
    }

    // Compared whole and with capitals counting, unlike the keys, so an engine whose name merely
    // begins with this one does not open the block.
    const QString opening = OPENING + engineName;
    bool inBlock = false;
    for (const QString &line : std::as_const(lines)) {
        // The opening line is not skipped: it goes on to the key search below, which is how
        // EngineName reaches the sink and readEntry learns that the block exists.
        if (line == opening)
            inBlock = true;
        // A line of blanks is not empty and leaves the block open, as does another engine's
        // opening line with no empty line before it.
        if (line.isEmpty())
            inBlock = false;
        if (!inBlock)
            continue;
        for (CatalogueKey key : std::as_const(wanted)) {
            const QString text = keyText(key);
            // "method=P" loses the 7 characters of "method=" and passes on "P"; a line with
            // nothing after the key passes an empty value.
            if (line.contains(text, Qt::CaseInsensitive))
                sink(key, line.mid(text.size()));
        }
    }
    return true;
}

EngineEntry EngineCatalogue::readEntry(const QString &engineName)
{
    EngineEntry entry;
    entry.name = engineName;
    QList<CatalogueKey> keys = runKeys();
    keys.append(CatalogueKey::EngineName);
    keys.append(CatalogueKey::GenText);
    // The sink runs inside this call, so the reference to entry stays valid. If the file cannot be
    // read the sink is not called, and the entry keeps only its name, with found false.
    readBlock(engineName, keys, [&entry](CatalogueKey key, const QString &value) {
        switch (key) {
        case CatalogueKey::EngineName:
            entry.found = true;
            break;
        case CatalogueKey::Method:
            entry.method = value;
            break;
        case CatalogueKey::Resubmit:
            entry.resubmit = value;
            break;
        case CatalogueKey::Notes:
            entry.notes = value;
            entry.allNotes.append(value);
            break;
        case CatalogueKey::Referer:
            entry.referer = value;
            break;
        case CatalogueKey::SubmitUrl:
            entry.submitUrl = value;
            break;
        case CatalogueKey::SubmitAction:
            entry.submitAction = value;
            break;
        case CatalogueKey::GenText:
            entry.genText = value;
            break;
        case CatalogueKey::SubmitExtras:
            entry.fields.append({key, value});
            break;
        default:
            // Detail lines share one list with the extras, so fields keeps the file's order across
            // both.
            if (isDetailKey(key))
                entry.fields.append({key, value});
            break;
        }
    });
    return entry;
}

QList<TabFlagPair> EngineCatalogue::readFlags()
{
    QList<TabFlagPair> pairs;
    QStringList lines;
    if (!load(lines))
        return pairs;

    QString current;
    for (QString line : std::as_const(lines)) {
        if (line.contains(OPENING, Qt::CaseInsensitive)) {
            // Only the loop's own copy is shortened. What is left is the engine's name, and the
            // flag search below then looks at that name too.
            line = line.mid(OPENING.size());
            current = line;
        }
        for (const auto &[key, flag] : FLAGS) {
            if (line.contains(keyText(key), Qt::CaseInsensitive))
                pairs.append({current, flag});
        }
    }
    return pairs;
}
