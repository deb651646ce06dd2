/*
 * Gives the shell a captureless URL opener that reports whether Qt accepted the URL.
 */
#include "platform/desktopurls.h"

#include "platform/shellservice.h"

#include <QDesktopServices>
#include <QUrl>

void DesktopUrls::install(ShellService &shell)
{
    shell.setUrlOpener([](const QString &url) { return QDesktopServices::openUrl(QUrl(url)); });
}
