/*
 * Reads login profiles from a text file of marker and value lines, hands them out by index and
 * writes the whole file again after each change. A record is kept as its lines and decoded by
 * fieldsOf() when a value is wanted. Passwords belong in the PasswordStore, with only a reference
 * to the key in the record. overwrite(), append() and remove() first wait for the keyring, then
 * change m_records and finish with save(), which also moves passwords still held in clear. Other
 * calls may change m_records during such a wait, so an index is tested again after it.
 */
#include "ftp/ftpprofiles.h"

#include "platform/passwordstore.h"
#include "platform/textfile.h"
#include "platform/wholefile.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QFile>
#include <QUuid>

namespace {

const QString RECENT_YES = QStringLiteral("~Recent-Yes");
const QString RECENT_NO = QStringLiteral("~Recent-No");
const QString PROFILE = QStringLiteral("~Profile");
const QString HOST = QStringLiteral("~Host");
const QString USER = QStringLiteral("~User");
const QString PASSWORD = QStringLiteral("~Password");
const QString SAVE_PASS = QStringLiteral("~SavePass");
const QString USE_ANON = QStringLiteral("~UseAnon");
const QString INIT_REMOTE = QStringLiteral("~InitRemote");
const QString INIT_LOCAL = QStringLiteral("~InitLocal");
const QString NOTES = QStringLiteral("~Notes");
const QString END = QStringLiteral("*#*");
const QString YES = QStringLiteral("Yes");

const QString ESCAPE = QStringLiteral("~~");
// The password line of a profile whose password is in the keyring.
const QString KEYRING_REFERENCE = QStringLiteral("~Keyring ");
// A new entry's key is this prefix and a fresh UUID, so two profiles of the same name do not share
// a password.
const QString KEY_PREFIX = QStringLiteral("ftp-profile/");

// escapeValue() and fieldsOf() both rely on this list through isMarker(). A new marker must be
// added here, or its line would be read as a value of the marker before it.
const QString MARKERS[] = {RECENT_YES, RECENT_NO, PROFILE, HOST, USER, PASSWORD, SAVE_PASS,
                           USE_ANON, INIT_REMOTE, INIT_LOCAL, NOTES, END};

bool isReference(const QString &passwordLine)
{
    return passwordLine.startsWith(KEYRING_REFERENCE);
}

// Callers test isReference() first; on other text the cut would just drop the leading characters.
QString keyOf(const QString &passwordLine)
{
    return passwordLine.mid(KEYRING_REFERENCE.size());
}

// The value lines that follow each marker of a record body, unescaped. A
// marker met twice keeps its first values, as a search for the first
// occurrence would find them.
struct Fields
{
    // Keyed by the marker in lower case, since markers count in any letter case.
    QHash<QString, QStringList> values;
    QString rawPassword; // the password line as written

    // A marker that is absent and one with an empty value look alike to the caller: both give an
    // empty text.
    QString first(const QString &marker) const
    {
        const QStringList lines = values.value(marker.toLower());
        return lines.isEmpty() ? QString() : lines.first();
    }
};

Fields fieldsOf(const QStringList &body)
{
    // Lines ahead of the first marker are dropped. Each later line goes to the marker last met, so
    // notes of several lines come out as several entries in their order.
    Fields fields;
    QString current;
    QSet<QString> seen;
    bool collecting = false;
    for (const QString &line : body) {
        if (FtpProfiles::isMarker(line)) {
            current = line.toLower();
            collecting = !seen.contains(current);
            seen.insert(current);
            if (current == END.toLower())
                break;
            continue;
        }
        if (!collecting || current.isEmpty())
            continue;
        // Only the first line after the password marker is taken, as the hash has no entry for it
        // yet. It is kept raw because a reference is recognized by how the line is written.
        if (current == PASSWORD.toLower() && !fields.values.contains(current))
            fields.rawPassword = line;
        fields.values[current].append(FtpProfiles::unescapeValue(line));
    }
    return fields;
}

// Index of the value line that follows the record's password marker, or -1.
qsizetype passwordLineIndex(const QStringList &body)
{
    // The marker needs a line after it, hence i + 1. If that line is itself a marker, the record
    // has no password line, and -1 keeps "~SavePass" from being taken for the password.
    for (qsizetype i = 0; i + 1 < body.size(); ++i) {
        if (body[i].compare(PASSWORD, Qt::CaseInsensitive) == 0)
            return FtpProfiles::isMarker(body[i + 1]) ? -1 : i + 1;
    }
    return -1;
}

} // namespace

