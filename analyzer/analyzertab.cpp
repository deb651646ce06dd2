// The Analyzer tab in one file: its controls and their captions, the small
// handlers of the page box and the two lists, and the Analyze command.
// They share the tab's state (the run flag, the word table, the sort
// order) closely; the analysis itself, with its questions and messages,
// is AnalyzerRun, whose signals the tab shows.

#include "analyzer/analyzertab.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "analyzer/wordtable.h"
#include "analyzer/wordtablemodel.h"
#include "frame/toolcontext.h"
#include "platform/animationwidget.h"
#include "platform/apppaths.h"
#include "platform/dialogservice.h"
#include "platform/httpcontrol.h"
#include "platform/services.h"

namespace {

const QString MSG_SELECT_PAIR = QStringLiteral("You must select and item from the list before you can remove it.");

} // namespace

// The order matters. The controls come first, since the connections need them; the HTTP control
// and the table come before the run, which keeps references to both. The run also refers to the
// context's services and common dialog, so the context has to outlive the tab.
AnalyzerTab::AnalyzerTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_table(std::make_unique<WordTable>())
{
    buildControls();

    // A child of the tab, so it is deleted by the base class destructor, after the tab's members
    // and with them the run that refers to it.
    m_http = new HttpControl(this);
    m_http->setObjectName(QStringLiteral("HTTP8"));
    m_context.prepareHttp(*m_http);
    // Created without a parent because m_run owns it; a Qt parent would be a second owner.
    m_run = std::make_unique<AnalyzerRun>(m_context.services, m_context.commonDialog, *m_http, *m_table);
    connect(m_run.get(), &AnalyzerRun::busyStarted, this, &AnalyzerTab::busyStarted);
    // The run hands its counting step callbacks that emit these signals on the worker thread. The
    // default connection type is settled at each emit, so such a signal is queued to the window's
    // thread; a direct connection would touch the widgets from the worker.
    connect(m_run.get(), &AnalyzerRun::statusChanged, m_status, &QLabel::setText);
    connect(m_run.get(), &AnalyzerRun::progressChanged, m_progress, &QProgressBar::setValue);
    connect(m_run.get(), &AnalyzerRun::progressVisible, m_progress, &QWidget::setVisible);
    connect(m_run.get(), &AnalyzerRun::tableCounted, this, &AnalyzerTab::showWordTable);
    connect(m_run.get(), &AnalyzerRun::finished, this, &AnalyzerTab::runFinished);
    // Both boxes are passed on at each toggle, as the run reads the pair only when the report is
    // finished. A toggle between runs does no harm: start() takes the values from the job again.
    const auto reportChoice = [this] { m_run->setReportChoice(m_viewReport->isChecked(), m_printReport->isChecked()); };
    connect(m_viewReport, &QCheckBox::toggled, this, reportChoice);
    connect(m_printReport, &QCheckBox::toggled, this, reportChoice);
    // The program's end stops the analysis; it then ends without a report
    // or a message.
    m_context.shutdown.join(this, [this] { stop(); }, [this] { return m_running; });
}

// Destroying the run waits for its worker, so closing the tab in the middle of a count blocks
// until the worker reaches its next piece and ends.
AnalyzerTab::~AnalyzerTab() = default;

