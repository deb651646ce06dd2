/*
 * Builds the frame's small tool buttons, draws their icons and runs their clicks. A button is
 * tagged through dynamic properties by mark() or createHelpButton(), and does nothing until
 * attach() finds it under a root widget and connects it. The browser and file actions take their
 * address from the widget registered for an index with setPageBox(), check it with
 * isValidLocation() and hand it to the shell service. The file menu also borrows the browser
 * button recorded by attach() as its anchor, so that button has to be attached for the menu to
 * open beside it. One reminder calendar is shared by all scheduler buttons.
 */
#include "frame/framebuttons.h"

#include "frame/remindercalendar.h"
#include "frame/toolcontext.h"
#include "platform/dialogservice.h"
#include "platform/popupmenu.h"
#include "platform/shellservice.h"
#include "platform/waitcursor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace {

// Title of the message boxes below, and the caption that fileMenu() puts back on the frame.
const QString PROGRAM_TITLE = QStringLiteral("Tarnwick");
const QString LOCATION_MESSAGE =
    QStringLiteral("You must enter a valid file location (Internet or Local) to view in a browser.");
const QString REMOTE_EDIT_MESSAGE = QStringLiteral(
    "You cannot edit a 'remote' file from here. Please press the open button, and then edit once the file is "
    "shown in your browser.");
const QString REMOTE_PRINT_MESSAGE = QStringLiteral(
    "You cannot print a 'remote' file from here. Please press the open button, and then print once the file is "
    "shown in your browser.");

// Show commands of the shell call: normal, and show without activating.
constexpr int SHOW_NORMAL = 1;
constexpr int SHOW_NO_ACTIVATE = 4;

// Converts the offsets in FILE_BUTTONS: 1440 twips to the inch at 96 pixels to the inch gives 15.
constexpr int TWIPS_PER_PIXEL = 15;
constexpr int ICON_PIXELS = 32;
// Set on a button once attach() has connected it, so that attaching the same tree again does not
// make one click run twice.
const char *const WIRED = "frameButtonWired";
// What mark() gives a member: its group and index, read by attach().
const char *const GROUP = "frameButtonGroup";
const char *const INDEX = "frameButtonIndex";
// Flags the help button, which carries no group or index; attach() tests it before it looks for a
// group.
const char *const HELP = "frameButtonHelp";

// "Open this page in your browser" has members 0 to 5, one per tab that
// names a page: Link Checker, Analyzer, Optimizer, Web Monitor, Tune Up,
// Generator.
constexpr int BROWSER_MEMBERS = 6;

// Ties a file button to the page it acts on and to the place of its menu. The offsets are in twips
// from the top left corner of the anchor button.
struct FileButton
{
    int index;
    int anchor; // the Command54 member whose page box it reads and beside which the menu opens
    int rightTwips;
    int downTwips;
};

// The file button's index is not the page's index: button 3 works on page box 5, button 4 on box 1
// and button 5 on box 2. An index without a row here makes fileMenu() return at once.
constexpr FileButton FILE_BUTTONS[] = {
    {3, 5, 850, 130},
    {4, 1, 730, 130},
    {5, 2, 850, 130},
};

struct SchedulerTitle
{
    int index;
    const char *title;
};

// An index missing from this table, such as 0, leaves the calendar's title as it is.
constexpr SchedulerTitle SCHEDULER_TITLES[] = {
    {1, "Schedule future optimization"},
    {2, "Schedule future submission"},
    {3, "Schedule future position analysis"},
};

// The Generator's button reads its box only after the yield; the others
// read it first.
constexpr int READ_AFTER_YIELD = 5;

// Gives an empty string for the file button, which therefore shows no tool tip; dress() supplies
// its accessible name separately.
QString toolTipFor(FrameButtons::Group group)
{
    switch (group) {
    case FrameButtons::Group::LaunchScheduler:
        return QStringLiteral("Launch Scheduler");
    case FrameButtons::Group::EditReportConfiguration:
        return QStringLiteral("Edit Report Configuration");
    case FrameButtons::Group::OpenInBrowser:
        return QStringLiteral("Open this page in your browser");
    case FrameButtons::Group::FileMenu:
        break;
    }
    return {};
}

