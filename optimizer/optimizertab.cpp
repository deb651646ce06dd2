/*
 * Builds the optimizer tab, turns its boxes into the input of one run, and shows the rows, status
 * and progress that run signals back. Compare checks the input and starts the run, or stops one
 * that is working; after that, control returns to the tab through the signals connected in
 * makeRun(). Rows are kept twice: the tree owns the items and shows them in sorted order, while
 * m_items holds the same pointers in the order they arrived, which is how the run numbers them.
 * The two must therefore be cleared together.
 */
#include "optimizer/optimizertab.h"

#include "frame/framebuttons.h"
#include "frame/toolcontext.h"
#include "optimizer/optimizerrun.h"
#include "optimizer/searchterm.h"
#include "platform/dialogservice.h"
#include "platform/popupmenu.h"
#include "platform/shellservice.h"
#include "promotion/positionflags.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString DESCRIPTION = QStringLiteral(
    "Enter a search term which will be used with your selected search engine. The Optimizer will then capture the "
    "most popular competitive pages, and analyze the frequency of your chosen search term within each. Together "
    "with the Analyzer, you can use this technique to tailor your page to exactly match the current successfull "
    "results from each main search engine.");
const QString COMPARE = QStringLiteral("Compare");
const QString STOP = QStringLiteral("Stop");
const QString RESULT_MENU = QStringLiteral("Opt");

// The order matters: it matches the header labels in buildControls(), and ResultItem compares by
// number from BodyColumn onwards. A new text column belongs before BodyColumn, a new count column
// after it; ColumnCount stays last, since it sizes the tree.
enum Column { TermColumn, PageColumn, EngineColumn, BodyColumn, ShareColumn, TitleColumn, KeywordsColumn,
              DescriptionColumn, HeadingsColumn, AltColumn, ColumnCount };

// The menu opens below and right of the pointer; the offsets were given
// in twips (180, 550), at 15 twips to the pixel.
constexpr int MENU_OFFSET_X = 180 / 15;
// Integer division drops the fraction: 550 / 15 gives 36 pixels, and 180 / 15 gives exactly 12.
constexpr int MENU_OFFSET_Y = 550 / 15;

// Count columns sort by their numbers, an empty cell lowest; the others
// by their text.
class ResultItem final : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // Sorting calls this for pairs of items, and the column comes from the tree, so an item
    // outside a tree falls back to column 0. As text "10" would come before "9", hence the
    // conversion. toInt() gives 0 for a blank cell and for "not measured" alike, so both rank
    // below a count of 1.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column >= BodyColumn)
            return text(column).toInt() < other.text(column).toInt();
        return text(column) < other.text(column);
    }
};

// A count of zero becomes a blank cell, so the places where the term was found stand out in the
// list.
QString countText(int count)
{
    return count > 0 ? QString::number(count) : QString();
}

} // namespace

OptimizerTab::OptimizerTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_ownFlags(std::make_unique<PositionFlags>())
{
    setObjectName(QStringLiteral("Optimizer"));
    // The controls come first because makeRun() connects the run's signals straight to them.
    buildControls();
    makeRun(*m_ownFlags);
    // Closing the program mid-run ends the run first; the window waits
    // until it has.
    m_context.shutdown.join(this, [this] { shutdown(); }, [this] { return running(); });
}

// The run is ended in the destructor's body, while the flags and widgets it may still reach exist.
// As a child object it would otherwise be deleted by the base class, after the tab's own members
// have gone.
OptimizerTab::~OptimizerTab()
{
    // A tab closed mid-run ends the run with it.
    shutdown();
}

// The run is a child of the tab and serves one Compare after another. The flags are passed by
// reference, so they have to outlive their use by the run; the tab's own set does so until
// setPositionFlags() puts another in its place.
void OptimizerTab::makeRun(PositionFlags &flags)
{
    m_run = new OptimizerRun(m_context, flags, this);
    connect(m_run, &OptimizerRun::rowsCleared, this, [this] {
        // Clearing the tree deletes its items, so the pointers in m_items would dangle if they
        // were kept.
        m_results->clear();
        m_items.clear();
    });
    connect(m_run, &OptimizerRun::rowAdded, this, &OptimizerTab::addRow);
    // The index counts rows in the order they were added, not as they stand on screen. After a
    // sort, row 0 may be shown last, and m_items still finds it; an index outside the list is
    // ignored.
    connect(m_run, &OptimizerRun::rowChanged, this, [this](int index, const ResultRow &row) {
        if (index >= 0 && index < m_items.size())
            showRow(m_items.at(index), row);
    });
    connect(m_run, &OptimizerRun::statusText, m_status, &QLabel::setText);
    connect(m_run, &OptimizerRun::progressVisible, m_progress, &QProgressBar::setVisible);
    // A progress bar ignores a value outside its range, so 130 would leave the bar where it was;
    // bounded, it shows as 100.
    connect(m_run, &OptimizerRun::progressValue, this, [this](int value) { m_progress->setValue(qBound(0, value, 100)); });
    // NoUpdate moves the current row without touching the selection. The selection is the user's
    // choice of engines, so showing which engine is being asked must not change it.
    connect(m_run, &OptimizerRun::engineSelected, this, [this](int index) { m_engines->setCurrentRow(index, QItemSelectionModel::NoUpdate); });
    connect(m_run, &OptimizerRun::busyChanged, this, [this](bool busy) {
        m_compare->setText(busy ? STOP : COMPARE);
        // The hourglass over this tab only: the other tabs stay usable
        // while the run goes on.
        if (busy)
            setCursor(Qt::WaitCursor);
        else
            unsetCursor();
    });
}

