#pragma once

#include "frame/reporttemplate.h"

#include <QString>

struct Services;

// How one URL fared with one engine, as the report tells it.
struct SubmissionOutcome
{
    bool ok = false;
    QString failure; // what went wrong, when not ok

    static SubmissionOutcome success() { return {true, {}}; }
    static SubmissionOutcome failed(const QString &why) { return {false, why}; }
};

// The Submission Report on the common report frame: one table per engine
// with a row per URL and the engine's notes. Every text from outside (the
// URL, the catalogue's names and notes, a server's answer) is escaped.
class SubmissionReport final
{
public:
    explicit SubmissionReport(const Services &services);
    Q_DISABLE_COPY_MOVE(SubmissionReport)

    // The head: title, heading and the date line. Hands back the report's
    // standing failure, which end() returns again.
    const ReportError &begin(const QString &path);
    void beginEngine(const QString &engine);
    void urlRow(const QString &url, const QString &engine, const QString &resubmit, const SubmissionOutcome &outcome);
    void endEngine(const QString &notes);
    // The cancel notice, below the engine's table when the cancel came in
    // the middle of one (the table is closed first).
    void cancelled();
    // The footer; the file appears whole only now.
    ReportError end();

    ReportTemplate &frame() { return m_report; }

private:
    ReportTemplate m_report;
    bool m_tableOpen = false;
};
