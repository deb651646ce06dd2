#pragma once

#include "frame/reporttemplate.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

class HttpControl;
class QCheckBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct ToolContext;

// The Web Monitor sub-tab: fetches one URL again and again with a pause
// between the end of one request and the start of the next, one list row
// per request with its times, bytes and rates, until Stop; a stopped run
// ends in the Web Monitor Report. The run lives inside the Start handler
// and keeps the event loop turning (the HTTP control's wait, the pause),
// so Stop and the data event work meanwhile.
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

    bool running() const { return m_running; }
    HttpControl &http() const { return *m_http; }
    // The clock of the report's date line (tests fix it).
    void setReportClock(ReportTemplate::Clock clock) { m_reportClock = std::move(clock); }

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
    void HTTP2_DataArrived(qint64 bytesSoFar);
    void tWait_Change();
    // Returns false when the check was cut short by the program's end (or
    // the tab went away during it).
    bool runCheck();
    void pause();
    void endRun();
    void endQuietly();
    void UpdateMonitorRates();
    void selectLastRow();
    void WriteMonitorReport();
    void setInputsEnabled(bool enabled);
    void setRowIcon(QTreeWidgetItem *row, int icon);
    QTreeWidgetItem *currentRow() const;
    void showServerException(const QString &description);
    void setPointer(Qt::CursorShape shape);
    void restorePointer();

    ToolContext &m_context;
    HttpControl *m_http = nullptr;
    QList<QIcon> m_icons;
    QLineEdit *m_url = nullptr;
    QLineEdit *m_wait = nullptr;
    QCheckBox *m_view = nullptr;
    QCheckBox *m_print = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QTreeWidget *m_list = nullptr;
    QLabel *m_status = nullptr;
    QPointer<QEventLoop> m_pauseLoop;
    ReportTemplate::Clock m_reportClock;

    bool m_running = false;
    bool m_stopMonitor = false;
    bool m_inRequest = false;
    bool m_pointerSet = false;
    int m_monitorRow = 0; // from 1
    QString m_monitorRowText;
};
