#pragma once

#include "app/splashwindow.h"

#include <QPointer>

#include <functional>
#include <memory>

class MainWindow;
struct Services;

// The program's start: Main asks for the user's e-mail address when none
// is stored (the support mail and the submission by mail send with it),
// then shows the splash, whose load sets up the main window hidden. It owns
// both windows for the program's run.
class Startup final
{
public:
    explicit Startup(Services &services);
    ~Startup();
    Q_DISABLE_COPY_MOVE(Startup)

    // The prompt, then the splash. False when the user declined to give an
    // address: the program ends without a window.
    bool Main();

    // The e-mail prompt: true when an address is stored or has just been
    // accepted. An accepted address is stored exactly as typed.
    bool askForEmail();
    // Once at start: the user hears that nothing will be saved, and where.
    void reportUnwritableFolder();
    // Once at start: a settings file that was not read is named, and kept.
    void reportUnreadableSettings();
    // "." and "@", anywhere and in any order.
    static bool isValidEmail(const QString &text);

    void setSplashTimings(const SplashTimings &timings) { m_timings = timings; }
    // What ends the program (the splash closed early, the main window closed).
    void setEndProgram(std::function<void()> end) { m_endProgram = std::move(end); }
    // Called once the main window exists, before its load.
    void setMainWindowCreated(std::function<void(MainWindow &)> created) { m_created = std::move(created); }

    SplashWindow *splash() const { return m_splash; }
    MainWindow *mainWindow() const { return m_main.get(); }

private:
    MainWindow *loadMainWindow();

    Services &m_services;
    SplashTimings m_timings;
    std::function<void()> m_endProgram;
    std::function<void(MainWindow &)> m_created;
    std::unique_ptr<MainWindow> m_main;
    QPointer<SplashWindow> m_splash;
};