// Builds the tab from top to bottom and makes the connections of the page box, the word table and
// the Analyze button last, so that setting up the controls triggers none of those handlers. The
// widgets belong to their Qt parents; the members only point at them.
void AnalyzerTab::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    m_frame = new QGroupBox(QStringLiteral("Analyze the keywords and keyword frequency of your page"), this);
    outer->addWidget(m_frame);
    auto *layout = new QVBoxLayout(m_frame);

    auto *pageLabel = new QLabel(QStringLiteral("Please enter the page you wish to analyze."), m_frame);
    layout->addWidget(pageLabel);
    auto *pageRow = new QHBoxLayout;
    m_page = new QLineEdit(m_frame);
    m_page->setObjectName(QStringLiteral("Text22"));
    pageLabel->setBuddy(m_page);
    pageRow->addWidget(m_page, 1);
    m_browse = new QToolButton(m_frame);
    m_browse->setObjectName(QStringLiteral("Command15"));
    m_browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_browse->setToolTip(QStringLiteral("Browse your hard disk"));
    // The button shows only an icon, so a screen reader needs its name given here.
    m_browse->setAccessibleName(QStringLiteral("Browse"));
    pageRow->addWidget(m_browse);
    // Added empty to hold a place in the row: a button put into it later stands right of the
    // browse button.
    m_pageButtons = new QHBoxLayout;
    pageRow->addLayout(m_pageButtons);
    layout->addLayout(pageRow);
    layout->addWidget(new QLabel(QStringLiteral("(Include http:// if this page should be retrieved from the web)"), m_frame));

    auto *runRow = new QHBoxLayout;
    m_analyze = new QPushButton(QStringLiteral("Analyze"), m_frame);
    m_analyze->setObjectName(QStringLiteral("Command35"));
    // The page box starts empty and sends no textChanged for that, so the state pageChanged()
    // would give is set by hand.
    m_analyze->setEnabled(false);
    runRow->addWidget(m_analyze);
    m_viewReport = new QCheckBox(QStringLiteral("View results in browser"), m_frame);
    m_viewReport->setObjectName(QStringLiteral("Check22"));
    runRow->addWidget(m_viewReport);
    m_printReport = new QCheckBox(QStringLiteral("Print results immediately"), m_frame);
    m_printReport->setObjectName(QStringLiteral("Check13"));
    runRow->addWidget(m_printReport);
    m_reportButtons = new QHBoxLayout;
    runRow->addLayout(m_reportButtons);
    runRow->addStretch(1);
    m_animation = new AnimationWidget(m_frame);
    m_animation->setObjectName(QStringLiteral("Animation1"));
    m_animation->setFixedSize(48, 48);
    // The row keeps the clip's room while it is hidden, so the controls do
    // not jump when an analysis starts.
    QSizePolicy keepRoom = m_animation->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_animation->setSizePolicy(keepRoom);
    // Hidden explicitly, or the clip would appear together with the tab; busyStarted() shows it.
    m_animation->hide();
    runRow->addWidget(m_animation);
    layout->addLayout(runRow);

    auto *statusRow = new QHBoxLayout;
    m_progress = new QProgressBar(m_frame);
    m_progress->setObjectName(QStringLiteral("ProgressBar3"));
    // Matches the run, which bounds its percentages to 0 to 100; a QProgressBar ignores a value
    // outside its range.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    // Like the clip, the bar keeps its room while hidden: the word table
    // does not move when the progress shows.
    QSizePolicy barRoom = m_progress->sizePolicy();
    barRoom.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(barRoom);
    m_progress->hide();
    statusRow->addWidget(m_progress);
    m_status = new QLabel(m_frame);
    m_status->setObjectName(QStringLiteral("anaSTATUS"));
    statusRow->addWidget(m_status, 1);
    layout->addLayout(statusRow);

    auto *resultsLabel = new QLabel(QStringLiteral("Basic Results:"), m_frame);
    layout->addWidget(resultsLabel);
    auto *resultsRow = new QHBoxLayout;
    // A view of the table's rows: it lays out only the rows on screen, so
    // tens of thousands of words show at once.
    m_wordModel = new WordTableModel(this);
    m_wordTable = new QTreeView(m_frame);
    m_wordTable->setObjectName(QStringLiteral("ListView2"));
    m_wordTable->setRootIsDecorated(false);
    m_wordTable->setItemsExpandable(false);
    // Lets the view take one row's height for all of them instead of measuring each, without which
    // a table of tens of thousands of words would be slow to lay out.
    m_wordTable->setUniformRowHeights(true);
    m_wordTable->setModel(m_wordModel);
    // The view's own sorting stays off and sortWordTable() does the work, so the header has to be
    // made clickable here: without it sectionClicked is not sent.
    m_wordTable->header()->setSectionsClickable(true);
    resultsLabel->setBuddy(m_wordTable);
    // Stretch 3 here against 2 for the sub-tabs: of 1000 pixels the table gets about 600, as far
    // as the minimum sizes allow.
    resultsRow->addWidget(m_wordTable, 3);

    m_subTabs = new QTabWidget(m_frame);
    m_subTabs->setObjectName(QStringLiteral("SSTab6"));
    m_subTabs->addTab(buildAnalysisPage(), QStringLiteral("Analysis"));
    m_subTabs->addTab(buildTagsPage(), QStringLiteral("Tags"));
    m_subTabs->addTab(buildCustomPage(), QStringLiteral("Custom"));
    resultsRow->addWidget(m_subTabs, 2);
    layout->addLayout(resultsRow, 1);

    // textChanged also comes for setText(), so a file chosen through browse() enables Analyze just
    // as typing does.
    connect(m_page, &QLineEdit::textChanged, this, &AnalyzerTab::pageChanged);
    // Enter goes through the button, so it obeys the same state: nothing happens with an empty
    // page box or during a run.
    connect(m_page, &QLineEdit::returnPressed, this, [this] {
        if (m_analyze->isEnabled())
            m_analyze->click();
    });
    m_page->installEventFilter(this);
    connect(m_browse, &QToolButton::clicked, this, &AnalyzerTab::browse);
    connect(m_analyze, &QPushButton::clicked, this, &AnalyzerTab::analyze);
    connect(m_wordTable->header(), &QHeaderView::sectionClicked, this, &AnalyzerTab::sortWordTable);
}