// The pictures are drawn here rather than shipped, so they stay sharp at
// any scale and need no file beside the program.
QPixmap canvas()
{
    QPixmap pixmap(ICON_PIXELS, ICON_PIXELS);
    // A new QPixmap has undefined contents, so it must be cleared before anything is painted on
    // it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QIcon drawScheduler()
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF page(4, 6, 24, 22);
    p.setPen(QPen(QColor(60, 60, 70), 1.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(page, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 50, 45));
    p.drawRoundedRect(QRectF(4, 6, 24, 7), 3, 3);
    // Squares off the lower corners of the rounded red header, so that it meets the page in a
    // straight edge.
    p.drawRect(QRectF(4, 10, 24, 3));
    p.setBrush(QColor(60, 60, 70));
    p.drawRect(QRectF(9, 3, 2.5, 6));
    p.drawRect(QRectF(20.5, 3, 2.5, 6));
    p.setBrush(QColor(90, 90, 110));
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col)
            p.drawRect(QRectF(7.5 + col * 4.6, 15.5 + row * 4, 2.6, 2.4));
    }
    // Paints one day of the grid again in red, the third column of the second row, at x 16.7 and y
    // 19.5. It must come after the loop, which would otherwise cover it.
    p.setBrush(QColor(200, 50, 45));
    p.drawRect(QRectF(7.5 + 2 * 4.6, 15.5 + 4, 2.6, 2.4));
    return QIcon(pixmap);
}

QIcon drawReportConfiguration()
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 70), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6, 3, 20, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(77, 121, 159));
    p.drawRect(QRectF(9, 6, 14, 4));
    const QColor rows[] = {QColor(220, 170, 60), QColor(90, 160, 90), QColor(190, 80, 70)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(rows[i]);
        p.drawRect(QRectF(9, 13 + i * 5, 4, 3));
        p.setBrush(QColor(150, 150, 160));
        p.drawRect(QRectF(15, 14 + i * 5, 8, 1.5));
    }
    return QIcon(pixmap);
}

QIcon drawBrowser()
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF globe(4, 4, 24, 24);
    // The light centre sits up and to the left of the globe's middle, at (12, 12). The far rim is
    // about 17.7 pixels from it, beyond the radius of 16, and takes the darkest colour.
    QRadialGradient shade(globe.center() - QPointF(4, 4), 16);
    shade.setColorAt(0, QColor(120, 180, 235));
    shade.setColorAt(1, QColor(30, 90, 170));
    p.setPen(QPen(QColor(20, 60, 120), 1.5));
    p.setBrush(shade);
    p.drawEllipse(globe);
    p.setPen(QPen(QColor(235, 245, 255), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(11, 4, 10, 24));
    p.drawLine(QPointF(16, 4), QPointF(16, 28));
    p.drawLine(QPointF(4, 16), QPointF(28, 16));
    // At 6 pixels from the middle a circle of radius 12 reaches from about x 5.6 to 26.4, so these
    // two lines stay just inside the rim.
    p.drawLine(QPointF(6.5, 10), QPointF(25.5, 10));
    p.drawLine(QPointF(6.5, 22), QPointF(25.5, 22));
    return QIcon(pixmap);
}

QIcon drawFile()
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline cuts the top right corner from (20, 3) to (26, 9); the grey triangle drawn later
    // fills that cut as the folded corner.
    QPainterPath sheet;
    sheet.moveTo(7, 3);
    sheet.lineTo(20, 3);
    sheet.lineTo(26, 9);
    sheet.lineTo(26, 29);
    sheet.lineTo(7, 29);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(60, 60, 70), 1.5));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.setBrush(QColor(215, 215, 225));
    QPainterPath corner;
    corner.moveTo(20, 3);
    corner.lineTo(20, 9);
    corner.lineTo(26, 9);
    corner.closeSubpath();
    p.drawPath(corner);
    p.setPen(QPen(QColor(120, 120, 140), 1.5));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(10, 13 + i * 4), QPointF(23, 13 + i * 4));
    return QIcon(pixmap);
}