// Call this between runs, as the run takes new flags only while it is idle. The caller keeps
// ownership and must keep the flags alive for as long as the run uses them.
void OptimizerTab::setPositionFlags(PositionFlags &flags)
{
    m_run->setFlags(flags);
}

void OptimizerTab::buildControls()
{
    auto *frame = new QGroupBox(QStringLiteral("Optimize your page by comparing your file to other successfull pages"), this);
    frame->setObjectName(QStringLiteral("Frame14(2)"));

    auto *description = new QLabel(DESCRIPTION, frame);
    description->setWordWrap(true);
    m_term = new QLineEdit(frame);
    m_term->setObjectName(QStringLiteral("Text32"));
    m_term->setToolTip(QStringLiteral("Search term"));
    description->setBuddy(m_term);

    auto *pageLabel = new QLabel(QStringLiteral("Enter the location of your page."), frame);
    m_page = new QLineEdit(QStringLiteral("http://"), frame);
    m_page->setObjectName(QStringLiteral("Text33"));
    pageLabel->setBuddy(m_page);
    auto *pageNote = new QLabel(QStringLiteral("(Include http:// if this page should be retrieved from the web)"), frame);

    m_browse = new QToolButton(frame);
    m_browse->setObjectName(QStringLiteral("Command38"));
    m_browse->setToolTip(QStringLiteral("Browse your hard disk"));
    m_browse->setAccessibleName(QStringLiteral("Browse your hard disk"));
    m_browse->setText(QStringLiteral("..."));

    auto *enginesLabel = new QLabel(QStringLiteral("Search &engines:"), frame);
    m_engines = new QListWidget(frame);
    m_engines->setObjectName(QStringLiteral("List1"));
    // Each click toggles one entry and leaves the others, so the selection serves as a set of
    // ticks; start() reads it as such.
    m_engines->setSelectionMode(QAbstractItemView::MultiSelection);
    enginesLabel->setBuddy(m_engines);

    m_compare = new QPushButton(COMPARE, frame);
    m_compare->setObjectName(QStringLiteral("Command39"));
    // The button becomes the default through the page box's focus alone, see eventFilter(); with
    // auto-default on, a dialog could make it the default at other times.
    m_compare->setAutoDefault(false);

    m_view = new QCheckBox(QStringLiteral("View results in browser"), frame);
    m_view->setObjectName(QStringLiteral("Check26"));
    m_print = new QCheckBox(QStringLiteral("Print results immediately"), frame);
    m_print->setObjectName(QStringLiteral("Check25"));

    m_results = new QTreeWidget(this);
    m_results->setObjectName(QStringLiteral("ListView5"));
    m_results->setRootIsDecorated(false);
    m_results->setUniformRowHeights(true);
    m_results->setColumnCount(ColumnCount);
    m_results->setHeaderLabels({QStringLiteral("Search Term"), QStringLiteral("Page"), QStringLiteral("Search Engine"),
                                QStringLiteral("Body"), QStringLiteral("%"), QStringLiteral("Title"),
                                QStringLiteral("Keywords"), QStringLiteral("Description"), QStringLiteral("Headings"),
                                QStringLiteral("ALT")});
    m_results->setAccessibleName(QStringLiteral("Optimization results"));
    m_results->header()->setSectionsClickable(true);
    // The term, the page's address and the engine need room; the counts
    // little.
    m_results->setColumnWidth(TermColumn, 160);
    m_results->setColumnWidth(PageColumn, 300);
    m_results->setColumnWidth(EngineColumn, 210);
    for (int column = BodyColumn; column < ColumnCount; ++column)
        m_results->setColumnWidth(column, 80);
    // The arrow stays hidden until a header is clicked, because rows first appear in the order the
    // run adds them.
    m_results->header()->setSortIndicatorShown(false);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("optSTATUS"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar4"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_progress->hide();

    auto *pageRow = new QHBoxLayout;
    pageRow->addWidget(m_page, 1);
    pageRow->addWidget(m_browse);
    pageRow->addWidget(FrameButtons::create(FrameButtons::Group::OpenInBrowser, 2, frame));
    pageRow->addWidget(FrameButtons::create(FrameButtons::Group::FileMenu, 5, frame));

    auto *reportRow = new QHBoxLayout;
    reportRow->addWidget(FrameButtons::create(FrameButtons::Group::EditReportConfiguration, 4, frame));
    reportRow->addWidget(m_view);
    reportRow->addWidget(m_print);
    reportRow->addStretch();
    reportRow->addWidget(FrameButtons::create(FrameButtons::Group::LaunchScheduler, 1, frame));
    reportRow->addWidget(m_compare);

    auto *grid = new QGridLayout(frame);
    grid->addWidget(description, 0, 0);
    grid->addWidget(m_term, 1, 0);
    grid->addWidget(pageLabel, 2, 0);
    grid->addLayout(pageRow, 3, 0);
    grid->addWidget(pageNote, 4, 0);
    grid->addLayout(reportRow, 5, 0);
    grid->addWidget(enginesLabel, 0, 1);
    // The list spans rows 1 to 5, beside everything on the left from the term box down to the
    // report row. A row added on the left needs a larger span here.
    grid->addWidget(m_engines, 1, 1, 5, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);

    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_progress, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(m_results, 1);
    layout->addLayout(statusRow);

    connect(m_compare, &QPushButton::clicked, this, &OptimizerTab::compare);
    connect(m_browse, &QToolButton::clicked, this, &OptimizerTab::browse);
    connect(m_results->header(), &QHeaderView::sectionClicked, this, &OptimizerTab::sortBy);
    // Enter in the page box presses Compare while the box has the focus.
    m_page->installEventFilter(this);
    connect(m_page, &QLineEdit::returnPressed, this, [this] {
        if (m_compare->isDefault())
            m_compare->click();
    });
    // Mouse events over the rows go to the tree's viewport, not to the tree itself, so the filter
    // for the right button has to sit there.
    m_results->viewport()->installEventFilter(this);
}

// Watches the page box for focus and the result list for right clicks. The events are only
// observed: the base class's answer is returned, so both widgets still handle them as usual.
bool OptimizerTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page) {
        if (event->type() == QEvent::FocusIn)
            m_compare->setDefault(true);
        else if (event->type() == QEvent::FocusOut)
            m_compare->setDefault(false);
    } else if (watched == m_results->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton)
            resultMenu(mouse->position().toPoint());
    }
    return QWidget::eventFilter(watched, event);
}

