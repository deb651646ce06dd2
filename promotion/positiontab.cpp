/*
 * Builds the Position Analyzer page and joins it to one PositionRun, which does the searching.
 * Input flows one way: the boxes fill the URL and term lists, go() copies lists, ticks and options
 * into a PositionRun::Input, and start() takes that copy. Everything shown during a run comes back
 * through the run's signals, connected in the constructor, so go() and cancel() touch no control
 * themselves. An event filter on the boxes and list viewports supplies the two things plain
 * signals don't: which Add button Enter presses, and the right-click menu that edits, deletes or
 * clears entries.
 */
#include "promotion/positiontab.h"

#include "frame/framebuttons.h"
#include "frame/toolcontext.h"
#include "platform/animationwidget.h"
#include "platform/apppaths.h"
#include "platform/dialogservice.h"
#include "platform/popupmenu.h"
#include "promotion/positioncounter.h"
#include "promotion/positionrun.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString DESCRIPTION = QStringLiteral(
    "Use the Position Analyzer to monitor how well your site is currently performing in the major search engines. "
    "The Analyzer performs a search on each of your chosen engines, producing identical results to those which the "
    "average visitor would see. By monitoring your position regularly, you can quickly establish if you begin sliding "
    "in the rankings, and then take corrective action to reverse the situation.");

// The starting text of the depth box, and also what checkDepth() puts back after refusing an
// entry, so it must itself pass that check.
const QString DEFAULT_DEPTH = QStringLiteral("10");
// The key under which the popup menu is restored; the URL list and the term list share this one
// menu.
const QString LIST_MENU = QStringLiteral("SearchTerms");

// The popup point lies below and right of the pointer; the offsets were
// given in twips (120, 360), at 15 twips to the pixel.
constexpr int MENU_OFFSET_X = 120 / 15;
// In pixels the offsets come to 120 / 15 = 8 to the right and 360 / 15 = 24 down.
constexpr int MENU_OFFSET_Y = 360 / 15;

// Sorted lists take a new item at its alphabetical place, capitals not
// counting, so "apple" and "Banana" sort as a reader expects.
int sortedPlace(const QListWidget *list, const QString &text)
{
    // Walks to the first item that must stand after the text. Items equal but for capitals are
    // ordered by a second, case-sensitive comparison: "apple" put into "Apple", "Banana" passes
    // "Apple", since "a" has the higher code, and stops at "Banana", giving place 1. An exact
    // duplicate goes behind its equals.
    int place = 0;
    while (place < list->count()) {
        const QString other = list->item(place)->text();
        const int order = QString::compare(text, other, Qt::CaseInsensitive);
        if (order < 0 || (order == 0 && text < other))
            break;
        ++place;
    }
    return place;
}

} // namespace

PositionTab::PositionTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("PositionAnalyzer"));
    // Must run before the connections below: they pass m_step and m_status as receivers, and both
    // are null until the controls exist.
    buildControls();

    m_run = new PositionRun(context, m_flags, this);
    // Joins the program's shutdown with two functions: one stops the run, the other tells whether
    // it is still working.
    m_context.shutdown.join(
        this, [this] { m_run->stopForShutdown(); }, [this] { return m_run->isRunning(); });
    connect(m_run, &PositionRun::stepText, m_step, &QLabel::setText);
    connect(m_run, &PositionRun::statusText, m_status, &QLabel::setText);
    // A QProgressBar whose range is 0 to 0 shows Qt's endless busy display, so a maximum of 0 is
    // raised to 1.
    connect(m_run, &PositionRun::progressRange, this, [this](int maximum) { m_progress->setMaximum(qMax(maximum, 1)); });
    connect(m_run, &PositionRun::progressValue, this, [this](int value, const QString &percent) {
        m_percent->setText(percent);
        m_progress->setValue(value);
    });
    // go() copies ticked and unticked engines alike, in list order, so a position in the run's
    // input is also a row of the list. Leaving out unticked engines there would make this mark the
    // wrong row.
    connect(m_run, &PositionRun::engineSelected, this, [this](int index) { m_engines->setCurrentRow(index); });
    connect(m_run, &PositionRun::urlSelected, this, [this](int index) { m_urls->setCurrentRow(index); });
    connect(m_run, &PositionRun::termSelected, this, [this](int index) { m_terms->setCurrentRow(index); });
    connect(m_run, &PositionRun::busyChanged, this, [this](bool busy) {
        m_go->setEnabled(!busy);
        if (busy) {
            // Override cursors form a stack for the whole application, so each busy signal with
            // true needs one with false after it; an unpaired one would leave the wait cursor
            // standing.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_animation->show();
            m_animation->Open(m_context.services.paths.resourceFile(QStringLiteral("filecopy.avi")));
            m_animation->Play();
        } else {
            m_animation->Close();
            QApplication::restoreOverrideCursor();
        }
    });
    // The outcome is not looked at: however the run ended, the display returns to its idle state.
    // The bar's maximum stays that of the last run until the next progressRange.
    connect(m_run, &PositionRun::finished, this, [this] {
        m_step->setText(QStringLiteral("Idle"));
        m_progress->setValue(0);
        m_percent->setText(QStringLiteral("0%"));
        m_status->clear();
    });
}

