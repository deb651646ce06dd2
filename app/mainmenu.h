#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QTabWidget;
class QWidget;
class SubmissionTab;
struct ToolContext;

// The main menu: the popup menu "Main" that the animated button opens.
// Its handler shows the menu at the button's top-left corner and carries
// out the chosen item: web links and tool shortcuts open through the
// desktop, the profile, proxy, report and About windows open, the updater
// starts, the help, the FAQ page and a mail to the feedback mailbox open,
// or the window closes. Whatever was chosen, the caption and the info
// label are reset afterwards.
class MainMenu final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainMenu)

public:
    // What the menu acts on; all of it belongs to the main window.
    struct Targets
    {
        QWidget *window = nullptr;     // owns the dialogs; "&Close" closes it
        QWidget *button = nullptr;     // btnAnimate: the menu opens at its corner
        QTabWidget *tabs = nullptr;    // SSTab1
        QLabel *info = nullptr;        // lblInfo
        SubmissionTab *submission = nullptr;
        int submissionTab = 3;         // its index in SSTab1
        std::function<void()> showAbout;        // modeless, owned by the window
        std::function<QString()> helpStartPage; // what "Show Help" opens
    };

    MainMenu(ToolContext &context, Targets targets, QObject *parent = nullptr);

    // The click of btnAnimate.
    void btnAnimate_Click();

    // Where the update program is looked for; beside tarnwick by default.
    void setUpdaterFolder(const QString &folder) { m_updaterFolder = folder; }
    static QString updaterProgramName();

private:
    void act(const QString &key);
    void openProfile();
    void startUpdater();
    void showProxy();
    void showReportConfiguration();
    void openWaiting(const QString &target);

    ToolContext &m_context;
    Targets m_targets;
    QString m_updaterFolder;
};
