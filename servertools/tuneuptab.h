#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class QTreeWidget;
struct ToolContext;

// The Tune Up sub-tab as far as the frame uses it, until Tune Up itself is
// built: the modem speed list Combo2, the speed percentage list Combo3,
// the page box Text18, the file list ListView7 and the frame's button
// Command54(4). The tab says that the tool is not available yet.
class TuneUpTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TuneUpTab)

public:
    explicit TuneUpTab(ToolContext &context, QWidget *parent = nullptr);

    QComboBox *speedList() const { return m_speed; }
    QComboBox *percentageList() const { return m_percentage; }

    // The load times at the chosen speed; nothing to do while no page has
    // been weighed.
    void recalculate();

private:
    ToolContext &m_context;
    QLineEdit *m_page = nullptr;
    QComboBox *m_speed = nullptr;
    QComboBox *m_percentage = nullptr;
    QTreeWidget *m_files = nullptr;
};
