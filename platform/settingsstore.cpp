/*
 * Keeps a text file of named settings and a copy of it in memory in step. Lookups and changes
 * first go through reloadIfChanged(), which compares the file's stamp with the one last read and
 * parses the file again when they differ. A change is made on a copy of the sections and handed to
 * save(), which takes that copy over only once the file is written. Since the const readers may
 * reload as well, even value() can write to the object's cached state.
 */
#include "platform/settingsstore.h"

#include "platform/textcodec.h"
#include "platform/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Walks the text once, so a backslash it adds is not escaped again: C:\new is written as C:\\new
// and comes back whole. Writing NUL as \0 also keeps the saved file free of the byte that makes
// reloadIfChanged() refuse a file.
QString escapeValue(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case 0: out += QLatin1String("\\0"); break;
        default: out += c;
        }
    }
    return out;
}

QString unescapeValue(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        // The second character is consumed together with the backslash, so \\n gives a backslash
        // and an n, not a line break. An unknown pair such as \q gives just q.
        const QChar n = text[++i];
        if (n == u'r')
            out += u'\r';
        else if (n == u'n')
            out += u'\n';
        else if (n == u'0')
            out += QChar(0);
        else
            out += n;
    }
    return out;
}

// Section names are stored between brackets; names and keys cannot hold a
// line break or "=", which no caller of ours uses.
QString cleanName(const QString &name)
{
    QString n = name;
    n.replace(u'\r', u' ').replace(u'\n', u' ');
    return n;
}

} // namespace

SettingsStore::SettingsStore(QString filePath)
    : m_filePath(std::move(filePath))
{
}

SettingsStore::Stamp SettingsStore::stampOf(const QString &path)
{
    // One stat call: the time to the nanosecond and the file's number, so
    // a file written or replaced since is read again; no time zone is
    // looked at, as a local time would be.
    struct stat st{};
    // A failed stat counts as a missing file. Its default stamp equals the m_loaded of a new
    // store, so such a store stays empty without trying to open anything.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec), quint64(st.st_ino)};
}

void SettingsStore::reloadIfChanged() const
{
    const Stamp stamp = stampOf(m_filePath);
    if (stamp == m_loaded)
        return;
    // The stamp was taken before the file is read, so a write that falls in between shows as a
    // difference on the next call. It is kept even when the reading fails: a refused file is not
    // read again until its stamp changes.
    m_loaded = stamp;
    const bool exists = stamp.exists;
    const qint64 size = stamp.size;
    // The old contents go before the checks, so a file that vanished or is refused leaves an empty
    // store and not stale values.
    m_sections = {};
    m_loadError.clear();

    const QString shownPath = QDir::toNativeSeparators(m_filePath);
    if (size > MaxFileSize) {
        m_loadError = QStringLiteral("The settings file %1 is too large (%2 bytes) to be read.").arg(shownPath).arg(size);
        m_error = m_loadError;
        return;
    }
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that does not exist is no error: setValue() may still create it.
        if (exists) {
            m_loadError = QStringLiteral("The settings file %1 could not be read: %2").arg(shownPath, file.errorString());
            m_error = m_loadError;
        }
        return;
    }
    const QByteArray bytes = file.readAll();
    // No settings file of ours holds a NUL byte: such a file is binary or
    // UTF-16, and reading it as text would find nothing and then write
    // over it.
    if (bytes.contains('\0')) {
        m_loadError = QStringLiteral("The settings file %1 is not a text file of settings (it is binary or UTF-16), "
                                     "so it was not read.")
                          .arg(shownPath);
        m_error = m_loadError;
        return;
    }
    parse(TextCodec::decodeTextFile(bytes));
}

QString SettingsStore::loadError() const
{
    reloadIfChanged();
    return m_loadError;
}

// A section that occurs twice is merged, and of two equal names the later value wins under the
// first spelling. Comment lines, lines without "=" and lines before the first section are not
// stored, so the next save() leaves them out.
void SettingsStore::parse(const QString &all) const
{
    Section *current = nullptr;
    const QStringView text(all);
    qsizetype start = 0;
    while (start < text.size()) {
        // CR LF, LF and CR all end a line, as in the other text files.
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView line = text.sliced(start, end - start);
        start = end + 1;
        if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n')
            ++start;

        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2).toString();
            int idx = findSection(m_sections, name);
            if (idx < 0)
                idx = addSection(m_sections, name);
            // Taken again after addSection(), as the append may move the sections in memory.
            current = &m_sections.list[idx];
            continue;
        }
        // Only the first "=" separates: a=b=c is the name a with the value b=c. Blanks around it
        // are kept.
        const qsizetype eq = line.indexOf(u'=');
        if (!current || eq < 0)
            continue;
        const QString name = line.left(eq).toString();
        const QString value = unescapeValue(line.mid(eq + 1));
        const int e = findEntry(*current, name);
        if (e >= 0)
            current->entries[e].text = value;
        else
            addEntry(*current, name, value);
    }
}

