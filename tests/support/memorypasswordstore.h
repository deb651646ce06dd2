#pragma once

#include "platform/passwordstore.h"

#include <QMap>

// A keyring for the tests: a map, or, switched off, a keyring that is not
// there (every call fails with the given reason).
class MemoryPasswordStore final : public PasswordStore
{
public:
    void setAvailable(bool available, const QString &reason = QStringLiteral("No keyring is running"))
    {
        m_available = available;
        m_reason = reason;
    }
    const QMap<QString, QString> &secrets() const { return m_secrets; }

    Result read(const QString &key) override
    {
        if (!m_available)
            return {false, {}, m_reason};
        if (!m_secrets.contains(key))
            return {false, {}, QStringLiteral("Entry not found")};
        return {true, m_secrets.value(key), {}};
    }
    Result write(const QString &key, const QString &secret) override
    {
        if (!m_available)
            return {false, {}, m_reason};
        m_secrets.insert(key, secret);
        return {true, {}, {}};
    }
    Result remove(const QString &key) override
    {
        if (!m_available)
            return {false, {}, m_reason};
        m_secrets.remove(key);
        return {true, {}, {}};
    }

private:
    bool m_available = true;
    QString m_reason;
    QMap<QString, QString> m_secrets;
};
