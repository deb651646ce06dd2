#pragma once

#include "frame/reporttemplate.h"

#include <QList>
#include <QString>
#include <QStringList>

struct Services;

// The HTML record of one ping run: the host and a row per probe, in the
// common report frame.
namespace PingReport {

struct Row
{
    QString id;
    QString timeTaken;
    QString messageOut;
    QString messageIn;
};

QString fileName();
// The four cell texts of a row, before escaping: the messages cut to
// their first 15 characters and followed by "...  ".
QStringList cells(const Row &row);
// A row's two report lines: the fourth cell is split after its opening.
QStringList rowLines(const ReportTemplate &report, const Row &row);

// Writes the report to path; the first failure, if any. The host and the
// cells are escaped here.
ReportError write(const Services &services, const QString &path, const QString &host, const QList<Row> &rows,
                  const ReportTemplate::Clock &clock = {});

} // namespace PingReport
