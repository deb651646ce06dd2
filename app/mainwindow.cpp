/*
 * Builds the main window around its tabs and carries it from start to exit. The constructor makes
 * the tabs first, then wires the frame buttons, the main menu and the links to them; load() fills
 * the lists from the resource files, sets the presets and places the window. Closing goes from
 * closeEvent() through finishClose(), which polls until the tools' runs have ended or a deadline
 * has passed, to unload(), which saves two of the Analyzer's lists. Flags set when those lists are
 * read decide whether they may be written back.
 */
#include "app/mainwindow.h"

#include <cstdlib>

#include "analyzer/analyzertab.h"
#include "app/aboutbox.h"
#include "app/animbutton.h"
#include "app/helppages.h"
#include "app/mainmenu.h"
#include "app/menubuilder.h"
#include "app/reportconfigdialog.h"
#include "app/supporttab.h"
#include "frame/framebuttons.h"
#include "frame/iconlist16.h"
#include "frame/linklabel.h"
#include "ftp/ftptab.h"
#include "linkcheck/linkchecktab.h"
#include "optimizer/optimizertab.h"
#include "platform/apppaths.h"
#include "platform/endpoints.h"
#include "platform/ftpcontrol.h"
#include "platform/services.h"
#include "platform/shellservice.h"
#include "platform/textfile.h"
#include "promotion/enginecatalogue.h"
#include "promotion/generatortab.h"
#include "promotion/positiontab.h"
#include "promotion/submissiontab.h"
#include "servertools/pingtab.h"
#include "servertools/tuneuptab.h"
#include "servertools/webmonitortab.h"
#include "servertools/whoistab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString PROGRAM_TITLE = QStringLiteral("Tarnwick");
// Parts the start tag from the end tag in a line of custom.dat: A***B becomes A and B. Only the
// first one splits, so A***B***C gives A and B***C, and writing joins them to the same line again.
const QString TAG_SEPARATOR = QStringLiteral("***");

struct TabRow
{
    const char *caption;
    int helpId;
};

// buildTabs() pairs these captions with m_tabPages by position, and tab() indexes the same pages,
// so a tab added or moved here must be added or moved there and in the Tab values too. An id of 0
// would mean that the tab has none.
constexpr TabRow MAIN_TABS[] = {
    {"&Tarnwick", 3000},  {"&Analyzer", 3001},    {"Optimi&zer", 3002},          {"&Submission", 3003},
    {"&FTP", 3004},       {"&Position Analyzer", 3005}, {"&Maintenance", 30061}, {"Who&is?", 3007},
    {"&Generator", 3008}, {"Support", 3009},
};

constexpr TabRow MAINTENANCE_TABS[] = {
    {"Link Checker", 30061},
    {"Web Monitor", 30062},
    {"Ping", 30063},
    {"Tune Up", 30064},
};

// How often the close looks whether the runs have ended.
constexpr int CLOSE_POLL_MS = 20;

// The optimizer's result list hides its "%" column, which nothing fills.
constexpr int HIDDEN_RESULT_COLUMN = 4;

// The Tune Up presets: 28.8 kbps at 100% of the quoted speed.
constexpr int PRESET_SPEED = 1;
constexpr int PRESET_PERCENTAGE = 0;

// The animated menu button: a strip of 27 frames of 90 x 16 pixels, one
// above the other, resting on frame 21.
constexpr int MENU_BUTTON_YCELLS = 27;
constexpr int MENU_BUTTON_DEFAULT_CELL = 21;
// The window sets no cell steps for this button, so it changes frame at each tick under the
// pointer, and a full round takes 27 x 40 = 1080 ms.
constexpr int MENU_BUTTON_INTERVAL = 40;

} // namespace

// Gives 0 for an index outside the table, such as the -1 a tab widget reports when it has no
// current tab; mainTabChanged() then leaves the id as it is.
int MainWindow::tabHelpId(int index)
{
    return index >= 0 && index < int(std::size(MAIN_TABS)) ? MAIN_TABS[index].helpId : 0;
}

int MainWindow::maintenanceHelpId(int index)
{
    return index >= 0 && index < int(std::size(MAINTENANCE_TABS)) ? MAINTENANCE_TABS[index].helpId : 0;
}

