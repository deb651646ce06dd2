#pragma once

#include "ftp/ftpbatchwindow.h"
#include "promotion/generatorstate.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class BatchFiles;
class MetaWizard;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QToolButton;
class QTreeWidget;
struct CopyStep;
struct KeywordCount;
struct ToolContext;

// The Generator tab: a page of the user's is loaded, its META keywords are
// counted, and the META wizard makes one copy of it per chosen engine with
// that engine's own DESCRIPTION and KEYWORDS tags; the copies are edited,
// saved and handed to the FTP batch upload window.
//
// Controls carry their fixed names as objectName: Label43 and Text29 (the
// page), Command31 (Browse), List7 (engines, a tick box per item), List10
// (keywords and their counts), Command46 ("Launch External Editor"),
// Command53 ("Generate"), TabStrip1 (one tab per copy) over the editor rtb,
// and the frame's buttons "Command54(5)" (open in the browser) and
// "Command55(3)" (Edit/Print of the page file), whose clicks the main
// window handles.
class GeneratorTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeneratorTab)

public:
    explicit GeneratorTab(ToolContext &context, QWidget *parent = nullptr);
    ~GeneratorTab() override;

    // The engine list List7. The main window's load fills it from the
    // engine catalogue (the engines offered here), in catalogue order.
    QListWidget *engineList() const { return m_engines; }
    // Adds one unticked engine item at the end of List7.
    void addEngine(const QString &name);

    // The page box Text29, which the frame's buttons read.
    QLineEdit *pageBox() const { return m_pageBox; }
    QAbstractButton *openInBrowserButton() const;
    QAbstractButton *fileButton() const;

    // The program's one batch upload queue, shared with the FTP tab. Until
    // the main window hands it over the tab keeps a queue of its own.
    void setBatchFiles(BatchFiles &files);
    // How the batch window uploads: through the FTP tab.
    void setBatchUploader(FtpBatchWindow::Uploader uploader) { m_batchUploader = std::move(uploader); }
    BatchFiles &batchFiles() const { return *m_batchFiles; }
    // The batch window while it is open.
    FtpBatchWindow *batchWindow() const;
    // The META wizard once it has been opened.
    MetaWizard *wizard() const;

    GeneratorState &state() { return m_state; }
    const GeneratorState &state() const { return m_state; }

    // Replaces the engine tabs and their copies with one copy of the page
    // per step; the "Original" tab stays.
    void buildMetaCopies(const QList<CopyStep> &steps);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void browse();
    void fillKeywordList(const QList<KeywordCount> &words);
    void keywordMenu(const QPoint &pos);
    void launchEditor();
    void generate();
    void pageTextChanged(const QString &text);
    void showTab(int index);
    void editorChanged();
    void editorMenu(const QPoint &pos);
    bool saveTab(int index);
    void saveAll();
    void addToBatchUpload();
    void setEditorText(const QString &text);
    QPoint menuPoint(QWidget *widget, const QPoint &pos) const;

    ToolContext &m_context;
    GeneratorState m_state;
    std::unique_ptr<BatchFiles> m_ownBatchFiles;
    BatchFiles *m_batchFiles = nullptr;
    QPointer<FtpBatchWindow> m_batchWindow;
    FtpBatchWindow::Uploader m_batchUploader;
    QPointer<MetaWizard> m_wizard;
    bool m_settingEditor = false;

    QLabel *m_prompt = nullptr;
    QLineEdit *m_pageBox = nullptr;
    QToolButton *m_browse = nullptr;
    QToolButton *m_openInBrowser = nullptr;
    QToolButton *m_fileButton = nullptr;
    QListWidget *m_engines = nullptr;
    QTreeWidget *m_keywords = nullptr;
    QPushButton *m_editorButton = nullptr;
    QPushButton *m_generate = nullptr;
    QTabBar *m_tabs = nullptr;
    QPlainTextEdit *m_editor = nullptr;
};