// A tab closed mid-run takes its run along: the run's coroutine ends, and
// with it the transfer it awaits.
PositionTab::~PositionTab() = default;

// Creates the controls, then lays them out, then connects them. Qt's Tab key follows the order of
// creation unless told otherwise, so moving a block here also moves its place in the keyboard
// order.
void PositionTab::buildControls()
{
    m_inputFrame = new QFrame(this);
    m_inputFrame->setObjectName(QStringLiteral("Frame14(9)"));
    m_inputFrame->setFrameShape(QFrame::StyledPanel);

    m_description = new QLabel(DESCRIPTION, m_inputFrame);
    m_description->setObjectName(QStringLiteral("Label20"));
    m_description->setWordWrap(true);

    auto *enginesLabel = new QLabel(QStringLiteral("Choose the engines you wish to search against:"), m_inputFrame);
    m_engines = new QListWidget(m_inputFrame);
    m_engines->setObjectName(QStringLiteral("List3"));
    enginesLabel->setBuddy(m_engines);

    auto *urlLabel = new QLabel(QStringLiteral("Now enter each URL you wish to check"), m_inputFrame);
    m_urlBox = new QLineEdit(m_inputFrame);
    m_urlBox->setObjectName(QStringLiteral("Text36"));
    urlLabel->setBuddy(m_urlBox);
    m_addUrl = new QPushButton(QStringLiteral("Add"), m_inputFrame);
    m_addUrl->setObjectName(QStringLiteral("Command51"));
    m_urls = new QListWidget(m_inputFrame);
    m_urls->setObjectName(QStringLiteral("List11"));
    // The label above is the buddy of the entry box, not of this list, so the list needs a name of
    // its own for screen readers.
    m_urls->setAccessibleName(QStringLiteral("URLs to check"));

    auto *termLabel = new QLabel(QStringLiteral("Now enter each word or phrase you wish to check"), m_inputFrame);
    m_termBox = new QLineEdit(m_inputFrame);
    m_termBox->setObjectName(QStringLiteral("Text34"));
    termLabel->setBuddy(m_termBox);
    m_addTerm = new QPushButton(QStringLiteral("Add"), m_inputFrame);
    m_addTerm->setObjectName(QStringLiteral("Command8"));
    m_terms = new QListWidget(m_inputFrame);
    m_terms->setObjectName(QStringLiteral("List9"));
    m_terms->setAccessibleName(QStringLiteral("Words and phrases to check"));

    // Its click is not connected here; the main window gets the button through
    // reportConfigurationButton() and connects it.
    m_reportConfiguration = FrameButtons::create(FrameButtons::Group::EditReportConfiguration, 3, m_inputFrame);
    m_view = new QCheckBox(QStringLiteral("View results in browser"), m_inputFrame);
    m_view->setObjectName(QStringLiteral("Check24"));
    m_view->setChecked(true);
    m_print = new QCheckBox(QStringLiteral("Print results immediately"), m_inputFrame);
    m_print->setObjectName(QStringLiteral("Check21"));

    m_options = new QGroupBox(QStringLiteral("Options"), this);
    m_options->setObjectName(QStringLiteral("Frame1"));
    auto *depthLabel = new QLabel(QStringLiteral("Number of results to search"), m_options);
    m_depth = new QLineEdit(DEFAULT_DEPTH, m_options);
    m_depth->setObjectName(QStringLiteral("Text37"));
    m_depth->setMaximumWidth(60);
    depthLabel->setBuddy(m_depth);
    auto *approximately = new QLabel(QStringLiteral("(approximately)"), m_options);

    m_go = new QPushButton(QStringLiteral("Go"), this);
    m_go->setObjectName(QStringLiteral("Command3"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("Command2"));
    m_scheduler = FrameButtons::create(FrameButtons::Group::LaunchScheduler, 3, this);

    m_progressFrame = new QFrame(this);
    m_progressFrame->setObjectName(QStringLiteral("Frame14(10)"));
    m_progressFrame->setFrameShape(QFrame::StyledPanel);
    auto *progressLabel = new QLabel(QStringLiteral("Total Progress"), m_progressFrame);
    m_progress = new QProgressBar(m_progressFrame);
    m_progress->setObjectName(QStringLiteral("ProgressBar2"));
    // The percentage is shown in a label of its own, filled with the text the run sends, so the
    // bar draws none.
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    progressLabel->setBuddy(m_progress);
    m_percent = new QLabel(QStringLiteral("0%"), m_progressFrame);
    m_percent->setObjectName(QStringLiteral("Label5"));
    m_step = new QLabel(QStringLiteral("Idle"), m_progressFrame);
    m_step->setObjectName(QStringLiteral("Label11"));
    m_status = new QLabel(m_progressFrame);
    m_status->setObjectName(QStringLiteral("posSTATUS"));
    m_animation = new AnimationWidget(m_progressFrame);
    m_animation->setObjectName(QStringLiteral("Animation3"));

    // Layout: the inputs on the left, the lists beside them.
    auto *urlRow = new QHBoxLayout;
    urlRow->addWidget(m_urlBox);
    urlRow->addWidget(m_addUrl);
    auto *termRow = new QHBoxLayout;
    termRow->addWidget(m_termBox);
    termRow->addWidget(m_addTerm);
    auto *reportRow = new QHBoxLayout;
    reportRow->addWidget(m_reportConfiguration);
    reportRow->addWidget(m_view);
    reportRow->addWidget(m_print);
    reportRow->addStretch();

    auto *inputGrid = new QGridLayout(m_inputFrame);
    inputGrid->addWidget(m_description, 0, 0, 1, 2);
    inputGrid->addWidget(enginesLabel, 1, 0);
    // Spans rows 2 to 6, so the engine list stands as tall as the URL and term controls together
    // in the second column.
    inputGrid->addWidget(m_engines, 2, 0, 5, 1);
    inputGrid->addWidget(urlLabel, 1, 1);
    inputGrid->addLayout(urlRow, 2, 1);
    inputGrid->addWidget(m_urls, 3, 1);
    inputGrid->addWidget(termLabel, 4, 1);
    inputGrid->addLayout(termRow, 5, 1);
    inputGrid->addWidget(m_terms, 6, 1);
    inputGrid->addLayout(reportRow, 7, 0, 1, 2);

    auto *optionsRow = new QHBoxLayout(m_options);
    optionsRow->addWidget(depthLabel);
    optionsRow->addWidget(m_depth);
    optionsRow->addWidget(approximately);
    optionsRow->addStretch();

    auto *progressGrid = new QGridLayout(m_progressFrame);
    progressGrid->addWidget(progressLabel, 0, 0);
    progressGrid->addWidget(m_progress, 0, 1);
    progressGrid->addWidget(m_percent, 0, 2);
    progressGrid->addWidget(m_animation, 0, 3, 3, 1);
    progressGrid->addWidget(m_step, 1, 0, 1, 3);
    progressGrid->addWidget(m_status, 2, 0, 1, 3);
    // Only the bar's column takes spare width; labels, percentage and animation keep their own
    // size.
    progressGrid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_options, 1);
    buttons->addWidget(m_go);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_scheduler);

    auto *layout = new QVBoxLayout(this);
    // The input frame alone takes spare height, so a taller window gives longer lists.
    layout->addWidget(m_inputFrame, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_progressFrame);

    connect(m_addUrl, &QPushButton::clicked, this, [this] { addToList(m_urlBox, m_urls); });
    connect(m_addTerm, &QPushButton::clicked, this, [this] { addToList(m_termBox, m_terms); });
    // Connected after the box got its starting text, so no check runs during construction.
    // textChanged also fires when code sets the text, not just on typing.
    connect(m_depth, &QLineEdit::textChanged, this, &PositionTab::checkDepth);
    connect(m_go, &QPushButton::clicked, this, &PositionTab::go);
    connect(m_cancel, &QPushButton::clicked, this, &PositionTab::cancel);

    // Enter in a box presses the window's default button, which the URL and
    // term boxes claim when they get the focus and keep until another does.
    for (QLineEdit *box : {m_urlBox, m_termBox, m_depth}) {
        box->installEventFilter(this);
        // Qt presses a default button on Enter by itself only in a QDialog, so the click is made
        // here. Until the URL or term box has had the focus once, m_defaultButton is null and
        // Enter does nothing.
        connect(box, &QLineEdit::returnPressed, this, [this] {
            if (m_defaultButton)
                m_defaultButton->click();
        });
    }
    // Mouse events of an item view arrive at its viewport, so a filter on the list itself would
    // miss the right clicks.
    m_urls->viewport()->installEventFilter(this);
    m_terms->viewport()->installEventFilter(this);
}

