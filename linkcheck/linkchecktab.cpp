#include "linkcheck/linkchecktab.h"

#include "frame/framebuttons.h"
#include "frame/proxysettings.h"
#include "frame/reporttemplate.h"
#include "frame/toolcontext.h"
#include "frame/toolshutdown.h"
#include "linkcheck/linkcrawl.h"
#include "linkcheck/linkreport.h"
#include "linkcheck/linktree.h"
#include "platform/apppaths.h"
#include "platform/popupmenu.h"
#include "platform/shellservice.h"
#include "platform/waitcursor.h"

#include <cmath>
#include <memory>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString PRODUCT = QStringLiteral("Tarnwick");
const QString USER_AGENT = QStringLiteral("Mozilla/4.0 (compatible; MSIE 4.01; Windows 98; DURO008)");
const QString REPORT_FILTER = QStringLiteral("HTML files (*.htm; *.html)|*.htm; *.html");
// The report window opens behind the program, which keeps the focus.
constexpr int SHOW_NO_ACTIVATE = 4;
constexpr int ROLE_IMAGE = Qt::UserRole;
constexpr int ROLE_KEY = Qt::UserRole + 1;
// The view is brought up to date at most this often while a run goes on,
// and less often when doing so takes long: the run waits meanwhile, and a
// repaint costs about as much again, so only about a fortieth of the time
// goes into it however large the tree has grown (a view of 25,000 rows
// takes some 12 ms to lay out, and is then brought up to date twice a
// second).
constexpr int VIEW_MIN_INTERVAL_MS = 33;
constexpr int VIEW_MAX_INTERVAL_MS = 500;
constexpr int VIEW_SHARE = 40;

// The result tree's view. Its rows are laid out once for a whole batch of
// changes: a tree view otherwise looks each changed row up among all its
// rows, and lays them all out first when an insertion is pending.
class ResultView final : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;
    void holdLayout() { scheduleDelayedItemsLayout(); }
};

// The depth box's text as a whole number, halves to the even one; nothing
// when it is no number.
std::optional<double> depthValue(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return std::nearbyint(value);
}

