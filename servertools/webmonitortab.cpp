#include "servertools/webmonitortab.h"

#include "frame/framebuttons.h"
#include "frame/iconlist16.h"
#include "frame/toolcontext.h"
#include "platform/httpcontrol.h"
#include "servertools/webmonitorrates.h"
#include "servertools/webmonitorreport.h"

#include <chrono>
#include <cmath>
#include <limits>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTime>
#include <QTimer>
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

QString clockText()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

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
    , m_http(new HttpControl(this))
    , m_icons(IconList16::create())
{
    setObjectName(QStringLiteral("WebMonitorTab"));
    context.prepareHttp(*m_http);
    m_http->setObjectName(QStringLiteral("HTTP2"));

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

    m_list = new QTreeWidget(this);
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

    m_url->installEventFilter(this);
    connect(m_url, &QLineEdit::returnPressed, this, [this] {
        if (m_start->isEnabled())
            bStart_Click();
    });
    connect(m_wait, &QLineEdit::textChanged, this, &WebMonitorTab::tWait_Change);
    connect(m_start, &QPushButton::clicked, this, &WebMonitorTab::bStart_Click);
    connect(m_stop, &QPushButton::clicked, this, &WebMonitorTab::bStop_Click);
    connect(m_http, &HttpControl::DataArrived, this,
            [this](qint64 bytesSoFar, const QByteArray &) { HTTP2_DataArrived(bytesSoFar); });

    // The program's end stops a run as Stop does; the run then unwinds
    // without its report, which would land after the window has gone.
    m_context.shutdown.join(
        this,
        [this] {
            m_stopMonitor = true;
            if (m_pauseLoop)
                m_pauseLoop->quit();
            if (m_http->busy())
                m_http->setAction(HttpControl::ActionCancel);
        },
        [this] { return m_running; });
}

WebMonitorTab::~WebMonitorTab()
{
    // A run still inside its wait must not come back to a living request.
    m_stopMonitor = true;
    if (m_pauseLoop)
        m_pauseLoop->quit();
    if (m_http->busy())
        m_http->setAction(HttpControl::ActionCancel);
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
    if (m_running || m_context.shutdown.requested())
        return;
    const QString url = m_url->text();
    if (!isWebAddress(url)) {
        m_context.services.dialogs.message(QStringLiteral("You must enter a valid URL in the Server URL field."),
                                           MsgButtons::Ok, MsgIcon::Information);
        return;
    }
    setInputsEnabled(false);
    setPointer(Qt::BusyCursor);
    m_list->clear();

    m_http->setNetLoaded(true);
    m_http->setURL(url);

    m_running = true;
    m_stopMonitor = false;
    m_monitorRow = 0;
    m_monitorRowText.clear();
    m_start->setEnabled(false);
    m_stop->setEnabled(true);

    const QPointer<WebMonitorTab> alive(this);
    while (!m_stopMonitor) {
        const bool checked = runCheck();
        if (!alive)
            return;
        if (checked)
            pause();
        if (!alive)
            return;
        if (m_context.shutdown.requested()) {
            endQuietly();
            return;
        }
    }
    endRun();
    // Running until here: the report's questions are waits of this run too.
    m_running = false;
    Q_EMIT runFinished();
}

void WebMonitorTab::endQuietly()
{
    restorePointer();
    m_running = false;
    Q_EMIT runFinished();
}

bool WebMonitorTab::runCheck()
{
    const QPointer<WebMonitorTab> alive(this);
    m_monitorRow = m_list->topLevelItemCount() + 1;
    auto *row = new QTreeWidgetItem(m_list, QStringList{clockText()});
    setRowIcon(row, IconRunning);
    m_list->scrollToItem(row);

    QElapsedTimer timer;
    timer.start();
    // The body as it is stored, as curl and a download fetch it: a server
    // that compresses on the fly would otherwise add its own work to every
    // time, and the bytes would not be those that crossed the network.
    m_http->setOtherHeaders(QStringLiteral("Host: ") + m_http->URLHost() + QStringLiteral("\r\n")
                            + QStringLiteral("Accept-Encoding: identity\r\n"));
    Q_EMIT checkStarted();
    m_inRequest = true;
    const HttpError error = m_http->setAction(HttpControl::ActionGet);
    if (!alive)
        return false;
    m_inRequest = false;
    // Closing the program cut the check short: it is no check at all.
    if (m_context.shutdown.requested())
        return false;
    // The time is the transfer's own, from its start to its last byte as
    // the HTTP control measured it: neither the window's work on the data
    // events nor any message box counts. A transfer that never began has
    // no such time; the wait is all there is then.
    qint64 elapsed = m_http->transferTime();
    if (elapsed <= 0)
        elapsed = timer.nsecsElapsed() / 1000;
    const QString endTime = clockText();

    // An outage is what a monitor is for: the check keeps its row with the
    // reason, and the run goes on with the next check after the pause.
    if (error.number == HttpControl::ErrCannotConnect) {
        if (QTreeWidgetItem *current = currentRow()) {
            current->setText(EndTime, endTime);
            current->setText(TimeTaken, WebMonitorRates::secondsText(elapsed));
            current->setText(Rate, QStringLiteral("cannot connect: ") + error.description);
            current->setToolTip(Rate, error.description);
            setRowIcon(current, IconDone);
        }
        selectLastRow();
        return true;
    }
    // A transfer ended by Stop is no failure of the server, but its figures
    // are those of a part of the page: no rate is made of them.
    if (error.number == HttpControl::ErrInterrupted && m_stopMonitor) {
        if (QTreeWidgetItem *current = currentRow()) {
            current->setText(EndTime, endTime);
            current->setText(TimeTaken, WebMonitorRates::secondsText(elapsed));
            current->setText(Rate, QStringLiteral("stopped during the transfer"));
            setRowIcon(current, IconDone);
        }
        selectLastRow();
        return true;
    }
    if (error) {
        showServerException(error.description);
        if (!alive)
            return false;
    }

    if (QTreeWidgetItem *current = currentRow()) {
        current->setText(EndTime, endTime);
        current->setText(TimeTaken, WebMonitorRates::secondsText(elapsed));
    }
    UpdateMonitorRates();
    return true;
}

