/*
 * Sends 26 lettered probes to a host, one per timer tick, and lists each with its reply and time.
 * Start resolves the host, onHostResolved opens the port and starts the timer, Timer2_Timer sends
 * and adds a row, and ICMPPort1_ReplyReceived fills that row in. The run ends through
 * Command36_Click, from the Stop button or from finishRun, which resets the state and writes the
 * report as a task. m_pingIndex, m_awaitingHost and m_awaitingLast hold the place in the run, and
 * m_reporting keeps a second report from starting.
 */
#include "servertools/pingtab.h"

#include "frame/framebuttons.h"
#include "frame/reporttemplate.h"
#include "frame/toolcontext.h"
#include "platform/apppaths.h"
#include "platform/icmpport.h"
#include "platform/waitcursor.h"
#include "servertools/pingprobe.h"
#include "servertools/pingreport.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <tuple>

namespace {

// The order must match the header labels set in the constructor.
enum Column { PING_ID = 0, TIME_TAKEN = 1, MESSAGE_OUT = 2, MESSAGE_IN = 3 };

} // namespace

PingTab::PingTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_port(new IcmpPort(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("PingTab"));
    m_port->setObjectName(QStringLiteral("ICMPPort1"));
    m_timer->setObjectName(QStringLiteral("Timer2"));

    auto *note = new QLabel(QStringLiteral("The Ping tool allows you to check the current performance of any web "
                                           "server by sending a message to the server, and waiting for a reply. The "
                                           "results are displayed in the window below. "),
                            this);
    note->setWordWrap(true);

    auto *hostLabel = new QLabel(QStringLiteral("Host:"), this);
    m_host = new QLineEdit(this);
    m_host->setObjectName(QStringLiteral("tHostName"));
    hostLabel->setBuddy(m_host);
    auto *intervalLabel = new QLabel(QStringLiteral("  Interval between send (ms):"), this);
    // The text is set before textChanged is connected, so tInterval_Change does not run for this
    // first value.
    m_intervalBox = new QLineEdit(QStringLiteral("1000"), this);
    m_intervalBox->setObjectName(QStringLiteral("tInterval"));
    intervalLabel->setBuddy(m_intervalBox);

    m_start = new QPushButton(QStringLiteral("Start"), this);
    m_start->setObjectName(QStringLiteral("Command37"));
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setObjectName(QStringLiteral("Command36"));
    m_clear = new QPushButton(QStringLiteral("Clear"), this);
    m_clear->setObjectName(QStringLiteral("Command40"));
    // Without autoDefault, focus alone does not make one of these the default button of a dialog;
    // eventFilter gives that role to Start while the host box has the focus.
    for (QPushButton *button : {m_start, m_stop, m_clear})
        button->setAutoDefault(false);

    m_view = new QCheckBox(QStringLiteral("View results in browser"), this);
    m_view->setObjectName(QStringLiteral("Check28"));
    m_print = new QCheckBox(QStringLiteral("Print results immediately"), this);
    m_print->setObjectName(QStringLiteral("Check27"));

    m_track = new QTreeWidget(this);
    m_track->setObjectName(QStringLiteral("lTrack"));
    m_track->setRootIsDecorated(false);
    m_track->setUniformRowHeights(true);
    m_track->setHeaderLabels({QStringLiteral("Ping ID"), QStringLiteral("Time taken"), QStringLiteral("Message out"),
                              QStringLiteral("Message in")});
    m_track->setAccessibleName(QStringLiteral("Ping probes"));
    // Room for a loopback time to the microsecond.
    m_track->setColumnWidth(TIME_TAKEN,
                            m_track->fontMetrics().horizontalAdvance(QStringLiteral("0.000000 seconds")) + 24);

    auto *inputs = new QGridLayout;
    inputs->addWidget(hostLabel, 0, 0);
    inputs->addWidget(m_host, 0, 1);
    inputs->addWidget(intervalLabel, 0, 2);
    inputs->addWidget(m_intervalBox, 0, 3);
    inputs->addWidget(m_start, 0, 4);
    inputs->addWidget(m_stop, 0, 5);
    inputs->addWidget(m_clear, 0, 6);
    inputs->setColumnStretch(1, 1);

    auto *options = new QHBoxLayout;
    options->addWidget(m_view);
    options->addWidget(m_print);
    options->addStretch();
    options->addWidget(new QLabel(QStringLiteral("Report configuration:"), this));
    options->addWidget(FrameButtons::create(FrameButtons::Group::EditReportConfiguration, 5, this));

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblPingStatus"));
    // A path shown here is taken literally, even if it holds characters that look like markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(inputs);
    layout->addLayout(options);
    layout->addWidget(m_track, 1);
    layout->addWidget(m_status);

    m_host->installEventFilter(this);
    connect(m_host, &QLineEdit::returnPressed, this, &PingTab::Command37_Click);
    connect(m_start, &QPushButton::clicked, this, &PingTab::Command37_Click);
    connect(m_stop, &QPushButton::clicked, this, &PingTab::Command36_Click);
    connect(m_clear, &QPushButton::clicked, this, &PingTab::Command40_Click);
    connect(m_intervalBox, &QLineEdit::textChanged, this, &PingTab::tInterval_Change);
    connect(m_timer, &QTimer::timeout, this, &PingTab::Timer2_Timer);
    connect(m_port, &IcmpPort::ReplyReceived, this, &PingTab::ICMPPort1_ReplyReceived);
    connect(m_port, &IcmpPort::HostResolved, this, &PingTab::onHostResolved);

    // The program's end stops the probes without the report a Stop writes:
    // nobody would see it, and it would replace the last one.
    m_context.shutdown.join(
        this,
        [this] {
            // With this cleared, a host answer that still arrives is dropped by onHostResolved and
            // cannot open the port again.
            m_awaitingHost = false;
            m_awaitingLast = false;
            setTimerEnabled(false);
            std::ignore = m_port->setActive(false); // closing the socket cannot fail
            // A report question still open goes unanswered.
            m_report.reset();
            m_reporting = false;
        },
        [this] { return m_reporting; });
}

