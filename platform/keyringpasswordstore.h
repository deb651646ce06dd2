#pragma once

#include "platform/passwordstore.h"

// The desktop's keyring (the freedesktop secret service or KWallet) through
// QtKeychain, under the service name "Tarnwick". Never falls back to a
// plain file: without a keyring every call fails with the keyring's reason.
class KeyringPasswordStore final : public PasswordStore
{
public:
    KeyringPasswordStore() = default;
    Q_DISABLE_COPY_MOVE(KeyringPasswordStore)

    Task<Result> read(QString key) override;
    Task<Result> write(QString key, QString secret) override;
    Task<Result> remove(QString key) override;
};