QIcon drawHelp()
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 60, 120), 1.5));
    p.setBrush(QColor(45, 110, 190));
    p.drawEllipse(QRectF(4, 4, 24, 24));
    QFont font = p.font();
    font.setBold(true);
    // Sized in pixels rather than points, so the mark fits the 24 pixel disc whatever the screen's
    // resolution.
    font.setPixelSize(18);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(4, 4, 24, 24), Qt::AlignCenter, QStringLiteral("?"));
    return QIcon(pixmap);
}

void styleButton(QToolButton *button)
{
    button->setAutoRaise(true);
    button->setIconSize(QSize(22, 22));
    // Tab can reach the button, but a mouse click does not take the focus away from the box the
    // user was typing in.
    button->setFocusPolicy(Qt::TabFocus);
}

} // namespace

// The window is also the QObject parent, so this object is deleted with it.
FrameButtons::FrameButtons(ToolContext &context, QWidget *window)
    : QObject(window)
    , m_context(context)
    , m_window(window)
{
}

FrameButtons::~FrameButtons()
{
    // The calendar has no owner window; it ends with the frame.
    delete m_calendar.data();
}

// Null before the first launch and again after the calendar has been closed, since closing deletes
// it.
ReminderCalendar *FrameButtons::calendar() const
{
    return m_calendar;
}

// Joins the group's numeric value and the index: a group of value 54 with index 5 gives
// "Command54(5)".
QString FrameButtons::memberName(Group group, int index)
{
    return QStringLiteral("Command%1(%2)").arg(int(group)).arg(index);
}

QIcon FrameButtons::icon(Group group)
{
    switch (group) {
    case Group::LaunchScheduler:
        return drawScheduler();
    case Group::EditReportConfiguration:
        return drawReportConfiguration();
    case Group::OpenInBrowser:
        return drawBrowser();
    case Group::FileMenu:
        return drawFile();
    }
    return {};
}

QIcon FrameButtons::helpIcon()
{
    return drawHelp();
}

// Used by create() and again by attach(), so a button that was only marked gets the same look; an
// icon or tool tip set on it beforehand is replaced.
void FrameButtons::dress(QAbstractButton *button, Group group)
{
    button->setIcon(icon(group));
    button->setToolTip(toolTipFor(group));
    // The file button has no tool tip; a screen reader still needs a name.
    button->setAccessibleName(group == Group::FileMenu ? QStringLiteral("Edit or print this file") : toolTipFor(group));
}

// Must run before attach(), which passes over a button without these properties.
void FrameButtons::mark(QAbstractButton *button, Group group, int index)
{
    button->setObjectName(memberName(group, index));
    button->setProperty(GROUP, int(group));
    button->setProperty(INDEX, index);
}

// The button comes back marked and dressed but not connected; its clicks work only after attach()
// has been called on a widget above it.
QToolButton *FrameButtons::create(Group group, int index, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    mark(button, group, index);
    styleButton(button);
    dress(button, group);
    return button;
}

// Sets its own icon and texts because it belongs to no group and dress() is never called for it.
QToolButton *FrameButtons::createHelpButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("Command20"));
    button->setProperty(HELP, true);
    styleButton(button);
    button->setIcon(helpIcon());
    button->setToolTip(QStringLiteral("Launch Help"));
    button->setAccessibleName(QStringLiteral("Launch Help"));
    return button;
}

