#pragma once

#include <QString>

// Where the program keeps its files. The program folder is the folder that
// holds Resources/ (data files, pictures, animations, temporary files), the
// Toolkit folder and the temporary reports; the configuration folder holds
// the two settings stores and the version marker, which both programs read
// from there (GetSysDir()). TARNWICK_HOME, when set, moves both: the
// program folder becomes $TARNWICK_HOME and the configuration folder
// $TARNWICK_HOME/config. Both programs (tarnwick and update) agree on them.
class AppPaths final
{
public:
    // Resolves the folders from the environment. Call prepare() once at
    // start-up to create them and seed the data folder.
    AppPaths();
    // For tests and tools: a fixed program folder and configuration folder.
    AppPaths(QString programFolder, QString configFolder);

    // Creates the folders and copies every shipped file that the user's
    // Resources folder does not have yet (a user's own lists are never
    // overwritten). False when the data folder cannot be made.
    bool prepare() const;

    QString programFolder() const { return m_programFolder; }
    // The one Resources folder, whichever case its name is written in.
    QString resourcesFolder() const;
    // A file in the Resources folder; an existing file whose name differs
    // only in letter case is found too.
    QString resourceFile(const QString &name) const;
    // A file in the program folder itself.
    QString programFile(const QString &name) const;
    // Whether path is one of the program's temporary files: a "tmp_" file
    // in the program folder or in Resources (the temporary reports, the
    // page copy), which the next run writes again.
    bool isTemporaryFile(const QString &path) const;
    QString configFolder() const { return m_configFolder; }
    // The folder of the version marker (the configuration folder): never
    // ends in "/".
    QString GetSysDir() const;
    // The first of the program, Resources and settings folders that cannot
    // be written to, and why; empty when every one can.
    QString unwritableFolder(QString *why = nullptr) const;

    QString registryFile() const;
    QString appSettingsFile() const;

    // Where the executables are installed: the update program and the
    // scheduler are looked for here.
    static QString executableFolder();
    // The Resources folder shipped with the program (beside the binary, or
    // under share/tarnwick of the install prefix); empty when none is found.
    static QString shippedResourcesFolder();

private:
    QString m_programFolder;
    QString m_configFolder;
};
