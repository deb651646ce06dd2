#include "platform/keyringpasswordstore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace {

const QString SERVICE = QStringLiteral("Tarnwick");
// A keyring that asks the user to unlock it waits for them; one that does
// not answer at all must not hold the window for ever.
constexpr int KEYRING_WAIT_MS = 60000;

// Runs one keychain job to its end. The job deletes itself when it
// finishes, also when we stopped waiting for it earlier.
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

PasswordStore::Result run(QKeychain::Job *job, Want want)
{
    PasswordStore::Result result;
    result.error = QStringLiteral("The keyring did not answer.");
    bool finished = false;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        finished = true;
        // Nothing stored under the key is what removing wanted.
        result.ok = done->error() == QKeychain::NoError
                    || (want == Want::Gone && done->error() == QKeychain::EntryNotFound);
        result.error = result.ok ? QString() : reason(done);
        if (result.ok && want == Want::Secret)
            result.secret = static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
        loop.quit();
    });
    QTimer::singleShot(KEYRING_WAIT_MS, &loop, &QEventLoop::quit);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

} // namespace

PasswordStore::Result KeyringPasswordStore::read(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(SERVICE);
    job->setKey(key);
    return run(job, Want::Secret);
}

PasswordStore::Result KeyringPasswordStore::write(const QString &key, const QString &secret)
{
    auto *job = new QKeychain::WritePasswordJob(SERVICE);
    job->setKey(key);
    job->setTextData(secret);
    return run(job, Want::Nothing);
}

PasswordStore::Result KeyringPasswordStore::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(SERVICE);
    job->setKey(key);
    return run(job, Want::Gone);
}