bool PingTab::eventFilter(QObject *watched, QEvent *event)
{
    // While the host box has the focus, Enter means Start.
    if (watched == m_host && event->type() == QEvent::FocusIn)
        m_start->setDefault(true);
    else if (watched == m_host && event->type() == QEvent::FocusOut)
        m_start->setDefault(false);
    // The event is passed on, so the host box still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

void PingTab::setInputsEnabled(bool enabled)
{
    for (QWidget *input : {static_cast<QWidget *>(m_host), static_cast<QWidget *>(m_intervalBox),
                           static_cast<QWidget *>(m_print), static_cast<QWidget *>(m_view)})
        input->setEnabled(enabled);
}

// m_timerEnabled keeps what was asked for, even when a zero interval leaves the timer stopped.
// tInterval_Change relies on it to start the ticks once a positive interval is set. Calling this
// with true while the timer runs restarts the current interval from its beginning.
void PingTab::setTimerEnabled(bool enabled)
{
    m_timerEnabled = enabled;
    // A zero interval keeps the timer from ticking at all, as it always
    // did; a Qt timer of 0 ms would fire on every pass of the event loop.
    if (enabled && m_intervalMs > 0)
        m_timer->start(m_intervalMs);
    else
        m_timer->stop();
}

// The state is also stored as a number under Qt::UserRole, so it can be read back from the item
// without comparing pictures. The picture comes from the list's style, so a row that is in no list
// gets the number alone.
void PingTab::setRowIcon(QTreeWidgetItem *row, RowIcon icon)
{
    row->setData(PING_ID, Qt::UserRole, int(icon));
    QStyle::StandardPixmap picture = QStyle::SP_ArrowRight;
    if (icon == Answered)
        picture = QStyle::SP_DialogApplyButton;
    else if (icon == Unanswered)
        picture = QStyle::SP_MessageBoxWarning;
    if (const QTreeWidget *list = row->treeWidget())
        row->setIcon(PING_ID, list->style()->standardIcon(picture));
}

void PingTab::Command37_Click()
{
    // A second Start while the host is still being looked up would clear the list and ask again,
    // so it is ignored.
    if (m_awaitingHost || m_context.shutdown.requested())
        return;
    setInputsEnabled(false);
    m_port->setNetLoaded(true);
    // Replies are matched to rows by letter, so a row left from the last run would take the new
    // run's reply as its own.
    m_track->clear();
    // The last run's report line is not this run's.
    m_status->clear();
    // The run goes on once the host is known; Stop in between ends it.
    m_awaitingHost = true;
    // The flag above is set first, since onHostResolved ignores an answer that finds it unset.
    m_port->setRemoteHost(m_host->text());
}

void PingTab::onHostResolved(int errorNumber, const QString &)
{
    // Stop or the program's end has cleared the flag in the meantime, and the late answer must not
    // start a run.
    if (!m_awaitingHost)
        return;
    m_awaitingHost = false;
    if (errorNumber == IcmpPort::HostUnusable) {
        m_notices.show(m_context.services.dialogs,
                       QStringLiteral("Sorry, the server address you entered was invalid. Please try again."),
                       MsgIcon::Information);
        return;
    }
    if (errorNumber != 0)
        return;
    // The first probe leaves one full interval after this, not at once: at 1000 ms "a" goes out
    // after about 1 second and "z" after about 26.
    setTimerEnabled(true);
    if (const IcmpError error = m_port->setActive(true)) {
        // Ticks without a socket would only send nothing for 26 intervals
        // and then report an empty run as if it had taken place.
        setTimerEnabled(false);
        m_notices.show(m_context.services.dialogs, error.description, MsgIcon::Critical);
    }
}

// One tick is one step of the run: ticks 1 to 26 send "a" to "z", and a 27th, if the reply to "z"
// has not ended the run before it, closes the run.
void PingTab::Timer2_Timer()
{
    if (m_context.shutdown.requested())
        return;
    // This test also guards the index: after "z" it stands at 26, one past the last letter and
    // send time, and must not be used below.
    if (m_awaitingLast) {
        finishRun();
        return;
    }
    const QChar letter = PingProbe::letter(m_pingIndex);
    m_port->setICMPType(IcmpPort::EchoRequest);
    m_port->setICMPCode(0);
    if (m_port->Active()) {
        const QByteArray payload = PingProbe::payload(m_pingIndex);
        // A failed send does not end the run. Its row stays, with the error as the tool tip of the
        // first column, and counts as unanswered unless a reply comes.
        const IcmpError error = m_port->setDataToSend(payload);
        // Stored under the probe's index, not its row number, because Clear can remove rows in the
        // middle of a run while the index goes on.
        m_sendTimes[size_t(m_pingIndex)] = m_port->lastSendTime();
        auto *row = new QTreeWidgetItem(m_track);
        row->setText(PING_ID, letter);
        row->setText(MESSAGE_OUT, QString::fromLatin1(payload));
        if (error)
            row->setToolTip(PING_ID, error.description);
        setRowIcon(row, Sent);
        m_track->setCurrentItem(row);
        const int count = m_track->topLevelItemCount();
        // When "c" is added, "b" is judged: without a reply text it gets the warning icon. This is
        // not final, since a reply that comes later still fills the row and changes the icon to
        // answered.
        if (count > 1) {
            QTreeWidgetItem *before = m_track->topLevelItem(count - 2);
            if (before->text(MESSAGE_IN).isEmpty())
                setRowIcon(before, Unanswered);
        }
    }
    // The index moves on even when the port is not active and nothing was sent, so the run still
    // comes to its end after 26 ticks.
    ++m_pingIndex;
    // Every other probe has until the next one goes out before it is
    // judged unanswered; the last gets the same interval for its reply.
    if (m_pingIndex >= PingProbe::Count)
        m_awaitingLast = true;
}

// Reached from the tick after the last probe or from the reply to "z", whichever comes first. The
// timer is stopped here, so the other cannot follow and end the run twice. From there it takes the
// same path as a click on Stop, report included.
void PingTab::finishRun()
{
    setTimerEnabled(false);
    std::ignore = m_port->setActive(false); // closing the socket cannot fail
    m_pingIndex = 0;
    m_awaitingLast = false;
    Command36_Click();
}

// The first character of the data tells which probe is answered. Data that is empty or starts with
// anything but "a" to "z" is ignored, as is a letter whose row has been cleared.
void PingTab::ICMPPort1_ReplyReceived(const QString &, int, const QString &data, qint64 receivedAt)
{
    if (data.isEmpty())
        return;
    const QChar first = data.front();
    const int index = PingProbe::indexOf(first);
    if (index < 0)
        return;
    const int count = m_track->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *row = m_track->topLevelItem(i);
        if (row->text(PING_ID) != first)
            continue;
        // The difference is divided by 1000 to give microseconds: times 42000 apart give 42, shown
        // as "0.000042 seconds" where the point is the decimal separator. A receive time before
        // the send time counts as 0 rather than as a negative duration.
        const qint64 microseconds = qMax<qint64>(0, (receivedAt - m_sendTimes[size_t(index)]) / 1000);
        // A repeated reply overwrites the text and time of the first, as nothing here checks
        // whether the row is already answered.
        row->setText(MESSAGE_IN, data);
        row->setText(TIME_TAKEN, PingProbe::timeTakenText(microseconds));
        // The newest row becomes the current one, not the answered one, so a late reply does not
        // pull the list back from the latest probe.
        m_track->setCurrentItem(m_track->topLevelItem(count - 1));
        setRowIcon(row, Answered);
    }
    // The reply to "z" makes further waiting pointless, even if earlier probes are still
    // unanswered.
    if (m_awaitingLast && index == PingProbe::Count - 1)
        finishRun();
}