bool OptimizerTab::running() const
{
    return m_run->isRunning();
}

// Reached from the program's shutdown and from the destructor. Once the run has ended, a further
// call does nothing.
void OptimizerTab::shutdown()
{
    if (m_run && m_run->isRunning())
        m_run->shutdown();
}

// One button both starts and stops. Stopping is a request: the caption goes back to Compare when
// the run reports that it is no longer busy, not here.
void OptimizerTab::compare()
{
    if (m_run->isRunning()) {
        m_run->stop();
        return;
    }
    start();
}

void OptimizerTab::start()
{
    // This check comes before the lists are cleared, so a click while the program is closing
    // leaves the last results on screen.
    if (m_context.shutdown.requested())
        return;
    m_results->clear();
    m_items.clear();
    // New rows arrive unsorted again. The direction is not reset, so the first header click after
    // this sorts in the direction last used.
    m_sorted = false;
    m_results->header()->setSortIndicatorShown(false);

    m_term->setText(m_term->text().toLower());
    OptimizerRun::Input input;
    int ticked = 0;
    // Every engine is passed on, ticked or not, so that an index in the input equals the row in
    // the list. With rows 0 and 2 ticked, the run reports 2 for the second engine, and
    // engineSelected highlights the right entry.
    for (int i = 0; i < m_engines->count(); ++i) {
        const QListWidgetItem *item = m_engines->item(i);
        input.engines.append({item->text(), item->isSelected()});
        ticked += item->isSelected() ? 1 : 0;
    }
    input.termBox = m_term->text();
    input.pageLocation = m_page->text();
    input.view = m_view->isChecked();
    input.print = m_print->isChecked();

    DialogService &dialogs = m_context.services.dialogs;
    // The checks run in the order engine, page, term, and the first that fails shows its message,
    // moves the focus to its control and ends the start. The old results are already gone by then.
    if (ticked == 0) {
        dialogs.message(QStringLiteral("You must select at least one search engine to continue."), MsgButtons::Ok,
                        MsgIcon::Information);
        if (m_engines->count() > 0)
            m_engines->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        m_engines->setFocus();
        return;
    }
    if (input.pageLocation.isEmpty()) {
        dialogs.message(QStringLiteral("You must enter a file with which to compare results."), MsgButtons::Ok,
                        MsgIcon::Information);
        m_page->setFocus();
        return;
    }
    if (!SearchTerm::hasWord(input.termBox)) {
        dialogs.message(QStringLiteral("You must enter a search term."), MsgButtons::Ok, MsgIcon::Information);
        m_term->setFocus();
        return;
    }
    // The result can be ignored: the cases in which the run refuses to start have been ruled out
    // here and in compare().
    m_run->start(input);
}