QWidget *AnalyzerTab::buildAnalysisPage()
{
    // Made without a parent; addTab() in buildControls() gives the page to the tab widget.
    auto *page = new QWidget;
    auto *layout = new QGridLayout(page);
    auto *label = new QLabel(QStringLiteral("Custom words to ignore"), page);
    layout->addWidget(label, 0, 0, 1, 2);
    m_ignoreList = new QListWidget(page);
    m_ignoreList->setObjectName(QStringLiteral("List8"));
    // A new word goes to its sorted place, not to the end, which is why addIgnoreWord() has to
    // search for its row.
    m_ignoreList->setSortingEnabled(true);
    // removeIgnoreWord() takes out one item per click and relies on no more than one being
    // selected.
    m_ignoreList->setSelectionMode(QAbstractItemView::SingleSelection);
    label->setBuddy(m_ignoreList);
    layout->addWidget(m_ignoreList, 1, 0, 1, 2);
    m_ignoreWord = new QLineEdit(page);
    m_ignoreWord->setObjectName(QStringLiteral("Text28"));
    m_ignoreWord->setAccessibleName(QStringLiteral("Word to ignore"));
    layout->addWidget(m_ignoreWord, 2, 0, 1, 2);
    m_addIgnore = new QPushButton(QStringLiteral("Add"), page);
    m_addIgnore->setObjectName(QStringLiteral("Command26"));
    layout->addWidget(m_addIgnore, 3, 0);
    m_removeIgnore = new QPushButton(QStringLiteral("Remove"), page);
    m_removeIgnore->setObjectName(QStringLiteral("Command27"));
    layout->addWidget(m_removeIgnore, 3, 1);
    m_ignoreNumbers = new QCheckBox(QStringLiteral("Ignore numbers and numeric words"), page);
    m_ignoreNumbers->setObjectName(QStringLiteral("Check16"));
    layout->addWidget(m_ignoreNumbers, 4, 0, 1, 2);

    connect(m_addIgnore, &QPushButton::clicked, this, &AnalyzerTab::addIgnoreWord);
    connect(m_removeIgnore, &QPushButton::clicked, this, &AnalyzerTab::removeIgnoreWord);
    // Enter adds the word while the box has the focus.
    connect(m_ignoreWord, &QLineEdit::returnPressed, this, &AnalyzerTab::addIgnoreWord);
    // For the default button only: eventFilter() moves that role to Add while this box has the
    // focus.
    m_ignoreWord->installEventFilter(this);
    return page;
}

