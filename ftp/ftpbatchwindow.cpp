/*
 * Shows the upload queue as a sortable list, lets the user add and remove rows, and sends the rows
 * one after another through the callbacks in m_uploader. The constructor fills the list from
 * m_queue; from then on the list is the working copy. The queue changes again when cancel() writes
 * the list back, when appendQueuedRow() adds a row from outside, or when uploadRun() leaves in it
 * what was not stored. The upload is a coroutine held in m_uploadRun, and uploadBatch() starts one
 * only after checking the login and that no earlier one is still going.
 */
#include "ftp/ftpbatchwindow.h"

#include "frame/toolcontext.h"
#include "platform/dialogservice.h"
#include "platform/waitcursor.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>

namespace {

// The window's layout in pixels at 96 dots per inch (15 twips a pixel):
// the list over the full width, the four buttons in a row below it.
constexpr int LIST_WIDTH = 481;
constexpr int LIST_HEIGHT = 209;
constexpr int LIST_MARGIN = 9;
constexpr int BUTTON_TOP = 212;
constexpr int BUTTON_WIDTH = 81;
constexpr int BUTTON_HEIGHT = 25;

// The column numbers follow the order of the header labels and of the texts BatchItem hands to its
// base class; rowOf() reads them back by the same numbers.
constexpr int NAME_COLUMN = 0;
constexpr int SIZE_COLUMN = 1;
constexpr int LOCATION_COLUMN = 2;

// Names and folders sort as text, without regard to letter case.
class BatchItem final : public QTreeWidgetItem
{
public:
    explicit BatchItem(const BatchRow &row)
        : QTreeWidgetItem({row.name, row.sizeText, row.location})
    {
    }

    // sortItems() compares through this operator. An item that is in no tree has no sort column to
    // ask for and compares by name.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : NAME_COLUMN;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

// The list items are the only place the window keeps its rows, so a row is rebuilt from the three
// cell texts; its path() then gives the full path again.
BatchRow rowOf(const QTreeWidgetItem *item)
{
    return {item->text(NAME_COLUMN), item->text(SIZE_COLUMN), item->text(LOCATION_COLUMN)};
}

} // namespace

FtpBatchWindow::FtpBatchWindow(ToolContext &context, BatchFiles &queue, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_queue(queue)
{
    setObjectName(QStringLiteral("FTPbatch"));
    setWindowTitle(QStringLiteral("Batch Upload"));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size (Bytes)"), QStringLiteral("Location")});
    m_list->setRootIsDecorated(false);
    m_list->setAccessibleName(QStringLiteral("Files to upload"));
    // The header reports clicks only while its sections are clickable. The widget's own sorting is
    // not switched on here; headerClicked() decides what a click does.
    m_list->header()->setSectionsClickable(true);
    m_list->setGeometry(0, 0, LIST_WIDTH, LIST_HEIGHT);

    // Each button at its place, as wide as its caption needs.
    const auto button = [this](const char *name, const char *caption, int left) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default, so without this the Enter key could press one
        // of them.
        b->setAutoDefault(false);
        b->setGeometry(left, BUTTON_TOP, qMax(BUTTON_WIDTH, b->sizeHint().width()), BUTTON_HEIGHT);
        return b;
    };
    m_add = button("Command1", "Add file", 0);
    // right() is left + width - 1, so the + 1 sets the next button flush against this one: a
    // button 81 wide at 0 ends at 80 and the next starts at 81.
    m_remove = button("Command2", "Remove file", m_add->geometry().right() + 1);
    m_upload = button("Command3", "Upload Batch", 320);
    m_cancel = button("Command4", "Cancel", m_upload->geometry().right() + 1);
    // At least 481 + 9 = 490 wide, and more when long captions push "Cancel" past that; the height
    // is 212 + 25 + 8 = 245. The same size is the minimum, so the buttons cannot be cut off.
    const int windowWidth = qMax(LIST_WIDTH + LIST_MARGIN, m_cancel->geometry().right() + 1);
    resize(windowWidth, BUTTON_TOP + BUTTON_HEIGHT + 8);
    setMinimumSize(windowWidth, BUTTON_TOP + BUTTON_HEIGHT + 8);

    connect(m_list->header(), &QHeaderView::sectionClicked, this, &FtpBatchWindow::headerClicked);
    connect(m_add, &QPushButton::clicked, this, &FtpBatchWindow::addFile);
    connect(m_remove, &QPushButton::clicked, this, &FtpBatchWindow::removeFile);
    connect(m_upload, &QPushButton::clicked, this, &FtpBatchWindow::uploadBatch);
    connect(m_cancel, &QPushButton::clicked, this, &FtpBatchWindow::cancel);

    // Opening lists the queue as it stands; a path whose file has gone
    // still gets its row, with no size.
    for (const QString &path : m_queue.paths())
        m_list->addTopLevelItem(new BatchItem(BatchRow::forQueuedFile(path)));
    sortRows();
}

FtpBatchWindow::~FtpBatchWindow() = default;

QList<BatchRow> FtpBatchWindow::rows() const
{
    QList<BatchRow> out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        out.append(rowOf(m_list->topLevelItem(i)));
    return out;
}

// Paths are compared exactly, letter case included, although the sort order ignores case.
bool FtpBatchWindow::contains(const QString &path) const
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (rowOf(m_list->topLevelItem(i)).path() == path)
            return true;
    }
    return false;
}

