#pragma once

#include "analyzer/analyzerrun.h"
#include "platform/task.h"

#include <QString>
#include <QWidget>

#include <memory>

class AnimationWidget;
class HttpControl;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeView;
class QTreeWidget;
class WordTableModel;
class WordTable;
struct ToolContext;

// The Analyzer tab: counts the words of one page (a local file or a web
// page) per section into the word table and writes the Analysis Report.
//
// Controls carry their fixed names as objectName: Text22 (page box),
// Command15 (Browse), Command35 (Analyze), Check22 / Check13 (view, print),
// Animation1, ProgressBar3, anaSTATUS, ListView2 (word table), the sub-tabs
// SSTab6 with List8 (ignore words, QListWidget), Text28, Command26,
// Command27, Check16; Frame23 with Check7, Check10, Check11, Check12,
// Check20, Check19; ListView3 (tag pairs, QTreeWidget, columns "Start" and
// "End"), Text26, Text27, Command22, Command23; and the HTTP control HTTP8.
//
// The main window fills List8 and ListView3 at load and writes them back
// at close; the tab itself never reads or writes words.dat or custom.dat.
// The frame's own buttons (report configuration, browser, file menu) go
// into pageButtonRow() and reportButtonRow().
//
// The analysis itself is an AnalyzerRun: the tab starts it with what its
// controls say and shows what it signals.
class AnalyzerTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AnalyzerTab)

public:
    explicit AnalyzerTab(ToolContext &context, QWidget *parent = nullptr);
    ~AnalyzerTab() override;

    // The row right of the page box and the Browse button.
    QHBoxLayout *pageButtonRow() const { return m_pageButtons; }
    // The row beside Analyze and the two report boxes.
    QHBoxLayout *reportButtonRow() const { return m_reportButtons; }
    QLineEdit *pageBox() const { return m_page; }
    // The lists the program fills at load and saves at close: the ignore
    // words (List8) and the custom tag pairs (ListView3, start and end).
    QListWidget *ignoreWordsList() const { return m_ignoreList; }
    QTreeWidget *tagPairsList() const { return m_tagList; }
    // Analysis, Tags and Custom (SSTab6).
    QTabWidget *subTabs() const { return m_subTabs; }

    // True while an analysis runs (until its word table is shown);
    // Analyze starts no second one meanwhile.
    bool isRunning() const { return m_running; }

    // The Analyze command: check a web page with HEAD, then run.
    void analyze();
    // Ends the analysis under way as the program's end does: no report
    // written or opened, no box shown.
    void stop();

Q_SIGNALS:
    // Every analysis ends with exactly one of these, whatever its outcome.
    void analysisFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The page of the last analysis as the section steps left it.
    const QString &pageText() const { return m_run->pageText(); }

private:
    void buildControls();
    QWidget *buildAnalysisPage();
    QWidget *buildTagsPage();
    QWidget *buildCustomPage();

    void browse();
    void pageChanged(const QString &text);
    void ignoreAllTagsClicked();
    void sortWordTable(int column);
    void addIgnoreWord();
    void removeIgnoreWord();
    void addTagPair();
    void removeTagPair();
    void tagListHeaderClicked();
    void startTagFocusIn();
    void startTagFocusOut();

    void busyStarted();
    void runFinished(const AnalyzerRunResult &result);
    void endOfAnalysis();
    void busyEnd();
    void failureCleanUp();
    void showWordTable();

    ToolContext &m_context;
    std::unique_ptr<WordTable> m_table;
    bool m_running = false;
    AnalyzerRunResult m_result;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_tagListSorted = false;
    QString m_browsedFile;

    QGroupBox *m_frame = nullptr;
    QLineEdit *m_page = nullptr;
    QToolButton *m_browse = nullptr;
    QHBoxLayout *m_pageButtons = nullptr;
    QHBoxLayout *m_reportButtons = nullptr;
    QPushButton *m_analyze = nullptr;
    QCheckBox *m_viewReport = nullptr;
    QCheckBox *m_printReport = nullptr;
    AnimationWidget *m_animation = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QTreeView *m_wordTable = nullptr;
    WordTableModel *m_wordModel = nullptr;
    QTabWidget *m_subTabs = nullptr;

    QListWidget *m_ignoreList = nullptr;
    QLineEdit *m_ignoreWord = nullptr;
    QPushButton *m_addIgnore = nullptr;
    QPushButton *m_removeIgnore = nullptr;
    QCheckBox *m_ignoreNumbers = nullptr;

    QGroupBox *m_tagsFrame = nullptr;
    QCheckBox *m_title = nullptr;
    QCheckBox *m_headings = nullptr;
    QCheckBox *m_keywords = nullptr;
    QCheckBox *m_description = nullptr;
    QCheckBox *m_alt = nullptr;
    QCheckBox *m_ignoreAllTags = nullptr;

    QTreeWidget *m_tagList = nullptr;
    QLineEdit *m_startTag = nullptr;
    QLineEdit *m_endTag = nullptr;
    QPushButton *m_addTag = nullptr;
    QPushButton *m_removeTag = nullptr;

    HttpControl *m_http = nullptr;
    // After the table it counts into, before the control it uses goes
    // (a child, destroyed after the members).
    std::unique_ptr<AnalyzerRun> m_run;
};
