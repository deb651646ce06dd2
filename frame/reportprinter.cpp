/*
 * Loads a report file into a text document and prints it, to a PDF file when an output path is set
 * and otherwise through the print dialog. The shell service reaches print() through the handler
 * that install() sets. The file's suffix alone decides between HTML and plain text.
 */
#include "frame/reportprinter.h"

#include "platform/shellservice.h"
#include "platform/textcodec.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QUrl>

ReportPrinter::ReportPrinter(QWidget *dialogParent)
    : m_dialogParent(dialogParent)
{
}

void ReportPrinter::install(ShellService &shell)
{
    // The handler captures this, so the object must live as long as the shell service may call it.
    shell.setPrintHandler([this](const QString &path) { return print(path); });
}

bool ReportPrinter::print(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const QFileInfo info(path);

    // The slash added to the base address marks it as a folder; without it, relative addresses
    // would resolve against the parent folder.
    QTextDocument document;
    // The report's pictures are referred to relative to its folder.
    document.setBaseUrl(QUrl::fromLocalFile(info.absolutePath() + u'/'));
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        document.setHtml(TextCodec::decodePage(bytes));
    else
        document.setPlainText(TextCodec::decodeAnsi(bytes));

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(info.fileName());
    if (!m_pdfOutput.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_pdfOutput);
    } else {
        QPrintDialog dialog(&printer, m_dialogParent);
        dialog.setWindowTitle(QStringLiteral("Print ") + info.fileName());
        // A cancelled dialog counts as handled; false is kept for a file that cannot be opened.
        if (dialog.exec() != QDialog::Accepted)
            return true;
    }
    document.print(&printer);
    return true;
}
