#pragma once

#include "frame/reporttemplate.h"

#include <QList>
#include <QString>

struct Services;

// One finished check of the Web Monitor, as its list row shows it.
struct WebMonitorRow
{
    QString start;
    QString end;
    QString taken;
    QString bytes;
    QString rate;
    QString bits;
};

// The Web Monitor Report: the checks of a stopped run in the frame's
// report, one table row per check.
namespace WebMonitorReport {

QString title();
// The heading with the monitored URL, escaped.
QString heading(const QString &url);
// The file the report goes to when it is not saved under a name.
QString temporaryPath(const Services &services);

// Writes the report to path; the first failure of the frame, if any.
ReportError write(const Services &services, const QString &path, const QString &url,
                  const QList<WebMonitorRow> &rows, const ReportTemplate::Clock &clock = {});

} // namespace WebMonitorReport
