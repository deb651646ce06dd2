#pragma once

#include "platform/appsettings.h"
#include "platform/apppaths.h"
#include "platform/endpoints.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "tests/support/recordingshell.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QTemporaryDir>

// A program folder of its own for one test: empty Resources/ and config/,
// fresh stores, the scripted dialogs and the recording shell, bundled as
// the Services that tabs and tools take. The folder is a temporary one, or
// one the test gives (a small file system, say).
class TestEnvironment final
{
public:
    explicit TestEnvironment(const QString &folder = {})
        : m_root(folder.isEmpty() ? m_dir.path() : folder)
        , paths(m_root, m_root + QStringLiteral("/config"))
        , registry(paths.registryFile())
        , appSettings(paths.appSettingsFile())
        , endpoints(m_root + QStringLiteral("/Resources/endpoints.ini"),
                    QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/endpoints.ini"))
        , services{paths, registry, appSettings, endpoints, dialogs, shell}
    {
        QDir().mkpath(m_root + QStringLiteral("/Resources"));
        QDir().mkpath(m_root + QStringLiteral("/config"));
    }

    QString folder() const { return m_root; }
    QString resource(const QString &name) const { return m_root + QStringLiteral("/Resources/") + name; }

private:
    QTemporaryDir m_dir;
    QString m_root;

public:
    AppPaths paths;
    Registry registry;
    AppSettings appSettings;
    Endpoints endpoints;
    ScriptedDialogs dialogs;
    RecordingShell shell;
    Services services;
};
