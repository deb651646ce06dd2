#include "platform/apppaths.h"
#include "platform/endpoints.h"
#include "platform/qtdialogservice.h"
#include "updater/updatewindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

// The data updater: a program of its own, started by the main program's
// Update menu item with no arguments. It shares only files with it.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Update"));

    AppPaths paths;
    paths.prepare();
    QApplication::setWindowIcon(QIcon(paths.resourceFile(QStringLiteral("logo.png"))));
    Endpoints endpoints(paths.resourceFile(QStringLiteral("endpoints.ini")),
                        AppPaths::shippedResourcesFolder() + QStringLiteral("/endpoints.ini"));
    QtDialogService dialogs;

    UpdateWindow window(paths, endpoints, dialogs);
    dialogs.setParentWidget(&window);
    QObject::connect(&window, &UpdateWindow::finished, &app, &QApplication::quit, Qt::QueuedConnection);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    return app.exec();
}