bool isWebAddress(const QString &text)
{
    const QString scheme = QUrl(text.trimmed()).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

LinkCheckTab::LinkCheckTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_tree(new LinkTree(this))
    , m_crawl(new LinkCrawl(*m_tree, this))
{
    setObjectName(QStringLiteral("LinkCheckTab"));

    auto *startLabel = new QLabel(QStringLiteral("&Start Page"), this);
    startLabel->setObjectName(QStringLiteral("Label15"));
    m_startPage = new QLineEdit(QStringLiteral("http://"), this);
    m_startPage->setObjectName(QStringLiteral("Text4"));
    startLabel->setBuddy(m_startPage);

    auto *checkLabel = new QLabel(QStringLiteral("C&heck"), this);
    m_depth = new QLineEdit(QStringLiteral("2"), this);
    m_depth->setObjectName(QStringLiteral("Text3"));
    m_depth->setMaximumWidth(40);
    checkLabel->setBuddy(m_depth);
    auto *levelsLabel = new QLabel(QStringLiteral("levels deep"), this);
    m_internalOnly = new QCheckBox(QStringLiteral("Check &internal links only"), this);
    m_internalOnly->setObjectName(QStringLiteral("Check4"));
    m_internalOnly->setChecked(true);

    m_fullReport = new QCheckBox(QStringLiteral("&Generate full report"), this);
    m_fullReport->setObjectName(QStringLiteral("Check8"));
    m_reportPath = new QLineEdit(this);
    m_reportPath->setObjectName(QStringLiteral("Text25"));
    m_reportPath->setAccessibleName(QStringLiteral("Report file"));
    m_reportPath->setEnabled(false);
    m_browse = new QToolButton(this);
    m_browse->setObjectName(QStringLiteral("Command48"));
    m_browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_browse->setToolTip(QStringLiteral("Browse your hard disk"));
    m_browse->setAccessibleName(QStringLiteral("Browse your hard disk"));
    m_viewReport = new QCheckBox(QStringLiteral("&View results in browser"), this);
    m_viewReport->setObjectName(QStringLiteral("Check17"));
    m_printReport = new QCheckBox(QStringLiteral("&Print results immediately"), this);
    m_printReport->setObjectName(QStringLiteral("Check14"));

    m_startButton = new QPushButton(QStringLiteral("Start"), this);
    m_startButton->setObjectName(QStringLiteral("Command7"));
    m_startButton->setAutoDefault(false);
    m_stopButton = new QPushButton(QStringLiteral("Stop"), this);
    m_stopButton->setObjectName(QStringLiteral("Command9"));
    m_stopButton->setAutoDefault(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lcSTATUS"));
    m_status->setMinimumWidth(200);

    m_picture32 = new QLabel(this);
    m_picture32->setObjectName(QStringLiteral("Picture1"));
    m_picture32->setFixedSize(32, 32);
    m_picture16 = new QLabel(this);
    m_picture16->setObjectName(QStringLiteral("Picture4"));
    m_picture16->setFixedSize(16, 16);

    auto *resultsLabel = new QLabel(QStringLiteral("Basic &Results"), this);
    resultsLabel->setObjectName(QStringLiteral("Label40"));
    m_treeView = new ResultView(this);
    m_treeView->setObjectName(QStringLiteral("Tree"));
    m_treeView->setHeaderHidden(true);
    m_treeView->setUniformRowHeights(true);
    resultsLabel->setBuddy(m_treeView);

    auto *depthRow = new QHBoxLayout;
    depthRow->addWidget(checkLabel);
    depthRow->addWidget(m_depth);
    depthRow->addWidget(levelsLabel);
    depthRow->addSpacing(12);
    depthRow->addWidget(m_internalOnly);
    depthRow->addStretch();
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(m_reportPath, 1);
    pathRow->addWidget(m_browse);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_startButton);
    buttonRow->addWidget(m_stopButton);
    buttonRow->addStretch();
    auto *pictures = new QHBoxLayout;
    pictures->addWidget(m_picture32);
    pictures->addWidget(m_picture16);
    pictures->addStretch();
    pictures->addWidget(FrameButtons::create(FrameButtons::Group::OpenInBrowser, 0, this));
    pictures->addWidget(FrameButtons::create(FrameButtons::Group::EditReportConfiguration, 2, this));

    auto *left = new QVBoxLayout;
    left->addWidget(startLabel);
    left->addWidget(m_startPage);
    left->addLayout(depthRow);
    left->addSpacing(8);
    left->addWidget(m_fullReport);
    left->addLayout(pathRow);
    left->addWidget(m_viewReport);
    left->addWidget(m_printReport);
    left->addStretch();
    left->addLayout(pictures);
    left->addWidget(m_status);
    left->addLayout(buttonRow);
    auto *right = new QVBoxLayout;
    right->addWidget(resultsLabel);
    right->addWidget(m_treeView, 1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 2);

    setTabOrder(m_startPage, m_depth);
    setTabOrder(m_depth, m_internalOnly);
    setTabOrder(m_internalOnly, m_fullReport);
    setTabOrder(m_fullReport, m_reportPath);
    setTabOrder(m_reportPath, m_browse);
    setTabOrder(m_browse, m_viewReport);
    setTabOrder(m_viewReport, m_printReport);
    setTabOrder(m_printReport, m_startButton);
    setTabOrder(m_startButton, m_stopButton);

    m_startPage->installEventFilter(this);
    m_depth->installEventFilter(this);
    m_treeView->installEventFilter(this);
    m_treeView->viewport()->installEventFilter(this);
    connect(m_startPage, &QLineEdit::returnPressed, this, [this] {
        if (m_startButton->isEnabled())
            start();
    });
    connect(m_depth, &QLineEdit::textChanged, this, &LinkCheckTab::clampDepth);
    // Toggled, not clicked: the keyboard and assistive tools tick it too.
    connect(m_fullReport, &QCheckBox::toggled, this, &LinkCheckTab::reportOptionsChanged);
    connect(m_reportPath, &QLineEdit::textChanged, this, &LinkCheckTab::reportPathChanged);
    connect(m_browse, &QToolButton::clicked, this, &LinkCheckTab::chooseReportFile);
    connect(m_startButton, &QPushButton::clicked, this, &LinkCheckTab::start);
    connect(m_stopButton, &QPushButton::clicked, this, &LinkCheckTab::stop);
    m_viewTimer = new QTimer(this);
    m_viewTimer->setSingleShot(true);
    m_viewIntervalMs = VIEW_MIN_INTERVAL_MS;
    connect(m_viewTimer, &QTimer::timeout, this, [this] {
        // A view not on screen (another sub-tab is) catches up when shown.
        if (m_treeView->isVisible())
            updateView();
    });
    connect(m_crawl, &LinkCrawl::status, this, &LinkCheckTab::showStatus);
    connect(m_tree, &LinkTree::cleared, this, [this] {
        m_treeView->clear();
        m_items.clear();
        m_changed.clear();
        m_isChanged.clear();
    });
    connect(m_tree, &LinkTree::nodeAdded, this, &LinkCheckTab::scheduleView);
    connect(m_tree, &LinkTree::nodeChanged, this, &LinkCheckTab::nodeChanged);

    QStyle *s = style();
    m_icons.insert(QStringLiteral("warning"), s->standardIcon(QStyle::SP_MessageBoxWarning));
    m_icons.insert(QStringLiteral("ok"), s->standardIcon(QStyle::SP_DialogApplyButton));
    m_icons.insert(QStringLiteral("error"), s->standardIcon(QStyle::SP_MessageBoxCritical));
    m_icons.insert(QStringLiteral("img"),
                   QIcon::fromTheme(QStringLiteral("image-x-generic"), s->standardIcon(QStyle::SP_FileIcon)));
    m_icons.insert(QStringLiteral("email"),
                   QIcon::fromTheme(QStringLiteral("mail-message"), s->standardIcon(QStyle::SP_FileDialogInfoView)));

    m_context.shutdown.join(this, [this] { stop(); }, [this] { return m_running; });
}

LinkCheckTab::~LinkCheckTab() = default;

bool LinkCheckTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_startPage) {
        // While the start page box has the focus, Enter means Start.
        if (event->type() == QEvent::FocusIn) {
            m_startButton->setDefault(true);
            QTimer::singleShot(0, m_startPage, [this] { m_startPage->setCursorPosition(m_startPage->text().size()); });
        } else if (event->type() == QEvent::FocusOut) {
            m_startButton->setDefault(false);
        }
    } else if (watched == m_depth) {
        // Entering the box selects its first character, so a digit typed
        // replaces it; leaving it empty gives 1.
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, m_depth, [this] { m_depth->setSelection(0, 1); });
        else if (event->type() == QEvent::FocusOut && m_depth->text().isEmpty())
            m_depth->setText(QStringLiteral("1"));
    } else if (watched == m_treeView && event->type() == QEvent::Show) {
        updateView();
    } else if (watched == m_treeView->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton)
            showTreeMenu(mouse->position().toPoint());
    }
    return QWidget::eventFilter(watched, event);
}

