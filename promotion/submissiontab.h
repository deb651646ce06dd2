#pragma once

#include "promotion/submissionsetup.h"

#include <QWidget>

#include <memory>

class AnimationWidget;
class LinkLabel;
class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class SubmissionRun;
struct ToolContext;

// The Submission tab: the engines to submit to, the user's details that
// their forms ask for, the URLs with a title, description and keywords
// each, the report options, profiles that keep the whole set-up, and the
// run that submits every URL to every ticked engine and writes the
// Submission Report.
//
// Controls carry their fixed names as objectName: SSTab5 (sub-tabs
// "Submission Options", "Your Details", "URLs"); List2 (engines, a tick box
// per item, sorted), Command24 "All", Command25 "Reset", Label51 (hints
// link), Frame14(3) with Check6, Check5, Text21 and Command14; Frame14(6)
// with the detail boxes Text7, Text8, Text9, Text10, Text11, Text12, Text1,
// Text15, Text13, Text16; Frame14(5) with Text17, Text14, Text5, Command50,
// Text6, List6, Command10 and ListView6; the run's Command12 "Submit",
// Command13 "Cancel", ProgressBar1, Label28, Label6, Animation2; Command4
// "Load Profile", Command5 "Save Profile"; and the frame's buttons
// "Command52(1)" (Edit Report Configuration) and "Command47(2)" (Launch
// Scheduler), whose clicks the main window handles.
class SubmissionTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubmissionTab)

public:
    explicit SubmissionTab(ToolContext &context, QWidget *parent = nullptr);
    ~SubmissionTab() override;

    // The engine list List2. The main window's load fills it from the
    // engine catalogue with addEngine(); the list keeps itself sorted.
    QListWidget *engineList() const { return m_engines; }
    void addEngine(const QString &name);

    // The click of "Load Profile" (Command4); the main menu's "Open
    // Submission Profile..." calls it and then shows this tab's first
    // sub-tab.
    void openProfile();
    // The click of "Save Profile" (Command5).
    void saveProfile();

    QTabWidget *subTabs() const { return m_subTabs; }
    QAbstractButton *reportConfigButton() const;
    QAbstractButton *schedulerButton() const;

    // The run, for the window's close and for tests.
    SubmissionRun &run() const { return *m_run; }

    // The set-up as a profile holds it, and back (a load empties the tab
    // first and ticks the engines through the engine tick).
    SubmissionProfile currentProfile() const;
    void applyProfile(const SubmissionProfile &profile);

private:
    void buildControls();
    QWidget *buildOptionsPage();
    QWidget *buildDetailsPage();
    QWidget *buildUrlsPage();
    QLineEdit *detailBox(const QString &name, const QString &label);

    void engineChanged(QListWidgetItem *item);
    void unlockFor(const QString &engine);
    void tickAll();
    void untickAll();
    void addPhrase();
    void removePhrase();
    void addUrl();
    void removeUrl();
    void chooseReportFile();
    void submit();
    void cancel();
    void clearSetUp();

    bool eventFilter(QObject *watched, QEvent *event) override;

    ToolContext &m_context;
    std::unique_ptr<SubmissionRun> m_run;

    QTabWidget *m_subTabs = nullptr;
    QListWidget *m_engines = nullptr;
    QPushButton *m_all = nullptr;
    QPushButton *m_reset = nullptr;
    LinkLabel *m_hints = nullptr;
    QGroupBox *m_resultsFrame = nullptr;
    QPushButton *m_reportConfig = nullptr;
    QCheckBox *m_view = nullptr;
    QCheckBox *m_print = nullptr;
    QLineEdit *m_reportFile = nullptr;
    QToolButton *m_browseReport = nullptr;

    QGroupBox *m_detailsFrame = nullptr;
    QLineEdit *m_firstName = nullptr;
    QLineEdit *m_surname = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_street = nullptr;
    QLineEdit *m_city = nullptr;
    QLineEdit *m_state = nullptr;
    QLineEdit *m_zip = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_fax = nullptr;
    QLineEdit *m_company = nullptr;

    QGroupBox *m_urlsFrame = nullptr;
    QLineEdit *m_url = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_phrase = nullptr;
    QPushButton *m_addPhrase = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QListWidget *m_phrases = nullptr;
    QPushButton *m_addUrl = nullptr;
    QTreeWidget *m_urls = nullptr;

    QPushButton *m_submit = nullptr;
    QPushButton *m_cancel = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_percent = nullptr;
    AnimationWidget *m_animation = nullptr;
    QPushButton *m_loadProfile = nullptr;
    QPushButton *m_saveProfile = nullptr;
    QPushButton *m_scheduler = nullptr;
};
