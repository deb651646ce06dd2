#pragma once

#include "platform/task.h"
#include "servertools/runnotices.h"

#include <QWidget>

#include <array>

class IcmpPort;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
struct ToolContext;

// The Ping sub-tab: sends 26 echo requests to one host, one per tick of
// Timer2, lists each probe in lTrack with its round-trip time as the
// replies come in, and writes the ping report when the run ends (after the
// 26th probe or on Stop). Start, Stop and Clear stay usable during a run.
class PingTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PingTab)

public:
    // The small icon of a row, after the main window's icon list; a row
    // keeps its number under Qt::UserRole.
    enum RowIcon { Answered = 2, Sent = 8, Unanswered = 18 };

    explicit PingTab(ToolContext &context, QWidget *parent = nullptr);

    IcmpPort &port() const { return *m_port; }
    QTimer &timer() const { return *m_timer; }
    int pingIndex() const { return m_pingIndex; }
    int interval() const { return m_intervalMs; }
    bool timerEnabled() const { return m_timerEnabled; }
    // The report of the run that ended is being asked for or written.
    bool reporting() const { return m_reporting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Command37_Click();
    void Timer2_Timer();
    void ICMPPort1_ReplyReceived(const QString &from, int type, const QString &data, qint64 receivedAt);
    void Command36_Click();
    void Command40_Click();
    void tInterval_Change(const QString &text);
    void onHostResolved(int errorNumber, const QString &description);

    void setInputsEnabled(bool enabled);
    void setTimerEnabled(bool enabled);
    void endRun();
    void finishRun();
    Task<> writeReport();
    static void setRowIcon(QTreeWidgetItem *row, RowIcon icon);

    ToolContext &m_context;
    IcmpPort *m_port = nullptr;
    QTimer *m_timer = nullptr;
    QLineEdit *m_host = nullptr;
    QLineEdit *m_intervalBox = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_clear = nullptr;
    QCheckBox *m_view = nullptr;
    QCheckBox *m_print = nullptr;
    QTreeWidget *m_track = nullptr;
    QLabel *m_status = nullptr;

    int m_pingIndex = 0;
    // When each letter's probe left, as the ICMP port stamps it.
    std::array<qint64, 26> m_sendTimes{};
    int m_intervalMs = 1000;
    bool m_timerEnabled = false;
    bool m_awaitingHost = false;
    // "z" is out; the run ends at its reply or at the next tick.
    bool m_awaitingLast = false;
    bool m_reporting = false;
    RunNotices m_notices;
    // The report's questions and its writing; last, so it ends first.
    Task<> m_report;
};