void LinkCheckTab::clampDepth()
{
    const QString text = m_depth->text();
    if (text.isEmpty())
        return;
    // A number past 5 of any size becomes 5; the depth knows no 16-bit
    // limit.
    const std::optional<double> value = depthValue(text);
    if (!value || *value < 1)
        m_depth->setText(QStringLiteral("1"));
    else if (*value > 5)
        m_depth->setText(QStringLiteral("5"));
}

void LinkCheckTab::reportOptionsChanged(bool ticked)
{
    if (ticked) {
        m_viewReport->setChecked(true);
        m_reportPath->setEnabled(true);
        CommonDialog &dialog = m_context.commonDialog;
        dialog.filter = REPORT_FILTER;
        dialog.dialogTitle = QStringLiteral("Choose a file to save this report to, or type a new name.");
        dialog.fileName = m_context.services.paths.programFolder() + QStringLiteral("/LinkCheck_report");
        m_context.services.dialogs.showSave(dialog);
        m_fileName = dialog.fileName;
        m_reportPath->setText(m_fileName);
    } else {
        m_viewReport->setChecked(false);
        m_printReport->setChecked(false);
        m_reportPath->setEnabled(false);
    }
}

void LinkCheckTab::chooseReportFile()
{
    CommonDialog &dialog = m_context.commonDialog;
    dialog.filter = REPORT_FILTER;
    dialog.dialogTitle = QStringLiteral("Select the file and location you wish to save this report.");
    dialog.fileName.clear();
    m_context.services.dialogs.showSave(dialog);
    if (dialog.fileName.isEmpty())
        return;
    m_fileName = dialog.fileName;
    m_reportPath->setEnabled(true);
    if (!m_fullReport->isChecked()) {
        // Ticking the box asks for the file once more, as its own click
        // does; the second choice is the one kept.
        m_fullReport->setChecked(true);
    }
    m_reportPath->setText(m_fileName);
}

