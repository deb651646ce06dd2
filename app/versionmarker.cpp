#include "app/versionmarker.h"

#include "platform/apppaths.h"
#include "platform/textfile.h"

#include <QFile>

ProgramVersion VersionMarker::programVersion()
{
    return {TARNWICK_VERSION_MAJOR, TARNWICK_VERSION_MINOR, TARNWICK_VERSION_REVISION};
}

QString VersionMarker::text(const ProgramVersion &version)
{
    return QStringLiteral("V.%1.%2%3").arg(version.major).arg(version.minor).arg(version.revision);
}

QString VersionMarker::versionLabel(const ProgramVersion &version)
{
    return QStringLiteral("Version %1.%2.%3").arg(version.major).arg(version.minor).arg(version.revision);
}

QString VersionMarker::path(const AppPaths &paths)
{
    const QString folder = paths.GetSysDir();
    return folder.isEmpty() ? QString() : folder + u'/' + fileName();
}

bool VersionMarker::write(const AppPaths &paths, QString *error)
{
    // Without a system directory the marker would land at the root of the
    // file system; there is no such fallback here, the updater then just
    // finds no marker.
    const QString target = path(paths);
    if (target.isEmpty()) {
        if (error)
            *error = QStringLiteral("There is no system directory for the version marker.");
        return false;
    }
    // A marker that already says so is left alone: no write, no wait for
    // the disk, at every start but the first of a version.
    QFile current(target);
    if (current.open(QIODevice::ReadOnly) && current.size() < 64 && current.readAll() == text().toLatin1() + "\r\n")
        return true;
    current.close();
    return TextFile::writeLines(target, {text()}, error);
}
