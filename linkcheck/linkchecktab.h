#pragma once

#include <QWidget>

class QLineEdit;
struct ToolContext;

// The Link Checker sub-tab as far as the frame uses it, until the link
// checker itself is built: the start page box Text4 and the frame's
// buttons Command52(2) and Command54(0). The tab says that the tool is not
// available yet.
class LinkCheckTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkCheckTab)

public:
    explicit LinkCheckTab(ToolContext &context, QWidget *parent = nullptr);

private:
    ToolContext &m_context;
    QLineEdit *m_startPage = nullptr;
};
