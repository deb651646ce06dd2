/*
 * Runs the page-copy tab: it loads an HTML page, lists its keywords, and shows the page and its
 * per-engine copies in one editor behind a tab bar. The texts live in the shared state, not in the
 * editor; switching tabs loads one from there and edits are written back, with a flag keeping the
 * program's own changes out of that path. Generate opens the wizard, whose request signal returns
 * the steps from which the copies are built. Saving records a path per tab, and the batch upload
 * queues recorded paths, so a copy must be saved before it can be queued.
 */
#include "promotion/generatortab.h"

#include "frame/framebuttons.h"
#include "frame/toolcontext.h"
#include "ftp/batchfiles.h"
#include "ftp/ftpbatchwindow.h"
#include "platform/dialogservice.h"
#include "platform/popupmenu.h"
#include "platform/shellservice.h"
#include "platform/textfile.h"
#include "promotion/copybuilder.h"
#include "promotion/metareader.h"
#include "promotion/metawizard.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString PRODUCT = QStringLiteral("Tarnwick");
// CopyBuilder removes this line again, without regard to case, before it puts the engine's comment
// in its place.
const QString ORIGINAL_MARKER = QStringLiteral("<!-- original file -->");
const QString CRLF = QStringLiteral("\r\n");
const QString WEB_PREFIX = QStringLiteral("http://");

// The keyword list's column widths, 1175.74 and 945.07 twips.
constexpr int KEYWORD_WIDTH = 78;
// A twip is 1/1440 inch, so at 96 pixels per inch 15 twips make one pixel: 945.07 / 15 is about
// 63, and 1175.74 / 15 about 78.
constexpr int FREQUENCY_WIDTH = 63;

// The editor shows lines; the copies keep CR LF line ends. The editor's
// raw text is taken, as its plain text would turn the page's no-break
// spaces into blanks and its line separators into line breaks.
QString storedText(const QString &rawEditorText)
{
    // The raw text parts lines with U+2029, so "a" and "b" on two lines are stored as "a", CR LF,
    // "b".
    QString text = rawEditorText;
    text.replace(QChar::ParagraphSeparator, CRLF);
    return text;
}

} // namespace

GeneratorTab::GeneratorTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_ownBatchFiles(std::make_unique<BatchFiles>())
    , m_batchFiles(m_ownBatchFiles.get())
{
    // The controls come first: connect needs them, and the signals they send while being set up
    // reach no slot yet.
    buildControls();

    connect(m_browse, &QToolButton::clicked, this, &GeneratorTab::browse);
    connect(m_pageBox, &QLineEdit::textChanged, this, &GeneratorTab::pageTextChanged);
    connect(m_keywords, &QWidget::customContextMenuRequested, this, &GeneratorTab::keywordMenu);
    connect(m_editorButton, &QPushButton::clicked, this, &GeneratorTab::launchEditor);
    connect(m_generate, &QPushButton::clicked, this, &GeneratorTab::generate);
    connect(m_tabs, &QTabBar::currentChanged, this, &GeneratorTab::showTab);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &GeneratorTab::editorChanged);
    connect(m_editor, &QWidget::customContextMenuRequested, this, &GeneratorTab::editorMenu);
    m_pageBox->installEventFilter(this);
}

GeneratorTab::~GeneratorTab()
{
    // Neither window is a child of the tab: the wizard belongs to the main
    // window and the batch window has no owner at all.
    delete m_wizard.data();
    delete m_batchWindow.data();
}

