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
// the Services that tabs and tools take.
class TestEnvironment final
{
public:
    TestEnvironment()
        : paths(m_dir.path(), m_dir.path() + QStringLiteral("/config"))
        , registry(paths.registryFile())
        , appSettings(paths.appSettingsFile())
        , endpoints(m_dir.path() + QStringLiteral("/Resources/endpoints.ini"),
                    QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/endpoints.ini"))
        , services{paths, registry, appSettings, endpoints, dialogs, shell}
    {
        QDir().mkpath(m_dir.path() + QStringLiteral("/Resources"));
        QDir().mkpath(m_dir.path() + QStringLiteral("/config"));
    }

    QString folder() const { return m_dir.path(); }
    QString resource(const QString &name) const { return m_dir.path() + QStringLiteral("/Resources/") + name; }

private:
    QTemporaryDir m_dir;

public:
    AppPaths paths;
    Registry registry;
    AppSettings appSettings;
    Endpoints endpoints;
    ScriptedDialogs dialogs;
    RecordingShell shell;
    Services services;
};