// Searches all levels below root but not root itself. It can be called again after buttons have
// been added, since those already wired are skipped.
void FrameButtons::attach(QWidget *root)
{
    const QList<QAbstractButton *> buttons = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->property(WIRED).toBool())
            continue;
        if (button->property(HELP).toBool()) {
            button->setProperty(WIRED, true);
            connect(button, &QAbstractButton::clicked, this, &FrameButtons::launchHelp);
            continue;
        }
        // An unset property gives an invalid variant, which tells an unmarked button from one
        // whose group has the value 0.
        const QVariant marked = button->property(GROUP);
        if (!marked.isValid())
            continue;
        const auto group = Group(marked.toInt());
        const int index = button->property(INDEX).toInt();
        button->setProperty(WIRED, true);
        dress(button, group);
        switch (group) {
        case Group::LaunchScheduler:
            connect(button, &QAbstractButton::clicked, this, [this, index] { launchScheduler(index); });
            break;
        case Group::EditReportConfiguration:
            connect(button, &QAbstractButton::clicked, this, [this, index] { editReportConfiguration(index); });
            break;
        case Group::OpenInBrowser:
            // Remembered so that fileMenu() can place its menu beside it; a later button with the
            // same index takes its place.
            m_browserButtons.insert(index, button);
            connect(button, &QAbstractButton::clicked, this, [this, index] { openInBrowser(index); });
            break;
        case Group::FileMenu:
            connect(button, &QAbstractButton::clicked, this, [this, index] { fileMenu(index); });
            break;
        }
    }
}

// Checks only the form, not whether the page exists: "a.com" with five characters is refused,
// "abc.de" with six passes.
bool FrameButtons::isValidLocation(const QString &text)
{
    // A bare scheme is what several boxes are preset with, not a page.
    return text.size() >= 6 && text != QLatin1String("http://") && text != QLatin1String("https://");
}

void FrameButtons::setPageBox(int index, QWidget *box)
{
    m_pageBoxes.insert(index, box);
}

// Null for an index that was never set. textOf() turns that into an empty text, which
// isValidLocation() refuses, so the user gets the location message.
QWidget *FrameButtons::pageBox(int index) const
{
    return m_pageBoxes.value(index);
}

// Widgets other than line edits and combo boxes are read through their "text" property; one
// without it gives an empty string.
QString FrameButtons::textOf(const QWidget *box)
{
    if (!box)
        return {};
    if (const auto *line = qobject_cast<const QLineEdit *>(box))
        return line->text();
    if (const auto *combo = qobject_cast<const QComboBox *>(box))
        return combo->currentText();
    return box->property("text").toString();
}

void FrameButtons::focusIfPossible(QWidget *box)
{
    // A box that is disabled or hidden while its tool works cannot take the
    // focus; the button then just goes on without it.
    if (box && box->isEnabled() && box->isVisibleTo(box->window()))
        box->setFocus(Qt::OtherFocusReason);
}

void FrameButtons::launchScheduler(int index)
{
    QString title;
    for (const SchedulerTitle &row : SCHEDULER_TITLES) {
        if (row.index == index)
            title = QString::fromLatin1(row.title);
    }
    // An open calendar is reused. WA_DeleteOnClose below removes it when closed, which clears the
    // pointer, and the next click builds a new one.
    if (!m_calendar) {
        // No owner: the calendar is a window of its own beside the main window.
        m_calendar = new ReminderCalendar(m_context.services.appSettings, m_context.services.dialogs);
        m_calendar->setAttribute(Qt::WA_DeleteOnClose);
        if (m_window)
            m_calendar->move(m_window->geometry().center() - m_calendar->rect().center());
    }
    // Without a title of its own the button keeps the present one: after button 2, button 0 on the
    // still open calendar leaves "Schedule future submission".
    if (!title.isEmpty())
        m_calendar->setWindowTitle(title);
    // The calendar may already be open behind other windows, so showing it alone would not bring
    // it forward.
    m_calendar->show();
    m_calendar->raise();
    m_calendar->activateWindow();
}

void FrameButtons::editReportConfiguration(int index)
{
    Q_UNUSED(index) // every tab opens the same dialog
    if (m_reportConfiguration)
        m_reportConfiguration();
}

void FrameButtons::openInBrowser(int index)
{
    // A second click before the first one's turn has come replaces it.
    m_browserTask = openPage(index);
    // The task is held in a member because openPage() outlives this call: it suspends for a turn
    // of the event loop, and again if it has to show the message.
    m_browserTask.start();
}

