#pragma once

#include <QTreeWidget>

// The Web Monitor's list of checks: a tree widget that keeps what its last
// repaint took, so that the tab shows new rows no faster than the list can
// paint them beside the checks.
class WebMonitorList final : public QTreeWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebMonitorList)

public:
    using QTreeWidget::QTreeWidget;

    qint64 lastPaintNs() const { return m_paintNs; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_paintNs = 0;
};
