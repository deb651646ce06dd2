/*
 * Builds the page-weight tab and turns the signals of its TuneUpRun into rows, sizes, times and
 * totals. start() checks the address, empties the list and starts the run; each file listed then
 * becomes a row, each size fills one, and downloads that end without an error bring the times and
 * totals. The list's size cells are the data for both calculations, so changing a speed needs no
 * new download. m_rows keeps the rows in the run's order, because the visible list may be sorted
 * another way.
 */
#include "servertools/tuneuptab.h"

#include "frame/framebuttons.h"
#include "frame/toolcontext.h"
#include "servertools/tuneuptimes.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int COL_FILE = 0;
constexpr int COL_SIZE = 1;
constexpr int COL_TIME = 2;

// Tells a weighed row from the others: "2048" converts, while "Unknown" and an empty cell do not.
bool isNumber(const QString &cell)
{
    bool ok = false;
    cell.toLongLong(&ok);
    return ok;
}

// Sizes and times sort as numbers; cells without one ("Unknown", empty)
// come before every number.
class FileRow final : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem &other) const override
    {
        // A row outside a tree has no sort column and is compared by its file name.
        const int column = treeWidget() ? treeWidget()->sortColumn() : COL_FILE;
        if (column != COL_SIZE && column != COL_TIME)
            return QTreeWidgetItem::operator<(other);
        const auto value = [column](const QTreeWidgetItem &row) {
            bool ok = false;
            const double v = row.text(column).toDouble(&ok);
            return ok ? v : -1.0;
        };
        // As text "10000" would come before "900"; as numbers 900 is first. Two cells without a
        // number are both -1, so neither is less than the other, as sorting requires.
        return value(*this) < value(other);
    }
};

} // namespace

