#pragma once

#include <QList>
#include <QWidget>

#include <memory>

class OptimizerRun;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
struct PositionFlags;
struct ResultRow;
struct ToolContext;

// The Optimizer tab: a search term, the user's page and the engines to
// compare it with; "Compare" runs the comparison and, while it runs, is
// its Stop button. The run goes on by itself (OptimizerRun); the tab shows
// what it signals. The result table ListView5 shows every row as it comes;
// its column clicks sort the view only, never the rows of the report.
//
// Controls carry their fixed names as objectName: Text32 (term), Text33
// (page), Command38 (Browse), List1 (engines, several may be selected),
// Command39 (Compare/Stop), ListView5 (results), optSTATUS, ProgressBar4,
// Check26/Check25 (view, print), and the frame's buttons Command54(2),
// Command55(5), Command52(4) and Command47(1). The run's controls are
// HTTP6 (with its watchdog Timeout2) and HTTP9.
class OptimizerTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptimizerTab)

public:
    explicit OptimizerTab(ToolContext &context, QWidget *parent = nullptr);
    ~OptimizerTab() override;

    QListWidget *engineList() const { return m_engines; }
    QTreeWidget *resultList() const { return m_results; }
    // The page to optimize (Text33).
    QLineEdit *pageBox() const { return m_page; }

    // The Position Analyzer's flags, which the run reads; until they are
    // set the tab uses flags of its own.
    void setPositionFlags(PositionFlags &flags);

    bool running() const;
    // Ends a run under way without a report being shown (the window closes).
    void shutdown();
    OptimizerRun &run() const { return *m_run; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void compare();
    void start();
    void browse();
    void sortBy(int column);
    void resultMenu(const QPoint &pointer);
    void addRow(const ResultRow &row);
    void showRow(QTreeWidgetItem *item, const ResultRow &row);
    void makeRun(PositionFlags &flags);

    ToolContext &m_context;
    std::unique_ptr<PositionFlags> m_ownFlags;
    OptimizerRun *m_run = nullptr;
    QList<QTreeWidgetItem *> m_items; // by row number of the run
    int m_sortColumn = 0;
    bool m_descending = false;
    bool m_sorted = false;

    QLineEdit *m_term = nullptr;
    QLineEdit *m_page = nullptr;
    QToolButton *m_browse = nullptr;
    QListWidget *m_engines = nullptr;
    QPushButton *m_compare = nullptr;
    QTreeWidget *m_results = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QCheckBox *m_view = nullptr;
    QCheckBox *m_print = nullptr;
};