bool GeneratorTab::eventFilter(QObject *watched, QEvent *event)
{
    // Only the bare prefix moves the caret, so the user types on after it; the event itself goes
    // on to the box in every case.
    if (watched == m_pageBox && event->type() == QEvent::FocusIn && m_pageBox->text() == WEB_PREFIX) {
        // After the click that gave the focus has placed the caret.
        QMetaObject::invokeMethod(
            m_pageBox, [box = m_pageBox] { box->setCursorPosition(int(box->text().size())); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void GeneratorTab::buildControls()
{
    setObjectName(QStringLiteral("GeneratorTab"));

    m_prompt = new QLabel(QStringLiteral("Enter the page you wish to generate targetted copies of."), this);
    m_prompt->setObjectName(QStringLiteral("Label43"));
    m_pageBox = new QLineEdit(this);
    m_pageBox->setObjectName(QStringLiteral("Text29"));
    m_prompt->setBuddy(m_pageBox);

    m_browse = new QToolButton(this);
    m_browse->setObjectName(QStringLiteral("Command31"));
    m_browse->setToolTip(QStringLiteral("Browse your hard disk"));
    m_browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_browse->setAccessibleName(QStringLiteral("Browse your hard disk"));
    m_openInBrowser = new QToolButton(this);
    FrameButtons::mark(m_openInBrowser, FrameButtons::Group::OpenInBrowser, 5);
    m_openInBrowser->setToolTip(QStringLiteral("Open this page in your browser"));
    m_openInBrowser->setAccessibleName(QStringLiteral("Open this page in your browser"));
    m_openInBrowser->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    m_fileButton = new QToolButton(this);
    FrameButtons::mark(m_fileButton, FrameButtons::Group::FileMenu, 3);
    m_fileButton->setAccessibleName(QStringLiteral("Edit or print the page"));
    m_fileButton->setIcon(style()->standardIcon(QStyle::SP_FileIcon));

    m_engines = new QListWidget(this);
    m_engines->setObjectName(QStringLiteral("List7"));
    m_engines->setAccessibleName(QStringLiteral("Search engines"));
    m_engines->setEnabled(false);

    m_keywords = new QTreeWidget(this);
    m_keywords->setObjectName(QStringLiteral("List10"));
    m_keywords->setHeaderLabels({QStringLiteral("Keyword"), QStringLiteral("Original Frequency")});
    m_keywords->setRootIsDecorated(false);
    m_keywords->setSelectionMode(QAbstractItemView::SingleSelection);
    m_keywords->setContextMenuPolicy(Qt::CustomContextMenu);
    m_keywords->setAccessibleName(QStringLiteral("Keywords"));
    // Greyed until a page is named (the window background colour then).
    QPalette greyed = m_keywords->palette();
    greyed.setColor(QPalette::Base, greyed.color(QPalette::Window));
    m_keywords->setPalette(greyed);

    m_editorButton = new QPushButton(QStringLiteral("Launch External Editor"), this);
    m_editorButton->setObjectName(QStringLiteral("Command46"));
    m_editorButton->setEnabled(false);
    m_generate = new QPushButton(QStringLiteral("Generate"), this);
    m_generate->setObjectName(QStringLiteral("Command53"));
    m_generate->setEnabled(false);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    // Tab 0 stays for the life of the tab bar: the loops that remove tabs stop at a count of one,
    // and the state's index arithmetic counts on it.
    m_tabs->addTab(QStringLiteral("Original"));
    m_tabs->setExpanding(false);
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("rtb"));
    m_editor->setAccessibleName(QStringLiteral("Page copy"));
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto *pageRow = new QHBoxLayout;
    pageRow->addWidget(m_pageBox, 1);
    pageRow->addWidget(m_browse);
    pageRow->addWidget(m_openInBrowser);
    pageRow->addWidget(m_fileButton);

    auto *left = new QVBoxLayout;
    left->addWidget(m_prompt);
    left->addLayout(pageRow);
    left->addWidget(m_tabs);
    left->addWidget(m_editor, 1);
    left->setSpacing(4);

    auto *right = new QVBoxLayout;
    right->addWidget(m_engines, 1);
    right->addWidget(m_keywords, 1);
    right->addWidget(m_generate);
    right->addWidget(m_editorButton);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(right, 1);
}

void GeneratorTab::addEngine(const QString &name)
{
    auto *item = new QListWidgetItem(name, m_engines);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
}

QAbstractButton *GeneratorTab::openInBrowserButton() const
{
    return m_openInBrowser;
}

QAbstractButton *GeneratorTab::fileButton() const
{
    return m_fileButton;
}

FtpBatchWindow *GeneratorTab::batchWindow() const
{
    return m_batchWindow.data();
}

MetaWizard *GeneratorTab::wizard() const
{
    return m_wizard.data();
}

// Keeps a pointer, so files must outlive this tab's use of it. A batch window already open stays
// with the object it was made with.
void GeneratorTab::setBatchFiles(BatchFiles &files)
{
    m_batchFiles = &files;
}


QPoint GeneratorTab::menuPoint(QWidget *widget, const QPoint &pos) const
{
    // The menus are shown at a point of their owner window.
    const QPoint global = widget->mapToGlobal(pos);
    QWidget *owner = m_context.menus.owner();
    return owner ? owner->mapFromGlobal(global) : global;
}

void GeneratorTab::pageTextChanged(const QString &text)
{
    const bool web = text.contains(WEB_PREFIX, Qt::CaseInsensitive);
    if ((web && text.size() > 8) || (!web && text.size() > 3)) {
        m_engines->setEnabled(true);
        m_editorButton->setEnabled(true);
        m_generate->setEnabled(true);
        m_keywords->setPalette(QPalette());
    }
}

void GeneratorTab::setEditorText(const QString &text)
{
    // setPlainText sends textChanged before it returns; the flag stops editorChanged from storing
    // the text under whichever tab is current. It is simply cleared at the end and does not nest,
    // so a caller that needs it afterwards must set it again.
    m_settingEditor = true;
    m_editor->setPlainText(text);
    m_settingEditor = false;
}

void GeneratorTab::browse()
{
    m_keywords->clear();
    DialogService &dialogs = m_context.services.dialogs;

    const QString current = m_pageBox->text();
    if (!current.isEmpty() && current != WEB_PREFIX) {
        const MsgAnswer answer = dialogs.message(
            QStringLiteral("Do you wish to open a different file to duplicate? (Your original file will be lost if not saved)"),
            MsgButtons::YesNo, MsgIcon::None, QStringLiteral("Are you sure?"));
        if (answer != MsgAnswer::Yes)
            return;
        while (m_tabs->count() > 1)
            m_tabs->removeTab(m_tabs->count() - 1);
        m_tabs->setCurrentIndex(0);
        setEditorText(QString());
    }

    CommonDialog &dialog = m_context.commonDialog;
    // The dialog object is shared through the context: a name left from an earlier use would
    // otherwise pass for a choice.
    dialog.fileName.clear();
    dialog.filter = QStringLiteral("HTML files (*.htm; *.html)|*.htm; *.html");
    dialog.dialogTitle = QStringLiteral("Choose a file to duplicate.");
    if (!dialogs.showOpen(dialog) || dialog.fileName.isEmpty())
        return;
    const QString path = dialog.fileName;
    // Setting the text runs pageTextChanged, which enables the engine list and the buttons.
    m_pageBox->setText(path);

    m_context.setCaption(QStringLiteral("Tarnwick - Reading file..."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_context.setCaption(PRODUCT);
        dialogs.message(QStringLiteral("The file ") + path + QStringLiteral(" could not be read: ") + file.errorString(),
                        MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    PageEncoding encoding;
    // Decoding also fills encoding, which saveTab later uses to write the page and its copies
    // back.
    const QString page = MetaReader::withCrLf(PageEncoding::decode(bytes, &encoding));
    const MetaReading meta = MetaReader::read(page);
    QApplication::restoreOverrideCursor();

    // The state changes only from here on, so a cancelled dialog or a file that cannot be opened
    // leaves the page held before.
    m_state.pageEncoding = encoding;
    // One empty record for "Original": paths saved for an earlier page must not reach the upload
    // list.
    m_state.copyFilePaths = QStringList{QString()};
    if (meta.description)
        m_state.originalDescription = *meta.description;
    if (!meta.keywords.isEmpty())
        fillKeywordList(meta.keywords);
    m_context.setCaption(PRODUCT);

    m_state.pageText = ORIGINAL_MARKER + CRLF + page;
    m_settingEditor = true;
    m_tabs->setCurrentIndex(0);
    m_settingEditor = false;
    setEditorText(m_state.pageText);
    QTextCursor caret = m_editor->textCursor();
    // characterCount includes the closing paragraph mark, so the last valid position is one less;
    // an empty document would give 0.
    caret.setPosition(qMin(1, m_editor->document()->characterCount() - 1));
    m_editor->setTextCursor(caret);

    m_keywords->setColumnWidth(0, KEYWORD_WIDTH);
    m_keywords->setColumnWidth(1, FREQUENCY_WIDTH);
}

void GeneratorTab::fillKeywordList(const QList<KeywordCount> &words)
{
    // The highest count first, counts compared as numbers.
    for (const KeywordCount &word : MetaReader::byCount(words))
        m_keywords->addTopLevelItem(new QTreeWidgetItem({word.word, QString::number(word.count)}));
}

void GeneratorTab::keywordMenu(const QPoint &pos)
{
    const QList<QTreeWidgetItem *> selected = m_keywords->selectedItems();
    const int row = selected.isEmpty() ? -1 : m_keywords->indexOfTopLevelItem(selected.first());

    PopupMenu &menus = m_context.menus;
    int chosen = 0;
    if (menus.Restore(QStringLiteral("GenKeywords"))) {
        const QPoint at = menuPoint(m_keywords->viewport(), pos);
        chosen = menus.ShowPopupMenu(at.x(), at.y());
    }
    if (chosen > 0 && row >= 0) {
        const QString key = menus.ItemKey(chosen);
        const int count = m_keywords->topLevelItemCount();
        int target = -1;
        // takeTopLevelItem gives up the list's ownership, so the item has to be deleted here.
        if (key == QLatin1String("Remove"))
            delete m_keywords->takeTopLevelItem(row);
        else if (key == QLatin1String("Up") && row > 0)
            target = row - 1;
        else if (key == QLatin1String("Down") && row < count - 1)
            target = row + 1;
        // The item is taken out first, yet the target fits both ways. Moving B down in A B C D:
        // row is 1 and target 2; without B the list is A C D, and inserting at 2 gives A C B D.
        if (target >= 0) {
            QTreeWidgetItem *item = m_keywords->takeTopLevelItem(row);
            m_keywords->insertTopLevelItem(target, item);
            m_keywords->setCurrentItem(item);
        }
    }
    m_context.setCaption(PRODUCT);
}

void GeneratorTab::launchEditor()
{
    const QString target = m_pageBox->text();
    // The "Edit" verb is for a file of the user's: a web address has
    // nothing to edit, and a program is never run in place of an editor.
    if (target.isEmpty() || target.contains(QLatin1String("://")))
        return;
    ShellService &shell = m_context.services.shell;
    const QFileInfo info(target);
    if (shell.editorCommand().isEmpty() && info.isFile() && info.isExecutable())
        return;
    shell.OpenWithShell(target, 4, QString(), QString(), QStringLiteral("Edit"));
}

void GeneratorTab::generate()
{
    bool ticked = false;
    for (int i = 0; i < m_engines->count() && !ticked; ++i)
        ticked = m_engines->item(i)->checkState() == Qt::Checked;
    if (!ticked) {
        m_context.services.dialogs.message(
            QStringLiteral("You must select at least one search engine for generation."), MsgButtons::Ok,
            MsgIcon::Information);
        return;
    }
    // Made on first use and kept, so the connection is made once and copies are not built twice
    // for one request. The wizard is given this tab's state and lists, which still exist when the
    // destructor deletes it.
    if (!m_wizard) {
        m_wizard = new MetaWizard(m_context, m_state, *m_engines, *m_keywords, window());
        connect(m_wizard, &MetaWizard::copiesRequested, this, &GeneratorTab::buildMetaCopies);
    }
    // A wizard already on screen is only brought to the front, so a second click does not restart
    // it midway.
    if (!m_wizard->isVisible())
        m_wizard->start();
    m_wizard->show();
    m_wizard->raise();
    m_wizard->activateWindow();
}

void GeneratorTab::buildMetaCopies(const QList<CopyStep> &steps)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Texts and tabs are emptied and refilled together, because tab i shows copyTexts[i - 1]:
    // three steps give tabs 1 to 3 and texts 0 to 2. When the current tab is one of the copies,
    // removing it runs showTab, and the editor ends on "Original".
    m_state.copyTexts.clear();
    while (m_tabs->count() > 1)
        m_tabs->removeTab(m_tabs->count() - 1);
    for (const CopyStep &step : steps) {
        // Each copy starts from the current "Original" text, with the user's edits in it, and not
        // from an earlier copy. Edits made to earlier copies are lost with them.
        m_state.copyTexts.append(CopyBuilder::build(m_state.pageText, step));
        m_tabs->addTab(step.engine);
    }
    QApplication::restoreOverrideCursor();
}

void GeneratorTab::showTab(int index)
{
    // An index below 0 means the bar has no current tab. Nothing is stored on leaving a tab, as
    // editorChanged has already done so.
    if (m_settingEditor || index < 0)
        return;
    setEditorText(m_state.tabText(index));
}

void GeneratorTab::editorChanged()
{
    // An emptied editor stores nothing, so the tab keeps its last text and shows it again when the
    // user returns to it.
    if (m_settingEditor || m_editor->document()->isEmpty())
        return;
    const int index = m_tabs->currentIndex();
    if (index < 0)
        return;
    m_state.setTabText(index, storedText(m_editor->document()->toRawText()));
}

void GeneratorTab::editorMenu(const QPoint &pos)
{
    m_state.reserveFilePaths(m_tabs->count());
    PopupMenu &menus = m_context.menus;
    int chosen = 0;
    if (menus.Restore(QStringLiteral("Generator"))) {
        const QPoint at = menuPoint(m_editor->viewport(), pos);
        chosen = menus.ShowPopupMenu(at.x(), at.y());
    }
    if (chosen > 0) {
        const QString key = menus.ItemKey(chosen);
        if (key == QLatin1String("save"))
            saveTab(m_tabs->currentIndex());
        else if (key == QLatin1String("saveall"))
            saveAll();
        else if (key == QLatin1String("uploadprep"))
            addToBatchUpload();
    }
    m_context.setCaption(PRODUCT);
}

// Returns true only when the file is written; a cancelled dialog and a failed write are both
// reported to the user and give false.
bool GeneratorTab::saveTab(int index)
{
    if (index < 0 || index >= m_tabs->count())
        return false;
    DialogService &dialogs = m_context.services.dialogs;
    CommonDialog &dialog = m_context.commonDialog;
    dialog.fileName.clear();
    dialog.filter = QStringLiteral("All files (*.*)|*.*");
    dialog.dialogTitle = QStringLiteral("Save ") + m_tabs->tabText(index) + QStringLiteral(" copy as...");
    if (!dialogs.showSave(dialog) || dialog.fileName.isEmpty()) {
        dialogs.message(QStringLiteral("File not saved"), MsgButtons::Ok, MsgIcon::Information);
        return false;
    }
    const QString path = dialog.fileName;
    // Written whole in the page's own encoding, or not at all.
    QString error;
    // The extra CR LF goes to the file alone, not into the state, so saving again does not pile up
    // line ends.
    if (!TextFile::writeBytes(path, m_state.pageEncoding.encode(m_state.tabText(index) + CRLF), &error)) {
        dialogs.message(QStringLiteral("File not saved: ") + path + QStringLiteral(" could not be written (") + error
                            + QStringLiteral(")."),
                        MsgButtons::Ok, MsgIcon::Exclamation);
        return false;
    }
    // Recorded only after the write succeeded, since addToBatchUpload queues what stands here. A
    // failed attempt leaves an earlier path in place.
    m_state.recordSave(index, path);
    return true;
}

// Shows one dialog per tab, "Original" included. The result of saveTab is ignored, so cancelling
// one goes on to the next.
void GeneratorTab::saveAll()
{
    const int count = m_tabs->count();
    for (int i = 0; i < count; ++i)
        saveTab(i);
}

void GeneratorTab::addToBatchUpload()
{
    if (!m_batchWindow) {
        // Modeless and without an owner: the main window stays usable.
        m_batchWindow = new FtpBatchWindow(m_context, *m_batchFiles, nullptr);
        m_batchWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_batchWindow->setUploader(m_batchUploader);
    }
    m_batchWindow->show();
    m_batchWindow->raise();

    DialogService &dialogs = m_context.services.dialogs;
    // Goes by records, not tabs: paths from an earlier generation are still offered, until browse
    // loads another page and resets the list. A path that is refused is reported and the rest go
    // on.
    for (const QString &path : std::as_const(m_state.copyFilePaths)) {
        if (path.isEmpty())
            continue;
        if (m_batchWindow->contains(path)) {
            dialogs.message(path + QStringLiteral(" is already in your list."));
            continue;
        }
        if (!QFileInfo(path).isFile()) {
            dialogs.message(path + QStringLiteral(" no longer exists."), MsgButtons::Ok, MsgIcon::Exclamation);
            continue;
        }
        // Queued at once: closing the window in any way keeps the copy.
        m_batchWindow->appendQueuedRow(BatchRow::forAddedFile(path));
    }
}
