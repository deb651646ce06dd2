#pragma once

#include "promotion/positionflags.h"

#include <QWidget>

class AnimationWidget;
class PositionRun;
class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;
struct ToolContext;

// The Position Analyzer tab: the engines to ask, the site's URLs and the
// search terms, how deep into the results to look, and the report options;
// "Go" runs the position analysis and "Cancel" ends it.
//
// Controls carry their fixed names as objectName: List3 (engines, a tick box
// per item), Text36/Command51/List11 (URLs), Text34/Command8/List9 (terms),
// Text37 (depth) in Frame1, Check24/Check21 (view, print), Command3 (Go),
// Command2 (Cancel), ProgressBar2, Label5, Label11, posSTATUS, Animation3,
// and the frame's buttons "Command52(3)" (Edit Report Configuration) and
// "Command47(3)" (Launch Scheduler), whose clicks the main window handles.
// The run's HTTP control is "HTTP3" and its watchdog timer "Timeout".
class PositionTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PositionTab)

public:
    explicit PositionTab(ToolContext &context, QWidget *parent = nullptr);
    ~PositionTab() override;

    // The engine list List3. The main window's load fills it from the
    // engine catalogue (the engines offered here), in catalogue order.
    QListWidget *engineList() const { return m_engines; }
    // Adds one unticked engine item at the end of List3.
    void addEngine(const QString &name);

    // The frame's buttons on this tab; the main window connects their clicks.
    QAbstractButton *reportConfigurationButton() const;
    // The options box (Frame1).
    QGroupBox *optionsBox() const { return m_options; }
    QAbstractButton *schedulerButton() const;

    // CancelPosition and EngineTimedOut, which the Page optimizer reads too.
    PositionFlags &flags() { return m_flags; }

    // True while a position analysis runs.
    bool running() const;
    // The watchdog's period; 30000 ms unless a test shortens it.
    void setWatchdogInterval(int milliseconds);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void addToList(QLineEdit *box, QListWidget *list);
    void listMenu(QListWidget *list, QLineEdit *box, const QPoint &pointer);
    void checkDepth();
    void makeDefault(QPushButton *button);
    void go();
    void cancel();

    ToolContext &m_context;
    PositionFlags m_flags;
    PositionRun *m_run = nullptr;
    QPushButton *m_defaultButton = nullptr;
    bool m_checkingDepth = false;

    QFrame *m_inputFrame = nullptr;
    QLabel *m_description = nullptr;
    QListWidget *m_engines = nullptr;
    QLineEdit *m_urlBox = nullptr;
    QPushButton *m_addUrl = nullptr;
    QListWidget *m_urls = nullptr;
    QLineEdit *m_termBox = nullptr;
    QPushButton *m_addTerm = nullptr;
    QListWidget *m_terms = nullptr;
    QToolButton *m_reportConfiguration = nullptr;
    QCheckBox *m_view = nullptr;
    QCheckBox *m_print = nullptr;
    QGroupBox *m_options = nullptr;
    QLineEdit *m_depth = nullptr;
    QPushButton *m_go = nullptr;
    QPushButton *m_cancel = nullptr;
    QToolButton *m_scheduler = nullptr;
    QFrame *m_progressFrame = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_percent = nullptr;
    QLabel *m_step = nullptr;
    QLabel *m_status = nullptr;
    AnimationWidget *m_animation = nullptr;
};
