#pragma once

#include "frame/reporttemplate.h"
#include "servertools/webmonitorrun.h"

#include <QIcon>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <limits>

class HttpControl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
class WebMonitorList;
struct ToolContext;

// The Web Monitor sub-tab: fetches one URL again and again with a pause
// between the end of one request and the start of the next, one list row
// per request with its times, bytes and rates, until Stop; a stopped run
// ends in the Web Monitor Report. The run is a WebMonitorRun; the tab
// starts and stops it and shows what it signals.
class WebMonitorTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebMonitorTab)

public:
    // The pictures of ilsIcons16 that the list rows carry, kept on each
    // row under Qt::UserRole.
    enum RowIcon { IconDone = 2, IconRunning = 8, IconStopped = 18 };

    explicit WebMonitorTab(ToolContext &context, QWidget *parent = nullptr);
    ~WebMonitorTab() override;

    // The server address's box, which the frame's page buttons fill and read.
    QLineEdit *pageBox() const { return m_url; }

    bool running() const { return m_run->running(); }
    HttpControl &http() const { return m_run->http(); }
    WebMonitorRun &run() const { return *m_run; }
    // The clock of the report's date line (tests fix it).
    void setReportClock(ReportTemplate::Clock clock) { m_run->setReportClock(std::move(clock)); }

Q_SIGNALS:
    // A check has begun (its row is in the list) / the pause has begun.
    void checkStarted();
    void pauseStarted();
    // The run is over, with or without a report.
    void runFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bStart_Click();
    void bStop_Click();
    void tWait_Change();
    void onCheckStarted(int row);
    void onBytesArrived(int row);
    void onCheckEnded(int row);
    void onChecksOver();
    void onFinished(const WebMonitorRun::Result &result);
    void updateReportSetup();
    qint64 pauseMs() const;
    void markChanged(int row);
    void onShowTimer();
    void showRows();
    void fillRow(QTreeWidgetItem *item, int row) const;
    void setInputsEnabled(bool enabled);
    void setRowIcon(QTreeWidgetItem *row, int icon) const;
    QTreeWidgetItem *currentRow() const;
    void setPointer(Qt::CursorShape shape);
    void restorePointer();

    ToolContext &m_context;
    WebMonitorRun *m_run = nullptr;
    QList<QIcon> m_icons;
    QLineEdit *m_url = nullptr;
    QLineEdit *m_wait = nullptr;
    QCheckBox *m_view = nullptr;
    QCheckBox *m_print = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    WebMonitorList *m_list = nullptr;
    QLabel *m_status = nullptr;

    bool m_pointerSet = false;
    int m_monitorRow = 0; // from 1
    QString m_monitorRowText;

    // The list follows the run's rows at the screen's pace: what changed
    // within one frame is shown at once when the frame is due, however
    // many checks a fast server gets through in it.
    QTimer m_showTimer;
    int m_firstChanged = std::numeric_limits<int>::max(); // rows shown before, changed since
    int m_endedRows = 0; // rows [0, m_endedRows) have their rates
    bool m_selectPending = false;
    bool m_showAtCheckEnd = false; // a frame held back while a short request runs
    qint64 m_showNs = 0; // what the last showing of the rows took (layout included)
};
