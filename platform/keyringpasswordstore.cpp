#include "platform/keyringpasswordstore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

namespace {

const QString SERVICE = QStringLiteral("Tarnwick");
// A keyring that asks the user to unlock it waits for them; one that does
// not answer at all must not keep the caller waiting for ever.
constexpr int KEYRING_WAIT_MS = 60000;

enum class Want { Nothing, Secret, Gone };

// QtKeychain says only "Unknown error" when no keyring runs at all.
QString reason(const QKeychain::Job *job)
{
    const QString text = job->errorString();
    if (job->error() == QKeychain::NoBackendAvailable || text.isEmpty()
        || text.compare(QLatin1String("Unknown error"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("no desktop keyring (secret service or KWallet) answered");
    return text;
}

// The end of one keychain job's wait: the job's answer, the time limit or
// the program quitting, whichever comes first. It lives in the awaiting
// coroutine; when that ends first, the job's late answer reaches nothing.
class JobWait final : public QObject
{
    Q_OBJECT

public:
    JobWait(QKeychain::Job *job, Want want)
    {
        m_result.error = QStringLiteral("The keyring did not answer.");
        connect(job, &QKeychain::Job::finished, this, [this, want](QKeychain::Job *done) {
            // Nothing stored under the key is what removing wanted.
            m_result.ok = done->error() == QKeychain::NoError
                          || (want == Want::Gone && done->error() == QKeychain::EntryNotFound);
            m_result.error = m_result.ok ? QString() : reason(done);
            if (m_result.ok && want == Want::Secret)
                m_result.secret = static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
            end();
        });
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, &JobWait::end);
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &JobWait::end);
        m_limit.start(KEYRING_WAIT_MS);
    }

    bool isEnded() const { return m_ended; }
    PasswordStore::Result result() const { return m_result; }

Q_SIGNALS:
    void ended();

private:
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_limit.stop();
        Q_EMIT ended();
    }

    PasswordStore::Result m_result;
    QTimer m_limit;
    bool m_ended = false;
};

// Runs one keychain job to its end. The job deletes itself when it
// finishes, also when we stopped waiting for it earlier. Each call makes
// its job only when it is awaited.
Task<PasswordStore::Result> run(QKeychain::Job *job, Want want)
{
    JobWait wait(job, want);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    auto ended = signalOf(&wait, &JobWait::ended);
    job->start();
    if (!wait.isEnded())
        co_await ended;
    co_return wait.result();
}

} // namespace

Task<PasswordStore::Result> KeyringPasswordStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(SERVICE);
    job->setKey(key);
    Task<Result> call = run(job, Want::Secret);
    co_return co_await call;
}

Task<PasswordStore::Result> KeyringPasswordStore::write(QString key, QString secret)
{
    auto *job = new QKeychain::WritePasswordJob(SERVICE);
    job->setKey(key);
    job->setTextData(secret);
    Task<Result> call = run(job, Want::Nothing);
    co_return co_await call;
}

Task<PasswordStore::Result> KeyringPasswordStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(SERVICE);
    job->setKey(key);
    Task<Result> call = run(job, Want::Gone);
    co_return co_await call;
}

#include "keyringpasswordstore.moc"
