#pragma once

#include "platform/passwordstore.h"

#include <QMap>

// A keyring for the tests: a map, or, switched off, a keyring that is not
// there (every call fails with the given reason). With an answer delay it
// answers each call that much later, as a keyring that is being unlocked
// does; without one, a call ends within the awaiting step.
class MemoryPasswordStore final : public PasswordStore
{
public:
    void setAvailable(bool available, const QString &reason = QStringLiteral("No keyring is running"))
    {
        m_available = available;
        m_reason = reason;
    }
    void setAnswerDelay(int ms) { m_delayMs = ms; }
    const QMap<QString, QString> &secrets() const { return m_secrets; }
    // Calls made so far.
    int calls() const { return m_calls; }

    Task<Result> read(QString key) override
    {
        Task<> wait = answerTime();
        co_await wait;
        if (!m_available)
            co_return Result{false, {}, m_reason};
        if (!m_secrets.contains(key))
            co_return Result{false, {}, QStringLiteral("Entry not found")};
        co_return Result{true, m_secrets.value(key), {}};
    }
    Task<Result> write(QString key, QString secret) override
    {
        Task<> wait = answerTime();
        co_await wait;
        if (!m_available)
            co_return Result{false, {}, m_reason};
        m_secrets.insert(key, secret);
        co_return Result{true, {}, {}};
    }
    Task<Result> remove(QString key) override
    {
        Task<> wait = answerTime();
        co_await wait;
        if (!m_available)
            co_return Result{false, {}, m_reason};
        m_secrets.remove(key);
        co_return Result{true, {}, {}};
    }

private:
    Task<> answerTime()
    {
        ++m_calls;
        if (m_delayMs > 0) {
            auto pause = sleepFor(m_delayMs);
            co_await pause;
        }
    }

    bool m_available = true;
    int m_delayMs = 0;
    int m_calls = 0;
    QString m_reason;
    QMap<QString, QString> m_secrets;
};
