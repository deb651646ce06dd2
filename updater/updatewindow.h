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
// Start button that runs the whole update in one go.
class UpdateWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateWindow)

public:
    UpdateWindow(const AppPaths &paths, const Endpoints &endpoints, DialogService &dialogs,
                 QWidget *parent = nullptr);

    UpdateRun &run() { return *m_run; }

Q_SIGNALS:
    // The update is complete and the user has been told: the program ends.
    void finished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void start();

    const AppPaths &m_paths;
    DialogService &m_dialogs;
    UpdateRun *m_run = nullptr;
    AnimationWidget *m_animation = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_startButton = nullptr;
};
