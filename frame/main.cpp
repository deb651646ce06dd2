/*
 * Starts the program: builds the shared services, shows an 800 by 600 window and runs the event
 * loop, whose result becomes the exit code.
 */
#include "platform/appsettings.h"
#include "platform/apppaths.h"
#include "platform/endpoints.h"
#include "platform/qtdialogservice.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shellservice.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    // Has to exist before the first widget is created.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));

    AppPaths paths;
    paths.prepare();
    Registry registry(paths.registryFile());
    AppSettings appSettings(paths.appSettingsFile());
    Endpoints endpoints(paths.resourceFile(QStringLiteral("endpoints.ini")),
                        AppPaths::shippedResourcesFolder() + QStringLiteral("/endpoints.ini"));
    QtDialogService dialogs;
    ShellService shell;
    // Declared after the objects it is built from, so it is destroyed before them.
    Services services{paths, registry, appSettings, endpoints, dialogs, shell};
    Q_UNUSED(services)

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tarnwick"));
    window.resize(800, 600);
    dialogs.setParentWidget(&window);
    window.show();
    return app.exec();
}
