#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class MainWindow;
class QLabel;
class QTimer;
struct Services;

// The timers of the splash window, in milliseconds; tests shorten them.
struct SplashTimings
{
    int splash = 3000;   // until the main window takes over
    int barStep = 100;   // Timer1: one step of the bar
    int barStart = 500;  // Timer2: once, before the bar starts moving
    int barPause = 2000; // Timer3: the pause of a full bar before it refills
};

// The splash window Form1. Its load loads the main window hidden (whose own
// load sets the whole program up), registers the help, writes the version
// marker and starts the splash timer, which then shows the main window and
// closes the splash. Closing the splash before that ends the program. A
// bar (Picture1) fills and refills while it shows; the logo and the two
// texts link to the product's web site.
class SplashWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplashWindow)

public:
    // Full width of the bar and one step of it, in twips (15 to a pixel).
    static constexpr int BarFullTwips = 4815;
    static constexpr int BarStepTwips = 240;

    using MainWindowLoader = std::function<MainWindow *()>;

    SplashWindow(Services &services, MainWindowLoader loadMainWindow, SplashTimings timings = {},
                 QWidget *parent = nullptr);
    ~SplashWindow() override;

    // Form1's load; runs before the window shows.
    void load();

    // What ends the program when the splash closes early.
    void setEndProgram(std::function<void()> end) { m_endProgram = std::move(end); }
    bool endOnClose() const { return m_endOnClose; }
    MainWindow *mainWindow() const;
    int barWidthTwips() const { return m_barTwips; }

    // The timers' ticks.
    void timer1Tick();
    void timer2Tick();
    void timer3Tick();
    void splashTimerTick();

Q_SIGNALS:
    // The main window shows and the splash goes.
    void handedOver();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setBarWidth(int twips);
    void openPage(const QString &path, QWidget *pointerOwner);

    Services &m_services;
    MainWindowLoader m_loadMainWindow;
    QPointer<MainWindow> m_main;
    std::function<void()> m_endProgram;
    bool m_endOnClose = false;
    int m_barTwips = BarFullTwips;

    QLabel *m_logo = nullptr;        // Image1
    QLabel *m_badge = nullptr;       // Image2
    QLabel *m_description = nullptr; // Label1
    QLabel *m_link = nullptr;        // Label3
    QLabel *m_strip = nullptr;       // Label4
    QWidget *m_bar = nullptr;        // Picture1
    QTimer *m_timer1 = nullptr;
    QTimer *m_timer2 = nullptr;
    QTimer *m_timer3 = nullptr;
    QTimer *m_splashTimer = nullptr;
};