void PositionTab::addEngine(const QString &name)
{
    // Giving the list as parent appends the item and hands it to the list, which deletes it.
    auto *item = new QListWidgetItem(name, m_engines);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // The flag only allows ticking; Qt draws the box once a check state is set, so this line is
    // needed although the item starts unticked.
    item->setCheckState(Qt::Unchecked);
}

// Defined here because the header only forward-declares QToolButton, and turning it into a
// QAbstractButton pointer needs the full class.
QAbstractButton *PositionTab::reportConfigurationButton() const
{
    return m_reportConfiguration;
}

QAbstractButton *PositionTab::schedulerButton() const
{
    return m_scheduler;
}

bool PositionTab::running() const
{
    return m_run->isRunning();
}

void PositionTab::setWatchdogInterval(int milliseconds)
{
    m_run->setWatchdogInterval(milliseconds);
}

// Only watches: every event goes on to the base class, so the boxes and lists still handle it in
// their usual way. The depth box is filtered too but claims no button, so Enter there presses the
// one claimed last.
bool PositionTab::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_urlBox)
            makeDefault(m_addUrl);
        else if (watched == m_termBox)
            makeDefault(m_addTerm);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // The cast holds because the event type was tested just before.
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            if (watched == m_urls->viewport())
                listMenu(m_urls, m_urlBox, mouse->position().toPoint());
            else if (watched == m_terms->viewport())
                listMenu(m_terms, m_termBox, mouse->position().toPoint());
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Takes the mark from the former button first, so that at most one of the Add buttons is the
// default.
void PositionTab::makeDefault(QPushButton *button)
{
    if (m_defaultButton && m_defaultButton != button)
        m_defaultButton->setDefault(false);
    m_defaultButton = button;
    button->setDefault(true);
}

