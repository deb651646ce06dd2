/*
 * Converts a submission profile to text lines and back, and passes those lines to TextFile for
 * saving and loading. fromLines goes through the lines once and carries two things from line to
 * line: whether it is inside the engine list, and which URL row the last number line named. Both
 * directions share the key constants and the detail table, so a changed key changes writing and
 * reading together, and files saved with the old key lose that value on loading.
 */
#include "promotion/submissionprofilefile.h"

#include "platform/textfile.h"

#include <array>

namespace {

const QString ENGINES = QStringLiteral("Engines");
const QString END_ENGINES = QStringLiteral("/Engines");
const QString URL_NUMBER = QStringLiteral("URLNo");
const QString URL_KEY = QStringLiteral("URL=");
const QString TITLE_KEY = QStringLiteral("TITLE=");
const QString DESCRIPTION_KEY = QStringLiteral("DESCRIPTION=");
const QString KEYWORDS_KEY = QStringLiteral("KEYWORDS=");
const QString TITLE_MORE = QStringLiteral("TITLE+=");
const QString DESCRIPTION_MORE = QStringLiteral("DESCRIPTION+=");
const QString KEYWORDS_MORE = QStringLiteral("KEYWORDS+=");
const QString VIEW_YES = QStringLiteral("ViewInBrowserYES");
const QString VIEW_NO = QStringLiteral("ViewInBrowserNO");
const QString PRINT_YES = QStringLiteral("PrintResultsYES");
const QString PRINT_NO = QStringLiteral("PrintResultsNO");

using DetailField = QString SubmissionDetails::*;
struct DetailKey
{
    const char *key;
    DetailField field;
};

// The order here is the order in which the details are written. The array size must match the
// rows: a spare element would hold a null key and a null member pointer, and the loops in toLines
// and fromLines would use both.
constexpr std::array<DetailKey, 10> DETAIL_KEYS{{
    {"FirstName=", &SubmissionDetails::firstName},
    {"Surname=", &SubmissionDetails::surname},
    {"Email=", &SubmissionDetails::email},
    {"Street=", &SubmissionDetails::street},
    {"City=", &SubmissionDetails::city},
    {"State=", &SubmissionDetails::state},
    {"Zip=", &SubmissionDetails::zip},
    {"Phone=", &SubmissionDetails::phone},
    {"Fax=", &SubmissionDetails::fax},
    {"Company=", &SubmissionDetails::company},
}};

// Splits at any kind of line break. The pair "\r\n" goes first, or one such break would count as
// two. An empty text gives one empty part, so writeMultiline can rely on first().
QStringList textLines(const QString &text)
{
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return normal.split(u'\n');
}

// A value that belongs on one line (an engine name, a detail, a URL).
QString oneLine(const QString &text)
{
    return textLines(text).join(u' ');
}

// Writes the first line under `key` and the others under `more`: the title "a\nb" gives "TITLE=a"
// and "TITLE+=b". An empty text still gives the key line, with nothing after it.
void writeMultiline(QStringList &lines, const QString &key, const QString &more, const QString &text)
{
    const QStringList parts = textLines(text);
    lines << key + parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i)
        lines << more + parts.at(i);
}

// Sets `value` to the rest of the line, blanks included, and leaves it alone when the key does not
// match. The keys include their "=", so "TITLE=" does not match a "TITLE+=" line.
bool startsWithKey(const QString &line, const QString &key, QString &value)
{
    if (!line.startsWith(key, Qt::CaseInsensitive))
        return false;
    value = line.mid(key.size());
    return true;
}

} // namespace

