#pragma once

// The common frame of every HTML report. A tool writes its report so:
//
//   const QString path = ReportTemplate::ChooseReportFile(services.dialogs, commonDialog, {},
//                                                         services.paths.resourceFile("tmp.html"));
//   ReportTemplate report(services);
//   if (const ReportError e = report.BeginReport(path, QStringLiteral("Analysis Report"))) {
//       // e.number: 76 folder missing, 75 cannot write ...
//   }
//   report.WriteReportHeading(ReportTemplate::htmlEscape(pageTitle) + QStringLiteral("</b></font></p>"));
//   report.WriteReportDate();
//   report.line("<div align='center'><center><table " + report.TableAttributes() + "><tr>");
//   ...                                    // the tool's own lines, each + CR LF
//   if (const ReportError e = report.EndReport()) { ... }   // the first failure of any step
//   ReportTemplate::ShowReport(services.shell, path, viewBox, printBox);
//
// Every step returns the first failure of the report so far (a ReportError
// that tests true), so a tool may check each call or only EndReport(). The
// steps before EndReport() hand back the report's own standing failure by
// reference, which EndReport() returns again, so dropping one loses nothing;
// EndReport()'s outcome is the one a tool must look at. The
// file appears whole at EndReport(); a report given up half-way leaves the
// earlier file in place.
//
// Every line goes through ReportMarkup, which closes what a fragment left
// open where the next one ends it (a header or standard cell's <p><font>
// before its </td>, a heading left open before the next block), so every
// report is well-formed HTML and looks as it always did. The frame's own
// fragments (the date line, the pictures, the footer) close themselves.
//
// The title, the heading and the tool's lines go in as given: every text
// from outside (page words and titles, URLs, server answers, file names)
// must pass through htmlEscape() first. The user's own style values (the
// copyright notice) go in as stored.
//
// Tests of a tool's report can fix the date line with setClock(), or store
// "showDate" and "showTime" as "0" to leave it out.

#include "frame/reportmarkup.h"
#include "frame/reportstyle.h"
#include "frame/reportwriter.h"
#include "platform/task.h"

#include <QDateTime>
#include <QString>

#include <functional>

class DialogService;
class ShellService;
struct CommonDialog;
struct Services;

class ReportTemplate final
{
public:
    using Clock = std::function<QDateTime()>;

    explicit ReportTemplate(const Services &services);
    Q_DISABLE_COPY_MOVE(ReportTemplate)

    // The save question, the save dialog and the temporary file: the chosen
    // file, or temporaryPath when the user answers No. Cancelling the save
    // dialog asks the question again.
    static QString ChooseReportFile(DialogService &dialogs, CommonDialog &commonDialog, const QString &presetName,
                                    const QString &temporaryPath);
    // The same for a run: the question and the save dialog are awaited
    // (DialogService::ask, askSave), so other runs go on while they are
    // open. Ending the awaiting run closes them unanswered. Both pointers
    // must outlive the task.
    static Task<QString> askReportFile(DialogService *dialogs, CommonDialog *commonDialog, QString presetName,
                                       QString temporaryPath);

    // Reads the style, copies the pictures into the "images" folder beside
    // the report, opens the file and writes the head, the body tag, the
    // base font and the large picture. A picture that cannot be copied is
    // left out of the report, with one message that says which.
    const ReportError &BeginReport(const QString &path, const QString &title);
    // The heading's opening and the tool's text as one line.
    const ReportError &WriteReportHeading(const QString &heading);
    // "Report created ..." as showDate and showTime ask, or nothing.
    const ReportError &WriteReportDate();
    // One line of the tool's own, followed by CR LF.
    const ReportError &line(const QString &text);
    // The same for a line whose markup is closed where it was made: it
    // ends every element it opens and nothing else (the rows of a large
    // table). It is written as it is, without the markup keeper reading it
    // through.
    const ReportError &closedLine(const QString &text);
    // The footer; closes the file.
    ReportError EndReport();

    // Opens the report in the browser and/or prints it, each without
    // taking the focus; the shell's answer is not looked at.
    static void ShowReport(ShellService &shell, const QString &path, bool view, bool print);

    // The sample of the report configuration dialog, from the pending
    // style: Resources/test_report.html, the pictures from their own
    // folders, opened in the browser.
    static ReportError WriteSampleReport(const Services &services, const ReportStyle &pending,
                                         const Clock &clock = {});

    // Table fragments in the style of this report (valid from BeginReport).
    QString TableAttributes() const { return TableAttributes(m_style); }
    QString HeaderCellFont() const { return HeaderCellFont(m_style); }
    QString StandardCellFont() const { return StandardCellFont(m_style); }
    static QString TableAttributes(const ReportStyle &style);
    static QString HeaderCellFont(const ReportStyle &style);
    static QString StandardCellFont(const ReportStyle &style);

    // "Report created <date>, <time>" line as the flags ask, without its
    // line end; empty when neither flag is 1.
    static QString dateLine(const ReportStyle &style, const QDateTime &now);

    // The one escape for outside text in a report: & < > " and ' become
    // entities. Characters outside Latin-1 are left to the writer.
    static QString htmlEscape(QStringView text);

    // The report's path, folder (ending in "/"), style and picture
    // references, as BeginReport set them.
    const QString &path() const { return m_path; }
    const QString &folder() const { return m_folder; }
    const ReportStyle &style() const { return m_style; }
    const QString &largeReference() const { return m_largeReference; }
    const QString &smallReference() const { return m_smallReference; }

    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Whether what the fragments leave open is closed (see above; the
    // default). Off only to see the fragments as written; before BeginReport.
    void setWellFormed(bool wellFormed) { m_wellFormed = wellFormed; }

private:
    ReportError beginReport(const QString &path, const QString &title);
    ReportError copyPicture(const QString &picture, const QString &imagesFolder, QString &reference);
    void writeHead(const QString &title);
    const ReportError &write(const QString &text);
    void writeFooter();

    const Services &m_services;
    Clock m_clock;
    ReportWriter m_writer;
    ReportMarkup m_markup;
    ReportError m_failure; // of BeginReport, before the file was open
    ReportStyle m_style;
    QString m_path;
    QString m_folder;
    QString m_largeReference;
    QString m_smallReference;
    bool m_showLarge = false; // the picture is beside the report
    bool m_showSmall = false;
    bool m_wellFormed = true;
};
