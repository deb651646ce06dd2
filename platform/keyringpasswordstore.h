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

    Result read(const QString &key) override;
    Result write(const QString &key, const QString &secret) override;
    Result remove(const QString &key) override;
};
