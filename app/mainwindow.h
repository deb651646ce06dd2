#pragma once

#include "frame/toolcontext.h"
#include "platform/dialogservice.h"
#include "platform/popupmenu.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>

class AboutBox;
class AnalyzerTab;
class FrameButtons;
class FtpTab;
class GeneratorTab;
class HelpPages;
class LinkCheckTab;
class LinkLabel;
class MainMenu;
class OptimizerTab;
class PositionTab;
class QBoxLayout;
class QLabel;
class QListWidget;
class QTabWidget;
class QTreeWidget;
class SubmissionTab;
class SupportTab;
class TuneUpTab;
class WebMonitorTab;
class WhoisTab;
class uAnimButton;
struct Services;

// The main window Form2: every tool on a tab of SSTab1, the Maintenance
// tools on the sub-tabs of SSTab4. It owns what the tools share (the
// ToolContext with its popup menus cP and common dialog CommonDialog1, and
// its caption as the status line), the frame's buttons and the help.
//
// load() is the program's set-up step and runs once, hidden, while the
// splash loads. Closing the window (close box, or the main menu's Close)
// first stops every tool's run (ToolShutdown) and looks, hidden, until
// every run has ended, for at most 5 seconds, whatever box is open; then
// comes the unload: a logged-in FTP session is aborted, the
// Analyzer's ignore words and tag pairs are written back, and the program
// ends.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    enum Tab { Home, Analyzer, Optimizer, Submission, Ftp, Position, Maintenance, Whois, Generator, Support };
    enum MaintenanceTab { LinkChecker, WebMonitor, Ping, TuneUp };

    // Help context ids of the main tabs and of the Maintenance sub-tabs;
    // 0 outside the tables.
    static int tabHelpId(int index);
    static int maintenanceHelpId(int index);

    explicit MainWindow(Services &services, QWidget *parent = nullptr);
    ~MainWindow() override;

    void load();
    // The close box's work without the program's end; runs once.
    void unload();

    ToolContext &context() { return m_context; }
    PopupMenu &menus() { return m_menus; }
    CommonDialog &commonDialog() { return m_commonDialog; }
    HelpPages &helpPages() const { return *m_help; }
    FrameButtons &frameButtons() const { return *m_frameButtons; }
    // The main menu behind btnAnimate.
    MainMenu &mainMenu() const { return *m_mainMenu; }

    // The About box, modeless over this window; created on first use.
    void showAbout();
    AboutBox *aboutBox() const;

    QTabWidget *mainTabs() const { return m_tabs; }
    QTabWidget *maintenanceTabs() const { return m_maintenance; }
    QWidget *tab(Tab tab) const;
    AnalyzerTab *analyzerTab() const { return m_analyzer; }
    SubmissionTab *submissionTab() const { return m_submission; }
    PositionTab *positionTab() const { return m_position; }
    GeneratorTab *generatorTab() const { return m_generator; }
    FtpTab *ftpTab() const { return m_ftp; }
    // The first tab: the animated menu button btnAnimate, the info label
    // lblInfo and the links Label27 and Label31.
    uAnimButton *menuButton() const { return m_menuButton; }
    QLabel *infoLabel() const { return m_info; }
    QBoxLayout *homeArea() const { return m_homeArea; }

    // What ends the program once the window has closed; the application's
    // exit unless a test puts something else here.
    void setEndProgram(std::function<void()> end) { m_endProgram = std::move(end); }
    // What ends the program when a run has not unwound in time: at once,
    // without the event loop, since quitting the loops would hand the run
    // its cut-off wait as if it were done. Tests put something else here.
    void setForceEnd(std::function<void()> end) { m_forceEnd = std::move(end); }
    // How long the close gives the runs to end.
    void setCloseDeadline(int milliseconds) { m_closeDeadline = milliseconds; }
    // True from the close until the program ends.
    bool isClosing() const { return m_closing; }
    // The FTP control as the unload uses it: its state and its abort.
    void setFtpSession(std::function<int()> state, std::function<void()> abort);
    // Where the scheduler program is looked for, first match wins.
    void setSchedulerFolders(const QStringList &folders) { m_schedulerFolders = folders; }
    static QString schedulerProgramName();

    // Whether the load could read the lists that the unload writes back.
    bool ignoreWordsLoaded() const { return m_ignoreWordsLoaded; }
    bool tagPairsLoaded() const { return m_tagPairsLoaded; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildTabs();
    QWidget *buildHomeTab();
    void setUpFrameButtons();
    void mainTabChanged(int index);
    void maintenanceTabChanged(int index);

    void startScheduler();
    void setUpMenuButton();
    void buildMenus();
    void fillEngineLists();
    void fillIgnoreWords();
    void fillTagPairs();
    void writeIgnoreWords();
    void reportUnsaved(const QString &text, const QString &path, const QString &why);
    void writeTagPairs();
    void finishClose();

    Services &m_services;
    PopupMenu m_menus;
    CommonDialog m_commonDialog;
    ToolContext m_context;
    HelpPages *m_help = nullptr;
    FrameButtons *m_frameButtons = nullptr;
    MainMenu *m_mainMenu = nullptr;
    QPointer<AboutBox> m_about;

    QTabWidget *m_tabs = nullptr;
    QTabWidget *m_maintenance = nullptr;
    std::array<QWidget *, 10> m_tabPages{};

    QBoxLayout *m_homeArea = nullptr;
    uAnimButton *m_menuButton = nullptr;
    QLabel *m_info = nullptr;
    QLabel *m_picture = nullptr;
    LinkLabel *m_mailLink = nullptr;
    LinkLabel *m_siteLink = nullptr;

    AnalyzerTab *m_analyzer = nullptr;
    OptimizerTab *m_optimizer = nullptr;
    SubmissionTab *m_submission = nullptr;
    FtpTab *m_ftp = nullptr;
    PositionTab *m_position = nullptr;
    WhoisTab *m_whois = nullptr;
    LinkCheckTab *m_linkCheck = nullptr;
    WebMonitorTab *m_webMonitor = nullptr;
    TuneUpTab *m_tuneUp = nullptr;
    GeneratorTab *m_generator = nullptr;
    SupportTab *m_support = nullptr;

    QStringList m_schedulerFolders;
    std::function<int()> m_ftpState;
    std::function<void()> m_ftpAbort;
    std::function<void()> m_endProgram;
    std::function<void()> m_forceEnd;
    QElapsedTimer m_closeClock;
    int m_closeDeadline = 5000;
    bool m_closing = false;
    bool m_ignoreWordsLoaded = false;
    bool m_tagPairsLoaded = false;
    bool m_unloaded = false;
};
