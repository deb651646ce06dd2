#pragma once

#include "platform/settingsstore.h"

#include <QString>

// The program's store of keyed settings (the e-mail address, the mail
// server, the report style): an INI file in the user's configuration
// folder, one section per root and key path. Key paths and value names are
// matched without regard to letter case, so a key that one tool writes as
// "Software\TRK\Settings" and another reads in other capitals is the same
// key. Only text values are kept.
enum class RegRoot : quint32 {
    ClassesRoot = 0x80000000,
    CurrentUser = 0x80000001,
    LocalMachine = 0x80000002,
};

// The key under which the program keeps the e-mail address, the outgoing
// mail server and the report style.
inline const QString SettingsKey = QStringLiteral("Software\\TRK\\Settings");

class Registry final
{
public:
    explicit Registry(const QString &filePath);

    // The value's text up to its first NUL, or empty text when the key or
    // the value is missing. Key paths and value names ignore letter case.
    QString GetRegString(RegRoot root, const QString &keyPath, const QString &valueName) const;
    // Creates the key when needed. False when the store could not be written.
    bool SaveRegString(RegRoot root, const QString &keyPath, const QString &valueName, const QString &text);

    // The common case: a value of the SettingsKey under HKEY_CURRENT_USER.
    QString setting(const QString &valueName) const { return GetRegString(RegRoot::CurrentUser, SettingsKey, valueName); }
    bool saveSetting(const QString &valueName, const QString &text) { return SaveRegString(RegRoot::CurrentUser, SettingsKey, valueName, text); }

    QString errorString() const { return m_store.errorString(); }
    // Why the file was not read and is kept as it is (it names the file);
    // empty when it was read or does not exist yet.
    QString loadError() const { return m_store.loadError(); }

private:
    static QString sectionName(RegRoot root, const QString &keyPath);

    SettingsStore m_store;
};
