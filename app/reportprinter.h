#pragma once

#include <QString>

class QWidget;
class ShellService;

// The shell's "Print" verb for the program's files: an HTML report (or a
// local page) is laid out with Qt's rich text, its pictures found beside
// it, and printed through the system's print dialog; other files print as
// plain text. Tests direct the output to a PDF file instead of a printer.
class ReportPrinter final
{
public:
    explicit ReportPrinter(QWidget *dialogParent = nullptr);
    Q_DISABLE_COPY_MOVE(ReportPrinter)

    // Makes this printer the shell's print handler; it must outlive the
    // shell's use of it.
    void install(ShellService &shell);

    // Print to this PDF file without asking; empty asks with the print
    // dialog again.
    void setPdfOutput(const QString &pdfPath) { m_pdfOutput = pdfPath; }

    // Opens the print dialog (not waiting for it) and prints on its OK.
    // False when the file cannot be read. The user cancelling the print
    // dialog is no failure.
    bool print(const QString &path);

private:
    QWidget *m_dialogParent = nullptr;
    QString m_pdfOutput;
};
