#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// A small INI file of sections holding named text values. Section and value
// names are matched without regard to case, so that a name written in
// other capitals (by another tool, or by hand in the file) finds the same
// value; the spelling of the first write is kept. Values may hold any text: CR, LF and backslashes are
// escaped in the file, which may end its lines with CR LF, LF or CR. Every
// write rewrites the file whole (WholeFile), so a failed write leaves the
// previous file and is reported to the caller. A file that is no settings
// file of ours (far larger than any, or binary, or UTF-16) is not read, and
// then not written over either: loadError() names it, so the program can
// say which file it ignored. Text that is not UTF-8 is read as
// Windows-1252, as the other text files are.
class SettingsStore final
{
public:
    explicit SettingsStore(QString filePath);

    QString filePath() const { return m_filePath; }

    // Empty text when the section or value does not exist.
    QString value(const QString &section, const QString &name) const;
    bool contains(const QString &section, const QString &name) const;

    // Creates the section when needed. False (and nothing kept) when the
    // file could not be written; errorString() says why.
    bool setValue(const QString &section, const QString &name, const QString &text);
    bool remove(const QString &section, const QString &name);

    QStringList valueNames(const QString &section) const;
    QString errorString() const { return m_error; }
    // Why the file on disk was not read (and is kept as it is); empty when
    // it was read or does not exist.
    QString loadError() const;

    // Larger files are refused: no settings file of ours comes near it.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

private:
    struct Entry
    {
        QString name;
        QString text;
    };
    struct Section
    {
        QString name;
        QList<Entry> entries;
        QHash<QString, int> index; // case-folded name -> entry
    };
    // The sections in file order, found by name through a hash: a file of
    // many sections reads in linear time.
    struct Sections
    {
        QList<Section> list;
        QHash<QString, int> index; // case-folded name -> section
    };

    void reloadIfChanged() const;
    void parse(const QString &all) const;
    bool save(const Sections &sections);
    static int findSection(const Sections &sections, const QString &name);
    static int addSection(Sections &sections, const QString &name);
    static int findEntry(const Section &section, const QString &name);
    static void addEntry(Section &section, const QString &name, const QString &text);

    // What a file on disk was when it was read: a read compares it with
    // the file as it is now (one stat), and reads the file again when
    // anything differs. A missing file is the default stamp.
    struct Stamp
    {
        bool exists = false;
        qint64 size = -1;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
        quint64 inode = 0;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const QString &path);

    QString m_filePath;
    mutable Sections m_sections;
    mutable Stamp m_loaded;
    mutable QString m_loadError; // set while the file on disk could not be read
    mutable QString m_error;
};
