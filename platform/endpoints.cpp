/*
 * Resolves settings across two stores, as text or as positive numbers.
 */
#include "platform/endpoints.h"

Endpoints::Endpoints(const QString &userFile, const QString &shippedFile)
    : m_user(userFile)
    , m_shipped(shippedFile)
{
}

QString Endpoints::value(const QString &section, const QString &key) const
{
    if (m_user.contains(section, key))
        return m_user.value(section, key);
    return m_shipped.value(section, key);
}

int Endpoints::number(const QString &section, const QString &key, int fallback) const
{
    bool ok = false;
    const int n = value(section, key).trimmed().toInt(&ok);
    // A user's "0", "-5" or "30s" yields the fallback; the shipped number is not tried.
    return ok && n > 0 ? n : fallback;
}
