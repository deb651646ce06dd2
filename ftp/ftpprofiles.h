#pragma once

#include "platform/task.h"

#include <QList>
#include <QString>
#include <QStringList>

class PasswordStore;

// One server profile as the profile dialog shows it. The notes keep their
// own line breaks ("\n").
struct FtpProfile
{
    QString name;
    QString host;
    QString user;
    QString password;
    bool savePassword = false;
    bool useAnonymous = false;
    QString initRemote;
    QString initLocal;
    QString notes;
};

// The server profiles of trk-ftp.dat. Each record runs from its recent
// marker ("~Recent-Yes" / "~Recent-No") through "*#*"; its fields are a
// marker line ("~Host") followed by the value. Records are found by name
// without regard to letter case, the first one winning.
//
// What differs from the file as earlier versions wrote it:
// - A value line that reads like a marker (a profile named "~Host", a note
//   line "*#*"), or that begins with the escape "~~", is written with "~~"
//   in front; reading drops it again. So no text typed into a field can end
//   a record or start a field.
// - A saved password lives in the keyring: the password line holds only
//   "~Keyring " and the key it is kept under. A plain password line, as
//   earlier versions wrote it, is still read as the password, and is moved
//   to the keyring the next time the file is written; without a keyring it
//   is dropped then (never written back in clear) and the user is told.
// - The file is written whole (a failed write leaves the old one) and only
//   its owner may read it.
class FtpProfiles final
{
public:
    FtpProfiles(QString path, PasswordStore &passwords);

    // Reads the file again. A missing file is an empty list; one that cannot
    // be read is an empty list and an error.
    bool load(QString *error = nullptr);

    QStringList names() const;
    // Index of the record marked recent (the last one when several are), or -1.
    int recentIndex() const;
    // Index of the first record of that name, letter case aside, or -1.
    int find(const QString &name) const;
    // The calls below that reach the keyring are awaited (a keyring being
    // unlocked answers late); one call at a time on one object.
    //
    // The record's fields; the password read from the keyring when it is
    // kept there. *passwordProblem, when given, says why a kept password
    // could not be read; it must live until the task has ended.
    Task<FtpProfile> profile(int index, QString *passwordProblem = nullptr) const;

    // Replaces the fields of the record at index, its recent mark and the
    // other records staying as they were.
    Task<bool> overwrite(int index, FtpProfile profile);
    // Appends a record marked recent; every other record loses the mark.
    Task<bool> append(FtpProfile profile);
    // Removes the record and the password kept for it.
    Task<bool> remove(int index);

    // After a change: why the file could not be written, and what could not
    // be kept in the keyring (one line per password), for the user.
    QString writeError() const { return m_writeError; }
    QStringList passwordProblems() const { return m_passwordProblems; }

    static QString escapeValue(const QString &value);
    static QString unescapeValue(const QString &line);
    static bool isMarker(const QString &line);

private:
    struct Record
    {
        bool recent = false;
        QStringList body; // "~Profile" through "*#*", as in the file
    };

    Task<QStringList> bodyFor(FtpProfile profile, QString oldPasswordLine);
    Task<QString> storePassword(QString profileName, QString password, QString oldPasswordLine);
    Task<> forgetPassword(QString passwordLine);
    Task<> moveLegacyPasswords();
    Task<bool> save();

    QString m_path;
    PasswordStore &m_passwords;
    QList<Record> m_records;
    QString m_writeError;
    QStringList m_passwordProblems;
};
