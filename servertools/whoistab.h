#pragma once

#include <QWidget>

class QFrame;
struct ToolContext;

// The Whois tab as far as the frame uses it, until the lookup itself is
// built: the frame Shape2 and the vertical line Line1, which the main
// window's load puts at the shape's left edge. The tab says that the tool
// is not available yet.
class WhoisTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WhoisTab)

public:
    explicit WhoisTab(ToolContext &context, QWidget *parent = nullptr);

    QFrame *shape() const { return m_shape; }
    QFrame *line() const { return m_line; }

private:
    ToolContext &m_context;
    QFrame *m_shape = nullptr;
    QFrame *m_line = nullptr;
};
