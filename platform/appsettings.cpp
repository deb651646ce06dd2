/*
 * Keeps text settings under application, section and value name by folding the first two into one
 * section name and passing each call on to the single SettingsStore it owns.
 */
#include "platform/appsettings.h"

namespace {

QString sectionName(const QString &application, const QString &section)
{
    // "App" and "Main" give "App\Main"; a changed form would no longer find values already stored.
    return application + u'\\' + section;
}

} // namespace

AppSettings::AppSettings(const QString &filePath)
    : m_store(filePath)
{
}

QString AppSettings::GetSetting(const QString &application, const QString &section, const QString &valueName) const
{
    return m_store.value(sectionName(application, section), valueName);
}

bool AppSettings::SaveSetting(const QString &application, const QString &section, const QString &valueName, const QString &text)
{
    return m_store.setValue(sectionName(application, section), valueName, text);
}

bool AppSettings::DeleteSetting(const QString &application, const QString &section, const QString &valueName)
{
    return m_store.remove(sectionName(application, section), valueName);
}

QStringList AppSettings::valueNames(const QString &application, const QString &section) const
{
    return m_store.valueNames(sectionName(application, section));
}