QString MainWindow::schedulerProgramName()
{
    return QStringLiteral("trk_sched");
}

MainWindow::MainWindow(Services &services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(services)
    , m_context{services, m_menus, m_commonDialog, [this](const QString &text) { setWindowTitle(text); }}
    , m_help(new HelpPages(services.shell, this))
    , m_frameButtons(new FrameButtons(m_context, this))
    , m_schedulerFolders{services.paths.programFolder(), AppPaths::executableFolder()}
    , m_endProgram([] { QCoreApplication::exit(0); })
    , m_forceEnd([] { std::_Exit(0); })
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(PROGRAM_TITLE);
    setWindowIcon(QIcon(services.paths.resourceFile(QStringLiteral("logo.png"))));
    m_menus.setObjectName(QStringLiteral("cP"));
    m_help->setHelpFolder(services.paths.resourceFile(QStringLiteral("help")));
    m_help->installOn(this);
    // Comes before the wiring below, which copies the pointers m_menuButton, m_tabs, m_info and
    // m_submission: the menu would not learn of values set later.
    buildTabs();
    setUpFrameButtons();

    MainMenu::Targets menuTargets;
    menuTargets.window = this;
    menuTargets.button = m_menuButton;
    menuTargets.tabs = m_tabs;
    menuTargets.info = m_info;
    menuTargets.submission = m_submission;
    menuTargets.submissionTab = Submission;
    menuTargets.helpStartPage = [this] { return m_help->startPage(); };
    menuTargets.showAbout = [this] { showAbout(); };
    m_mainMenu = new MainMenu(m_context, menuTargets, this);
    connect(m_menuButton, &uAnimButton::Click, m_mainMenu, &MainMenu::btnAnimate_Click);
    // The links of the first tab and of the Support tab turn one another
    // dark blue again, as do the Position Analyzer's options.
    m_support->mailLink()->cools({m_siteLink});
    m_siteLink->cools({m_support->mailLink()});
    LinkLabel::coolOver(m_position->optionsBox(), {m_siteLink, m_mailLink});
    resize(960, 680);
}

