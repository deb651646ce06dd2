/*
 * Finds the help page for a control and has the shell open it: F1 leads through showHelpFor() to
 * contextIdFor() and then pageFor(), which falls back to the start page when an id has no file.
 */
#include "app/helppages.h"

#include "platform/shellservice.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace {

const char *const CONTEXT_PROPERTY = "helpContextId";
constexpr int SHOW_NORMAL = 1;

} // namespace

HelpPages::HelpPages(ShellService &shell, QObject *parent)
    : QObject(parent)
    , m_shell(shell)
{
}

QString HelpPages::startPage() const
{
    return m_folder + QStringLiteral("/index.html");
}

QString HelpPages::pageFor(int contextId) const
{
    if (contextId > 0) {
        const QString page = m_folder + QStringLiteral("/%1.html").arg(contextId);
        if (QFileInfo::exists(page))
            return page;
    }
    return startPage();
}

void HelpPages::setContextId(QWidget *widget, int contextId)
{
    widget->setProperty(CONTEXT_PROPERTY, contextId);
}

int HelpPages::ownContextId(const QWidget *widget)
{
    return widget ? widget->property(CONTEXT_PROPERTY).toInt() : 0;
}

// The walk ends at the first window, so a dialog without an id gives 0 and the start page, not the
// id of the window that owns it.
int HelpPages::contextIdFor(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const int id = ownContextId(w); id > 0)
            return id;
        if (w->isWindow())
            break;
    }
    return 0;
}

void HelpPages::installOn(QWidget *window)
{
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_F1), window);
    shortcut->setObjectName(QStringLiteral("helpShortcut"));
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, window] {
        // With the focus in another window, or nowhere, the search starts at the window itself.
        QWidget *focus = QApplication::focusWidget();
        showHelpFor(focus && focus->window() == window ? focus : window);
    });
}

bool HelpPages::showHelpFor(const QWidget *widget)
{
    return m_shell.OpenWithShell(pageFor(contextIdFor(widget)), SHOW_NORMAL, QString(), QString(), QString());
}
