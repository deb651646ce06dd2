#pragma once

#include "platform/settingsstore.h"

#include <QString>

// The per-user application settings store: application, section and value
// name to text. Reading a value never written gives empty text.
class AppSettings final
{
public:
    explicit AppSettings(const QString &filePath);

    QString GetSetting(const QString &application, const QString &section, const QString &valueName) const;
    // False when the store could not be written; errorString() says why.
    bool SaveSetting(const QString &application, const QString &section, const QString &valueName, const QString &text);
    bool DeleteSetting(const QString &application, const QString &section, const QString &valueName);
    QStringList valueNames(const QString &application, const QString &section) const;

    QString errorString() const { return m_store.errorString(); }
    // Why the file was not read and is kept as it is (it names the file);
    // empty when it was read or does not exist yet.
    QString loadError() const { return m_store.loadError(); }

private:
    SettingsStore m_store;
};
