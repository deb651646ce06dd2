#pragma once

#include <QWidget>

class QLineEdit;
class QListWidget;
class QTreeWidget;
struct ToolContext;

// The Optimizer tab as far as the frame uses it, until the optimizer
// itself is built: the engine list List1 (filled by the main window at
// load), the result list ListView5 with its nine columns, the page box
// Text33 and the frame's buttons Command47(1), Command52(4), Command54(2)
// and Command55(5). The tab says that the tool is not available yet.
class OptimizerTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptimizerTab)

public:
    explicit OptimizerTab(ToolContext &context, QWidget *parent = nullptr);

    QListWidget *engineList() const { return m_engines; }
    QTreeWidget *resultList() const { return m_results; }

private:
    ToolContext &m_context;
    QListWidget *m_engines = nullptr;
    QTreeWidget *m_results = nullptr;
    QLineEdit *m_page = nullptr;
};
