#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

class AppPaths;
class Endpoints;
class PopupMenu;
class QWidget;

// The eleven named popup menus of the main window, built once at load,
// and the texts the window shows while the user moves through them.
namespace MenuBuilder {

// The Toolkit folder of tool shortcuts in the program folder.
inline const QString ToolkitFolder = QStringLiteral("Toolkit");

struct ToolShortcut
{
    QString caption;
    // The file's own name in the Toolkit folder: what the item opens.
    QString key;
};

// Every ordinary file of the folder is a shortcut (hidden files and
// folders are not), sorted by name without regard to case. A name that
// holds ".lnk" anywhere loses its last four characters, a ".desktop" file
// its ending; other files show their whole name. A missing folder has none.
QList<ToolShortcut> toolShortcuts(const QString &folder);

// An address on the product web site: path starts with "/".
QString productPage(const Endpoints &endpoints, const QString &path);

// Paints the side bar of the main menu for a top level of that height.
QPixmap paintSideBar(int height, const QList<QIcon> &ilsIcons16);

void BuildMenus(PopupMenu &cP, QWidget *owner, const QList<QIcon> &ilsIcons16, const AppPaths &paths,
                const Endpoints &endpoints);

// The main window's caption while the item is highlighted: web links
// "Tarnwick - Visit <caption> (<address>)", a plain "-" "Tarnwick", any
// other item "Tarnwick - " and its caption without its first "&".
QString highlightCaption(const PopupMenu &cP, int index);

} // namespace MenuBuilder
