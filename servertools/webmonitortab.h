#pragma once

#include <QWidget>

class QLineEdit;
struct ToolContext;

// The Web Monitor sub-tab as far as the frame uses it, until the monitor
// itself is built: the server URL box tURL and the frame's button
// Command54(3). The tab says that the tool is not available yet.
class WebMonitorTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebMonitorTab)

public:
    explicit WebMonitorTab(ToolContext &context, QWidget *parent = nullptr);

private:
    ToolContext &m_context;
    QLineEdit *m_url = nullptr;
};
