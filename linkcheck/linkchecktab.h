#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QWidget>

#include "platform/task.h"

class LinkCrawl;
class LinkTree;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
struct ToolContext;

// The Link Checker sub-tab: crawls a site from the start page in Text4 to
// the depth in Text3 (1 to 5), shows every page and image found in the
// result tree with its state, and writes the Link Check report when asked.
//
// Start begins the run and returns; the tab shows what the run signals.
// Start stays disabled until the run has ended, Stop ends it at once, also
// mid-transfer, and closing the program stops it first.
class LinkCheckTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkCheckTab)

public:
    explicit LinkCheckTab(ToolContext &context, QWidget *parent = nullptr);
    ~LinkCheckTab() override;

    bool running() const { return m_running; }
    // The start page's box, which the frame's page buttons fill and read.
    QLineEdit *pageBox() const { return m_startPage; }
    const LinkTree &tree() const { return *m_tree; }
    const LinkCrawl &crawl() const { return *m_crawl; }

    void start();
    void stop();
    // The tree's popup for its selected node, at a point of the tree.
    void showTreeMenu(const QPoint &at);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Task<> checkLinks(QString startUrl);
    void idle();
    void clampDepth();
    void reportOptionsChanged(bool ticked);
    void chooseReportFile();
    void reportPathChanged(const QString &path);
    void nodeChanged(int index);
    void showStatus(const QString &text);
    void scheduleView();
    // Brings the tree view and the status line up to date with the run:
    // the nodes added since the last time are built off the view and put
    // in with one insertion per parent, then the changed ones are updated.
    void updateView();
    QIcon iconFor(const QString &image) const;

    ToolContext &m_context;
    LinkTree *m_tree = nullptr;
    LinkCrawl *m_crawl = nullptr;

    QLineEdit *m_startPage = nullptr;
    QLineEdit *m_depth = nullptr;
    QCheckBox *m_internalOnly = nullptr;
    QCheckBox *m_fullReport = nullptr;
    QLineEdit *m_reportPath = nullptr;
    QToolButton *m_browse = nullptr;
    QCheckBox *m_viewReport = nullptr;
    QCheckBox *m_printReport = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_picture32 = nullptr;
    QLabel *m_picture16 = nullptr;
    QTreeWidget *m_treeView = nullptr;

    // The view follows the tree at a screen's pace, not node by node: a
    // run adds and marks thousands of nodes a second, and a tree view
    // lays out all its rows again for each insertion it sees.
    QTimer *m_viewTimer = nullptr;
    int m_viewIntervalMs = 0;
    QList<QTreeWidgetItem *> m_items; // by node index - 1; nodes past its end are not in the view yet
    QList<int> m_changed;             // nodes in the view changed since it was last brought up to date
    QList<bool> m_isChanged;          // by node index - 1, for the nodes in the view
    QString m_statusText;
    bool m_statusPending = false;
    QHash<QString, QIcon> m_icons;
    QString m_fileName; // the last name a save dialog of this tab returned
    bool m_running = false;
    bool m_clamping = false;
    Task<> m_run; // last: a run ends before what it shows goes
};