int SettingsStore::findSection(const Sections &sections, const QString &name)
{
    return sections.index.value(name.toCaseFolded(), -1);
}

int SettingsStore::addSection(Sections &sections, const QString &name)
{
    const int idx = int(sections.list.size());
    sections.list.append(Section{name, {}, {}});
    sections.index.insert(name.toCaseFolded(), idx);
    return idx;
}

int SettingsStore::findEntry(const Section &section, const QString &name)
{
    return section.index.value(name.toCaseFolded(), -1);
}

void SettingsStore::addEntry(Section &section, const QString &name, const QString &text)
{
    // The size before the append is the position the new entry will get, so the index is filled
    // first.
    section.index.insert(name.toCaseFolded(), int(section.entries.size()));
    section.entries.append(Entry{name, text});
}

// A value that is missing and one that is empty look the same here; contains() tells them apart.
QString SettingsStore::value(const QString &section, const QString &name) const
{
    reloadIfChanged();
    const int s = findSection(m_sections, section);
    if (s < 0)
        return {};
    const int e = findEntry(m_sections.list[s], name);
    return e < 0 ? QString() : m_sections.list[s].entries[e].text;
}

bool SettingsStore::contains(const QString &section, const QString &name) const
{
    reloadIfChanged();
    const int s = findSection(m_sections, section);
    return s >= 0 && findEntry(m_sections.list[s], name) >= 0;
}

QStringList SettingsStore::valueNames(const QString &section) const
{
    reloadIfChanged();
    QStringList names;
    const int s = findSection(m_sections, section);
    if (s >= 0) {
        for (const Entry &e : m_sections.list[s].entries)
            names << e.name;
    }
    return names;
}

bool SettingsStore::setValue(const QString &section, const QString &name, const QString &text)
{
    reloadIfChanged();
    if (!m_loadError.isEmpty()) {
        m_error = m_loadError;
        return false;
    }
    // The change is made on a copy, so a failed save() leaves the values in memory as they are on
    // disk.
    Sections next = m_sections;
    int s = findSection(next, section);
    if (s < 0)
        s = addSection(next, cleanName(section));
    Section &target = next.list[s];
    const int e = findEntry(target, name);
    if (e >= 0) {
        // Setting the text a value already has succeeds without writing the file.
        if (target.entries[e].text == text)
            return true;
        target.entries[e].text = text;
    } else {
        addEntry(target, cleanName(name).remove(u'='), text);
    }
    return save(next);
}

bool SettingsStore::remove(const QString &section, const QString &name)
{
    reloadIfChanged();
    if (!m_loadError.isEmpty()) {
        m_error = m_loadError;
        return false;
    }
    Sections next = m_sections;
    const int s = findSection(next, section);
    if (s < 0)
        return true;
    Section &target = next.list[s];
    const int e = findEntry(target, name);
    if (e < 0)
        return true;
    target.entries.removeAt(e);
    // Entries behind the removed one move down by one, so the positions are counted again: without
    // b in a, b, c, the position of c goes from 2 to 1.
    target.index.clear();
    for (int i = 0; i < target.entries.size(); ++i)
        target.index.insert(target.entries[i].name.toCaseFolded(), i);
    return save(next);
}

bool SettingsStore::save(const Sections &sections)
{
    QString text;
    for (const Section &s : sections.list) {
        text += u'[' + s.name + QLatin1String("]\n");
        for (const Entry &e : s.entries)
            text += e.name + u'=' + escapeValue(e.text) + u'\n';
        text += u'\n';
    }

    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    if (!WholeFile::writeAll(m_filePath, text.toUtf8(), &m_error))
        return false;
    m_error.clear();
    m_sections = sections;
    // The stamp of our own write is noted, so the next lookup does not parse the file just saved.
    m_loaded = stampOf(m_filePath);
    return true;
}
