#pragma once

#include <QWidget>

struct ToolContext;

// The Ping sub-tab as far as the frame uses it, until Ping itself is
// built: the frame's button Command52(5). The tab says that the tool is
// not available yet.
class PingTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PingTab)

public:
    explicit PingTab(ToolContext &context, QWidget *parent = nullptr);

private:
    ToolContext &m_context;
};