Task<> FrameButtons::openPage(int index)
{
    if (index < 0 || index >= BROWSER_MEMBERS)
        co_return;
    const WaitCursor wait;
    // The box may be deleted while the coroutine is suspended; the guarded pointer then becomes
    // null instead of dangling.
    QPointer<QWidget> page = pageBox(index);
    QString text;
    if (index != READ_AFTER_YIELD)
        text = textOf(page);
    focusIfPossible(page);
    // The focus change runs before the page is opened (the box's own
    // focus handlers may change its text); the event loop takes its turn
    // here, without a nested loop.
    co_await nextTurn();
    // Only index 5 sees what the focus handlers wrote into its box. The others open the text as it
    // stood at the click.
    if (index == READ_AFTER_YIELD)
        text = textOf(page);
    if (isValidLocation(text))
        m_context.services.shell.OpenWithShell(text, SHOW_NO_ACTIVATE, QString(), QString(), QString());
    else
        co_await m_context.services.dialogs.ask(LOCATION_MESSAGE, MsgButtons::Ok, MsgIcon::Information, PROGRAM_TITLE);
}

// Finds the page that belongs to the button, checks its address, shows the menu and runs the
// chosen entry. With index 4, for example, it reads page box 1 and opens the menu beside browser
// button 1.
void FrameButtons::fileMenu(int index)
{
    const FileButton *row = nullptr;
    for (const FileButton &candidate : FILE_BUTTONS) {
        if (candidate.index == index)
            row = &candidate;
    }
    if (!row)
        return;
    QWidget *page = pageBox(row->anchor);
    const QString text = textOf(page);
    focusIfPossible(page);
    if (!isValidLocation(text)) {
        m_context.services.dialogs.message(LOCATION_MESSAGE, MsgButtons::Ok, MsgIcon::Information, PROGRAM_TITLE);
        return;
    }

    PopupMenu &menus = m_context.menus;
    // Stays 0 when the menu cannot be restored, and the code then goes straight on to resetting
    // the caption.
    int chosen = 0;
    if (menus.Restore(QStringLiteral("FileStuff"))) {
        QWidget *owner = menus.owner() ? menus.owner() : m_window.data();
        // Stays at (0, 0) when the anchor button or the owner is missing, so the menu then opens
        // at the bare offset.
        QPoint at;
        if (QWidget *anchor = m_browserButtons.value(row->anchor); anchor && owner)
            at = anchor->mapTo(owner->window(), QPoint(0, 0));
        // The division drops the fraction: 730 twips become 48 pixels and 130 become 8, so an
        // anchor at (200, 100) puts button 4's menu at (248, 108).
        at += QPoint(row->rightTwips / TWIPS_PER_PIXEL, row->downTwips / TWIPS_PER_PIXEL);
        chosen = menus.ShowPopupMenu(at.x(), at.y());
    }

    // Override cursors form a stack, so the restore at the end must run only if one was pushed
    // here; otherwise it would remove somebody else's.
    bool hourglass = false;
    if (chosen >= 1) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        hourglass = true;
        const QString key = menus.ItemKey(chosen);
        // An https page is as remote as an http one.
        const bool remote = text.contains(QLatin1String("http://"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("https://"), Qt::CaseInsensitive);
        // Any other key does nothing. For a local page the key itself goes to the shell call as
        // its last argument.
        if (key == QLatin1String("Edit") || key == QLatin1String("Print")) {
            const bool edit = key == QLatin1String("Edit");
            if (remote)
                m_context.services.dialogs.message(edit ? REMOTE_EDIT_MESSAGE : REMOTE_PRINT_MESSAGE, MsgButtons::Ok,
                                                   MsgIcon::Information, PROGRAM_TITLE);
            else
                m_context.services.shell.OpenWithShell(text, SHOW_NO_ACTIVATE, QString(), QString(), key);
        }
    }
    // Reached with or without a choice, but not after the early returns above.
    m_context.setCaption(PROGRAM_TITLE);
    if (hourglass)
        QApplication::restoreOverrideCursor();
}

// Does nothing until a help page callback is set. The callback is asked at each click, so it can
// name a different page each time.
void FrameButtons::launchHelp()
{
    if (!m_helpStartPage)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_context.services.shell.OpenWithShell(m_helpStartPage(), SHOW_NORMAL, QString(), QString(), QString());
    QApplication::restoreOverrideCursor();
}