QWidget *AnalyzerTab::buildTagsPage()
{
    auto *page = new QWidget;
    auto *outer = new QVBoxLayout(page);
    m_tagsFrame = new QGroupBox(page);
    m_tagsFrame->setObjectName(QStringLiteral("Frame23"));
    auto *layout = new QVBoxLayout(m_tagsFrame);
    // Takes the member pointer by reference, so the new box is stored in the tab as well as laid
    // out. The order of the calls below is the order on the page.
    const auto box = [this, layout](QCheckBox *&member, const char *name, const char *caption, bool ticked) {
        member = new QCheckBox(QLatin1String(caption), m_tagsFrame);
        member->setObjectName(QLatin1String(name));
        member->setChecked(ticked);
        layout->addWidget(member);
    };
    box(m_title, "Check7", "Title", true);
    box(m_headings, "Check10", "Headings", true);
    box(m_keywords, "Check11", "Keywords", true);
    box(m_description, "Check12", "Description", true);
    box(m_alt, "Check20", "ALT", true);
    box(m_ignoreAllTags, "Check19", "Ignore all tags", false);
    layout->addStretch(1);
    outer->addWidget(m_tagsFrame);
    // clicked, unlike toggled, is not sent for setChecked(). Code that sets this tick has to call
    // ignoreAllTagsClicked() itself for the other boxes to follow.
    connect(m_ignoreAllTags, &QCheckBox::clicked, this, &AnalyzerTab::ignoreAllTagsClicked);
    return page;
}

QWidget *AnalyzerTab::buildCustomPage()
{
    auto *page = new QWidget;
    auto *layout = new QGridLayout(page);
    // A tree used as a flat list of two columns: column 0 holds the start tag and column 1 the end
    // tag, and analyze() reads them back by these numbers.
    m_tagList = new QTreeWidget(page);
    m_tagList->setObjectName(QStringLiteral("ListView3"));
    m_tagList->setRootIsDecorated(false);
    m_tagList->setHeaderLabels({QStringLiteral("Start"), QStringLiteral("End")});
    m_tagList->setAccessibleName(QStringLiteral("Custom tag pairs"));
    m_tagList->header()->setSectionsClickable(true);
    layout->addWidget(m_tagList, 0, 0, 1, 2);
    auto *startLabel = new QLabel(QStringLiteral("Start tag"), page);
    auto *endLabel = new QLabel(QStringLiteral("End tag"), page);
    m_startTag = new QLineEdit(page);
    m_startTag->setObjectName(QStringLiteral("Text26"));
    m_endTag = new QLineEdit(page);
    m_endTag->setObjectName(QStringLiteral("Text27"));
    startLabel->setBuddy(m_startTag);
    endLabel->setBuddy(m_endTag);
    layout->addWidget(startLabel, 1, 0);
    layout->addWidget(endLabel, 1, 1);
    layout->addWidget(m_startTag, 2, 0);
    layout->addWidget(m_endTag, 2, 1);
    m_addTag = new QPushButton(QStringLiteral("Add"), page);
    m_addTag->setObjectName(QStringLiteral("Command22"));
    m_removeTag = new QPushButton(QStringLiteral("Remove"), page);
    m_removeTag->setObjectName(QStringLiteral("Command23"));
    layout->addWidget(m_addTag, 3, 0);
    layout->addWidget(m_removeTag, 3, 1);

    connect(m_addTag, &QPushButton::clicked, this, &AnalyzerTab::addTagPair);
    connect(m_removeTag, &QPushButton::clicked, this, &AnalyzerTab::removeTagPair);
    connect(m_tagList->header(), &QHeaderView::sectionClicked, this, &AnalyzerTab::tagListHeaderClicked);
    // Only the start tag is watched: entering it offers a template and leaving it fills in the end
    // tag.
    m_startTag->installEventFilter(this);
    return page;
}

