#pragma once

#include <QString>

// The FTP settings and transfer state that the whole program shares: one
// set, made by the FTP tab, read and written by its dialogs and windows.
// All start empty, 0 or false; the time-out is in seconds, 0 meaning the
// default of 30.
struct FtpSessionState
{
    QString host;
    QString user;
    QString password;
    QString startDir;
    bool passive = false;
    int timeout = 0;
    int transferType = 0; // 0 ASCII, 1 binary
    QString remoteDir;

    QString storeLocalPath;
    QString storeRemoteName;
    QString transferRemotePath;
    QString transferLocalPath;
    qint64 storeSize = 0;
    qint64 retrieveSize = 0;
    double transferStartTime = 0; // seconds since midnight
};