// Puts the tab back to its idle state from any point: waiting for the host, sending, or waiting
// for the last reply. It only sets fixed values, so it does no harm after finishRun has already
// reset some of them, or when no run is on.
void PingTab::endRun()
{
    setInputsEnabled(true);
    m_awaitingHost = false;
    setTimerEnabled(false);
    std::ignore = m_port->setActive(false); // closing the socket cannot fail
    // The next run has to begin with "a" again, even when this one was stopped halfway.
    m_pingIndex = 0;
    m_awaitingLast = false;
    // The tick judges a row when the next one is added, so the last row is still marked as sent at
    // this point and gets its verdict here.
    for (int i = 0; i < m_track->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_track->topLevelItem(i);
        if (row->text(MESSAGE_IN).isEmpty())
            setRowIcon(row, Unanswered);
    }
}

void PingTab::Command36_Click()
{
    endRun();
    // One report at a time: a Stop while the question is open adds none.
    if (m_context.shutdown.requested() || m_reporting)
        return;
    // Set before the task starts and cleared by its completion callback, so a Stop in between ends
    // its run but finds the report busy.
    m_reporting = true;
    // The task is held in a member because it can outlive this call while the file question is
    // open; the shutdown handler resets it there.
    m_report = writeReport();
    m_report.start([this] { m_reporting = false; });
}