// Sees the focus changes of the three boxes it is installed on, before the boxes handle them.
bool AnalyzerTab::eventFilter(QObject *watched, QEvent *event)
{
    const bool in = event->type() == QEvent::FocusIn;
    const bool out = event->type() == QEvent::FocusOut;
    if (in || out) {
        // A text box with an action button makes it the default button
        // while it has the focus.
        if (watched == m_page)
            m_analyze->setDefault(in);
        else if (watched == m_ignoreWord)
            m_addIgnore->setDefault(in);
        else if (watched == m_startTag)
            in ? startTagFocusIn() : startTagFocusOut();
    }
    // The event is only observed, not consumed: the base class returns false, so the box still
    // gets its focus change and draws its cursor.
    return QWidget::eventFilter(watched, event);
}

void AnalyzerTab::pageChanged(const QString &text)
{
    // Typing during a run leaves the button disabled; endOfAnalysis() works out its state again
    // from the text at that time.
    m_analyze->setEnabled(!text.isEmpty() && !m_running);
}

void AnalyzerTab::browse()
{
    // The dialog object is shared with the run's save question, so the filter, title and file name
    // are set afresh before each use.
    CommonDialog &dialog = m_context.commonDialog;
    dialog.filter = QStringLiteral("HTML files (*.htm; *.html)|*.htm; *.html");
    dialog.dialogTitle = QStringLiteral("Choose a file to analyze.");
    // An empty name afterwards is taken as no choice, so a name left from an earlier dialog must
    // not remain. The page box then keeps its text.
    dialog.fileName.clear();
    m_context.services.dialogs.showOpen(dialog);
    m_browsedFile = dialog.fileName;
    if (!m_browsedFile.isEmpty())
        m_page->setText(m_browsedFile);
}

void AnalyzerTab::ignoreAllTagsClicked()
{
    // Only keeps the section choice from being changed; the ticks decide
    // what a run counts.
    const bool enabled = !m_ignoreAllTags->isChecked();
    for (QCheckBox *box : {m_title, m_headings, m_description, m_keywords, m_alt})
        box->setEnabled(enabled);
}

// A click on the sorted column reverses the order; a click on another column keeps the order and
// changes only the column. After a count (column 1, descending), clicking column 1 gives
// ascending, and then clicking column 0 sorts that one ascending too.
void AnalyzerTab::sortWordTable(int column)
{
    if (column == m_sortColumn)
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        m_sortColumn = column;
    m_wordTable->header()->setSortIndicatorShown(true);
    // Only draws the arrow, from the same two fields the model is sorted by, so both agree; the
    // rows move through the model's sort() below.
    m_wordTable->header()->setSortIndicator(m_sortColumn, m_sortOrder);
    m_wordModel->sort(m_sortColumn, m_sortOrder);
}

void AnalyzerTab::addIgnoreWord()
{
    const QString word = m_ignoreWord->text();
    if (word.isEmpty())
        return;
    m_ignoreList->addItem(word);
    // The list is sorted, so the new word can be in any row: "and" added to "the" and "zoo" lands
    // in row 0. Of equal words the last one becomes current.
    for (int i = 0; i < m_ignoreList->count(); ++i) {
        if (m_ignoreList->item(i)->text() == word)
            m_ignoreList->setCurrentRow(i);
    }
    m_ignoreWord->clear();
    // Puts the focus back after a click on Add, so the next word can be typed at once.
    m_ignoreWord->setFocus();
}

void AnalyzerTab::removeIgnoreWord()
{
    for (int i = 0; i < m_ignoreList->count(); ++i) {
        if (m_ignoreList->item(i)->isSelected()) {
            // takeItem() hands the item over to the caller, so it is deleted here. The loop ends
            // at once, because the later rows have moved up by one. With nothing selected the
            // method does nothing.
            delete m_ignoreList->takeItem(i);
            return;
        }
    }
}

