/*
 * Builds the program's services on the stack, hands them to the start-up and runs the event loop.
 * When Startup::Main() returns false, the program ends with code 0 without entering the loop;
 * otherwise the loop's exit code is the program's.
 */
#include "app/mainwindow.h"
#include "app/reportprinter.h"
#include "app/startup.h"
#include "platform/apppaths.h"
#include "platform/appsettings.h"
#include "platform/desktopurls.h"
#include "platform/endpoints.h"
#include "platform/qtdialogservice.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shellservice.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    // The program ends where its windows say so (the splash closed early,
    // the main window closed), not when a prompt or the splash goes away.
    QApplication::setQuitOnLastWindowClosed(false);

    AppPaths paths;
    paths.prepare();
    QApplication::setWindowIcon(QIcon(paths.resourceFile(QStringLiteral("logo.png"))));
    Registry registry(paths.registryFile());
    AppSettings appSettings(paths.appSettingsFile());
    Endpoints endpoints(paths.resourceFile(QStringLiteral("endpoints.ini")),
                        AppPaths::shippedResourcesFolder() + QStringLiteral("/endpoints.ini"));
    QtDialogService dialogs;
    ShellService shell;
    DesktopUrls::install(shell);
    ReportPrinter printer;
    printer.install(shell);
    Services services{paths, registry, appSettings, endpoints, dialogs, shell};

    // Declared after the services it is given, so it is destroyed before them.
    Startup startup(services);
    // Handed over before Main() runs, so that Main() can already call it with the window.
    startup.setMainWindowCreated([&dialogs](MainWindow &window) { dialogs.setParentWidget(&window); });
    if (!startup.Main())
        return 0;
    return app.exec();
}
