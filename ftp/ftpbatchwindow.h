#pragma once

#include "ftp/batchfiles.h"
#include "platform/task.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QTreeWidget;
struct ToolContext;

// "Batch Upload": the files queued for upload together into the current
// remote folder. Each opening lists the queue afresh; "Cancel" writes the
// list back to the queue and closes, the close box (and Escape) drops the
// changes made in the window; rows the Generator adds are queued as they
// come. "Upload Batch" keeps the files that failed queued. The
// FTP tab shows the window modally, the Generator modeless and without an
// owner, adding its saved copies to the list while it is shown.
//
// Controls carry their fixed names as objectName: ListView1 (columns
// "Name", "Size (Bytes)", "Location"), Command1 ("Add file"), Command2
// ("Remove file"), Command3 ("Upload Batch"), Command4 ("Cancel").
class FtpBatchWindow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FtpBatchWindow)

public:
    enum class StoreResult { Stored, Failed, Aborted, Closing };

    // What "Upload Batch" needs of the FTP tool: whether it is logged in,
    // whether another operation runs (refuse says so to the user), the
    // batch marked as running, the upload of one local file under a remote
    // name into the current remote folder (Aborted by the user, Closing
    // when the program ends), and the new listing afterwards; the batch
    // awaits each. Without it the window is not connected.
    struct Uploader
    {
        std::function<bool()> loggedIn;
        std::function<bool()> refuse;
        std::function<void(bool)> running;
        std::function<Task<StoreResult>(const QString &localPath, const QString &remoteName)> store;
        std::function<Task<>()> refresh;
    };

    FtpBatchWindow(ToolContext &context, BatchFiles &queue, QWidget *parent = nullptr);
    ~FtpBatchWindow() override;

    void setUploader(Uploader uploader) { m_uploader = std::move(uploader); }

    QTreeWidget *list() const { return m_list; }
    // The rows in the order shown.
    QList<BatchRow> rows() const;
    // A row whose location, "/" and name give exactly this path.
    bool contains(const QString &path) const;
    // Appends a row at the end of the list and keeps the list sorted.
    void appendRow(const BatchRow &row);
    // The same for a row that comes from outside the window (the
    // Generator's copies): its file is queued at once, so that no way of
    // closing the window loses it.
    void appendQueuedRow(const BatchRow &row);

    // "Upload Batch" is running.
    bool isUploading() const { return m_uploadRun.isStarted() && !m_uploadRun.isDone(); }

    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sortRows();
    void headerClicked(int column);
    void addFile();
    void removeFile();
    void uploadBatch();
    Task<> uploadRun();
    void cancel();

    ToolContext &m_context;
    BatchFiles &m_queue;
    Uploader m_uploader;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    QTreeWidget *m_list = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_upload = nullptr;
    QPushButton *m_cancel = nullptr;

    // The upload, while it runs; last: it ends before what it uses, also
    // when the window is closed under it.
    Task<> m_uploadRun;
};
