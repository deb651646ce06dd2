/*
 * Times the base class's painting and keeps only the latest duration.
 */
#include "servertools/webmonitorlist.h"

#include <QElapsedTimer>

void WebMonitorList::paintEvent(QPaintEvent *event)
{
    QElapsedTimer clock;
    clock.start();
    QTreeWidget::paintEvent(event);
    m_paintNs = clock.nsecsElapsed();
}
