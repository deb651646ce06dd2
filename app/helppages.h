#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QShortcut;
class QWidget;
class ShellService;

// The program's help: one short HTML page per help context id in a help
// folder ("<id>.html") and a start page ("index.html"), opened in the
// browser. A widget carries its context id as the property
// "helpContextId"; F1 opens the page of the focused control's id, or of
// its nearest container that has one, else the start page.
class HelpPages final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HelpPages)

public:
    explicit HelpPages(ShellService &shell, QObject *parent = nullptr);

    // Where the pages are; set once the program folder is known.
    void setHelpFolder(const QString &folder) { m_folder = folder; }
    QString helpFolder() const { return m_folder; }

    QString startPage() const;
    // The page of a context id; the start page when the id has none.
    QString pageFor(int contextId) const;

    static void setContextId(QWidget *widget, int contextId);
    // The widget's own id; 0 when it has none.
    static int ownContextId(const QWidget *widget);
    // The id of the widget or of its nearest container that has one.
    static int contextIdFor(const QWidget *widget);

    // F1 in the window opens the help for its focused control.
    void installOn(QWidget *window);
    // Opens the page for the widget's context id; false when the shell
    // refused it.
    bool showHelpFor(const QWidget *widget);

private:
    ShellService &m_shell;
    QString m_folder;
};
