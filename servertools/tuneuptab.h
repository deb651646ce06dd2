#pragma once

#include <QByteArray>
#include <QWidget>

#include <array>

class HttpControl;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct HttpError;
struct ToolContext;

// The Tune Up sub-tab: weighs one page and the images its "<img src" tags
// name, lists each file with its size and its load time at the speed in
// Combo2, and shows the page's total weight and its load time at six modem
// speeds, at the share of the quoted speed chosen in Combo3.
//
// Start stays enabled while a run works (the run yields to the event loop
// through the HTTP control); a press during a run is refused, so one run
// never works over another's list.
class TuneUpTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TuneUpTab)

public:
    explicit TuneUpTab(ToolContext &context, QWidget *parent = nullptr);

    QComboBox *speedList() const { return m_speed; }
    QComboBox *percentageList() const { return m_percentage; }
    HttpControl &http() const { return *m_http; }
    bool running() const { return m_running; }

    // Both recalculations over the rows listed now.
    void recalculate();
    void start();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HttpError runOver(const QString &url);
    // A GET into the scratch file; size is the body's length. The page's
    // own body is kept for the image scan.
    HttpError fetch(const QString &url, bool page, qint64 &size);
    void showFailure(const HttpError &error);
    void recalculateTimes();
    void recalculateLoadLines();
    void sortByColumn(int column);
    void resort();
    qint64 totalBits() const;

    ToolContext &m_context;
    HttpControl *m_http = nullptr;
    QLineEdit *m_page = nullptr;
    QPushButton *m_start = nullptr;
    QComboBox *m_speed = nullptr;
    QComboBox *m_percentage = nullptr;
    QTreeWidget *m_files = nullptr;
    QGroupBox *m_results = nullptr;
    std::array<QLabel *, 6> m_loadLines{};

    bool m_running = false;
    bool m_keepBody = false;
    QByteArray m_pageBytes;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
