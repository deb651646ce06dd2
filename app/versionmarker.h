#pragma once

#include <QString>

class AppPaths;

// The program's version, as the build gives it.
struct ProgramVersion
{
    int major = 0;
    int minor = 0;
    int revision = 0;
};

// The one-line file trk_appver.dat in the system directory that tells the
// data updater which program version is installed: "V.", the major
// version, ".", then the minor version and the revision run together, no
// number padded (1.0.16 gives "V.1.016"). Rewritten whole at every start.
class VersionMarker final
{
public:
    static ProgramVersion programVersion();
    static QString text(const ProgramVersion &version = programVersion());
    // "Version 1.0.16", as the About box shows it.
    static QString versionLabel(const ProgramVersion &version = programVersion());

    static QString fileName() { return QStringLiteral("trk_appver.dat"); }
    // Where the marker lies; empty when there is no system directory.
    static QString path(const AppPaths &paths);
    // False when it could not be written; error says why.
    static bool write(const AppPaths &paths, QString *error = nullptr);
};
