#pragma once

#include <QString>

// Where the program keeps a secret it was asked to remember: the desktop's
// keyring in the program, a map in the tests. A secret is found by a key
// that the caller keeps in its own files; the secret itself never goes
// there. Every call may fail (no keyring running, access refused): the
// caller then keeps nothing and tells the user.
class PasswordStore
{
public:
    struct Result
    {
        bool ok = false;
        QString secret; // read only
        QString error;  // why it failed, for the user
    };

    virtual ~PasswordStore() = default;

    virtual Result read(const QString &key) = 0;
    virtual Result write(const QString &key, const QString &secret) = 0;
    // A key that holds nothing counts as removed.
    virtual Result remove(const QString &key) = 0;
};