namespace SubmissionProfileFile {

QStringList toLines(const SubmissionProfile &profile)
{
    QStringList lines;
    lines << ENGINES;
    for (const QString &engine : profile.engines)
        lines << oneLine(engine);
    lines << END_ENGINES;
    for (const DetailKey &detail : DETAIL_KEYS) {
        // Empty details get no line; fromLines starts from a fresh profile, so they come back
        // empty.
        const QString &value = profile.details.*(detail.field);
        if (!value.isEmpty())
            lines << QString::fromLatin1(detail.key) + oneLine(value);
    }
    for (qsizetype i = 0; i < profile.urls.size(); ++i) {
        const UrlEntry &entry = profile.urls.at(i);
        // The number is the row's position counted from 1. fromLines uses it as an index, so the
        // rows have to be numbered without gaps and in the order of their URL lines.
        lines << URL_NUMBER + QString::number(i + 1);
        lines << URL_KEY + oneLine(entry.url);
        writeMultiline(lines, TITLE_KEY, TITLE_MORE, entry.title);
        writeMultiline(lines, DESCRIPTION_KEY, DESCRIPTION_MORE, entry.description);
        writeMultiline(lines, KEYWORDS_KEY, KEYWORDS_MORE, entry.keywords);
        lines << QString();
    }
    if (profile.viewInBrowser)
        lines << VIEW_YES;
    if (profile.printResults)
        lines << PRINT_YES;
    if (!profile.viewInBrowser)
        lines << VIEW_NO;
    if (!profile.printResults)
        lines << PRINT_NO;
    return lines;
}

SubmissionProfile fromLines(const QStringList &lines, const QStringList &engineList)
{
    SubmissionProfile profile;
    bool inEngines = false;
    // Number of the row that title, description and keyword lines go to, counted from 1; 0 means
    // no row.
    int current = 0;
    // Looks the row up anew for each line, because appending a URL can move the list's elements
    // and would leave a kept pointer dangling. It gives null between "URLNo1" and its "URL=" line,
    // when the number is known but the row does not exist yet.
    auto row = [&profile, &current]() -> UrlEntry * {
        if (current < 1 || current > profile.urls.size())
            return nullptr;
        return &profile.urls[current - 1];
    };

    for (const QString &line : lines) {
        if (line == ENGINES) {
            inEngines = true;
            continue;
        }
        // An engine line is finished here, so its name is not tried as a key line as well. A name
        // that occurs twice is taken once, and the engines keep the order of the file.
        if (inEngines && engineList.contains(line)) {
            if (!profile.engines.contains(line))
                profile.engines << line;
            continue;
        }
        if (line == END_ENGINES) {
            inEngines = false;
            continue;
        }

        QString value;
        for (const DetailKey &detail : DETAIL_KEYS) {
            if (startsWithKey(line, QString::fromLatin1(detail.key), value))
                profile.details.*(detail.field) = value;
        }
        // "URLNo2" leaves "2" as the value. Text that is no number sets 0, so the column lines
        // after it go nowhere until a valid number follows.
        if (startsWithKey(line, URL_NUMBER, value)) {
            bool ok = false;
            const int number = value.toInt(&ok);
            current = ok ? number : 0;
        }
        // A URL line adds a row at the end, whatever the current number is. In a file from toLines
        // the two agree: after "URLNo2" the second URL line makes row 2, and the TITLE line that
        // follows finds it.
        if (startsWithKey(line, URL_KEY, value))
            profile.urls.append({value, {}, {}, {}});
        if (UrlEntry *entry = row()) {
            if (startsWithKey(line, TITLE_KEY, value))
                entry->title = value;
            if (startsWithKey(line, DESCRIPTION_KEY, value))
                entry->description = value;
            if (startsWithKey(line, KEYWORDS_KEY, value))
                entry->keywords = value;
            // Continuation lines add to what the row already holds, so they must come after their
            // key line, which replaces the column.
            if (startsWithKey(line, TITLE_MORE, value))
                entry->title += u'\n' + value;
            if (startsWithKey(line, DESCRIPTION_MORE, value))
                entry->description += u'\n' + value;
            if (startsWithKey(line, KEYWORDS_MORE, value))
                entry->keywords += u'\n' + value;
        }

        if (line == VIEW_YES)
            profile.viewInBrowser = true;
        else if (line == VIEW_NO)
            profile.viewInBrowser = false;
        else if (line == PRINT_YES)
            profile.printResults = true;
        else if (line == PRINT_NO)
            profile.printResults = false;
    }
    return profile;
}

bool save(const QString &path, const SubmissionProfile &profile, QString *error)
{
    return TextFile::writeLines(path, toLines(profile), error);
}

bool load(const QString &path, const QStringList &engineList, SubmissionProfile &profile, QString *error)
{
    QStringList lines;
    if (!TextFile::readLines(path, lines, error))
        return false;
    // The caller's profile is replaced whole, not merged, and stays as it was when the file cannot
    // be read.
    profile = fromLines(lines, engineList);
    return true;
}

} // namespace SubmissionProfileFile
