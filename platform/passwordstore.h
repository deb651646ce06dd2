#pragma once

#include "platform/task.h"

#include <QString>

// Where the program keeps a secret it was asked to remember: the desktop's
// keyring in the program, a map in the tests. A secret is found by a key
// that the caller keeps in its own files; the secret itself never goes
// there. Every call may fail (no keyring running, access refused): the
// caller then keeps nothing and tells the user.
//
// A call is awaited: a keyring that asks the user to unlock it answers
// when they have, and nothing waits on the stack meanwhile. Destroying the
// awaiting task stops the wait (the keyring's job still ends by itself).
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

    virtual Task<Result> read(QString key) = 0;
    virtual Task<Result> write(QString key, QString secret) = 0;
    // A key that holds nothing counts as removed.
    virtual Task<Result> remove(QString key) = 0;
};
