#include "app/mainmenu.h"

#include "app/menubuilder.h"
#include "app/proxydialog.h"
#include "app/reportconfigdialog.h"
#include "frame/toolcontext.h"
#include "platform/apppaths.h"
#include "platform/popupmenu.h"
#include "platform/shellservice.h"
#include "platform/waitcursor.h"
#include "promotion/submissiontab.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>

namespace {

const QString PROGRAM_TITLE = QStringLiteral("Tarnwick");
// The show command of the web links: the browser's own default.
constexpr int SHOW_DEFAULT = 10;
constexpr int SHOW_NORMAL = 1;

} // namespace

MainMenu::MainMenu(ToolContext &context, Targets targets, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_targets(std::move(targets))
    , m_updaterFolder(AppPaths::executableFolder())
{
}

QString MainMenu::updaterProgramName()
{
    return QStringLiteral("update");
}

void MainMenu::btnAnimate_Click()
{
    PopupMenu &cP = m_context.menus;
    if (cP.Restore(QStringLiteral("Main"))) {
        QWidget *window = m_targets.window;
        QWidget *button = m_targets.button;
        const QPoint corner = button && window ? button->mapTo(window, QPoint(0, 0)) : QPoint();
        const int width = button ? button->width() : 0;
        const int height = button ? button->height() : 0;
        const int innerWidth = window ? window->width() : 0;
        const int chosen = cP.ShowPopupMenu(corner.x(), corner.y(), corner.x(), corner.y(),
                                            innerWidth - corner.x() - width, corner.y() + height, 0);
        if (chosen >= 1) {
            const QString key = cP.ItemKey(chosen);
            switch (cP.ItemData(chosen)) {
            case PopupMenu::WebLinkMark:
                m_context.services.shell.OpenWithShell(key, SHOW_DEFAULT, QString(), QString(), QStringLiteral("open"));
                break;
            case PopupMenu::ToolShortcutMark: {
                // The one place where a file may start a program.
                const WaitCursor wait;
                m_context.services.shell.OpenShortcut(m_context.services.paths.programFile(MenuBuilder::ToolkitFolder)
                                                      + u'/' + key);
                break;
            }
            default:
                act(key);
                break;
            }
        }
    }
    if (m_targets.info)
        m_targets.info->clear();
    m_context.setCaption(PROGRAM_TITLE);
}

void MainMenu::act(const QString &key)
{
    Services &services = m_context.services;
    if (key == QLatin1String("Open")) {
        openProfile();
    } else if (key == QLatin1String("Update")) {
        startUpdater();
    } else if (key == QLatin1String("Proxy")) {
        showProxy();
    } else if (key == QLatin1String("Settings-Preferences")) {
        showReportConfiguration();
    } else if (key == QLatin1String("Help")) {
        if (m_targets.helpStartPage)
            openWaiting(m_targets.helpStartPage());
    } else if (key == QLatin1String("about")) {
        if (m_targets.showAbout)
            m_targets.showAbout();
    } else if (key == QLatin1String("FAQs")) {
        openWaiting(MenuBuilder::productPage(services.endpoints, QStringLiteral("/faq2.html")));
    } else if (key == QLatin1String("ETS")) {
        openWaiting(QStringLiteral("mailto:") + services.endpoints.endpoint(QStringLiteral("FeedbackMailbox")));
    } else if (key == QLatin1String("Close")) {
        // Posted, as the close box's command is: the window closes once the
        // menu's handler has finished, through its one shut-down.
        if (m_targets.window)
            QMetaObject::invokeMethod(m_targets.window, &QWidget::close, Qt::QueuedConnection);
    }
}

void MainMenu::openProfile()
{
    if (!m_targets.submission)
        return;
    m_targets.submission->openProfile();
    // Also after a cancelled file dialog: the user asked for that tab.
    if (m_targets.tabs)
        m_targets.tabs->setCurrentIndex(m_targets.submissionTab);
    if (QTabWidget *subTabs = m_targets.submission->subTabs())
        subTabs->setCurrentIndex(0);
}

void MainMenu::startUpdater()
{
    // A separate program that the menu neither waits for nor hears from;
    // without one installed nothing happens.
    const QFileInfo program(m_updaterFolder + u'/' + updaterProgramName());
    if (program.isFile() && program.isExecutable())
        m_context.services.shell.startDetached(program.absoluteFilePath(), {}, program.absolutePath());
}

// Both dialogs are modal over the window but opened without a nested event
// loop: the tools' runs go on while they are open, and the window's close
// takes them with it.
void MainMenu::showProxy()
{
    auto *dialog = new ProxyDialog(m_context.services.appSettings, m_targets.window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MainMenu::showReportConfiguration()
{
    // The dialog's load puts the pointer back.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto *dialog = new ReportConfigDialog(m_context.services, m_context.commonDialog, m_targets.window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MainMenu::openWaiting(const QString &target)
{
    const WaitCursor wait;
    m_context.services.shell.OpenWithShell(target, SHOW_NORMAL, QString(), QString(), QString());
}
