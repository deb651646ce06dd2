/*
 * Runs PageAnalysis from a page's text to the finished report file, with settings, folders and
 * dialogs supplied by a fresh TestEnvironment in each test. Whole reports are compared byte by
 * byte with golden files, which needs a fixed clock, locale and style. The other tests look at the
 * order and percentages of the body words, and at what is left behind when a folder, a picture or
 * the page copy fails: the error, the table's rows and the report file.
 */
#include "analyzer/pageanalysis.h"
#include "analyzer/wordtable.h"
#include "platform/textcodec.h"
#include "tests/support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTest>

namespace {

// Month, day, hour and minute all have a single digit, so the golden reports also pin how such
// values are padded.
const QDateTime FIXED_NOW(QDate(2006, 3, 7), QTime(9, 5));

// A file that cannot be opened gives an empty array, just as an empty file does.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString fixture(const QString &name)
{
    // The macro has to be a string literal, as it is joined to the path at compile time. The
    // fixtures lie in the source tree, where updated golden files are written too.
    return QStringLiteral(TARNWICK_SOURCE_DIR "/tests/analyzer/fixtures/") + name;
}

// A report style of its own: no pictures, a fixed notice.
void plainStyle(TestEnvironment &env)
{
    env.registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
    env.registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
    env.registry.saveSetting(QStringLiteral("Copyright"), QStringLiteral("Report notice"));
}

// Sets all five boxes, so SectionChoice's own defaults play no part: "TK" ticks title and keywords
// and clears the rest, and an empty string clears all.
SectionChoice choiceOf(const QString &ticks)
{
    SectionChoice c;
    c.title = ticks.contains(u'T');
    c.keywords = ticks.contains(u'K');
    c.description = ticks.contains(u'D');
    c.headings = ticks.contains(u'H');
    c.alt = ticks.contains(u'A');
    return c;
}

} // namespace