TuneUpTab::TuneUpTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_run(new TuneUpRun(
          context.services, [this](const QString &text) { m_context.setCaption(text); }, this))
{
    setObjectName(QStringLiteral("TuneUpTab"));
    m_run->http().setObjectName(QStringLiteral("HTTP7"));
    m_context.prepareHttp(m_run->http());
    // The slots run inside the emit, and the run appends to files() before it emits, so the index
    // is valid when they read it.
    connect(m_run, &TuneUpRun::fileListed, this, &TuneUpTab::onFileListed);
    connect(m_run, &TuneUpRun::sizeKnown, this, &TuneUpTab::onSizeKnown);
    connect(m_run, &TuneUpRun::downloadsOver, this, &TuneUpTab::onDownloadsOver);
    connect(m_run, &TuneUpRun::finished, this, &TuneUpTab::onFinished);

    auto *intro = new QLabel(
        QStringLiteral("Use the 'Tune Up' feature to calculate the overall 'weight' of a page and all it's image "
                       "dependencies. This will help you spot potential problem pages within your site that may need "
                       "additional work to bring them within an acceptable load speed. Simply enter your URL in the "
                       "box below, and press the Start button."),
        this);
    intro->setWordWrap(true);

    m_page = new QLineEdit(QStringLiteral("http://"), this);
    m_page->setObjectName(QStringLiteral("Text18"));
    m_page->setAccessibleName(QStringLiteral("Page URL"));
    m_start = new QPushButton(QStringLiteral("Start"), this);
    m_start->setObjectName(QStringLiteral("Command11"));
    // Only eventFilter() decides when Start is the default button; with auto-default on, a dialog
    // would also make it so whenever it took the focus.
    m_start->setAutoDefault(false);

    auto *speedLabel = new QLabel(QStringLiteral("Show file times for modem speeds of "), this);
    speedLabel->setObjectName(QStringLiteral("Label32"));
    m_speed = new QComboBox(this);
    m_speed->setObjectName(QStringLiteral("Combo2"));
    // The item's text, not its index, goes to TuneUpTimes::fileTime(), so a new wording must be
    // one that function can read.
    m_speed->addItems({QStringLiteral("14.4 kbps"), QStringLiteral("28.8 kbps"), QStringLiteral("33.6 kbps"),
                       QStringLiteral("56 kbps"), QStringLiteral("64 kbps"), QStringLiteral("128 kbps")});
    speedLabel->setBuddy(m_speed);

    m_files = new QTreeWidget(this);
    m_files->setObjectName(QStringLiteral("ListView7"));
    m_files->setRootIsDecorated(false);
    m_files->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Size"), QStringLiteral("Time")});
    m_files->setAccessibleName(QStringLiteral("Page files"));
    // Without this the header sends no sectionClicked, and sortByColumn() would not be called.
    m_files->header()->setSectionsClickable(true);
    // The addresses take the room; sizes and times are short.
    m_files->header()->setStretchLastSection(false);
    m_files->header()->setSectionResizeMode(COL_FILE, QHeaderView::Stretch);
    // Room for ten digits in the current font, with 16 pixels to spare.
    m_files->setColumnWidth(COL_SIZE, m_files->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 16);
    m_files->setColumnWidth(COL_TIME, m_files->fontMetrics().horizontalAdvance(QStringLiteral("00000.0")) + 16);

    m_results = new QGroupBox(QStringLiteral("Total Page Results"), this);
    m_results->setObjectName(QStringLiteral("Frame14(2)"));
    m_percentage = new QComboBox(m_results);
    m_percentage->setObjectName(QStringLiteral("Combo3"));
    // The steps are uneven, five points down to 70% and ten after it, so the share cannot be
    // worked out from the index: index 7 is 60%, not 65%.
    m_percentage->addItems({QStringLiteral("100% of quoted speed"), QStringLiteral("95% of quoted speed"),
                            QStringLiteral("90% of quoted speed"), QStringLiteral("85% of quoted speed"),
                            QStringLiteral("80% of quoted speed"), QStringLiteral("75% of quoted speed"),
                            QStringLiteral("70% of quoted speed"), QStringLiteral("60% of quoted speed"),
                            QStringLiteral("50% of quoted speed")});
    m_percentage->setAccessibleName(QStringLiteral("Real speed"));
    auto *explanation = new QLabel(
        QStringLiteral("Few modems can deliver pages at the exact speed they quote due to network bandwidth and "
                       "generally slow connections. If you wish, you can select a 'real' speed from the drop-down "
                       "box."),
        m_results);
    explanation->setWordWrap(true);

    auto *resultsLayout = new QVBoxLayout(m_results);
    resultsLayout->addWidget(m_percentage);
    resultsLayout->addWidget(explanation);
    // Label i belongs to SPEEDS[i] here, in start() and in recalculateLoadLines(), so SPEEDS needs
    // at least as many entries as m_loadLines.
    for (size_t i = 0; i < m_loadLines.size(); ++i) {
        m_loadLines[i] = new QLabel(QString::fromLatin1(TuneUpTimes::SPEEDS[i].prefix), m_results);
        m_loadLines[i]->setObjectName(QStringLiteral("Label30(%1)").arg(i));
        resultsLayout->addWidget(m_loadLines[i]);
    }
    resultsLayout->addStretch();

    auto *pageRow = new QHBoxLayout;
    pageRow->addWidget(m_page, 1);
    pageRow->addWidget(m_start);
    pageRow->addWidget(FrameButtons::create(FrameButtons::Group::OpenInBrowser, 4, this));
    auto *speedRow = new QHBoxLayout;
    speedRow->addWidget(speedLabel);
    speedRow->addWidget(m_speed);
    speedRow->addStretch();
    auto *body = new QHBoxLayout;
    body->addWidget(m_files, 2);
    body->addWidget(m_results, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(pageRow);
    layout->addLayout(speedRow);
    layout->addLayout(body, 1);

    m_page->installEventFilter(this);
    // A default button works only in a dialog; in the tab, Enter in the
    // page box is wired to Start itself.
    connect(m_page, &QLineEdit::returnPressed, this, &TuneUpTab::start);
    connect(m_start, &QPushButton::clicked, this, &TuneUpTab::start);
    // Connected after both boxes are filled: the first item added to an empty combo box already
    // changes its index, and the slot would then have used m_files before it was created.
    connect(m_speed, &QComboBox::currentIndexChanged, this, &TuneUpTab::recalculateTimes);
    connect(m_percentage, &QComboBox::currentIndexChanged, this, &TuneUpTab::recalculateLoadLines);
    connect(m_files->header(), &QHeaderView::sectionClicked, this, &TuneUpTab::sortByColumn);

    // The program's end ends the run at once, without a word.
    m_context.shutdown.join(
        this, [this] { m_run->stop(); }, [this] { return m_run->running(); });
}

TuneUpTab::~TuneUpTab()
{
    // A tab destroyed during a run gets no onFinished(), and the override cursor belongs to the
    // whole application, so it would stay after the tab.
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
}

bool TuneUpTab::eventFilter(QObject *watched, QEvent *event)
{
    // While the page box has the focus, Enter means Start.
    if (watched == m_page && event->type() == QEvent::FocusIn)
        m_start->setDefault(true);
    else if (watched == m_page && event->type() == QEvent::FocusOut)
        m_start->setDefault(false);
    // The event is passed on, so the page box still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

void TuneUpTab::recalculate()
{
    recalculateTimes();
    recalculateLoadLines();
}

void TuneUpTab::start()
{
    // Start stays enabled; a press while a run waits on the network would
    // otherwise clear the list under the run that is filling it.
    if (m_run->running() || m_context.shutdown.requested())
        return;
    DialogService &dialogs = m_context.services.dialogs;
    const QString url = m_page->text();
    if (url.isEmpty() || url == QLatin1String("http://")) {
        dialogs.message(QStringLiteral("You must enter a valid URL."), MsgButtons::Ok, MsgIcon::Information);
        return;
    }
    // An https address is a web address as well.
    if (!url.contains(QLatin1String("http://"), Qt::CaseInsensitive)
        && !url.contains(QLatin1String("https://"), Qt::CaseInsensitive)) {
        dialogs.message(QStringLiteral("Your URL must start with 'http://'"), MsgButtons::Ok, MsgIcon::Information);
        return;
    }

    // Override cursors form a stack, so each one set must be restored exactly once; the flag keeps
    // that pairing across the three places that restore it.
    if (!m_waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
    }
    // This deletes the row items, so m_rows holds dangling pointers until it is cleared too.
    m_files->clear();
    m_rows.clear();
    // The totals of the run before would stand beside a list they do not
    // belong to, were this run to fail.
    m_results->setTitle(QStringLiteral("Total Page Results"));
    for (size_t i = 0; i < m_loadLines.size(); ++i)
        m_loadLines[i]->setText(QString::fromLatin1(TuneUpTimes::SPEEDS[i].prefix));
    // Must follow the clearing of the list: if the index changes, recalculateLoadLines() runs at
    // once, finds no rows and leaves the bare prefixes standing.
    m_percentage->setCurrentIndex(0);
    // Comes last because the run can list its first file before this call returns.
    m_run->start(url);
}

void TuneUpTab::onFileListed(int index)
{
    // The tree owns the row; m_rows only remembers it under the run's index.
    m_rows.append(new FileRow(m_files, {m_run->files().at(index).name}));
    resort();
}

void TuneUpTab::onSizeKnown(int index)
{
    // Looked up in m_rows because topLevelItem(index) could be another file once the list is
    // sorted. value() gives null for an index that has no row.
    if (QTreeWidgetItem *row = m_rows.value(index)) {
        row->setText(COL_SIZE, m_run->files().at(index).size);
        resort();
    }
}

void TuneUpTab::onDownloadsOver(const HttpError &error)
{
    // The run emits this signal before it shows a failure's message, so that box does not open
    // under the wait cursor.
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
    // A sum over a partly weighed page would pass for the weight of the whole page.
    if (error)
        return;
    recalculateTimes();
    m_results->setTitle(TuneUpTimes::weightCaption(totalBits()));
    recalculateLoadLines();
}

void TuneUpTab::onFinished()
{
    // A stopped run skips onDownloadsOver() and arrives here with the wait cursor still set; after
    // any other run the flag is already false.
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
    Q_EMIT runFinished();
}

void TuneUpTab::recalculateTimes()
{
    // Always at the full quoted speed: the share of Combo3 is for the
    // page's totals only.
    const QString speed = m_speed->currentText();
    for (int i = 0; i < m_files->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_files->topLevelItem(i);
        const QString size = row->text(COL_SIZE);
        // A row without a numeric size gets an empty time, not a zero one.
        row->setText(COL_TIME, isNumber(size) ? TuneUpTimes::fileTime(TuneUpTimes::sizeOf(size), speed) : QString());
    }
    // Sorted only after the loop, since moving rows while going through them by index could skip
    // one and visit another twice.
    resort();
}

void TuneUpTab::recalculateLoadLines()
{
    // With no rows the labels keep their prefixes and show no time for an empty page.
    if (m_files->topLevelItemCount() == 0)
        return;
    const qint64 bits = totalBits();
    const double factor = TuneUpTimes::factor(m_percentage->currentText());
    for (size_t i = 0; i < m_loadLines.size(); ++i)
        m_loadLines[i]->setText(TuneUpTimes::loadLine(int(i), bits, factor));
}

qint64 TuneUpTab::totalBits() const
{
    qint64 bytes = 0;
    for (int i = 0; i < m_files->topLevelItemCount(); ++i)
        bytes += TuneUpTimes::sizeOf(m_files->topLevelItem(i)->text(COL_SIZE));
    // Sizes are in bytes and line speeds in bits: files of 1500 and 500 bytes give 2000 * 8 =
    // 16000.
    return bytes * 8;
}

// With Size sorted ascending, a second click on Size makes it descending, and a click on Time then
// sorts Time descending too.
void TuneUpTab::sortByColumn(int column)
{
    // A new column keeps the direction; the same column again flips it.
    if (column == m_sortColumn)
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    // The tree's own sorting is not switched on, so the arrow has to be shown and set by hand.
    m_files->header()->setSortIndicatorShown(true);
    m_files->header()->setSortIndicator(m_sortColumn, m_sortOrder);
    resort();
}

void TuneUpTab::resort()
{
    // Once a column was clicked the list stays sorted, also while a run
    // adds and fills rows.
    if (m_sortColumn >= 0)
        m_files->sortItems(m_sortColumn, m_sortOrder);
}
