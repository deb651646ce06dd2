/*
 * Works out the program and configuration folders once, in the constructor, and derives the other
 * paths from these two on each call. Names under the program folder are looked up without regard
 * to letter case, so a folder or file spelled differently is used instead of a second one being
 * made. prepare() creates the folders and fills Resources from the shipped copy.
 */
#include "platform/apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QStandardPaths>

namespace {

const QString RESOURCES = QStringLiteral("Resources");

QString findNoCase(const QString &folder, const QString &name)
{
    const QString exact = folder + u'/' + name;
    if (QFileInfo::exists(exact))
        return exact;
    // The folder is listed only when the exact spelling is missing, so an exact match wins over
    // one that differs in case.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder + u'/' + entry;
    }
    // With no match the path as asked for comes back, so callers can create the file or folder
    // there.
    return exact;
}

// Copies what the target lacks; existing files are the user's and stay.
bool seedFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        const QString path = it.next();
        // The path below the source is kept: "pics/a.gif" in the shipped folder lands in
        // "pics/a.gif" under the target.
        const QString target = to + u'/' + source.relativeFilePath(path);
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else if (!QFileInfo::exists(target))
            QFile::copy(path, target);
    }
    return true;
}

} // namespace

AppPaths::AppPaths()
{
    const QString home = qEnvironmentVariable("TARNWICK_HOME");
    if (!home.isEmpty()) {
        // A relative value is resolved against the current directory now, so a later change of
        // directory does not move the folders.
        m_programFolder = QDir::cleanPath(QDir(home).absolutePath());
        m_configFolder = m_programFolder + QStringLiteral("/config");
        return;
    }
    m_programFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tarnwick");
    m_configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/TRK");
}

AppPaths::AppPaths(QString programFolder, QString configFolder)
    : m_programFolder(std::move(programFolder))
    , m_configFolder(std::move(configFolder))
{
}

bool AppPaths::prepare() const
{
    if (!QDir().mkpath(m_programFolder) || !QDir().mkpath(m_configFolder))
        return false;
    const QString shipped = shippedResourcesFolder();
    const QString target = resourcesFolder();
    // Canonical paths see through links, so a Resources folder that is the shipped one is not
    // copied onto itself. A target that does not exist yet has an empty canonical path and is
    // therefore seeded.
    if (!shipped.isEmpty() && QFileInfo(shipped).canonicalFilePath() != QFileInfo(target).canonicalFilePath())
        return seedFolder(shipped, target);
    return QDir().mkpath(target);
}

QString AppPaths::resourcesFolder() const
{
    return findNoCase(m_programFolder, RESOURCES);
}

QString AppPaths::resourceFile(const QString &name) const
{
    return findNoCase(resourcesFolder(), name);
}

QString AppPaths::programFile(const QString &name) const
{
    return findNoCase(m_programFolder, name);
}

bool AppPaths::isTemporaryFile(const QString &path) const
{
    const QFileInfo file(path);
    if (!file.fileName().startsWith(QLatin1String("tmp_"), Qt::CaseInsensitive))
        return false;
    const QString folder = QDir::cleanPath(file.absolutePath());
    // The file must lie directly in one of the two folders; one in a subfolder does not count.
    return folder == QDir::cleanPath(QFileInfo(m_programFolder).absoluteFilePath())
        || folder == QDir::cleanPath(QFileInfo(resourcesFolder()).absoluteFilePath());
}

QString AppPaths::GetSysDir() const
{
    QString dir = m_configFolder;
    // The length check keeps the root "/" from becoming empty.
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    return dir;
}

QString AppPaths::unwritableFolder(QString *why) const
{
    for (const QString &folder : {m_programFolder, resourcesFolder(), m_configFolder}) {
        // Creating a real file is the test; QTemporaryFile deletes it again when the probe goes
        // out of scope.
        QTemporaryFile probe(folder + QStringLiteral("/.write-test-XXXXXX"));
        if (probe.open())
            continue;
        if (why)
            *why = probe.errorString();
        return QDir::toNativeSeparators(folder);
    }
    return {};
}

QString AppPaths::registryFile() const
{
    return m_configFolder + QStringLiteral("/registry.ini");
}

QString AppPaths::appSettingsFile() const
{
    return m_configFolder + QStringLiteral("/appsettings.ini");
}

QString AppPaths::executableFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString AppPaths::shippedResourcesFolder()
{
    const QString exe = executableFolder();
    for (const QString &candidate : {exe + QStringLiteral("/Resources"), exe + QStringLiteral("/../share/tarnwick/Resources")}) {
        // The folder beside the executable wins; cleanPath() turns "/usr/bin/../share" into
        // "/usr/share".
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return {};
}