void PositionTab::addToList(QLineEdit *box, QListWidget *list)
{
    // The text is taken as typed: blanks are not trimmed and duplicates are accepted; only an
    // empty box is ignored.
    const QString text = box->text();
    if (text.isEmpty())
        return;
    list->insertItem(sortedPlace(list, text), text);
    box->clear();
    // A click on Add can take the focus away; giving it back lets the next entry be typed at once
    // and makes this box's button the default again.
    box->setFocus();
}

void PositionTab::listMenu(QListWidget *list, QLineEdit *box, const QPoint &pointer)
{
    QListWidgetItem *selected = list->currentItem();
    // An item can be current without being selected, so both are tested; the menu then always has
    // an entry to work on.
    if (list->count() == 0 || !selected || !selected->isSelected())
        return;

    PopupMenu &menu = m_context.menus;
    // Restored on every call, before the caption is changed, so "URLs" is set only when the menu
    // opens for the URL list.
    menu.Restore(LIST_MENU);
    if (list == m_urls)
        menu.SetItemCaption(1, QStringLiteral("URLs"));
    // The point is first worked out in this window's coordinates: a list at (200, 100) with the
    // pointer at (10, 20) gives (218, 144). If the menu belongs to another window, the point goes
    // through screen coordinates into that window's.
    QPoint at = list->mapTo(window(), QPoint(0, 0)) + pointer + QPoint(MENU_OFFSET_X, MENU_OFFSET_Y);
    if (menu.owner() && menu.owner() != window())
        at = menu.owner()->mapFromGlobal(window()->mapToGlobal(at));
    const int chosen = menu.ShowPopupMenu(at.x(), at.y(), 0, 0, 0, 0, 0);
    // A result below 1 changes nothing in the list.
    if (chosen >= 1) {
        const QString key = menu.ItemKey(chosen);
        if (key == QLatin1String("Edit")) {
            // The text is copied before the item is deleted. Editing takes the entry out of the
            // list; it returns, at its sorted place, when Add is pressed. takeItem() hands over
            // ownership, hence the delete.
            box->setText(selected->text());
            delete list->takeItem(list->row(selected));
        } else if (key == QLatin1String("Delete")) {
            delete list->takeItem(list->row(selected));
        } else if (key == QLatin1String("Clear")) {
            list->clear();
        }
    }
    m_context.setCaption(DialogService::programTitle());
}

