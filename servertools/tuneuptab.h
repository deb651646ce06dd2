#pragma once

#include "servertools/tuneuprun.h"

#include <QList>
#include <QWidget>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct ToolContext;

// The Tune Up sub-tab: weighs one page and the images its "<img src" tags
// name, lists each file with its size and its load time at the speed in
// Combo2, and shows the page's total weight and its load time at six modem
// speeds, at the share of the quoted speed chosen in Combo3.
//
// The run is a TuneUpRun; the tab starts it and shows what it signals.
// Start stays enabled while a run works; a press during a run is refused,
// so one run never works over another's list.
class TuneUpTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TuneUpTab)

public:
    explicit TuneUpTab(ToolContext &context, QWidget *parent = nullptr);
    ~TuneUpTab() override;

    // The page's box, which the frame's page buttons fill and read.
    QLineEdit *pageBox() const { return m_page; }
    QComboBox *speedList() const { return m_speed; }
    QComboBox *percentageList() const { return m_percentage; }
    HttpControl &http() const { return m_run->http(); }
    TuneUpRun &run() const { return *m_run; }
    bool running() const { return m_run->running(); }

    // Both recalculations over the rows listed now.
    void recalculate();
    void start();

Q_SIGNALS:
    // The run is over, whichever way it ended.
    void runFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onFileListed(int index);
    void onSizeKnown(int index);
    void onDownloadsOver(const HttpError &error);
    void onFinished();
    void recalculateTimes();
    void recalculateLoadLines();
    void sortByColumn(int column);
    void resort();
    qint64 totalBits() const;

    ToolContext &m_context;
    TuneUpRun *m_run = nullptr;
    QLineEdit *m_page = nullptr;
    QPushButton *m_start = nullptr;
    QComboBox *m_speed = nullptr;
    QComboBox *m_percentage = nullptr;
    QTreeWidget *m_files = nullptr;
    QGroupBox *m_results = nullptr;
    std::array<QLabel *, 6> m_loadLines{};

    // The list's rows by the run's file index (the list may be sorted).
    QList<QTreeWidgetItem *> m_rows;
    bool m_waitCursor = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