void FtpBatchWindow::appendRow(const BatchRow &row)
{
    // The tree owns the item from here on.
    m_list->addTopLevelItem(new BatchItem(row));
    sortRows();
}

void FtpBatchWindow::appendQueuedRow(const BatchRow &row)
{
    appendRow(row);
    m_queue.append(row.path());
}

void FtpBatchWindow::sortRows()
{
    m_list->sortItems(m_sortColumn, m_sortOrder);
}

void FtpBatchWindow::headerClicked(int column)
{
    if (column == SIZE_COLUMN) {
        // The size column does not sort; put the indicator back.
        m_list->header()->setSortIndicator(m_sortColumn, m_sortOrder);
        return;
    }
    if (column == m_sortColumn) {
        // From name ascending, a click on "Location" gives location ascending, and a second click
        // there gives location descending.
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        m_sortColumn = column;
        m_sortOrder = Qt::AscendingOrder;
    }
    sortRows();
}

void FtpBatchWindow::addFile()
{
    // One dialog object serves the tools in turn, so the file name, filter and title are set anew
    // before it is shown.
    CommonDialog &dialog = m_context.commonDialog;
    dialog.fileName.clear();
    dialog.filter = QStringLiteral("All files (*.*;)|*.*");
    dialog.dialogTitle = QStringLiteral("Choose a file to add to batch.");
    if (!m_context.services.dialogs.showOpen(dialog) || dialog.fileName.isEmpty()) {
        sortRows();
        return;
    }
    const QString path = dialog.fileName;
    if (contains(path)) {
        m_context.services.dialogs.message(QStringLiteral("This file is already in your list."));
        return;
    }
    // The row is only in the list so far; its path reaches the queue through cancel(), or through
    // uploadRun() if the file is not stored.
    appendRow(BatchRow::forAddedFile(path));
}

void FtpBatchWindow::removeFile()
{
    QTreeWidgetItem *item = m_list->currentItem();
    // A row can stay current after its selection is gone; such a row counts as not selected, so
    // that nothing is removed that the user does not see marked.
    if (item && !item->isSelected())
        item = nullptr;
    if (!item || item->text(NAME_COLUMN).isEmpty()) {
        m_context.services.dialogs.message(QStringLiteral("You must select a file before you can remove it."));
        return;
    }
    const MsgAnswer answer = m_context.services.dialogs.message(
        QStringLiteral("Remove ") + item->text(NAME_COLUMN) + QStringLiteral("?"), MsgButtons::YesNo);
    // Deleting the item also takes it out of the tree. The queue is not touched here, so closing
    // by the close box brings the row back at the next opening.
    if (answer == MsgAnswer::Yes)
        delete item;
}

