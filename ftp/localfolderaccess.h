#pragma once

#include "ftp/ftpsession.h"

#include <QList>
#include <QString>

// What the remote pane and the commands need of the local side: where a
// download goes and what an upload takes.
class LocalFolderAccess
{
public:
    virtual ~LocalFolderAccess() = default;

    // Dir1's path.
    virtual QString folder() const = 0;
    // The path a file of that name in the folder is reached by.
    virtual QString pathOf(const QString &name) const = 0;
    // File1's selected entries as remote names and local paths.
    virtual QList<FtpSession::LocalFile> selectedForUpload() const = 0;
};
