#pragma once

#include <QWidget>

class AnimationWidget;
class AppPaths;
class DialogService;
class Endpoints;
class QLabel;
class QPushButton;
class UpdateRun;

// The updater's one small window: a busy clip, the status line and the
// Start button that runs the whole update in one go. However a run ends
// short of completion, the window is idle again (caption, status, clip and
// Start as they were when it opened); closing it during a run stops the
// run first, quietly, and then ends the program.
class UpdateWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateWindow)

public:
    UpdateWindow(const AppPaths &paths, const Endpoints &endpoints, DialogService &dialogs,
                 QWidget *parent = nullptr);

    UpdateRun &run() { return *m_run; }
    bool running() const { return m_running; }

    static QString idleStatus() { return QStringLiteral("Please press Start..."); }

Q_SIGNALS:
    // The program is to end: the update is complete and the user has been
    // told, or the window was closed.
    void finished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void start();
    void becomeIdle();

    const AppPaths &m_paths;
    DialogService &m_dialogs;
    UpdateRun *m_run = nullptr;
    AnimationWidget *m_animation = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_startButton = nullptr;
    bool m_running = false;
    bool m_closing = false;
};