void LinkCheckTab::reportPathChanged(const QString &path)
{
    m_fullReport->setEnabled(!path.isEmpty());
}

void LinkCheckTab::stop()
{
    m_crawl->stop();
    // Closing the program while the run's last box is open: the box goes
    // with the run.
    if (m_context.shutdown.requested() && m_running && !m_crawl->running()) {
        m_run.reset();
        m_running = false;
        idle();
    }
}

void LinkCheckTab::idle()
{
    updateView();
    m_statusPending = false;
    m_status->clear();
    m_startButton->setEnabled(true);
    m_stopButton->setEnabled(false);
}

void LinkCheckTab::start()
{
    if (m_context.shutdown.requested())
        return;
    if (m_running) {
        // Start is enabled again once the crawl is over, while the run's
        // closing message may still be open: a new run takes its place.
        if (!m_startButton->isEnabled() || m_crawl->running())
            return;
        m_run.reset();
        m_running = false;
    }
    const QString url = m_startPage->text();
    if (url.isEmpty() || url == QLatin1String("http://")) {
        m_context.services.dialogs.message(QStringLiteral("You must enter a valid URL for Link Checker to proceed."),
                                           MsgButtons::Ok, MsgIcon::Information, QStringLiteral("Error"));
        m_startPage->setText(QStringLiteral("http://"));
        m_startPage->setFocus();
        return;
    }

    // The desktop's picture for HTML files marks the start page; the first
    // Start's picture stays for the program's lifetime.
    if (!m_icons.contains(QStringLiteral("htmlfile"))) {
        const QMimeType html = QMimeDatabase().mimeTypeForName(QStringLiteral("text/html"));
        QIcon icon = QIcon::fromTheme(html.iconName(), QIcon::fromTheme(html.genericIconName()));
        if (icon.isNull())
            icon = style()->standardIcon(QStyle::SP_FileIcon);
        m_icons.insert(QStringLiteral("htmlfile"), icon);
    }
    m_picture32->setPixmap(m_icons.value(QStringLiteral("htmlfile")).pixmap(32, 32));
    m_picture16->setPixmap(m_icons.value(QStringLiteral("htmlfile")).pixmap(16, 16));

    m_running = true;
    m_run = checkLinks(url);
    m_run.start([this] { m_running = false; });
}

