#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// A small INI file of sections holding named text values. Section and value
// names are matched without regard to case, as the Windows registry and the
// per-user application store that this replaces did; the spelling of the
// first write is kept. Values may hold any text: CR, LF and backslashes are
// escaped in the file, which may end its lines with CR LF, LF or CR. Every
// write rewrites the file whole (WholeFile), so a failed write leaves the
// previous file and is reported to the caller. A file far larger than any
// settings file is not read, and then not written over either.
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

    void reloadIfChanged() const;
    bool save(const QList<Section> &sections);
    static int findSection(const QList<Section> &sections, const QString &name);
    static int findEntry(const Section &section, const QString &name);
    static void addEntry(Section &section, const QString &name, const QString &text);

    QString m_filePath;
    mutable QList<Section> m_sections;
    mutable QDateTime m_loadedStamp;
    mutable qint64 m_loadedSize = -1;
    mutable QString m_loadError; // set while the file on disk could not be read
    mutable QString m_error;
};
