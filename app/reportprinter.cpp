#include "app/reportprinter.h"

#include <memory>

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
    shell.setPrintHandler([this](const QString &path) { return print(path); });
}

bool ReportPrinter::print(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const QFileInfo info(path);

    // The document and the printer live as long as the print dialog: it is
    // opened without a nested event loop, so the runs of the other tabs go
    // on while it is open, and the printing happens on its OK.
    auto document = std::make_shared<QTextDocument>();
    // The report's pictures are referred to relative to its folder.
    document->setBaseUrl(QUrl::fromLocalFile(info.absolutePath() + u'/'));
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        document->setHtml(TextCodec::decodePage(bytes));
    else
        document->setPlainText(TextCodec::decodeAnsi(bytes));

    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(info.fileName());
    if (!m_pdfOutput.isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(m_pdfOutput);
        document->print(printer.get());
        return true;
    }
    auto *dialog = new QPrintDialog(printer.get(), m_dialogParent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Print ") + info.fileName());
    QObject::connect(dialog, &QDialog::accepted, dialog, [document, printer] { document->print(printer.get()); });
    dialog->open();
    return true;
}
