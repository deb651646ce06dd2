#include "servertools/webmonitortab.h"

#include "frame/framebuttons.h"
#include "frame/iconlist16.h"
#include "frame/toolcontext.h"
#include "servertools/webmonitorlist.h"

#include <cmath>
#include <limits>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum Column { StartTime, EndTime, TimeTaken, Bytes, Rate, Bits, ColumnCount };

const char *const LIST_COLUMNS[] = {"Start time",       "End time",              "Time taken",
                                    "Bytes Transfered", "Average transfer rate", "BITS per second"};

// What the pause box takes when it is left empty: its initial value, so a
// run with an empty box neither hammers the server nor stalls.
constexpr double DEFAULT_PAUSE_SECONDS = 1.0;
constexpr qint64 LONGEST_PAUSE_MS = std::numeric_limits<int>::max();

bool readNumber(const QString &text, double &value)
{
    bool ok = false;
    value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value);
}

bool isWebAddress(const QString &text)
{
    return text.contains(QLatin1String("http://"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

WebMonitorTab::WebMonitorTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_run(new WebMonitorRun(context.services, context.commonDialog, this))
    , m_icons(IconList16::create())
{
    setObjectName(QStringLiteral("WebMonitorTab"));
    context.prepareHttp(m_run->http());
    m_run->http().setObjectName(QStringLiteral("HTTP2"));

    auto *urlLabel = new QLabel(QStringLiteral("Server &URL:"), this);
    m_url = new QLineEdit(QStringLiteral("http://"), this);
    m_url->setObjectName(QStringLiteral("tURL"));
    urlLabel->setBuddy(m_url);

    auto *waitLabel = new QLabel(QStringLiteral("Number of seconds to &wait between checks"), this);
    m_wait = new QLineEdit(QStringLiteral("1"), this);
    m_wait->setObjectName(QStringLiteral("tWait"));
    m_wait->setMaximumWidth(80);
    waitLabel->setBuddy(m_wait);

    m_view = new QCheckBox(QStringLiteral("View results in browser"), this);
    m_view->setObjectName(QStringLiteral("Check23"));
    m_print = new QCheckBox(QStringLiteral("Print results immediately"), this);
    m_print->setObjectName(QStringLiteral("Check18"));

    m_start = new QPushButton(QStringLiteral("Start"), this);
    m_start->setObjectName(QStringLiteral("bStart"));
    m_start->setAutoDefault(false);
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setObjectName(QStringLiteral("bStop"));
    m_stop->setAutoDefault(false);
    m_stop->setEnabled(false);

    m_list = new WebMonitorList(this);
    m_list->setObjectName(QStringLiteral("ListView4"));
    m_list->setAccessibleName(QStringLiteral("Checks"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setColumnCount(ColumnCount);
    QStringList captions;
    for (const char *caption : LIST_COLUMNS)
        captions << QString::fromLatin1(caption);
    m_list->setHeaderLabels(captions);
    // Widths fixed once from the texts the cells will hold: a column sized
    // to its contents measures every row again at each change of a cell,
    // which after some thousand checks costs more than the check itself.
    const QFontMetrics metrics = m_list->fontMetrics();
    const auto width = [&](const QString &sample) { return metrics.horizontalAdvance(sample) + 24; };
    m_list->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_list->header()->setStretchLastSection(true);
    for (int column = 0; column < ColumnCount; ++column)
        m_list->setColumnWidth(column, width(captions[column]));
    m_list->setColumnWidth(StartTime, qMax(width(QStringLiteral("Stopping")), width(QStringLiteral("00:00:00"))) + 16);
    m_list->setColumnWidth(TimeTaken, width(QStringLiteral("0.000000")));
    m_list->setColumnWidth(Bytes, width(QStringLiteral("1,000,000,000")));
    m_list->setColumnWidth(Rate, width(QStringLiteral("1,000,000,000 Bytes per second (9765625.00 K)")));

    auto *grid = new QGridLayout;
    grid->addWidget(urlLabel, 0, 0);
    grid->addWidget(m_url, 0, 1);
    grid->addWidget(FrameButtons::create(FrameButtons::Group::OpenInBrowser, 3, this), 0, 2);
    grid->addWidget(waitLabel, 1, 0);
    grid->addWidget(m_wait, 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_view);
    buttons->addWidget(m_print);
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblMonitorStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);

    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &WebMonitorTab::onShowTimer);

    m_url->installEventFilter(this);
    connect(m_url, &QLineEdit::returnPressed, this, [this] {
        if (m_start->isEnabled())
            bStart_Click();
    });
    connect(m_wait, &QLineEdit::textChanged, this, &WebMonitorTab::tWait_Change);
    connect(m_start, &QPushButton::clicked, this, &WebMonitorTab::bStart_Click);
    connect(m_stop, &QPushButton::clicked, this, &WebMonitorTab::bStop_Click);
    connect(m_url, &QLineEdit::textChanged, this, &WebMonitorTab::updateReportSetup);
    connect(m_view, &QCheckBox::toggled, this, &WebMonitorTab::updateReportSetup);
    connect(m_print, &QCheckBox::toggled, this, &WebMonitorTab::updateReportSetup);
    connect(m_run, &WebMonitorRun::checkStarted, this, &WebMonitorTab::onCheckStarted);
    connect(m_run, &WebMonitorRun::bytesArrived, this, &WebMonitorTab::onBytesArrived);
    connect(m_run, &WebMonitorRun::checkEnded, this, &WebMonitorTab::onCheckEnded);
    connect(m_run, &WebMonitorRun::pauseStarted, this, &WebMonitorTab::pauseStarted);
    connect(m_run, &WebMonitorRun::checksOver, this, &WebMonitorTab::onChecksOver);
    connect(m_run, &WebMonitorRun::finished, this, &WebMonitorTab::onFinished);
    updateReportSetup();

    // The program's end ends a run at once, without its report, which
    // would land after the window has gone.
    m_context.shutdown.join(
        this, [this] { m_run->cancel(); }, [this] { return m_run->running(); });
}

WebMonitorTab::~WebMonitorTab()
{
    // The run goes with the children, after this tab's own members: nothing
    // it signals on its way may reach the list or its timer.
    disconnect(m_run, nullptr, this, nullptr);
    m_showTimer.stop();
    restorePointer();
}

bool WebMonitorTab::eventFilter(QObject *watched, QEvent *event)
{
    // While the URL has the focus, Enter means "Start".
    if (watched == m_url && event->type() == QEvent::FocusIn)
        m_start->setDefault(true);
    else if (watched == m_url && event->type() == QEvent::FocusOut)
        m_start->setDefault(false);
    return QWidget::eventFilter(watched, event);
}

void WebMonitorTab::bStart_Click()
{
    if (m_run->running() || m_context.shutdown.requested())
        return;
    const QString url = m_url->text();
    if (!isWebAddress(url)) {
        m_context.services.dialogs.message(QStringLiteral("You must enter a valid URL in the Server URL field."),
                                           MsgButtons::Ok, MsgIcon::Information);
        return;
    }
    setInputsEnabled(false);
    setPointer(Qt::BusyCursor);
    // The last run's report line is not this run's.
    m_status->clear();
    m_showTimer.stop();
    m_showAtCheckEnd = false;
    m_list->clear();
    m_firstChanged = std::numeric_limits<int>::max();
    m_endedRows = 0;
    m_selectPending = false;
    m_showNs = 0;
    m_monitorRow = 0;
    m_monitorRowText.clear();
    m_start->setEnabled(false);
    m_stop->setEnabled(true);
    updateReportSetup();
    m_run->start(url, pauseMs());
}

qint64 WebMonitorTab::pauseMs() const
{
    double seconds = DEFAULT_PAUSE_SECONDS;
    const QString text = m_wait->text().trimmed();
    if (!text.isEmpty() && !readNumber(text, seconds))
        seconds = DEFAULT_PAUSE_SECONDS;
    return seconds > 0 ? qMin(qint64(std::llround(seconds * 1000.0)), LONGEST_PAUSE_MS) : 0;
}

void WebMonitorTab::onCheckStarted(int row)
{
    m_monitorRow = row + 1;
    markChanged(row);
    Q_EMIT checkStarted();
}

void WebMonitorTab::onBytesArrived(int row)
{
    markChanged(row);
}

void WebMonitorTab::onCheckEnded(int row)
{
    m_endedRows = qMax(m_endedRows, row + 1);
    m_selectPending = true;
    markChanged(row);
    // A frame held back for this check's transfer is shown and painted
    // now, between checks: left to the event loop, its paint would come
    // after the next check has begun.
    if (m_showAtCheckEnd) {
        showRows();
        m_list->viewport()->repaint();
    }
}

void WebMonitorTab::markChanged(int row)
{
    m_firstChanged = qMin(m_firstChanged, row);
    if (m_showTimer.isActive())
        return;
    // One frame of the screen the list is on; a list that shows each
    // check as it comes spends more on layout and repaints than a fast
    // server on the check. A list whose layout and repaint take more than
    // a third of a frame (a long list, a busy machine) is shown less
    // often, so that it never takes more than a third of the time from
    // the checks.
    const QScreen *shown = screen();
    const qreal hertz = shown && shown->refreshRate() > 1 ? shown->refreshRate() : 60.0;
    const qint64 frameMs = qBound(4, int(1000.0 / hertz), 50);
    const qint64 costMs = (m_showNs + m_list->lastPaintNs()) * 3 / 1000000;
    m_showTimer.start(int(qBound<qint64>(frameMs, costMs, 1000)));
}

void WebMonitorTab::onShowTimer()
{
    // The list's layout and repaint run on the thread that reads the
    // page: done in the middle of a transfer they hold its reads up, and
    // the user waits that much longer for the check. So a frame that falls
    // due while a request is under way waits for its end, for up to a
    // tenth of a second; a slower server's transfer is shown as it goes.
    constexpr qint64 HOLD_MS = 100;
    const qint64 requestMs = m_run->requestMs();
    if (requestMs >= 0 && requestMs < HOLD_MS) {
        m_showAtCheckEnd = true;
        m_showTimer.start(int(HOLD_MS - requestMs));
        return;
    }
    showRows();
}

void WebMonitorTab::showRows()
{
    m_showAtCheckEnd = false;
    m_showTimer.stop();
    QElapsedTimer cost;
    cost.start();
    const auto measured = qScopeGuard([&] { m_showNs = cost.nsecsElapsed(); });
    const QList<WebMonitorRow> &rows = m_run->rows();
    const int shown = m_list->topLevelItemCount();
    const int known = int(rows.size());
    for (int row = m_firstChanged; row < qMin(shown, known); ++row)
        fillRow(m_list->topLevelItem(row), row);
    m_firstChanged = std::numeric_limits<int>::max();
    QList<QTreeWidgetItem *> fresh;
    for (int row = shown; row < known; ++row) {
        auto *item = new QTreeWidgetItem;
        // A row never has rows under it: the view's layout of a long list
        // need not ask each one again.
        item->setFlags(item->flags() | Qt::ItemNeverHasChildren);
        fillRow(item, row);
        fresh << item;
    }
    // All rows of the frame at once: one insertion, one layout.
    if (!fresh.isEmpty())
        m_list->addTopLevelItems(fresh);
    // The row whose rates came last is the current one, as after each
    // check; the newest row is in sight.
    const bool select = m_selectPending && m_endedRows > 0 && m_endedRows <= known;
    m_selectPending = false;
    if (select)
        m_list->setCurrentItem(m_list->topLevelItem(m_endedRows - 1));
    if (select || !fresh.isEmpty())
        m_list->scrollToItem(m_list->topLevelItem(known - 1));
}

void WebMonitorTab::fillRow(QTreeWidgetItem *item, int row) const
{
    const WebMonitorRow &cells = m_run->rows().at(row);
    // Stop shows "Stopping" in the current row until the run is over.
    const QString &start =
        row == m_monitorRow - 1 && !m_monitorRowText.isEmpty() ? QStringLiteral("Stopping") : cells.start;
    const QString *texts[ColumnCount] = {&start, &cells.end, &cells.taken, &cells.bytes, &cells.rate, &cells.bits};
    for (int column = 0; column < ColumnCount; ++column) {
        // A cell set to its own text would be laid out and painted again.
        if (item->text(column) != *texts[column])
            item->setText(column, *texts[column]);
    }
    // A reason can be long; the cell shows its start, the tip all of it.
    if (cells.rate.startsWith(QLatin1String("cannot connect: ")) && item->toolTip(Rate).isEmpty())
        item->setToolTip(Rate, cells.rate.mid(16));
    setRowIcon(item, row < m_endedRows ? IconDone : IconRunning);
}

void WebMonitorTab::onChecksOver()
{
    showRows();
    m_start->setEnabled(true);
    m_stop->setEnabled(false);
    restorePointer();
    auto *stopped = new QTreeWidgetItem(QStringList{QStringLiteral("STOPPED")});
    stopped->setFlags(stopped->flags() | Qt::ItemNeverHasChildren);
    m_list->addTopLevelItem(stopped);
    setRowIcon(stopped, IconStopped);
    if (QTreeWidgetItem *row = currentRow(); row && !m_monitorRowText.isEmpty())
        row->setText(StartTime, m_monitorRowText);
    m_monitorRowText.clear();
}

void WebMonitorTab::onFinished(const WebMonitorRun::Result &result)
{
    // A run cancelled before its checks were over shows its last rows too.
    if (m_showTimer.isActive())
        showRows();
    m_start->setEnabled(true);
    m_stop->setEnabled(false);
    setInputsEnabled(true);
    restorePointer();
    // Unopened, the report would be a file the user never hears of.
    if (result.outcome == WebMonitorRun::Outcome::Stopped && !result.reportPath.isEmpty())
        m_status->setText(QStringLiteral("Web Monitor report written to ")
                          + QDir::toNativeSeparators(result.reportPath));
    Q_EMIT runFinished();
}

void WebMonitorTab::updateReportSetup()
{
    m_run->setReportSetup({m_url->text(), m_view->isChecked(), m_print->isChecked()});
}

void WebMonitorTab::bStop_Click()
{
    if (!m_run->running() || m_run->stopping())
        return;
    setInputsEnabled(true);
    // The current row as the run has it, before it shows "Stopping".
    showRows();
    if (QTreeWidgetItem *row = currentRow(); row && m_monitorRowText.isEmpty()) {
        m_monitorRowText = row->text(StartTime);
        row->setText(StartTime, QStringLiteral("Stopping"));
    }
    setPointer(Qt::WaitCursor);
    m_run->stop();
}

void WebMonitorTab::tWait_Change()
{
    const QString text = m_wait->text();
    if (text.isEmpty())
        return;
    double value = 0;
    if (readNumber(text, value)) {
        const double rounded = std::nearbyint(value);
        if (rounded >= -32768 && rounded <= 32767)
            return;
    }
    m_context.services.dialogs.message(QStringLiteral("You must enter a valid number in this field."), MsgButtons::Ok,
                                       MsgIcon::Critical);
    m_wait->setText(QStringLiteral("1"));
    m_wait->setSelection(0, 1);
}

void WebMonitorTab::setInputsEnabled(bool enabled)
{
    m_url->setEnabled(enabled);
    m_wait->setEnabled(enabled);
    m_view->setEnabled(enabled);
    m_print->setEnabled(enabled);
}

void WebMonitorTab::setRowIcon(QTreeWidgetItem *row, int icon) const
{
    static_assert(IconStopped <= IconList16::Count);
    if (row->data(StartTime, Qt::UserRole) == QVariant(icon))
        return;
    row->setIcon(StartTime, m_icons.value(icon - 1));
    row->setData(StartTime, Qt::UserRole, icon);
}

QTreeWidgetItem *WebMonitorTab::currentRow() const
{
    return m_monitorRow >= 1 ? m_list->topLevelItem(m_monitorRow - 1) : nullptr;
}

void WebMonitorTab::setPointer(Qt::CursorShape shape)
{
    if (m_pointerSet) {
        QApplication::changeOverrideCursor(shape);
    } else {
        QApplication::setOverrideCursor(shape);
        m_pointerSet = true;
    }
}

void WebMonitorTab::restorePointer()
{
    if (m_pointerSet) {
        QApplication::restoreOverrideCursor();
        m_pointerSet = false;
    }
}