void WebMonitorTab::selectLastRow()
{
    if (const int count = m_list->topLevelItemCount(); count > 0) {
        m_list->setCurrentItem(m_list->topLevelItem(count - 1));
        m_list->scrollToItem(m_list->currentItem());
    }
}

void WebMonitorTab::pause()
{
    double seconds = DEFAULT_PAUSE_SECONDS;
    const QString text = m_wait->text().trimmed();
    if (!text.isEmpty() && !readNumber(text, seconds))
        seconds = DEFAULT_PAUSE_SECONDS;
    const qint64 ms = seconds > 0 ? qMin(qint64(std::llround(seconds * 1000.0)), LONGEST_PAUSE_MS) : 0;

    Q_EMIT pauseStarted();
    if (m_stopMonitor)
        return;
    if (ms <= 0) {
        // No wait, but Stop still gets its turn.
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    m_pauseLoop = &loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

void WebMonitorTab::endRun()
{
    m_start->setEnabled(true);
    m_stop->setEnabled(false);
    restorePointer();
    auto *stopped = new QTreeWidgetItem(m_list, QStringList{QStringLiteral("STOPPED")});
    setRowIcon(stopped, IconStopped);
    if (QTreeWidgetItem *row = currentRow(); row && !m_monitorRowText.isEmpty())
        row->setText(StartTime, m_monitorRowText);
    m_monitorRowText.clear();
    WriteMonitorReport();
}

void WebMonitorTab::bStop_Click()
{
    if (!m_running)
        return;
    setInputsEnabled(true);
    if (QTreeWidgetItem *row = currentRow(); row && m_monitorRowText.isEmpty()) {
        m_monitorRowText = row->text(StartTime);
        row->setText(StartTime, QStringLiteral("Stopping"));
    }
    m_stopMonitor = true;
    setPointer(Qt::WaitCursor);
    if (m_pauseLoop)
        m_pauseLoop->quit();
    // A slow or silent server would hold the Stop for as long as it likes.
    if (m_inRequest && m_http->busy())
        m_http->setAction(HttpControl::ActionCancel);
}

void WebMonitorTab::HTTP2_DataArrived(qint64 bytesSoFar)
{
    if (QTreeWidgetItem *row = currentRow())
        row->setText(Bytes, WebMonitorRates::groupedCount(bytesSoFar));
}

void WebMonitorTab::UpdateMonitorRates()
{
    QTreeWidgetItem *row = currentRow();
    if (!row)
        return;
    const double seconds = WebMonitorRates::secondsOf(row->text(TimeTaken));
    const qint64 bytes = WebMonitorRates::bytesOf(row->text(Bytes));
    const qint64 rate = WebMonitorRates::rate(bytes, seconds);
    row->setText(Rate, WebMonitorRates::rateText(rate));
    row->setText(Bits, WebMonitorRates::bitsText(rate));
    setRowIcon(row, IconDone);
    selectLastRow();
}

void WebMonitorTab::WriteMonitorReport()
{
    QList<WebMonitorRow> rows;
    // Every row but the last, which is the "STOPPED" row.
    for (int i = 0; i + 1 < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_list->topLevelItem(i);
        rows.append({item->text(StartTime), item->text(EndTime), item->text(TimeTaken), item->text(Bytes),
                     item->text(Rate), item->text(Bits)});
    }
    Services &services = m_context.services;
    const bool view = m_view->isChecked();
    const bool print = m_print->isChecked();
    const QString temporary = WebMonitorReport::temporaryPath(services);
    const QString path = view || print ? ReportTemplate::ChooseReportFile(services.dialogs, m_context.commonDialog,
                                                                          {}, temporary)
                                       : temporary;
    // A report that could not be written is given up without a word; the
    // run itself is over already.
    if (WebMonitorReport::write(services, path, m_url->text(), rows, m_reportClock))
        return;
    ReportTemplate::ShowReport(services.shell, path, view, print);
    // Unopened, the report would be a file the user never hears of.
    m_status->setText(QStringLiteral("Web Monitor report written to ") + QDir::toNativeSeparators(path));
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

void WebMonitorTab::setRowIcon(QTreeWidgetItem *row, int icon)
{
    static_assert(IconStopped <= IconList16::Count);
    row->setIcon(StartTime, m_icons.value(icon - 1));
    row->setData(StartTime, Qt::UserRole, icon);
}

QTreeWidgetItem *WebMonitorTab::currentRow() const
{
    return m_monitorRow >= 1 ? m_list->topLevelItem(m_monitorRow - 1) : nullptr;
}

void WebMonitorTab::showServerException(const QString &description)
{
    m_context.services.dialogs.message(clockText() + QStringLiteral(" = server exception: ") + description,
                                       MsgButtons::Ok, MsgIcon::Critical);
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
