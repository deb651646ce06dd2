/*
 * Fills one popup menu object over and over: its rows are cleared, added and then stored under a
 * name, so the order clear, add, store matters for each menu. The main menu is built by code
 * because its rows depend on the toolkit folder and on address settings, while the other menus
 * come from a constant table. A row carries a key and a mark. For web links the key is the address
 * itself, which the highlight text later reads back together with the mark. The side bar picture
 * is painted last in the main menu, since its height is the sum of the finished top-level rows.
 */
#include "app/menubuilder.h"

#include "app/sidebarlogo.h"
#include "frame/iconlist16.h"
#include "platform/apppaths.h"
#include "platform/endpoints.h"
#include "platform/popupmenu.h"

#include <QDir>
#include <QFileInfo>

namespace MenuBuilder {

namespace {

// Icon index for a row that shows no icon.
constexpr int NONE = -1;
// The side bar of the main menu.
constexpr int SIDE_BAR_WIDTH = 17;
const QColor SIDE_BAR_BOTTOM(77, 121, 159);

const QString LINKS = QStringLiteral("Links");

// Rows whose caption begins with a hyphen have an empty key, so they stand for no command. Keys
// are unique only within one menu: "Delete" occurs in FTP, LocalFTP and SearchTerms, so a handler
// must know which menu was open.
struct Row
{
    const char *caption;
    const char *key;
    int icon;
};

// The ten menus besides "Main", in the order they are built.
struct Menu
{
    const char *name;
    // The list only refers to its rows. They live as long as the table because they are written in
    // the braces that initialise it; a list assigned to a Menu later would be left dangling.
    std::initializer_list<Row> rows;
};

const Menu OTHER_MENUS[] = {
    {"FTP",
     {{"-FTP - Remote", "", NONE},
      {"Download", "Download", IconList16::Download},
      {"Delete", "Delete", IconList16::Delete},
      {"Rename", "Rename", NONE},
      {"Execute", "Execute", IconList16::Execute}}},
    {"TreeMnu",
     {{"-Link Checker", "", NONE}, {"Go to URL", "gotourl", IconList16::WebLink}, {"Send email", "sendmail", IconList16::Mail}}},
    {"Generator",
     {{"-Generator", "", NONE},
      {"Save", "save", IconList16::Save},
      {"Save All", "saveall", NONE},
      {"-", "", NONE},
      {"Add to batch upload", "uploadprep", IconList16::AddToBatch}}},
    {"LocalFTP",
     {{"-FTP - Local", "", NONE},
      {"Upload", "Upload", IconList16::Upload},
      {"Delete", "Delete", IconList16::Delete},
      {"Execute", "Execute", NONE},
      {"-", "", NONE},
      {"Add to batch upload", "uploadprep", IconList16::AddToBatch}}},
    {"FTPdirUpload", {{"-FTP", "", NONE}, {"Upload entire directory.", "Upload", IconList16::UploadFolder}}},
    {"SearchTerms",
     {{"-Search Terms", "", NONE},
      {"Edit entry", "Edit", IconList16::Edit},
      {"Remove entry", "Delete", IconList16::Delete},
      {"Clear All", "Clear", NONE}}},
    {"Whois", {{"-Whois", "", NONE}, {"Save as text.", "Text", IconList16::Edit}, {"Export to HTML.", "HTML", IconList16::WebSearch}}},
    {"GenKeywords",
     {{"-Keywords", "", NONE},
      {"Remove item", "Remove", IconList16::Delete},
      {"Move Up", "Up", IconList16::MoveUp},
      {"Move Down", "Down", IconList16::MoveDown}}},
    {"FileStuff", {{"Edit", "Edit", IconList16::Edit}, {"Print", "Print", IconList16::Print}}},
    {"Opt", {{"-Optimizer", "", NONE}, {"View this page", "View", IconList16::View}}},
};

// The links of "On the Web" whose addresses are settings of their own.
struct Link
{
    const char *caption;
    // Name of the setting, kept apart from the caption because the two can differ: "Northern
    // Light" is looked up as "NorthernLight" and "Yahoo!" as "Yahoo".
    const char *setting;
    int icon;
};

const Link OUTSIDE_LINKS[] = {
    {"Microsoft", "Microsoft", IconList16::WebLink},
    {"Netscape", "Netscape", IconList16::WebLink},
};

const Link SEARCH_LINKS[] = {
    {"AltaVista", "AltaVista", IconList16::WebSearch},   {"Excite", "Excite", IconList16::WebSearch},
    {"Google", "Google", IconList16::WebSearch},         {"HotBot", "HotBot", IconList16::WebSearch},
    {"Infoseek", "Infoseek", IconList16::WebSearch},     {"Lycos", "Lycos", IconList16::WebSearch},
    {"Magellan", "Magellan", IconList16::WebSearch},     {"MSN", "MSN", IconList16::WebSearch},
    {"NewHoo", "NewHoo", IconList16::WebSearch},         {"Northern Light", "NorthernLight", IconList16::WebSearch},
    {"WebCrawler", "WebCrawler", IconList16::WebSearch}, {"Yahoo!", "Yahoo", IconList16::WebSearch},
};

const Link OTHER_SITES[] = {
    {"AnchorDesk", "AnchorDesk", IconList16::WebLink},
    {"Search Engine Watch", "SearchEngineWatch", IconList16::WebLink},
};

// The product site's own pages: addresses on the ProductSite setting.
struct SitePage
{
    const char *caption;
    // Must begin with a slash, since productPage strips those at the end of the site address.
    const char *path;
};

const SitePage SITE_PAGES[] = {{"Tarnwick", "/"}, {"Affiliates", "/partner.html"}, {"FAQs", "/faq.html"}};

// Returns the new item's index, which callers pass as the parent of submenu rows; parent 0 means
// the top level. The mark is stored as the item's data, where highlightCaption finds it.
int add(PopupMenu &cP, const QString &caption, const QString &key, int icon, qint32 parent = 0, qint32 mark = 0)
{
    return cP.AddItem(caption, QString(), mark, parent, icon, false, true, key);
}

// An item of the top level of "Main": owner-drawn, so that it shows its
// slice of the side bar.
int addTop(PopupMenu &cP, const QString &caption, const QString &key, int icon)
{
    const int index = add(cP, caption, key, icon);
    cP.SetOwnerDraw(index, true);
    return index;
}

// Takes the table by reference to an array, so tables of different lengths work. The address is
// looked up now and becomes the key, so a changed setting shows only after the menus are built
// again.
void addLinks(PopupMenu &cP, int parent, const Endpoints &endpoints, const auto &links)
{
    for (const Link &link : links)
        add(cP, QString::fromUtf8(link.caption), endpoints.value(LINKS, QString::fromLatin1(link.setting)), link.icon,
            parent, PopupMenu::WebLinkMark);
}

void buildMain(PopupMenu &cP, const QList<QIcon> &ilsIcons16, const AppPaths &paths, const Endpoints &endpoints)
{
    addTop(cP, QStringLiteral("Open Submission Profile..."), QStringLiteral("Open"), IconList16::Open);
    addTop(cP, QStringLiteral("-Program"), QString(), NONE);
    addTop(cP, QStringLiteral("Update"), QStringLiteral("Update"), NONE);
    addTop(cP, QStringLiteral("Proxy"), QStringLiteral("Proxy"), NONE);
    addTop(cP, QStringLiteral("Report Options"), QStringLiteral("Settings-Preferences"), NONE);

    // The folder is read at each build. With no files in it the Toolkit entry is left out, rather
    // than opening an empty submenu.
    const QList<ToolShortcut> shortcuts = toolShortcuts(paths.programFile(ToolkitFolder));
    if (!shortcuts.isEmpty()) {
        const int toolkit = addTop(cP, QStringLiteral("Toolkit"), QStringLiteral("Toolkit"), NONE);
        for (const ToolShortcut &shortcut : shortcuts)
            add(cP, shortcut.caption, shortcut.key, NONE, toolkit, PopupMenu::ToolShortcutMark);
    }

    addTop(cP, QStringLiteral("-Help"), QString(), NONE);
    addTop(cP, QStringLiteral("Show Help"), QStringLiteral("Help"), IconList16::Help);
    addTop(cP, QStringLiteral("About Tarnwick"), QStringLiteral("about"), NONE);
    addTop(cP, QStringLiteral("-Support"), QString(), NONE);
    addTop(cP, QStringLiteral("FAQs"), QStringLiteral("FAQs"), IconList16::WebSearch);
    addTop(cP, QStringLiteral("Email Tech Support"), QStringLiteral("ETS"), IconList16::Mail);
    addTop(cP, QStringLiteral("-"), QString(), NONE);

    const int web = addTop(cP, QStringLiteral("On the Web"), QStringLiteral("Web"), NONE);
    const QString spaces(16, u' ');
    add(cP, QStringLiteral("-") + spaces + QStringLiteral("Home") + spaces, QString(), NONE, web);
    for (const SitePage &page : SITE_PAGES)
        add(cP, QString::fromLatin1(page.caption), productPage(endpoints, QString::fromLatin1(page.path)),
            IconList16::WebLink, web, PopupMenu::WebLinkMark);
    add(cP, QStringLiteral("-Links"), QString(), NONE, web);
    addLinks(cP, web, endpoints, OUTSIDE_LINKS);
    add(cP, QStringLiteral("-Search"), QString(), NONE, web);
    addLinks(cP, web, endpoints, SEARCH_LINKS);
    add(cP, QStringLiteral("-Other sites"), QString(), NONE, web);
    addLinks(cP, web, endpoints, OTHER_SITES);

    addTop(cP, QStringLiteral("&Close"), QStringLiteral("Close"), IconList16::Delete);

    // The side bar is exactly as tall as the top level.
    int height = 0;
    // Item indexes start at 1, and the first item added is a top-level one, so its parent
    // identifies that level. Rows under Toolkit and On the Web have another parent and are not
    // counted, as they open in popups of their own. This must follow the last addTop, or the bar
    // would come out too short.
    const int topLevel = cP.ItemParentIndex(1);
    for (int index = 1; index <= cP.ItemCount(); ++index) {
        if (cP.ItemParentIndex(index) == topLevel)
            height += cP.ItemHeight(index);
    }
    cP.setSideBar(paintSideBar(height, ilsIcons16));
}

} // namespace

// Lists plain files sorted by name without regard to case. A folder that does not exist gives an
// empty list.
QList<ToolShortcut> toolShortcuts(const QString &folder)
{
    QList<ToolShortcut> shortcuts;
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        // The caption drops the shortcut extension: "Editor.desktop" loses 8 characters and shows
        // as "Editor". Other names, such as "Notes.txt", stay whole.
        QString caption = name;
        if (name.contains(QLatin1String(".lnk"), Qt::CaseInsensitive))
            caption.chop(4);
        else if (name.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
            caption.chop(8);
        // A name that is nothing but its extension is empty by now, so the full name is shown
        // instead.
        if (caption.isEmpty())
            caption = name;
        // The key keeps the full file name, extension included but without the folder, so the file
        // can still be found from it.
        shortcuts.append({caption, name});
    }
    return shortcuts;
}

// Strips every slash at the end of the site address, then appends the path: a setting ending in
// two slashes still gives just one before "faq.html".
QString productPage(const Endpoints &endpoints, const QString &path)
{
    QString site = endpoints.endpoint(QStringLiteral("ProductSite"));
    while (site.endsWith(u'/'))
        site.chop(1);
    return site + path;
}

QPixmap paintSideBar(int height, const QList<QIcon> &ilsIcons16)
{
    PictureBox picSideBar;
    // At least one pixel high, because a pixmap with a zero side is null and cannot be painted on.
    picSideBar.picture = QPixmap(SIDE_BAR_WIDTH, qMax(height, 1));
    picSideBar.picture.fill(Qt::black);
    picSideBar.font = QFont(QStringLiteral("Arial"));
    picSideBar.font.setPointSizeF(9.75);
    picSideBar.font.setBold(true);
    picSideBar.foreColor = Qt::white;

    cLogo logo;
    // The logo keeps working on this local picture through a pointer, so Draw has to run before
    // the picture is returned.
    logo.setDrawingObject(&picSideBar);
    logo.setStartColor(SIDE_BAR_BOTTOM);
    logo.setEndColor(Qt::black);
    logo.setCaption(QStringLiteral("Tarnwick"));
    logo.setHImageList(&ilsIcons16);
    logo.setIconIndex(1);
    logo.Draw();
    return picSideBar.picture;
}

// Rows are appended, so without the Clear before each menu it would also contain the rows of the
// one before. On return cP still holds the rows of the last table entry, "Opt".
void BuildMenus(PopupMenu &cP, QWidget *owner, const QList<QIcon> &ilsIcons16, const AppPaths &paths,
                const Endpoints &endpoints)
{
    cP.Clear();
    cP.SetOwner(owner);
    cP.SetImageList(ilsIcons16);
    buildMain(cP, ilsIcons16, paths, endpoints);
    cP.Store(QStringLiteral("Main"));

    for (const Menu &menu : OTHER_MENUS) {
        cP.Clear();
        for (const Row &row : menu.rows)
            add(cP, QString::fromLatin1(row.caption), QString::fromLatin1(row.key), row.icon);
        cP.Store(QString::fromLatin1(menu.name));
    }
}

QString highlightCaption(const PopupMenu &cP, int index)
{
    const QString title = QStringLiteral("Tarnwick");
    // Relies on the key of a marked item being its address, giving "title - Visit Google
    // (address)".
    if (cP.ItemData(index) == PopupMenu::WebLinkMark)
        return title + QStringLiteral(" - Visit ") + cP.ItemCaption(index) + QStringLiteral(" (") + cP.ItemKey(index)
            + u')';
    QString caption = cP.ItemCaption(index);
    // A bare separator has no text worth showing, so the title stands alone.
    if (caption == QLatin1String("-"))
        return title;
    // Removes the first ampersand, the keyboard mnemonic, so "&Close" reads "Close".
    const qsizetype amp = caption.indexOf(u'&');
    if (amp >= 0)
        caption.remove(amp, 1);
    return title + QStringLiteral(" - ") + caption;
}

} // namespace MenuBuilder