// Runs at each change of the text, so an empty box must pass, or the user could not clear it to
// type a new number. An empty depth therefore can reach go(), which hands it on unchanged.
void PositionTab::checkDepth()
{
    const QString text = m_depth->text();
    if (text.isEmpty())
        return;
    const std::optional<int> depth = PositionCounter::depthNumber(text);
    DialogService &dialogs = m_context.services.dialogs;
    if (!depth) {
        dialogs.message(QStringLiteral("You must enter a valid number in this field."), MsgButtons::Ok, MsgIcon::Critical);
        // Setting the text calls checkDepth() again from inside; that inner call ends without a
        // message as long as DEFAULT_DEPTH is a number within MaximumDepth.
        m_depth->setText(DEFAULT_DEPTH);
        // Selected, so that the next key typed replaces the default.
        m_depth->selectAll();
    } else if (*depth > PositionCounter::MaximumDepth) {
        // The 200 in the message is plain text and does not follow MaximumDepth; change both
        // together.
        dialogs.message(QStringLiteral("You cannot search more than 200 results."), MsgButtons::Ok,
                        MsgIcon::Information);
        m_depth->setText(DEFAULT_DEPTH);
    }
}

// Takes a snapshot of the controls, so lists edited during the run do not alter what is searched.
// Empty lists are passed on as they are.
void PositionTab::go()
{
    // The Go button is disabled while busy, but this test also keeps a run from starting once
    // shutdown has been requested.
    if (m_run->isRunning() || m_context.shutdown.requested())
        return;
    PositionRun::Input input;
    for (int i = 0; i < m_engines->count(); ++i) {
        const QListWidgetItem *item = m_engines->item(i);
        input.engines.append({item->text(), item->checkState() == Qt::Checked});
    }
    for (int i = 0; i < m_urls->count(); ++i)
        input.urls.append(m_urls->item(i)->text());
    for (int i = 0; i < m_terms->count(); ++i)
        input.terms.append(m_terms->item(i)->text());
    input.depthText = m_depth->text();
    input.view = m_view->isChecked();
    input.print = m_print->isChecked();
    m_run->start(std::move(input));
}

// Only passes the request on; the Go button, the cursor and the texts change back when busyChanged
// and finished arrive.
void PositionTab::cancel()
{
    m_run->cancel();
}