// Everything the report needs from the widgets is copied before the first co_await, because endRun
// has enabled the inputs again and the user can change them during the wait. Without a tick in
// either box no question is asked, and the report goes straight to the temporary file.
Task<> PingTab::writeReport()
{
    Services &services = m_context.services;
    const bool view = m_view->isChecked();
    const bool print = m_print->isChecked();
    // The rows and the host as the run left them: the list may be cleared,
    // or a new run started, while the question is open.
    QList<PingReport::Row> rows;
    for (int i = 0; i < m_track->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m_track->topLevelItem(i);
        rows.append({row->text(PING_ID), row->text(TIME_TAKEN), row->text(MESSAGE_OUT), row->text(MESSAGE_IN)});
    }
    const QString host = m_host->text();
    const QString temporary = services.paths.programFile(PingReport::fileName());
    QString path = temporary;
    // Asked so that it holds no other tab's run.
    if (view || print)
        path = co_await ReportTemplate::askReportFile(&services.dialogs, &m_context.commonDialog, {}, temporary);
    // The program's end may have been requested while the question was open, so this is checked
    // again before a file is written.
    if (m_context.shutdown.requested())
        co_return;
    ReportError failure;
    {
        // The inner block limits the wait cursor to the writing; it is gone before the report is
        // shown or printed.
        const WaitCursor wait;
        failure = PingReport::write(services, path, host, rows);
    }
    // A report that failed is neither shown nor printed, and says nothing.
    if (failure)
        co_return;
    ReportTemplate::ShowReport(services.shell, path, view, print);
    // Unopened, the report would be a file the user never hears of.
    m_status->setText(QStringLiteral("Ping report written to ") + QDir::toNativeSeparators(path));
}

// Empties the list without stopping a run. Later probes add their rows as before, replies to the
// removed ones find no row, and the report holds just the rows present at its end.
void PingTab::Command40_Click()
{
    m_track->clear();
}

// Takes over the interval at each change of the text: "250" is applied as 2, 25 and 250 in turn
// when typed. An empty text is neither a value nor invalid, so the last interval stays in force
// while the user clears the box to type a new one.
void PingTab::tInterval_Change(const QString &text)
{
    const PingProbe::Interval interval = PingProbe::parseInterval(text);
    if (interval.milliseconds) {
        m_intervalMs = *interval.milliseconds;
        // A running timer keeps its old interval until it is started again.
        if (m_timerEnabled)
            setTimerEnabled(true);
    }
    if (interval.invalid) {
        m_context.services.dialogs.message(QStringLiteral("You must enter a valid number in this field."),
                                           MsgButtons::Ok, MsgIcon::Critical);
        // Setting the text emits textChanged, so this function runs again, now with "1000", and
        // that nested call is what puts m_intervalMs back in step with the box.
        m_intervalBox->setText(QStringLiteral("1000"));
        m_intervalBox->setSelection(0, 1);
    }
}