void OptimizerTab::browse()
{
    // The dialog object belongs to the shared context and may hold another user's settings, so the
    // filter, title and file name are set anew each time.
    CommonDialog &dialog = m_context.commonDialog;
    dialog.filter = QStringLiteral("HTML files (*.htm; *.html)|*.htm; *.html");
    dialog.dialogTitle = QStringLiteral("Choose a your file.");
    dialog.fileName.clear();
    if (m_context.services.dialogs.showOpen(dialog) && !dialog.fileName.isEmpty())
        m_page->setText(dialog.fileName);
}

void OptimizerTab::addRow(const ResultRow &row)
{
    auto *item = new ResultItem;
    showRow(item, row);
    m_items.append(item);
    m_results->addTopLevelItem(item);
    // The tree's automatic sorting is never switched on, so a new row lands at the end. Once the
    // user has chosen a column, each arriving row is sorted into place here.
    if (m_sorted)
        m_results->sortItems(m_sortColumn, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Fills a new row and refreshes a changed one, so each cell it handles is written every time,
// blanks included; otherwise a "not measured" from an earlier state would remain.
void OptimizerTab::showRow(QTreeWidgetItem *item, const ResultRow &row)
{
    item->setText(TermColumn, row.term);
    item->setText(PageColumn, row.page);
    item->setText(EngineColumn, row.engine);
    item->setText(BodyColumn, row.notMeasured ? QStringLiteral("not measured") : countText(row.counts.body));
    item->setText(TitleColumn, countText(row.counts.title));
    item->setText(KeywordsColumn, countText(row.counts.keywords));
    item->setText(DescriptionColumn, countText(row.counts.description));
    item->setText(HeadingsColumn, countText(row.counts.headings));
    item->setText(AltColumn, countText(row.counts.alt));
}

// Starting from ascending, a click on Title sorts ascending, a second click sorts descending, and
// a click on Body then sorts that column descending too.
void OptimizerTab::sortBy(int column)
{
    // The same column again flips the order; another keeps it.
    if (m_sorted && column == m_sortColumn)
        m_descending = !m_descending;
    m_sortColumn = column;
    m_sorted = true;
    const Qt::SortOrder order = m_descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_results->sortItems(column, order);
    m_results->header()->setSortIndicator(column, order);
    m_results->header()->setSortIndicatorShown(true);
}

void OptimizerTab::resultMenu(const QPoint &pointer)
{
    if (m_results->topLevelItemCount() == 0)
        return;
    PopupMenu &menu = m_context.menus;
    menu.Restore(RESULT_MENU);
    // The pointer is relative to the viewport and the menu wants window coordinates. A click that
    // maps to (100, 200) in the window opens the menu at (112, 236). If the menu belongs to
    // another window, the point is converted once more by way of the screen.
    QPoint at = m_results->viewport()->mapTo(window(), pointer) + QPoint(MENU_OFFSET_X, MENU_OFFSET_Y);
    if (menu.owner() && menu.owner() != window())
        at = menu.owner()->mapFromGlobal(window()->mapToGlobal(at));
    const int chosen = menu.ShowPopupMenu(at.x(), at.y(), 0, 0, 0, 0, 0);
    // A result below 1 means nothing was chosen, and it must be tested before the key is looked
    // up.
    if (chosen < 1 || menu.ItemKey(chosen) != QLatin1String("View"))
        return;
    const QList<QTreeWidgetItem *> selected = m_results->selectedItems();
    if (selected.isEmpty())
        return;
    // The first selected row from the top, in the order shown.
    QTreeWidgetItem *first = selected.first();
    for (QTreeWidgetItem *item : selected) {
        if (m_results->indexOfTopLevelItem(item) < m_results->indexOfTopLevelItem(first))
            first = item;
    }
    // Only a web address or a file of the user's goes to the desktop: a
    // row without a page ("No results") opens nothing.
    const QString page = first->text(PageColumn).trimmed();
    const QUrl url(page);
    const QString scheme = url.scheme().toLower();
    // A path such as C:\page.htm has no web scheme and so must exist as a file; a folder or a
    // missing file opens nothing.
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) || QFileInfo(page).isFile())
        m_context.services.shell.OpenWithShell(page, 4, {}, {}, {});
}