Task<> LinkCheckTab::checkLinks(QString startUrl)
{
    const Services &services = m_context.services;
    DialogService &dialogs = services.dialogs;
    const QString reportPath = m_reportPath->text();
    std::unique_ptr<LinkReport> report;
    if (m_fullReport->isChecked() && !reportPath.isEmpty()) {
        report = std::make_unique<LinkReport>(services);
        if (const ReportError e = report->begin(reportPath, startUrl)) {
            // Before the run starts: nothing else waits on this box.
            dialogs.message(QString::number(e.number) + QStringLiteral("  ") + e.description);
            co_return;
        }
    }

    LinkCrawl::Settings settings;
    settings.startUrl = startUrl;
    settings.depth = int(qBound(1.0, depthValue(m_depth->text()).value_or(1), 5.0));
    settings.internalOnly = m_internalOnly->isChecked();
    const Endpoints &endpoints = services.endpoints;
    settings.connections = qBound(1, endpoints.number(QStringLiteral("Network"), QStringLiteral("LinkCheckConnections"), 8), 64);
    settings.connectionsPerHost =
        qBound(1, endpoints.number(QStringLiteral("Network"), QStringLiteral("LinkCheckConnectionsPerHost"), 8), 64);
    settings.request.userAgent = USER_AGENT;
    settings.request.connectTimeout = endpoints.connectTimeout();
    settings.request.stallTimeout = endpoints.stallTimeout();
    settings.request.pageLimit = endpoints.pageLimit();

    bool proxyOk = true;
    const ProxySettings proxy = ProxySettings::read(services.appSettings);
    if (proxy.enabled()) {
        settings.request.proxyServer = proxy.server;
        settings.request.proxyPort = proxy.port.trimmed().toInt(&proxyOk);
    }

    settings.request.timeLimit = endpoints.requestTimeLimit();

    LinkCrawl::End end = LinkCrawl::End::Finished;
    m_startButton->setEnabled(false);
    m_stopButton->setEnabled(true);
    if (proxyOk) {
        const WaitCursor wait;
        m_crawl->start(settings);
        const auto ended = co_await signalOf(m_crawl, &LinkCrawl::finished);
        if (!ended)
            co_return;
        end = std::get<0>(*ended);
        // The whole tree is in the view before the run's closing steps.
        updateView();
    } else {
        co_await dialogs.ask(QStringLiteral("Tarnwick has encountered a critical error with the server process. "
                                            "Error 13, Type mismatch"),
                             MsgButtons::Ok, MsgIcon::Critical);
    }
    // Closing the program: no report replaced, nothing shown or opened.
    if (m_context.shutdown.requested()) {
        idle();
        co_return;
    }
    if (end == LinkCrawl::End::StartUnreachable) {
        // Nothing was checked: the earlier report stays as it was.
        report.reset();
        idle();
        const HttpError e = m_crawl->startError();
        co_await dialogs.ask(QStringLiteral("Tarnwick encountered the following error: ") + QString::number(e.number)
                                 + QStringLiteral(", ") + e.description + QStringLiteral(". Please try again."),
                             MsgButtons::Ok, MsgIcon::Information);
        co_return;
    }

    if (report) {
        if (const ReportError e = report->finish(*m_tree, m_crawl->missingTitles()))
            co_await dialogs.ask(QString::number(e.number) + QStringLiteral("  ") + e.description);
        if (m_context.shutdown.requested()) {
            idle();
            co_return;
        }
    }
    const QString path = m_reportPath->text();
    if (m_fullReport->isChecked() && !path.isEmpty() && QFileInfo::exists(path))
        ReportTemplate::ShowReport(services.shell, path, m_viewReport->isChecked(), m_printReport->isChecked());
    idle();

    // One message for every page or image that could not be reached, not
    // one box each; each node says why in the tree and in the report.
    const QList<LinkCrawl::Unreachable> failed = m_crawl->unreachable();
    if (!failed.isEmpty() && !m_context.shutdown.requested()) {
        co_await dialogs.ask(QStringLiteral("Tarnwick was unable to connect to %1 of the pages and images checked, "
                                            "which are marked as errors. The first was %2: %3")
                                 .arg(failed.size())
                                 .arg(failed.first().url, failed.first().reason),
                             MsgButtons::Ok, MsgIcon::Information);
    }
}

QIcon LinkCheckTab::iconFor(const QString &image) const
{
    return m_icons.value(image);
}

void LinkCheckTab::nodeChanged(int index)
{
    // A node not in the view yet goes in as it is then.
    if (index >= 1 && index <= m_items.size() && !m_isChanged.at(index - 1)) {
        m_isChanged[index - 1] = true;
        m_changed.append(index);
    }
    scheduleView();
}

void LinkCheckTab::showStatus(const QString &text)
{
    m_statusText = text;
    m_statusPending = true;
    scheduleView();
}

void LinkCheckTab::scheduleView()
{
    if (!m_viewTimer->isActive())
        m_viewTimer->start(m_viewIntervalMs);
}