FtpProfiles::FtpProfiles(QString path, PasswordStore &passwords)
    : m_path(std::move(path))
    , m_passwords(passwords)
{
}

bool FtpProfiles::isMarker(const QString &line)
{
    // The whole line must match: "~Host" and "~HOST" are markers, "~Host name" is a value.
    for (const QString &marker : MARKERS) {
        if (line.compare(marker, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString FtpProfiles::escapeValue(const QString &value)
{
    // "~Host" is written as "~~~Host", since it would read as a marker, and "~~x" as "~~~~x",
    // since reading would strip its first two characters. "~x" needs no escape.
    return isMarker(value) || value.startsWith(ESCAPE) ? ESCAPE + value : value;
}

QString FtpProfiles::unescapeValue(const QString &line)
{
    // Takes off one escape only, so that "~~~~x" comes back as "~~x".
    return line.startsWith(ESCAPE) ? line.mid(ESCAPE.size()) : line;
}

bool FtpProfiles::load(QString *error)
{
    // Emptied before reading, so after a failed read the list is empty and does not hold the old
    // profiles. A file that does not exist simply means no profiles and is no error.
    m_records.clear();
    if (!QFileInfo::exists(m_path))
        return true;
    QStringList lines;
    QString why;
    if (!TextFile::readLines(m_path, lines, &why)) {
        if (error)
            *error = why;
        return false;
    }
    // A record starts at its recent marker, or at "~Profile" when that is
    // missing, and ends with "*#*" or the file. Lines outside records are
    // not profiles and are not kept.
    Record *open = nullptr;
    bool nextIsRecent = false;
    for (const QString &line : std::as_const(lines)) {
        if (!open) {
            if (line == RECENT_YES || line == RECENT_NO) {
                nextIsRecent = line == RECENT_YES;
            } else if (line.compare(PROFILE, Qt::CaseInsensitive) == 0) {
                m_records.append({nextIsRecent, {line}});
                // The pointer into m_records stays good because a record is appended only while
                // open is null.
                open = &m_records.last();
                nextIsRecent = false;
            }
            continue;
        }
        // escapeValue() keeps a value from being written like this, so a recent marker inside a
        // record belongs to the next one. The lines "~Profile", "A", "~Recent-No", "~Profile", "B"
        // give two records, the first with its end mark added.
        if (line == RECENT_YES || line == RECENT_NO) {
            // A record cut short before its end mark.
            open->body.append(END);
            open = nullptr;
            nextIsRecent = line == RECENT_YES;
            continue;
        }
        open->body.append(line);
        if (line == END)
            open = nullptr;
    }
    // The file ended inside a record; with the end mark added, the next save writes it complete.
    if (open)
        open->body.append(END);
    return true;
}

QStringList FtpProfiles::names() const
{
    QStringList out;
    for (const Record &record : m_records)
        out.append(fieldsOf(record.body).first(PROFILE));
    return out;
}

int FtpProfiles::recentIndex() const
{
    // The last marked record wins. append() clears the mark on the others, so several marks can
    // only come from the file; with none the result is -1.
    int found = -1;
    for (int i = 0; i < m_records.size(); ++i) {
        if (m_records[i].recent)
            found = i;
    }
    return found;
}

int FtpProfiles::find(const QString &name) const
{
    // Names that differ only in letter case count as the same, and the first one is found.
    const QStringList all = names();
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

Task<FtpProfile> FtpProfiles::profile(int index, QString *passwordProblem) const
{
    // An index out of range gives an empty profile. The fields are copied out of the record before
    // the keyring is asked, so later changes to m_records do not reach them. passwordProblem is
    // written after the wait, so its target must live until the task has ended.
    FtpProfile p;
    if (index < 0 || index >= m_records.size())
        co_return p;
    const Fields f = fieldsOf(m_records[index].body);
    p.name = f.first(PROFILE);
    p.host = f.first(HOST);
    p.user = f.first(USER);
    p.savePassword = f.first(SAVE_PASS).compare(YES, Qt::CaseInsensitive) == 0;
    p.useAnonymous = f.first(USE_ANON).compare(YES, Qt::CaseInsensitive) == 0;
    p.initRemote = f.first(INIT_REMOTE);
    p.initLocal = f.first(INIT_LOCAL);
    QStringList notes = f.values.value(NOTES.toLower());
    p.notes = notes.join(u'\n');
    // Decided on the raw line: a reference leads to the keyring, anything else is the password
    // itself, still in clear until moveLegacyPasswords() deals with it at a save.
    if (isReference(f.rawPassword)) {
        Task<PasswordStore::Result> read = m_passwords.read(keyOf(f.rawPassword));
        const PasswordStore::Result r = co_await read;
        if (r.ok)
            p.password = r.secret;
        else if (passwordProblem)
            *passwordProblem = r.error;
    } else {
        p.password = f.first(PASSWORD);
    }
    co_return p;
}

// Gives the password line for the record: a reference, or an empty text when there is no password
// or the keyring did not take it. The arguments are taken by value because the coroutine still
// uses them after a wait.
Task<QString> FtpProfiles::storePassword(QString profileName, QString password, QString oldPasswordLine)
{
    if (password.isEmpty()) {
        Task<> forget = forgetPassword(oldPasswordLine);
        co_await forget;
        co_return QString();
    }
    // An existing reference keeps its key, so the new password goes to the same entry and none is
    // left behind under an old key.
    const QString key = isReference(oldPasswordLine) ? keyOf(oldPasswordLine)
                                                     : KEY_PREFIX + QUuid::createUuid().toString(QUuid::WithoutBraces);
    Task<PasswordStore::Result> write = m_passwords.write(key, password);
    const PasswordStore::Result r = co_await write;
    if (r.ok)
        co_return KEYRING_REFERENCE + key;
    // A refusal does not stop the save: the profile is written with an empty password line, and
    // the reason is collected here for the user.
    m_passwordProblems.append(QStringLiteral("The password of the profile '") + profileName
                              + QStringLiteral("' could not be saved in the keyring (") + r.error
                              + QStringLiteral("). It is not kept; type it in when you log in."));
    co_return QString();
}

Task<> FtpProfiles::forgetPassword(QString passwordLine)
{
    if (!isReference(passwordLine))
        co_return;
    Task<PasswordStore::Result> remove = m_passwords.remove(keyOf(passwordLine));
    // The outcome is dropped, so a failed removal does not hold up the change to the profile.
    const PasswordStore::Result r = co_await remove;
    Q_UNUSED(r);
}

Task<QStringList> FtpProfiles::bodyFor(FtpProfile p, QString oldPasswordLine)
{
    // Stays empty unless the password is to be saved and the keyring takes it.
    QString passwordLine;
    if (p.savePassword) {
        Task<QString> store = storePassword(p.name, p.password, oldPasswordLine);
        passwordLine = co_await store;
    } else {
        Task<> forget = forgetPassword(oldPasswordLine);
        co_await forget;
    }

    // Each marker up to "~InitLocal" gets its value line even when the value is empty, so the
    // password line stands right after its marker, where passwordLineIndex() looks. It goes in
    // unescaped, or isReference() might not know it again.
    QStringList body{PROFILE, escapeValue(p.name), HOST, escapeValue(p.host), USER, escapeValue(p.user), PASSWORD,
                     passwordLine, SAVE_PASS, p.savePassword ? YES : QString(), USE_ANON,
                     p.useAnonymous ? YES : QString(), INIT_REMOTE, escapeValue(p.initRemote), INIT_LOCAL,
                     escapeValue(p.initLocal), NOTES};
    // Splitting empty notes still gives one empty line. The "\r" of CR LF text is cut because
    // save() adds its own line ends: "a\r\nb" becomes the lines "a" and "b", which profile() joins
    // with "\n".
    const QStringList noteLines = p.notes.split(u'\n');
    for (QString line : noteLines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        body.append(escapeValue(line));
    }
    body.append(END);
    co_return body;
}

Task<> FtpProfiles::moveLegacyPasswords()
{
    // By index: the records are looked up again after each keyring call.
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        // A copy, to compare with the record after the wait.
        const QStringList body = m_records[i].body;
        const qsizetype at = passwordLineIndex(body);
        if (at < 0 || body[at].isEmpty() || isReference(body[at]))
            continue;
        const QString name = fieldsOf(body).first(PROFILE);
        // The keyring gets the real password, not its written form: the line "~~~Host" stands for
        // "~Host".
        const QString clear = unescapeValue(body[at]);
        const QString key = KEY_PREFIX + QUuid::createUuid().toString(QUuid::WithoutBraces);
        Task<PasswordStore::Result> write = m_passwords.write(key, clear);
        const PasswordStore::Result r = co_await write;
        // Other calls may have removed or edited records during the wait. Only a record that is
        // still the same is changed, or another profile could get this key.
        if (i >= m_records.size() || m_records[i].body != body)
            continue;
        Record &record = m_records[i];
        if (r.ok) {
            record.body[at] = KEYRING_REFERENCE + key;
        } else {
            // The clear text goes even when the keyring refuses, so the file written next no
            // longer holds it.
            record.body[at].clear();
            m_passwordProblems.append(QStringLiteral("The password of the profile '") + name
                                      + QStringLiteral("' was kept in clear by an earlier version. It could not be "
                                                       "moved to the keyring (")
                                      + r.error + QStringLiteral(") and is no longer kept."));
        }
    }
}

Task<bool> FtpProfiles::save()
{
    // Must come before the bytes are built, so that they carry references in place of clear
    // passwords. No wait follows it, so the records stay as they are until the file is written.
    Task<> move = moveLegacyPasswords();
    co_await move;
    QByteArray bytes;
    for (const Record &record : std::as_const(m_records)) {
        // load() turns the recent marker into a flag and leaves it out of the body, so it is
        // written from the flag here.
        bytes += (record.recent ? RECENT_YES : RECENT_NO).toUtf8() + "\r\n";
        for (const QString &line : record.body)
            bytes += line.toUtf8() + "\r\n";
    }
    // Only the owner reads the profiles, also when an older copy was open
    // to others: the file is made owner-only before the new text goes in,
    // and the new file takes the old one's permissions.
    constexpr QFileDevice::Permissions OWNER_ONLY = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // An empty file is made first, so that the permissions are set before it holds any profile
    // text.
    if (!QFileInfo::exists(m_path)) {
        QFile create(m_path);
        if (create.open(QIODevice::WriteOnly))
            create.close();
    }
    QFile::setPermissions(m_path, OWNER_ONLY);
    if (!WholeFile::writeAll(m_path, bytes, &m_writeError))
        co_return false;
    QFile::setPermissions(m_path, OWNER_ONLY);
    co_return true;
}

Task<bool> FtpProfiles::overwrite(int index, FtpProfile profile)
{
    // The error and the password problems describe the latest change only.
    m_writeError.clear();
    m_passwordProblems.clear();
    if (index < 0 || index >= m_records.size())
        co_return false;
    const qsizetype at = passwordLineIndex(m_records[index].body);
    // Taken before the record is replaced: the old line holds the key that storePassword() uses
    // again or forgetPassword() removes.
    const QString oldPasswordLine = at < 0 ? QString() : m_records[index].body[at];
    Task<QStringList> make = bodyFor(profile, oldPasswordLine);
    const QStringList body = co_await make;
    if (index >= m_records.size())
        co_return false;
    // Only the body is replaced; the record keeps its place and its recent mark.
    m_records[index].body = body;
    Task<bool> write = save();
    co_return co_await write;
}

Task<bool> FtpProfiles::append(FtpProfile profile)
{
    m_writeError.clear();
    m_passwordProblems.clear();
    // With no old password line, a saved password gets a new key.
    Task<QStringList> make = bodyFor(profile, QString());
    const QStringList body = co_await make;
    // Done after the wait and directly before the append, so that no other call finds the old mark
    // gone and the new record not yet there.
    for (Record &record : m_records)
        record.recent = false;
    m_records.append({true, body});
    Task<bool> write = save();
    co_return co_await write;
}

Task<bool> FtpProfiles::remove(int index)
{
    m_writeError.clear();
    m_passwordProblems.clear();
    if (index < 0 || index >= m_records.size())
        co_return false;
    const qsizetype at = passwordLineIndex(m_records[index].body);
    // The keyring entry goes while the record that holds its key still exists; once the record is
    // gone, nothing here knows the key.
    if (at >= 0) {
        Task<> forget = forgetPassword(m_records[index].body[at]);
        co_await forget;
        if (index >= m_records.size())
            co_return false;
    }
    // The recent mark is not passed on: when the only marked record goes, recentIndex() gives -1.
    m_records.removeAt(index);
    Task<bool> write = save();
    co_return co_await write;
}
