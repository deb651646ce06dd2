#pragma once

#include "platform/httpcontrol.h"
#include "platform/task.h"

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
// installed one. Runs on the user-interface thread without holding it:
// each download and each question is awaited, so the window and its close
// box stay live throughout.
//
// A local file is replaced only by a body that arrived whole and reads as
// a whole data file (DataFileCheck), and the
// replacement is written whole or not at all; every failure is told to the
// user and leaves the file as it was.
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
    Q_ENUM(Outcome)

    UpdateRun(const AppPaths &paths, const Endpoints &endpoints, DialogService &dialogs,
              QObject *parent = nullptr);

    // Starts the run; finished() follows once, from the event loop or from
    // stop(). A run under way is not started twice.
    void start();
    // Ends a run from any handler: the download under way is cancelled, a
    // box it shows is closed unanswered, no further step starts and no
    // message is shown; finished(Stopped) follows. Once stopped, a run
    // object stays stopped.
    void stop();
    bool stopped() const { return m_stopped; }
    bool running() const { return m_running; }

    HttpControl &http() { return m_http; }

    static QString title() { return QStringLiteral("Update"); }

Q_SIGNALS:
    // The step under way, for the status line.
    void statusChanged(const QString &text);
    void finished(UpdateRun::Outcome outcome);

private:
    struct DataFile
    {
        QString name;
        QString status;
        QString question;
    };
    struct Fetched
    {
        std::optional<QByteArray> body; // the whole body, or nothing
        Outcome failure = Outcome::Failed; // how a failed download ended
    };

    Task<Outcome> steps();
    Task<Outcome> updateDataFile(DataFile file);
    Task<Outcome> checkProgramVersion();
    // The user has been told of a failed download.
    Task<Fetched> fetch(QString fileName);
    Task<Outcome> fail(QString text);
    QString siteUrl(const QString &fileName) const;
    void end(Outcome outcome);

    const AppPaths &m_paths;
    const Endpoints &m_endpoints;
    DialogService &m_dialogs;
    HttpControl m_http;
    QByteArray m_filetext;
    bool m_stopped = false;
    bool m_running = false;
    Task<Outcome> m_task; // last: ends before the control and the buffer go
};
