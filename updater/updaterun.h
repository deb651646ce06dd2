#pragma once

#include "platform/httpcontrol.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class AppPaths;
class DialogService;
class Endpoints;

// One update run: the published engine catalogue and result-page
// definitions replace the local copies when they are newer and the user
// agrees, then the published program version is checked against the
// installed one. Runs on the user-interface thread; each download waits
// in the HTTP control's event loop, so the window keeps repainting.
//
// A local file is replaced only by a body that arrived whole and begins
// with a valid version line, and the replacement is written whole or not
// at all; every failure is told to the user and leaves the file as it was.
class UpdateRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateRun)

public:
    enum class Outcome {
        Completed,
        // No connection: the user may reconnect and start again.
        ConnectionFailed,
        // Anything else; the user has been told what.
        Failed,
        // stop() ended the run (the window closed); nobody is told anything.
        Stopped,
    };

    UpdateRun(const AppPaths &paths, const Endpoints &endpoints, DialogService &dialogs,
              QObject *parent = nullptr);

    Outcome run();
    // Ends a run from any handler: the download under way is cancelled,
    // no further step starts and no message is shown. Once stopped, a run
    // object stays stopped.
    void stop();
    bool stopped() const { return m_stopped; }

    HttpControl &http() { return m_http; }

    static QString title() { return QStringLiteral("Update"); }

Q_SIGNALS:
    // The step under way, for the status line.
    void statusChanged(const QString &text);

private:
    struct DataFile
    {
        QString name;
        QString status;
        QString question;
    };

    Outcome updateDataFile(const DataFile &file);
    Outcome checkProgramVersion();
    // The whole body, or nothing when the download failed (the user has
    // been told; failure says how it ended).
    std::optional<QByteArray> fetch(const QString &fileName, Outcome &failure);
    Outcome fail(const QString &text);
    QString siteUrl(const QString &fileName) const;

    const AppPaths &m_paths;
    const Endpoints &m_endpoints;
    DialogService &m_dialogs;
    HttpControl m_http;
    QByteArray m_filetext;
    bool m_stopped = false;
};
