#pragma once

#include "platform/task.h"
#include "updater/updaterun.h"

#include <QWidget>

class AnimationWidget;
class AppPaths;
class DialogService;
class Endpoints;
class QLabel;
class QPushButton;

// The updater's one small window: a busy clip, the status line and the
// Start button that runs the whole update in one go. However a run ends
// short of completion, the window is idle again (caption, status, clip and
// Start as they were when it opened); closing it during a run stops the
// run, quietly, and ends the program, whatever box is open.
class UpdateWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateWindow)

public:
    UpdateWindow(const AppPaths &paths, const Endpoints &endpoints, DialogService &dialogs,
                 QWidget *parent = nullptr);
    ~UpdateWindow() override;

    UpdateRun &run() { return *m_run; }
    bool running() const { return m_running; }
    // A run, or the box that says it is complete, is under way.
    bool busy() const { return m_running || (m_closingBox.isStarted() && !m_closingBox.isDone()); }

    static QString idleStatus() { return QStringLiteral("Please press Start..."); }

Q_SIGNALS:
    // The program is to end: the update is complete and the user has been
    // told, or the window was closed.
    void finished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void start();
    void runFinished(UpdateRun::Outcome outcome);
    Task<> tellComplete();
    void becomeIdle();

    const AppPaths &m_paths;
    DialogService &m_dialogs;
    UpdateRun *m_run = nullptr;
    AnimationWidget *m_animation = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_startButton = nullptr;
    bool m_running = false;
    bool m_closing = false;
    Task<> m_closingBox; // last: the completion box goes before the window
};
