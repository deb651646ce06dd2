#pragma once

#include "platform/task.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAbstractButton;
class QToolButton;
class QWidget;
class ReminderCalendar;
struct ToolContext;

// The small picture buttons that sit on the tool tabs but belong to the
// frame: "Launch Scheduler" (Command47), "Edit Report Configuration"
// (Command52), "Open this page in your browser" (Command54), the file
// button with its Edit/Print menu (Command55) and "Launch Help"
// (Command20). A member of a group is named like a control array member,
// "Command54(1)"; a tab either makes its members with create() or builds
// its own and gives it to mark(), and attach() wires every marked one it
// finds (by what mark() gave it, not by its name). The
// page box that an "Open this page in your browser" member reads (and the
// file button beside it) is handed over by the program with setPageBox(),
// from the tab that carries it.
class FrameButtons final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrameButtons)

public:
    enum class Group { LaunchScheduler = 47, EditReportConfiguration = 52, OpenInBrowser = 54, FileMenu = 55 };

    FrameButtons(ToolContext &context, QWidget *window);
    ~FrameButtons() override;

    static QString memberName(Group group, int index);
    static QIcon icon(Group group);
    static QIcon helpIcon();
    // Names a button as member index of a group and marks it for attach().
    static void mark(QAbstractButton *button, Group group, int index);
    // A member of a group with its picture and tool tip, ready for attach().
    static QToolButton *create(Group group, int index, QWidget *parent);
    // "Launch Help", Command20.
    static QToolButton *createHelpButton(QWidget *parent);
    // Gives a button the group's picture and tool tip.
    static void dress(QAbstractButton *button, Group group);

    // Connects every frame button under root (those made by create(),
    // createHelpButton() or given to mark()) to its handler; a button
    // already connected is left alone.
    void attach(QWidget *root);

    // At least 6 characters and not only the preset scheme.
    static bool isValidLocation(const QString &text);

    void launchScheduler(int index);
    void editReportConfiguration(int index);
    void openInBrowser(int index);
    void fileMenu(int index);
    void launchHelp();

    // What "Edit Report Configuration" opens (modal over the main window).
    void setReportConfiguration(std::function<void()> show) { m_reportConfiguration = std::move(show); }
    // The page that "Launch Help" opens: the help's start page.
    void setHelpStartPage(std::function<QString()> page) { m_helpStartPage = std::move(page); }

    // The box whose page "Open this page in your browser" member index
    // opens, and the file button of the same tab edits or prints.
    void setPageBox(int index, QWidget *box);

    // The reminder calendar while it is open.
    ReminderCalendar *calendar() const;

private:
    QWidget *pageBox(int index) const;
    static QString textOf(const QWidget *box);
    static void focusIfPossible(QWidget *box);
    Task<> openPage(int index);

    ToolContext &m_context;
    QPointer<QWidget> m_window;
    QPointer<ReminderCalendar> m_calendar;
    QHash<int, QPointer<QWidget>> m_pageBoxes;
    // The "Open this page in your browser" members attach() found, beside
    // which the file menu opens.
    QHash<int, QPointer<QAbstractButton>> m_browserButtons;
    std::function<void()> m_reportConfiguration;
    std::function<QString()> m_helpStartPage;
    Task<> m_browserTask; // last: ends before what it uses goes
};
