#include "frame/reportwriter.h"

#include "tests/support/tinydisk.h"

#include <QFile>
#include <QTest>

class TestReportWriter final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aFullDiskKeepsTheEarlierReport()
    {
        TinyDisk disk;
        if (!disk.ok())
            QSKIP("no tmpfs can be mounted here (needs root)");
        const QString path = disk.filePath(QStringLiteral("report.html"));
        {
            ReportWriter writer;
            QVERIFY(!writer.open(path));
            QVERIFY(!writer.line(QStringLiteral("<html>earlier</html>")));
            QVERIFY(!writer.close());
        }
        const QByteArray earlier = TinyDisk::contents(path);
        disk.fill();

        ReportWriter writer;
        QVERIFY(!writer.open(path));
        // Small lines fit the writer's buffer; the failure shows at close
        // at the latest, and it is a full disk.
        ReportError error;
        for (int i = 0; i < 10 && !error; ++i)
            error = writer.line(QStringLiteral("<p>row %1</p>").arg(i));
        if (!error)
            error = writer.close();
        QCOMPARE(error.number, ReportFailure::DiskFull);
        QCOMPARE(TinyDisk::contents(path), earlier);
    }

    // The disk fills half-way through the report: a full disk too, not a
    // path or file access error.
    void aDiskThatFillsDuringTheReportSaysItIsFull()
    {
        TinyDisk disk;
        if (!disk.ok())
            QSKIP("no tmpfs can be mounted here (needs root)");
        const QString path = disk.filePath(QStringLiteral("report.html"));
        ReportWriter writer;
        QVERIFY(!writer.open(path));
        const QString row = QStringLiteral("<tr><td>%1</td></tr>").arg(QString(200, u'w'));
        ReportError error;
        for (int i = 0; i < 4000 && !error; ++i)
            error = writer.line(row);
        if (!error)
            error = writer.close();
        QCOMPARE(error.number, ReportFailure::DiskFull);
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestReportWriter)
#include "testreportwriter.moc"