class TestPageAnalysis final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Whatever is formatted through the default locale then comes out alike on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void goldenReports_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("ticks");
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<QStringList>("ignore");
        QTest::addColumn<bool>("numbers");
        QTest::addColumn<QString>("golden");
        // The page name holds & and single quotes, which have a meaning in HTML, so the golden
        // file pins what becomes of them.
        QTest::newRow("every section, a pair, ignore words and numbers")
            << "garden.html" << "http://example.test/garden?a=1&b='x'" << "TKDHA" << QStringList{"<b>", "</b>"}
            << QStringList{"the", "to"} << true << "report_garden.html";
        QTest::newRow("no section box, no pair: only the body")
            << "garden.html" << "/home/user/garden.html" << "" << QStringList{} << QStringList{} << false
            << "report_bodyonly.html";
        QTest::newRow("sections without words") << "empty.html" << "/tmp/empty.html" << "TKDHA"
                                                << QStringList{"<em>", "</em>"} << QStringList{} << false
                                                << "report_empty.html";
    }
    void goldenReports()
    {
        QFETCH(QString, page);
        QFETCH(QString, pageName);
        QFETCH(QString, ticks);
        QFETCH(QStringList, pairs);
        QFETCH(QStringList, ignore);
        QFETCH(bool, numbers);
        QFETCH(QString, golden);
        TestEnvironment env;
        plainStyle(env);
        WordTable table;
        PageAnalysis analysis(env.services, table);
        // The clock has to be set before run() for the report to carry the fixed time.
        analysis.setClock([] { return FIXED_NOW; });

        PageAnalysisJob job;
        job.pageName = pageName;
        job.reportPath = analysis.temporaryReportPath();
        job.sections = choiceOf(ticks);
        // The flat list is read two at a time, start tag then end tag; an empty list gives no
        // pair, and a start tag without a partner would be left out.
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            job.tagPairs.append({pairs.at(i), pairs.at(i + 1)});
        job.body = {ignore, numbers};
        QString text = TextCodec::decodePage(readBytes(fixture(page)));
        // An AnalyzerError counts as true when something failed, so the negation means success.
        QVERIFY(!analysis.run(text, job));

        const QByteArray report = readBytes(job.reportPath);
        // With the variable set, the report just made becomes the new golden file. The block
        // closes the file before the comparison reads it back, so that comparison then holds for
        // any report written in full; the changed fixture has to be judged by eye.
        if (qEnvironmentVariableIsSet("TARNWICK_UPDATE_GOLDEN")) {
            QFile out(fixture(golden));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(report);
        }
        QCOMPARE(report, readBytes(fixture(golden)));
        // The page copy stays; the WordFile is gone.
        QVERIFY(QFile::exists(env.resource(QStringLiteral("tmp_stripfile.dat"))));
        QVERIFY(!QFile::exists(env.resource(QStringLiteral("tmp_stripfile.TXT"))));
    }

    void bodyCountsOrderTheReport()
    {
        TestEnvironment env;
        plainStyle(env);
        // This test sets no fixed clock, so date and time are switched off.
        env.registry.saveSetting(QStringLiteral("showDate"), QStringLiteral("0"));
        env.registry.saveSetting(QStringLiteral("showTime"), QStringLiteral("0"));
        WordTable table;
        PageAnalysis analysis(env.services, table);
        PageAnalysisJob job;
        job.reportPath = env.folder() + QStringLiteral("/r.html");
        // Sixteen words in all: 12 of 16 is 75 percent, 3 of 16 is 18.75 and 1 of 16 is 6.25.
        QString text = QStringLiteral("many ").repeated(12) + QStringLiteral("few ").repeated(3) + QStringLiteral("one");
        QVERIFY(!analysis.run(text, job));
        const QString report = QString::fromLatin1(readBytes(job.reportPath));
        const qsizetype many = report.indexOf(QLatin1String(">many</font></p></td>"));
        const qsizetype few = report.indexOf(QLatin1String(">few</font></p></td>"));
        const qsizetype one = report.indexOf(QLatin1String(">one</font></p></td>"));
        // indexOf gives -1 for a missing word, and the chain of comparisons fails for that too,
        // whichever word it is.
        QVERIFY(many > 0 && many < few && few < one);
        // A whole percentage keeps its decimal point with no digit after it: "75.".
        QVERIFY(report.contains(QLatin1String(">12</font></p></td><td bgcolor='#FFFFFF'><p align='Center'>"
                                              "<font color='#000000' size='3' face='Arial'>75.</font></p></td></tr>")));
        QVERIFY(report.contains(QLatin1String(">18.75</font></p></td></tr>")));
        QVERIFY(report.contains(QLatin1String(">6.25</font></p></td></tr>")));
    }

    void missingReportFolderFailsBeforeCounting()
    {
        TestEnvironment env;
        plainStyle(env);
        WordTable table;
        PageAnalysis analysis(env.services, table);
        PageAnalysisJob job;
        job.reportPath = env.folder() + QStringLiteral("/no/such/folder/r.html");
        QString text = QStringLiteral("<title>t</title>words");
        const AnalyzerError e = analysis.run(text, job);
        QCOMPARE(e.number, AnalyzerError::PathNotFound);
        // The text would give the rows "t" and "words"; an empty table shows that run() gave up
        // before counting either.
        QVERIFY(table.rows().isEmpty());
        QVERIFY(!QFile::exists(job.reportPath));
    }

    void missingPictureIsReported()
    {
        TestEnvironment env;
        // plainStyle() is not called here, as this test needs the large picture switched on.
        env.registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("1"));
        env.registry.saveSetting(QStringLiteral("LargePicture"), env.folder() + QStringLiteral("/gone.jpg"));
        WordTable table;
        PageAnalysis analysis(env.services, table);
        PageAnalysisJob job;
        job.reportPath = analysis.temporaryReportPath();
        QString text = QStringLiteral("words");
        const AnalyzerError e = analysis.run(text, job);
        // The report is written without the picture; the user is told.
        QVERIFY2(!e, qPrintable(e.description));
        QVERIFY(QFile::exists(job.reportPath));
        QCOMPARE(env.dialogs.messages().size(), 1);
        QVERIFY(env.dialogs.lastMessage().contains(QLatin1String("gone.jpg")));
    }

    void failedBodyCountLeavesNoReport()
    {
        TestEnvironment env;
        plainStyle(env);
        // A folder where the page copy should go.
        QVERIFY(QDir().mkpath(env.resource(QStringLiteral("tmp_stripfile.dat"))));
        WordTable table;
        PageAnalysis analysis(env.services, table);
        PageAnalysisJob job;
        job.reportPath = analysis.temporaryReportPath();
        QString text = QStringLiteral("<title>Kept</title>body");
        const AnalyzerError e = analysis.run(text, job);
        QCOMPARE(e.number, AnalyzerError::PathFileAccess);
        // The sections counted so far stay in the table.
        QCOMPARE(table.cell(QStringLiteral("kept"), WordTable::Title), 1);
        QVERIFY(!QFile::exists(job.reportPath));
    }
};

// Unlike the guiless tests, this one starts with a GUI application object.
QTEST_MAIN(TestPageAnalysis)
#include "testpageanalysis.moc"