void AnalyzerTab::addTagPair()
{
    // The tree takes ownership of the item.
    m_tagList->addTopLevelItem(new QTreeWidgetItem(QStringList{m_startTag->text(), m_endTag->text()}));
    // sortItems() orders the list once and does not keep it ordered, so it is repeated for each
    // new pair. Before the first heading click the pairs stay in the order they were added.
    if (m_tagListSorted)
        m_tagList->sortItems(0, Qt::AscendingOrder);
    // Both boxes have to be emptied: a start tag left over would keep startTagFocusIn() from
    // offering its template, and an end tag left over would be extended by a start tag without
    // "<".
    m_startTag->clear();
    m_endTag->clear();
}

void AnalyzerTab::removeTagPair()
{
    const QList<QTreeWidgetItem *> selected = m_tagList->selectedItems();
    if (selected.isEmpty()) {
        m_context.services.dialogs.message(MSG_SELECT_PAIR, MsgButtons::Ok, MsgIcon::Exclamation,
                                           DialogService::programTitle());
        return;
    }
    // Deleting a tree item also takes it out of its tree. The list allows a single selection, so
    // the first item is the only one.
    delete selected.first();
}

void AnalyzerTab::tagListHeaderClicked()
{
    // A heading click sorts the list by its start tags, for good: later
    // pairs take their sorted place, and custom.dat is written so.
    m_tagListSorted = true;
    m_tagList->sortItems(0, Qt::AscendingOrder);
}

void AnalyzerTab::startTagFocusIn()
{
    // A tag already typed is left alone when the focus returns to it.
    if (!m_startTag->text().isEmpty())
        return;
    m_startTag->setText(QStringLiteral("<>"));
    // Between the two brackets: typing b then gives "<b>".
    m_startTag->setCursorPosition(1);
}

void AnalyzerTab::startTagFocusOut()
{
    // The end tag is "</" and what follows the last "<" of the start tag;
    // a start tag without "<" is appended to the end tag as it stands.
    QString end = m_endTag->text();
    // Each "<" starts the end tag anew. For "<b>" it grows "</", "</b", "</b>"; for "<td><b>" the
    // second "<" drops "</td>" and the result is again "</b>".
    for (const QChar c : m_startTag->text()) {
        if (c == u'<')
            end = QStringLiteral("</");
        else
            end += c;
    }
    // This replaces an end tag typed by hand whenever the start tag holds a "<", so a different
    // end tag has to be entered after the start tag.
    m_endTag->setText(end);
    m_endTag->setCursorPosition(end.size());
}

void AnalyzerTab::analyze()
{
    // Two separate conditions: one analysis at a time, and none begun once the program is closing.
    if (m_running || m_context.shutdown.requested())
        return;
    // Set before the run starts, because endOfAnalysis() returns early while this is false: a run
    // that finished before start() returned would otherwise leave the tab busy.
    m_running = true;
    m_analyze->setEnabled(false);
    // Override cursors are stacked, so this one needs exactly one restoreOverrideCursor(), which
    // endOfAnalysis() calls for every outcome.
    QApplication::setOverrideCursor(Qt::WaitCursor);

    // What the run counts is fixed now: the controls stay usable while it
    // works, but a change reaches only the next run (the view and print
    // boxes count as they stand at the report's end).
    AnalyzerRunJob job;
    job.page = m_page->text();
    job.sections.title = m_title->isChecked();
    job.sections.keywords = m_keywords->isChecked();
    job.sections.description = m_description->isChecked();
    job.sections.headings = m_headings->isChecked();
    job.sections.alt = m_alt->isChecked();
    // The pairs enter the job in the order the list shows them, so sorting the list also changes
    // their order in the run.
    for (int i = 0; i < m_tagList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_tagList->topLevelItem(i);
        job.tagPairs.append({item->text(0), item->text(1)});
    }
    for (int i = 0; i < m_ignoreList->count(); ++i)
        job.body.ignoreWords.append(m_ignoreList->item(i)->text());
    job.body.ignoreNumbers = m_ignoreNumbers->isChecked();
    job.viewReport = m_viewReport->isChecked();
    job.printReport = m_printReport->isChecked();
    // start() ignores a call while a run is on and then sends no finished() for it; the check of
    // m_running above prevents that, as the cursor and the button are restored only by that
    // signal.
    m_run->start(std::move(job));
}

