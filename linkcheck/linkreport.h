#pragma once

#include "frame/reporttemplate.h"

#include <QString>
#include <QStringList>

class LinkTree;
struct Services;

// The Link Check report: the head at the start of a run, the tables of
// missing links and missing titles at its end. The file appears whole
// when the run ends; a run that ends without its tables (the start page
// unreachable) leaves any earlier file in place.
class LinkReport final
{
public:
    explicit LinkReport(const Services &services);
    Q_DISABLE_COPY_MOVE(LinkReport)

    ReportError begin(const QString &path, const QString &startUrl);
    // Every "error" node in tree order with its parent's key, and every
    // missing title; then the footer.
    ReportError finish(const LinkTree &tree, const QStringList &missingTitles);

    void setClock(ReportTemplate::Clock clock) { m_report.setClock(std::move(clock)); }

private:
    QString cell(const QString &text) const;

    ReportTemplate m_report;
};