// The box deletes itself on close, so the test relies on m_about being null again by then. While
// the box is open, a further call only brings it to the front, so there is at most one.
void MainWindow::showAbout()
{
    if (!m_about) {
        m_about = new AboutBox(m_services, this);
        m_about->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

AboutBox *MainWindow::aboutBox() const
{
    return m_about;
}

// Deleting a child widget here also takes it out of its parent, so the later clean-up of the
// window's children does not delete it again.
MainWindow::~MainWindow()
{
    // The Generator (and its batch window) use the FTP tab's queue: they go
    // before the tab that holds it.
    delete m_generator;
}

QWidget *MainWindow::tab(Tab tab) const
{
    return m_tabPages[size_t(tab)];
}

// Replaces the functions with which unload() asks for the session's state and ends it; buildTabs()
// sets them to the FTP tab's own control. Either may be empty, and unload() then aborts nothing.
void MainWindow::setFtpSession(std::function<int()> state, std::function<void()> abort)
{
    m_ftpState = std::move(state);
    m_ftpAbort = std::move(abort);
}

// The order matters: the Position Analyzer has to exist before its flags go to the Optimizer, and
// the FTP tab before its batch files and uploader go to the Generator. The pages are made without
// a parent and get one when they are added to a tab widget.
void MainWindow::buildTabs()
{
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    m_tabs->setDocumentMode(false);
    m_tabs->setUsesScrollButtons(true);

    m_analyzer = new AnalyzerTab(m_context);
    m_optimizer = new OptimizerTab(m_context);
    m_ftp = new FtpTab(m_context);
    m_submission = new SubmissionTab(m_context);
    m_position = new PositionTab(m_context);
    m_optimizer->setPositionFlags(m_position->flags());
    m_whois = new WhoisTab(m_context);
    m_generator = new GeneratorTab(m_context);
    m_generator->setBatchFiles(m_ftp->batchFiles());
    m_generator->setBatchUploader(m_ftp->batchUploader());
    m_support = new SupportTab(m_context);

    m_maintenance = new QTabWidget;
    m_maintenance->setObjectName(QStringLiteral("SSTab4"));
    m_linkCheck = new LinkCheckTab(m_context);
    m_webMonitor = new WebMonitorTab(m_context);
    m_tuneUp = new TuneUpTab(m_context);
    QWidget *maintenancePages[] = {m_linkCheck, m_webMonitor, new PingTab(m_context), m_tuneUp};
    for (size_t i = 0; i < std::size(MAINTENANCE_TABS); ++i)
        m_maintenance->addTab(maintenancePages[i], QString::fromLatin1(MAINTENANCE_TABS[i].caption));
    auto *maintenancePage = new QWidget;
    auto *maintenanceLayout = new QVBoxLayout(maintenancePage);
    maintenanceLayout->addWidget(m_maintenance);

    m_tabPages = {buildHomeTab(), m_analyzer,      m_optimizer, m_submission, m_ftp,
                  m_position,     maintenancePage, m_whois,     m_generator,  m_support};
    for (size_t i = 0; i < m_tabPages.size(); ++i)
        m_tabs->addTab(m_tabPages[i], QString::fromLatin1(MAIN_TABS[i].caption));

    setCentralWidget(m_tabs);
    // Connected after the pages are in: adding the first page makes it current and would raise the
    // signal already here. load() sets the first ids itself.
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::mainTabChanged);
    connect(m_maintenance, &QTabWidget::currentChanged, this, &MainWindow::maintenanceTabChanged);

    m_ftpState = [this] { return m_ftp->ftpControl().State(); };
    m_ftpAbort = [this] { m_ftp->ftpControl().Abort(); };
}

// Makes the first page and also sets m_picture, m_menuButton, m_info, m_mailLink, m_siteLink and
// m_homeArea. It needs m_tabs, over which the links are cooled, to exist already. The page is
// returned without a parent; adding it to m_tabs gives it one.
QWidget *MainWindow::buildHomeTab()
{
    auto *page = new QWidget;

    auto *banner = new QFrame(page);
    banner->setObjectName(QStringLiteral("homeBanner"));
    banner->setStyleSheet(QStringLiteral("#homeBanner { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                                         "stop:0 #173a63, stop:1 #4d799f); border-bottom: 4px solid #f08c1e; }"
                                         "#homeBanner QLabel { color: white; background: transparent; }"));
    m_picture = new QLabel(banner);
    m_picture->setObjectName(QStringLiteral("Image2"));
    const QPixmap logo(m_services.paths.resourceFile(QStringLiteral("logo.png")));
    if (!logo.isNull())
        m_picture->setPixmap(logo.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_picture->setAccessibleName(PROGRAM_TITLE);
    auto *title = new QLabel(PROGRAM_TITLE, banner);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto *subtitle = new QLabel(QStringLiteral("Site management tools for the webmaster"), banner);
    auto *titles = new QVBoxLayout;
    titles->addStretch();
    titles->addWidget(title);
    titles->addWidget(subtitle);
    titles->addStretch();
    auto *bannerLayout = new QHBoxLayout(banner);
    bannerLayout->setContentsMargins(16, 12, 16, 12);
    bannerLayout->addWidget(m_picture);
    bannerLayout->addSpacing(12);
    bannerLayout->addLayout(titles, 1);

    m_menuButton = new uAnimButton(page);
    m_menuButton->setObjectName(QStringLiteral("btnAnimate"));
    m_menuButton->setToolTip(QStringLiteral("Main menu"));
    m_menuButton->setAccessibleName(QStringLiteral("Main menu"));
    m_info = new QLabel(page);
    m_info->setObjectName(QStringLiteral("lblInfo"));

    auto *hint = new QLabel(QStringLiteral("Updates, proxy and report settings, your tool shortcuts, help and "
                                           "links to the web are on the main menu."),
                            page);
    hint->setWordWrap(true);
    auto *menuRow = new QHBoxLayout;
    menuRow->addWidget(m_menuButton);
    menuRow->addSpacing(12);
    menuRow->addWidget(hint, 1);
    menuRow->addWidget(m_info);

    struct Tool
    {
        const char *name;
        const char *text;
    };
    static constexpr Tool TOOLS[] = {
        {"Analyzer", "Counts the words of a page, section by section, and writes an Analysis Report."},
        {"Optimizer", "Compares your page with the top results of the search engines for a search term."},
        {"Submission", "Submits your pages to the search engines, each the way it takes them."},
        {"FTP", "Publishes your site: browse, upload and download, batch uploads and ZIP archives."},
        {"Position Analyzer", "Finds where your pages stand in the engines' results for your search terms."},
        {"Maintenance", "Checks your links, monitors and pings your server, and weighs your pages."},
        {"Whois?", "Asks who holds a domain name."},
        {"Generator", "Builds a copy of a page for each engine, with its own META tags."},
    };
    auto *tools = new QGridLayout;
    tools->setHorizontalSpacing(16);
    tools->setVerticalSpacing(6);
    int row = 0;
    for (const Tool &tool : TOOLS) {
        auto *name = new QLabel(QStringLiteral("<b>%1</b>").arg(QString::fromLatin1(tool.name)), page);
        auto *text = new QLabel(QString::fromLatin1(tool.text), page);
        text->setWordWrap(true);
        tools->addWidget(name, row, 0, Qt::AlignTop);
        tools->addWidget(text, row, 1);
        ++row;
    }
    tools->setColumnStretch(1, 1);
    auto *toolsBox = new QFrame(page);
    toolsBox->setFrameShape(QFrame::StyledPanel);
    auto *toolsBoxLayout = new QVBoxLayout(toolsBox);
    toolsBoxLayout->addWidget(new QLabel(QStringLiteral("The tools on the tabs above:"), toolsBox));
    toolsBoxLayout->addLayout(tools);

    const QString feedback = m_services.endpoints.endpoint(QStringLiteral("FeedbackMailbox"));
    m_mailLink = new LinkLabel(m_services.shell, QStringLiteral("Label27"), feedback,
                               QStringLiteral("mailto:") + feedback, QStringLiteral("Email the Tarnwick feedback team."),
                               page);
    const QString site = MenuBuilder::productPage(m_services.endpoints, QStringLiteral("/"));
    m_siteLink = new LinkLabel(m_services.shell, QStringLiteral("Label31"),
                               m_services.endpoints.endpoint(QStringLiteral("ProductSite")), site,
                               QStringLiteral("Visit the Tarnwick web site."), page);
    m_mailLink->cools({m_siteLink});
    m_siteLink->cools({m_mailLink});
    LinkLabel::coolOver(m_picture, {m_siteLink, m_mailLink});
    LinkLabel::coolOver(m_tabs, {m_siteLink, m_mailLink});
    auto *links = new QHBoxLayout;
    links->addWidget(m_siteLink);
    links->addSpacing(24);
    links->addWidget(m_mailLink);
    links->addStretch();

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(12);
    body->addLayout(menuRow);
    body->addWidget(toolsBox);
    body->addStretch();
    body->addLayout(links);
    m_homeArea = body;

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(banner);
    layout->addLayout(body, 1);
    return page;
}

void MainWindow::setUpFrameButtons()
{
    // The Analyzer leaves room for the frame's buttons beside its page box
    // and its report options; the other tabs carry theirs by name.
    m_analyzer->pageButtonRow()->addWidget(FrameButtons::create(FrameButtons::Group::OpenInBrowser, 1, m_analyzer));
    m_analyzer->pageButtonRow()->addWidget(FrameButtons::create(FrameButtons::Group::FileMenu, 4, m_analyzer));
    m_analyzer->reportButtonRow()->addWidget(
        FrameButtons::create(FrameButtons::Group::EditReportConfiguration, 0, m_analyzer));

    // "Launch Help" is the frame's: it opens the help's start page, which
    // the frame knows, in place of what the Support tab would open.
    disconnect(m_support->helpButton(), &QAbstractButton::clicked, nullptr, nullptr);
    // Has to follow the disconnect above, which drops all receivers of this button's clicked
    // signal and would take this connection with it.
    connect(m_support->helpButton(), &QAbstractButton::clicked, m_frameButtons, &FrameButtons::launchHelp);
    m_frameButtons->attach(this);
    // The page box beside each "Open this page in your browser" member.
    m_frameButtons->setPageBox(0, m_linkCheck->pageBox());
    // The number is the member's index within the OpenInBrowser group: the Analyzer's button was
    // made above as member 1, so its page box is given as 1.
    m_frameButtons->setPageBox(1, m_analyzer->pageBox());
    m_frameButtons->setPageBox(2, m_optimizer->pageBox());
    m_frameButtons->setPageBox(3, m_webMonitor->pageBox());
    m_frameButtons->setPageBox(4, m_tuneUp->pageBox());
    m_frameButtons->setPageBox(5, m_generator->pageBox());
    m_frameButtons->setHelpStartPage([this] { return m_help->startPage(); });
    m_frameButtons->setReportConfiguration([this] {
        // The dialog's load puts back the hourglass its opener set, as the
        // main menu does; without one of its own here it would take away
        // the hourglass of a tool that is still working.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Modal over the window, without a nested event loop (see MainMenu).
        auto *dialog = new ReportConfigDialog(m_services, m_commonDialog, this);
        // open() returns at once and nothing here keeps the pointer, so the dialog has to delete
        // itself when it is closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
}

// The id goes on the tab widget, not on the page: F1 walks up from the focused control and takes
// the first id it meets. At index 5, a control with no nearer id leads to 3005 and so to
// 3005.html, if that page exists.
void MainWindow::mainTabChanged(int index)
{
    if (const int id = tabHelpId(index))
        HelpPages::setContextId(m_tabs, id);
}

// m_maintenance lies inside m_tabs, so its id is met first: on the Ping tab (index 2) F1 finds
// 30063 before the 30061 that m_tabs carries.
void MainWindow::maintenanceTabChanged(int index)
{
    if (const int id = maintenanceHelpId(index))
        HelpPages::setContextId(m_maintenance, id);
}

// Meant to run once for a window: the fill methods below append to their lists without clearing
// them, so a second call would double the entries, and the save at the close would write them
// doubled. The help ids are set directly, since choosing a tab that is already current raises no
// signal.
void MainWindow::load()
{
    HelpPages::setContextId(m_tabs, tabHelpId(Home));
    HelpPages::setContextId(m_maintenance, maintenanceHelpId(LinkChecker));

    // A column of width 0 is a hidden one here: the header would keep a
    // minimum width for it otherwise.
    m_optimizer->resultList()->setColumnHidden(HIDDEN_RESULT_COLUMN, true);

    QFrame *line = m_whois->line();
    QFrame *shape = m_whois->shape();
    line->move(shape->x(), line->y());

    m_tabs->setCurrentIndex(Home);
    // The FTP tab's sub-tabs are new here and show their first already.
    for (QTabWidget *tabs : {m_maintenance, m_submission->subTabs(), m_analyzer->subTabs()})
        tabs->setCurrentIndex(0);

    startScheduler();

    m_tuneUp->speedList()->setCurrentIndex(PRESET_SPEED);
    m_tuneUp->percentageList()->setCurrentIndex(PRESET_PERCENTAGE);

    setUpMenuButton();
    buildMenus();
    fillEngineLists();
    fillIgnoreWords();
    fillTagPairs();

    m_ftp->setDirPath(m_ftp->selectedDriveFolder());

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        // Resizing comes first because the move uses the new size. On a free area of 1920 x 1040
        // at (0, 0), a window of 960 x 680 keeps its size and moves to (959 - 479, 519 - 339) =
        // (480, 180). On a smaller screen each side is cut to the free area, as far as the
        // window's minimum size allows.
        resize(size().boundedTo(free.size()));
        move(free.center() - rect().center());
    }
}

void MainWindow::startScheduler()
{
    // Every load starts the scheduler again, as the program always has;
    // without one installed there is nothing to start and nothing to say.
    for (const QString &folder : std::as_const(m_schedulerFolders)) {
        // The program folder is tried before the executable's folder, and the search ends at the
        // first program that can be run, so one call starts at most one scheduler.
        const QFileInfo program(folder + u'/' + schedulerProgramName());
        if (program.isFile() && program.isExecutable()) {
            m_services.shell.startDetached(program.absoluteFilePath(), {}, program.absolutePath());
            return;
        }
    }
}

// The cell counts go in before the picture because setPicture() divides it by them: a strip of 90
// x 432 pixels gives frames of 90 / 1 = 90 by 432 / 27 = 16. If the picture cannot be loaded, the
// cell sizes stay 0 and the button shows only its edge and black background.
void MainWindow::setUpMenuButton()
{
    m_menuButton->setBackColor(Qt::black);
    m_menuButton->setXCells(1);
    m_menuButton->setYCells(MENU_BUTTON_YCELLS);
    m_menuButton->setDefaultCell(MENU_BUTTON_DEFAULT_CELL);
    m_menuButton->setPicture(QPixmap(m_services.paths.resourceFile(QStringLiteral("menubutton.png"))));
    m_menuButton->setInterval(MENU_BUTTON_INTERVAL);
}

void MainWindow::buildMenus()
{
    const QList<QIcon> icons = IconList16::create();
    m_menus.SetImageList(icons);
    m_menus.SetOwner(this);
    MenuBuilder::BuildMenus(m_menus, this, icons, m_services.paths, m_services.endpoints);
    // The title follows the highlighted item and keeps its text when the menu closes;
    // MainMenu::btnAnimate_Click() then puts the program's title back.
    connect(&m_menus, &PopupMenu::ItemHighlight, this,
            [this](int index) { setWindowTitle(MenuBuilder::highlightCaption(m_menus, index)); });
}

void MainWindow::fillEngineLists()
{
    EngineCatalogue catalogue(m_services.paths.resourceFile(QStringLiteral("se.dat")));
    // A missing or unreadable catalogue leaves the lists empty; the tools
    // that read it during their runs say so then.
    const QList<TabFlagPair> pairs = catalogue.readFlags();
    for (const TabFlagPair &pair : pairs) {
        switch (pair.flag) {
        case TabFlag::Submission:
            m_submission->addEngine(pair.engine);
            break;
        case TabFlag::Optimize:
            m_optimizer->engineList()->addItem(pair.engine);
            break;
        case TabFlag::Position:
            m_position->addEngine(pair.engine);
            break;
        case TabFlag::Generate:
            m_generator->addEngine(pair.engine);
            break;
        }
    }
}

void MainWindow::fillIgnoreWords()
{
    QListWidget *list = m_analyzer->ignoreWordsList();
    const QString path = m_services.paths.resourceFile(QStringLiteral("words.dat"));
    QStringList lines;
    // The unload writes the list back only when it holds what the file
    // held: a file that exists but cannot be read is left alone.
    if (!QFileInfo::exists(path)) {
        // With no file there is nothing to lose, so the unload may create it from whatever the
        // list then holds.
        m_ignoreWordsLoaded = true;
        return;
    }
    QString error;
    if (!TextFile::readLines(path, lines, &error)) {
        m_services.dialogs.message(QStringLiteral("The ignore words in %1 could not be read: %2")
                                       .arg(QDir::toNativeSeparators(path), error),
                                   MsgButtons::Ok, MsgIcon::Exclamation);
        // m_ignoreWordsLoaded is not set on this way out, so writeIgnoreWords() returns early and
        // the unread file is not replaced by a list that lacks its words.
        return;
    }
    list->addItems(lines);
    m_ignoreWordsLoaded = true;
}

// Follows fillIgnoreWords() but with a flag of its own, so that failing to read one file does not
// keep the other list from being saved. Empty lines make no row and are therefore gone from the
// file after the next save.
void MainWindow::fillTagPairs()
{
    QTreeWidget *list = m_analyzer->tagPairsList();
    const QString path = m_services.paths.resourceFile(QStringLiteral("custom.dat"));
    QStringList lines;
    if (!QFileInfo::exists(path)) {
        m_tagPairsLoaded = true;
        return;
    }
    QString error;
    if (!TextFile::readLines(path, lines, &error)) {
        m_services.dialogs.message(QStringLiteral("The custom tag pairs in %1 could not be read: %2")
                                       .arg(QDir::toNativeSeparators(path), error),
                                   MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    for (const QString &line : std::as_const(lines)) {
        if (line.isEmpty())
            continue;
        // A line without the separator keeps its text as the start tag, so
        // that writing the list back loses nothing of the file.
        const qsizetype at = line.indexOf(TAG_SEPARATOR);
        auto *item = new QTreeWidgetItem(list);
        item->setText(0, at < 0 ? line : line.left(at));
        item->setText(1, at < 0 ? QString() : line.mid(at + TAG_SEPARATOR.size()));
    }
    m_tagPairsLoaded = true;
}

// text holds %1 for the path and %2 for the reason. Both are filled in one pass, so a %2 that is
// part of the path is not mistaken for the place of the reason.
void MainWindow::reportUnsaved(const QString &text, const QString &path, const QString &why)
{
    // A folder that cannot be written was named to the user at start; the
    // lists kept in it are not named once more.
    if (!m_services.paths.unwritableFolder().isEmpty())
        return;
    m_services.dialogs.message(text.arg(QDir::toNativeSeparators(path), why), MsgButtons::Ok, MsgIcon::Exclamation);
}

void MainWindow::writeIgnoreWords()
{
    const QListWidget *list = m_analyzer->ignoreWordsList();
    if (!m_ignoreWordsLoaded)
        return;
    QStringList lines;
    lines.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        lines.append(list->item(i)->text());
    const QString path = m_services.paths.resourceFile(QStringLiteral("words.dat"));
    QString error;
    if (!TextFile::writeLines(path, lines, &error))
        reportUnsaved(QStringLiteral("The ignore words could not be saved to %1: %2"), path, error);
}

void MainWindow::writeTagPairs()
{
    const QTreeWidget *list = m_analyzer->tagPairsList();
    if (!m_tagPairsLoaded)
        return;
    QStringList lines;
    lines.reserve(list->topLevelItemCount());
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        // The separator is written even when the end tag is empty: a line X comes back as X***,
        // which the next read again turns into X and an empty end tag.
        lines.append(item->text(0) + TAG_SEPARATOR + item->text(1));
    }
    const QString path = m_services.paths.resourceFile(QStringLiteral("custom.dat"));
    QString error;
    if (!TextFile::writeLines(path, lines, &error))
        reportUnsaved(QStringLiteral("The custom tag pairs could not be saved to %1: %2"), path, error);
}

void MainWindow::unload()
{
    if (m_unloaded)
        return;
    // Set before the work, so that a call arriving while a message about a failed save is up does
    // not save a second time.
    m_unloaded = true;
    // Only a logged-in session is aborted. The functions are tested first because calling an empty
    // std::function throws.
    if (m_ftpState && m_ftpState() == FtpControl::LoggedIn && m_ftpAbort)
        m_ftpAbort();
    writeIgnoreWords();
    writeTagPairs();
}

// A further close while the first is under way is accepted but starts nothing. The event loop runs
// on after the window has gone, since main() turned off quitting with the last window, and
// finishClose() needs it for its timer. With no run busy, the direct call below already ends the
// program.
void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_closing)
        return;
    m_closing = true;
    // Nothing here waits: the runs are told to stop, and finishClose()
    // looks again from a timer until every one has ended.
    m_context.shutdown.begin();
    m_closeClock.start();
    finishClose();
}

// Looks at once and then about every 20 ms: a run that stops 50 ms after the close is noticed at
// the fourth look, after some 60 ms. Once m_closeDeadline is reached it waits no longer and goes
// on with runs still busy.
void MainWindow::finishClose()
{
    if (m_context.shutdown.busy() && m_closeClock.elapsed() < m_closeDeadline) {
        QTimer::singleShot(CLOSE_POLL_MS, this, &MainWindow::finishClose);
        return;
    }
    // Taken before unload(), so a run that ends only while the lists are being saved still counts
    // as stuck and leads to the forced end.
    const QStringList stuck = m_context.shutdown.busyTools();
    unload();
    if (!stuck.isEmpty()) {
        qWarning("Ending while a run has not stopped: %s", qPrintable(stuck.join(QStringLiteral(", "))));
        // std::_Exit() skips destructors and exit handlers, which would otherwise take away
        // objects the stuck run may still be using. Nothing can be saved after it, so unload() has
        // to come first.
        if (m_forceEnd)
            m_forceEnd();
        return;
    }
    // The program ends here, whatever other windows are open; the
    // scheduler started at load is a program of its own and keeps running.
    if (m_endProgram)
        m_endProgram();
}