void LinkCheckTab::updateView()
{
    m_viewTimer->stop();
    if (m_statusPending) {
        m_statusPending = false;
        m_status->setText(m_statusText);
    }
    const int shown = int(m_items.size());
    const int count = m_tree->count();
    if (count == shown && m_changed.isEmpty())
        return;
    QElapsedTimer cost;
    cost.start();
    auto *view = static_cast<ResultView *>(m_treeView);
    view->holdLayout();

    // The new nodes, built off the view. A node whose parent is new as
    // well goes under it there; the others are gathered by parent, each
    // parent's in the order added, which is the order of its children.
    QList<QTreeWidgetItem *> top;
    QList<QTreeWidgetItem *> parents;
    QHash<QTreeWidgetItem *, QList<QTreeWidgetItem *>> children;
    QList<QTreeWidgetItem *> expand;
    m_items.reserve(count);
    for (int index = shown + 1; index <= count; ++index) {
        const LinkNode &node = m_tree->node(index);
        auto *item = new QTreeWidgetItem;
        item->setText(0, node.text);
        item->setIcon(0, iconFor(node.image));
        item->setData(0, ROLE_IMAGE, node.image);
        item->setData(0, ROLE_KEY, node.key);
        if (!node.reason.isEmpty())
            item->setToolTip(0, node.reason);
        if (node.parent > 0 && node.parent <= m_items.size()) {
            QTreeWidgetItem *parent = m_items.at(node.parent - 1);
            if (node.parent > shown) {
                if (parent->childCount() == 0)
                    expand.append(parent);
                parent->addChild(item);
            } else {
                auto it = children.find(parent);
                if (it == children.end()) {
                    parents.append(parent);
                    it = children.insert(parent, {});
                }
                it->append(item);
            }
        } else {
            top.append(item);
        }
        m_items.append(item);
    }
    m_isChanged.resize(m_items.size(), false);
    if (!top.isEmpty())
        m_treeView->addTopLevelItems(top);
    for (QTreeWidgetItem *parent : std::as_const(parents))
        parent->addChildren(children.value(parent));
    // Every page that has nodes under it shows them, as each addition
    // does; one that was closed opens again when more come.
    for (QTreeWidgetItem *parent : std::as_const(parents))
        parent->setExpanded(true);
    for (QTreeWidgetItem *parent : std::as_const(expand))
        parent->setExpanded(true);

    for (const int index : std::as_const(m_changed)) {
        m_isChanged[index - 1] = false;
        const LinkNode &node = m_tree->node(index);
        QTreeWidgetItem *item = m_items.at(index - 1);
        if (item->text(0) != node.text)
            item->setText(0, node.text);
        if (item->data(0, ROLE_IMAGE).toString() != node.image) {
            item->setIcon(0, iconFor(node.image));
            item->setData(0, ROLE_IMAGE, node.image);
        }
        if (item->toolTip(0) != node.reason)
            item->setToolTip(0, node.reason);
    }
    m_changed.clear();

    if (m_treeView->isVisible())
        m_treeView->doItemsLayout();
    m_viewIntervalMs = int(qBound(qint64(VIEW_MIN_INTERVAL_MS), cost.elapsed() * VIEW_SHARE,
                                  qint64(VIEW_MAX_INTERVAL_MS)));
}

void LinkCheckTab::showTreeMenu(const QPoint &at)
{
    QTreeWidgetItem *item = m_treeView->currentItem();
    if (!item)
        return;
    const QString image = item->data(0, ROLE_IMAGE).toString();
    const QString text = item->text(0);
    const QString key = item->data(0, ROLE_KEY).toString();
    PopupMenu &menu = m_context.menus;
    QWidget *owner = menu.owner();
    const QPoint point = owner ? m_treeView->viewport()->mapTo(owner, at) : at;
    ShellService &shell = m_context.services.shell;

    if (image == QLatin1String("email")) {
        if (!menu.Restore(QStringLiteral("TreeMnu")))
            return;
        menu.ItemOff(2, false);
        menu.SetItemCaption(3, QStringLiteral("Send mail to ") + text);
        const int chosen = menu.ShowPopupMenu(point.x(), point.y());
        if (chosen >= 1 && menu.ItemKey(chosen) == QLatin1String("sendmail")) {
            // The address ends at the first blank, before any "(Multiple
            // Instances)"; only a mail address goes to the mail program.
            const QString address = text.section(u' ', 0, 0, QString::SectionSkipEmpty);
            if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
                shell.OpenWithShell(address, SHOW_NO_ACTIVATE, {}, {}, {});
        }
        m_context.setCaption(PRODUCT);
    } else if (text.contains(QLatin1String(".htm"), Qt::CaseInsensitive)) {
        if (!menu.Restore(QStringLiteral("TreeMnu")))
            return;
        menu.ItemOff(3, false);
        menu.SetItemCaption(2, QStringLiteral("Go to ") + text);
        const int chosen = menu.ShowPopupMenu(point.x(), point.y());
        if (chosen >= 1 && menu.ItemKey(chosen) == QLatin1String("gotourl")) {
            QString target = key;
            target.remove(QStringLiteral("FILE:"), Qt::CaseInsensitive);
            // Only web addresses go to the browser.
            if (isWebAddress(target))
                shell.OpenWithShell(target.trimmed(), SHOW_NO_ACTIVATE, {}, {}, {});
        }
        m_context.setCaption(PRODUCT);
    }
}