void AnalyzerTab::stop()
{
    // Only asks for the end. The tab stays busy until the run sends finished(), which can be after
    // this call has returned.
    m_run->stop();
}

// Can come twice in one analysis, as the run starts over once when the report's folder is not
// found, so each step here has to bear repeating. It does not come at all when the run ends at the
// page check or the large-file question.
void AnalyzerTab::busyStarted()
{
    m_animation->show();
    m_animation->Open(m_context.services.paths.resourceFile(QStringLiteral("fndfle.avi")));
    m_animation->Play();
    // The run has just emptied the word table and its worker will fill it again, so the view must
    // let go of the old rows until showWordTable().
    m_wordModel->clearRows();
    setCursor(Qt::WaitCursor);
}

void AnalyzerTab::runFinished(const AnalyzerRunResult &result)
{
    // Stored first, because endOfAnalysis() chooses its clean-up by the outcome kept here.
    m_result = result;
    endOfAnalysis();
}

void AnalyzerTab::endOfAnalysis()
{
    // The analysis ends when its run has ended and its word table is shown.
    if (!m_running || m_run->isRunning())
        return;
    // A finished run leaves its last status text and bar as they are; a failed or stopped one has
    // them cleared.
    switch (m_result.outcome) {
    case AnalyzerRunResult::Outcome::Done:
        busyEnd();
        break;
    // Both ways to this outcome lie before busyStarted(), so there is no clip to stop.
    case AnalyzerRunResult::Outcome::NotStarted:
        unsetCursor();
        break;
    case AnalyzerRunResult::Outcome::Failed:
    // A run can also fail or be stopped before busyStarted(); the clean-up then hides what is
    // already hidden, which does no harm.
    case AnalyzerRunResult::Outcome::Stopped:
        failureCleanUp();
        break;
    }
    QApplication::restoreOverrideCursor();
    unsetCursor();
    // Cleared before the signal, so that a receiver of analysisFinished() can start the next
    // analysis and the shutdown check no longer counts this tab as running.
    m_running = false;
    // The page box could be edited during the run, so its present text decides.
    m_analyze->setEnabled(!m_page->text().isEmpty());
    Q_EMIT analysisFinished();
}

void AnalyzerTab::busyEnd()
{
    m_animation->hide();
    m_animation->Stop();
    unsetCursor();
}

void AnalyzerTab::failureCleanUp()
{
    busyEnd();
    m_status->clear();
    // Set back while the bar goes out of sight, so the next run does not show it partly filled.
    m_progress->setValue(0);
    m_progress->hide();
}

// Called before finished(), and also when the count ended with an error, so a failed run can still
// leave rows on view. A stopped run does not get here and leaves the list empty.
void AnalyzerTab::showWordTable()
{
    // No run counts into the table until the next Analyze: the rows are
    // shared with the view as they stand.
    m_wordModel->show(*m_table);
    // The rows stand as the count sorted them: by body count, descending.
    m_sortColumn = 1;
    // Recorded along with the column so that the first click on that heading reverses the order to
    // ascending.
    m_sortOrder = Qt::DescendingOrder;
    m_wordTable->header()->setSortIndicatorShown(true);
    // Only the arrow is set; the model needs no sort, as the rows already stand in this order.
    m_wordTable->header()->setSortIndicator(m_sortColumn, m_sortOrder);
}