void FtpBatchWindow::uploadBatch()
{
    // A second start would overwrite the task that is still running.
    if (m_uploadRun.isStarted() && !m_uploadRun.isDone())
        return;
    DialogService &dialogs = m_context.services.dialogs;
    // A missing loggedIn or store counts as not connected, so uploadRun() may call these two
    // without testing them; the other three callbacks are optional and tested where they are used.
    if (!m_uploader.loggedIn || !m_uploader.store || !m_uploader.loggedIn()) {
        dialogs.message(QStringLiteral("You are not connected to a valid FTP server."), MsgButtons::Ok,
                        MsgIcon::Information);
        close();
        return;
    }
    if (m_uploader.refuse && m_uploader.refuse())
        return;
    // Assigned before it is started, so that the window already holds the task when its first step
    // runs.
    m_uploadRun = uploadRun();
    m_uploadRun.start();
}

Task<> FtpBatchWindow::uploadRun()
{
    DialogService &dialogs = m_context.services.dialogs;
    // A copy in the order shown, so that changes to the list during a transfer do not disturb the
    // loop; its size is also the total in the closing message.
    const QList<BatchRow> batch = rows();
    QStringList left;
    bool stop = false;
    bool closing = false;
    {
        // The wait cursor and the running mark end with this block, before the listing is
        // refreshed and the message is shown.
        WaitCursor cursor;
        if (m_uploader.running)
            m_uploader.running(true);
        // Marked as running for as long as the upload lasts, also when the
        // window goes under it.
        const auto ran = qScopeGuard([this] {
            if (m_uploader.running)
                m_uploader.running(false);
        });
        // Each file reports its own progress and failure and the batch goes
        // on; an abort, a lost session or the program closing end it.
        for (const BatchRow &row : batch) {
            // After a stop the remaining rows are only collected. Of files a, b, c and d with b
            // aborted, a is stored and b, c and d end up in left.
            if (stop) {
                left.append(row.path());
                continue;
            }
            const StoreResult result = co_await m_uploader.store(row.path(), row.name);
            if (result == StoreResult::Stored)
                continue;
            left.append(row.path());
            // Holds the outcome of the last upload tried: Closing also sets stop, so no later
            // result can overwrite it.
            closing = result == StoreResult::Closing;
            stop = result != StoreResult::Failed || !m_uploader.loggedIn();
        }
    }
    // What did not arrive stays queued for the next try.
    m_queue.setPaths(left);
    m_list->clear();
    // With the program ending nothing new is started: no listing and no message.
    if (closing)
        co_return;
    if (m_uploader.refresh)
        co_await m_uploader.refresh();
    // The run waits for the answer before it closes the window. Two files left of five read "2 of
    // 5 files were not uploaded".
    if (!left.isEmpty())
        co_await dialogs.ask(QString::number(left.size()) + QStringLiteral(" of ") + QString::number(batch.size())
                                 + QStringLiteral(" files were not uploaded (the FTP log says why). They stay in the "
                                                  "batch."),
                             MsgButtons::Ok, MsgIcon::Exclamation);
    close();
}

// The queue takes the rows in the order shown, so a list sorted by the user also reorders the
// queue.
void FtpBatchWindow::cancel()
{
    QStringList paths;
    for (const BatchRow &row : rows())
        paths.append(row.path());
    m_queue.setPaths(paths);
    close();
}

// Only the list's width follows the window, less the 9 pixel margin; its height and the buttons
// stay as set. At the smallest width of 490 the list is 481 wide, and qMax keeps the width from
// going negative.
void FtpBatchWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    m_list->setGeometry(0, 0, qMax(0, width() - LIST_MARGIN), LIST_HEIGHT);
}
