/*
 * Writes a report with ReportTemplate and prints it through the shell's Print verb, which
 * ReportPrinter takes over once install() has run. setPdfOutput() sends the pages to a file that
 * the test can inspect, and it is called before printing starts. A second test calls print()
 * directly with a missing file.
 */
#include "app/reportprinter.h"
#include "frame/reporttemplate.h"
#include "platform/shellservice.h"
#include "tests/support/testenvironment.h"

#include <QFile>
#include <QTest>

class TestReportPrinter final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void printVerbPrintsTheReportToPdf()
    {
        TestEnvironment env;
        // QFile::copy() does not overwrite, so this also fails if the folder already holds a
        // picture of that name.
        for (const char *name : {"masthead.jpg", "smlogo.jpg"})
            QVERIFY(QFile::copy(QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/") + QString::fromLatin1(name),
                                env.resource(QString::fromLatin1(name))));
        const QString path = env.folder() + QStringLiteral("/report.html");
        ReportTemplate report(env.services);
        QVERIFY(!report.BeginReport(path, QStringLiteral("Printed")));
        // The euro sign lies outside Latin-1, so the heading takes a wider character through
        // writing and printing.
        report.WriteReportHeading(QStringLiteral("Printed report \u20AC</b></font></p>"));
        QVERIFY(!report.EndReport());

        const QString pdf = env.folder() + QStringLiteral("/out.pdf");
        ReportPrinter printer;
        printer.setPdfOutput(pdf);
        ShellService shell;
        printer.install(shell);
        QVERIFY(shell.OpenWithShell(path, 4, {}, {}, QStringLiteral("Print")));
        QFile out(pdf);
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray bytes = out.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        // The pictures were found beside the report and went into the PDF.
        QVERIFY(bytes.contains("/Subtype /Image"));
    }

    void missingFileIsNotPrinted()
    {
        TestEnvironment env;
        ReportPrinter printer;
        printer.setPdfOutput(env.folder() + QStringLiteral("/out.pdf"));
        QVERIFY(!printer.print(env.folder() + QStringLiteral("/none.html")));
        // A failed print must not leave an empty PDF behind.
        QVERIFY(!QFile::exists(env.folder() + QStringLiteral("/out.pdf")));
    }
};

QTEST_MAIN(TestReportPrinter)
#include "testreportprinter.moc"
