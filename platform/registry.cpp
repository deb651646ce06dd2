#include "platform/registry.h"

namespace {

QString rootName(RegRoot root)
{
    switch (root) {
    case RegRoot::ClassesRoot: return QStringLiteral("HKEY_CLASSES_ROOT");
    case RegRoot::CurrentUser: return QStringLiteral("HKEY_CURRENT_USER");
    case RegRoot::LocalMachine: return QStringLiteral("HKEY_LOCAL_MACHINE");
    }
    return QStringLiteral("HKEY_CURRENT_USER");
}

} // namespace

Registry::Registry(const QString &filePath)
    : m_store(filePath)
{
}

QString Registry::sectionName(RegRoot root, const QString &keyPath)
{
    // "Software\TRK\Settings\" and "Software\TRK\Settings" name one key;
    // forward slashes are not key separators on the registry, but nobody
    // writes them, so they are left as they are.
    QString path = keyPath;
    while (path.endsWith(u'\\'))
        path.chop(1);
    while (path.startsWith(u'\\'))
        path.remove(0, 1);
    return rootName(root) + u'\\' + path;
}

QString Registry::GetRegString(RegRoot root, const QString &keyPath, const QString &valueName) const
{
    QString text = m_store.value(sectionName(root, keyPath), valueName);
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

bool Registry::SaveRegString(RegRoot root, const QString &keyPath, const QString &valueName, const QString &text)
{
    return m_store.setValue(sectionName(root, keyPath), valueName, text);
}
