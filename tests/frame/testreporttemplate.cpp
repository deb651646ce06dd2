/*
 * Drives ReportTemplate from settings in a throwaway TestEnvironment to a finished HTML file, then
 * checks the bytes on disk, the copied pictures and the boxes shown. A report follows a fixed
 * order of calls: the settings are saved, the ReportTemplate is made, the clock is set, then
 * BeginReport, heading, date and lines, and EndReport. Two helpers write such reports:
 * writeToolReport for comparison with fixtures, and writeShapedReport for the markup variants
 * given to xmllint. The rest covers the choice of the report's file, viewing and printing, the
 * sample report, and the escaping and encoding of text.
 */
#include "frame/reporttemplate.h"
#include "tests/support/taskwait.h"
#include "tests/support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// A constant clock keeps the date line the same on any day. Month, day, hour and minute are all
// below ten, so padding shows: the date line test expects 3/7/06 without zeros but 09:05 with
// them.
const QDateTime FIXED_NOW(QDate(2006, 3, 7), QTime(9, 5));

// A file that can't be opened reads as empty, just as an empty file does, so a report that was not
// written shows up as a mismatch with the expected bytes.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// An existing file is cut to nothing first. QVERIFY inside a helper leaves the helper and not the
// calling test, so after a failed open the test is marked as failed but still runs on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Loads a fixture and fills in what can't be fixed in it. {YEAR} becomes the year of the real
// clock, not the 2006 of FIXED_NOW. {RES} becomes the given folder, in Latin-1 like the report's
// own bytes; without a second argument it is simply removed.
QByteArray golden(const QString &name, const QString &resources = {})
{
    QByteArray bytes = readBytes(QStringLiteral(TARNWICK_SOURCE_DIR "/tests/frame/fixtures/") + name);
    bytes.replace("{YEAR}", QByteArray::number(QDate::currentDate().year()));
    bytes.replace("{RES}", resources.toLatin1());
    return bytes;
}

// The shipped pictures as the test's program folder holds them.
void providePictures(TestEnvironment &env)
{
    // The contents are plain words instead of image data, because the tests compare the copies
    // byte for byte and don't need a picture that can be shown.
    writeBytes(env.resource(QStringLiteral("masthead.jpg")), "large picture");
    writeBytes(env.resource(QStringLiteral("smlogo.jpg")), "small picture");
}

// Reports without either picture.
void withoutPictures(TestEnvironment &env)
{
    // The tests here call this before they construct the ReportTemplate that is to go without
    // pictures; the flags are stored as text.
    env.registry.saveSetting(QStringLiteral("UseLargePic"), QStringLiteral("0"));
    env.registry.saveSetting(QStringLiteral("UseSmallPic"), QStringLiteral("0"));
}

// A tool's report in the frame's plain table form.
ReportError writeToolReport(ReportTemplate &report, const QString &path)
{
    // The clock must be set before WriteReportDate asks for the time.
    report.setClock([] { return FIXED_NOW; });
    // The result of BeginReport is dropped on purpose of the flow: the caller sees one result,
    // that of EndReport. The tests for a missing folder expect the error of a failed start to come
    // out there, so the calls in between must cope with a report that did not open.
    report.BeginReport(path, QStringLiteral("Golden Report"));
    // This heading brings its own closing tags, unlike the one in writeShapedReport, which is left
    // open.
    report.WriteReportHeading(QStringLiteral("Golden heading</b></font></p>"));
    report.WriteReportDate();
    report.line(QStringLiteral("<div align='center'><center><table ") + report.TableAttributes()
                + QStringLiteral("><tr>"));
    report.line(QStringLiteral("<td bgcolor='") + report.style().HcellBackgroundHEX + QStringLiteral("'>\r\n")
                + report.HeaderCellFont() + QStringLiteral("<b>Word</td>"));
    report.line(QStringLiteral("</p></b></font></tr>"));
    // One cell takes text through both stages. htmlEscape turns the ampersand and the angle
    // brackets into entities and lets the other characters pass. The writer then puts out the e
    // with acute as one Latin-1 byte, and the euro sign and the emoji as &#8364; and &#128512;.
    // Escaping has to come first, or the ampersands of those references would be escaped too.
    report.line(QStringLiteral("<tr><td bgcolor='") + report.style().ScellBackgroundHEX + QStringLiteral("'>")
                + report.StandardCellFont()
                + ReportTemplate::htmlEscape(QStringLiteral("caf\u00E9 & <b> \u20AC \U0001F600"))
                + QStringLiteral("</td></tr>"));
    report.line(QStringLiteral("</table></center></div>"));
    return report.EndReport();
}

// The shapes of the tools' reports: the heading left open, header cells
// ended by </td>, the header row's closing line, an error block with its
// tags crossed, a user notice with markup of its own, a run stopped before
// its table ended.
ReportError writeShapedReport(ReportTemplate &report, const QString &path, const QString &shape)
{
    // The shape is compared by its text in each branch below. A value without a branch, such as
    // "plain" or "notice", gives the basic order of heading, date line and full table; "notice"
    // differs through a setting its test saves.
    report.setClock([] { return FIXED_NOW; });
    report.BeginReport(path, QStringLiteral("Shaped Report"));
    if (shape == QLatin1String("date above the heading"))
        report.WriteReportDate();
    // The angle brackets of the host are already entities here, while the br is real markup, so
    // the heading holds both kinds side by side.
    report.WriteReportHeading(QStringLiteral("Ping Report for<br>host&lt;b&gt;"));
    if (shape == QLatin1String("heading lines")) {
        report.line(QStringLiteral("<font size = '2'>http://a.example/, </font>"));
        report.line(QStringLiteral("<font size = '2'>http://b.example/ </font>"));
    }
    // The date line is written at most once: the shape with the date on top has had it already,
    // and one shape goes without.
    if (shape != QLatin1String("no date line") && shape != QLatin1String("date above the heading"))
        report.WriteReportDate();
    report.line(QStringLiteral("<div align='center'><center><table ") + report.TableAttributes()
                + QStringLiteral("><tr>"));
    // Each caption opens a font and a bold and closes just the cell, so the open tags pile up
    // until the row's closing line, which holds one of each.
    for (const char *caption : {"Time", "Result"}) {
        report.line(QStringLiteral("<td bgcolor='") + report.style().HcellBackgroundHEX + QStringLiteral("'>"));
        report.line(report.HeaderCellFont() + QStringLiteral("<b>") + QLatin1String(caption) + QStringLiteral("</td>"));
    }
    report.line(QStringLiteral("</p></b></font></tr>"));
    const QString cell = QStringLiteral("<td bgcolor='") + report.style().ScellBackgroundHEX + QStringLiteral("'>");
    // Three rows of two cells, again with the cell font left open at the end of the cell. Row 0
    // reads "0" and "ok".
    for (int i = 0; i < 3; ++i)
        report.line(QStringLiteral("<tr>") + cell + report.StandardCellFont() + QString::number(i) + QStringLiteral("</td>")
                    + cell + report.StandardCellFont() + QStringLiteral("ok</td></tr>"));
    if (shape != QLatin1String("stopped in the table"))
        report.line(QStringLiteral("</table></center></div>\r\n"));
    // The bold is closed before the font that was opened inside it, and the center and the last
    // font stay unbalanced, which is the crossing a keeper of markup has to sort out.
    if (shape == QLatin1String("error block"))
        report.line(QStringLiteral("<center><b><font size='3'>The following errors occured during this process...</b>"
                                   "</font><BR><font size='1'>x was not processed.<BR><BR></font>"));
    return report.EndReport();
}

// What xmllint says of an HTML file; nothing for a well-formed one.
QString xmllintSays(const QString &path)
{
    // With --noout the parsed document is not printed, so whatever comes back is a message. A
    // program that did not start would give an empty answer too, which is why the callers first
    // look for xmllint and skip the test without it.
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), path});
    lint.waitForFinished(30000);
    return QString::fromLocal8Bit(lint.readAllStandardError() + lint.readAllStandardOutput());
}

// The report without its end tags: what was written, start tags and text.
QString withoutEndTags(const QByteArray &bytes)
{
    // Matches plain end tags such as </td> or </h1>, so "<b>x</b></td>" becomes "<b>x". Reading as
    // Latin-1 maps each byte to one character, so no difference between two reports is lost in
    // decoding.
    static const QRegularExpression endTags(QStringLiteral("</[A-Za-z][A-Za-z0-9]*>"));
    return QString::fromLatin1(bytes).remove(endTags);
}

} // namespace

// Qt Test runs the private slots in turn and feeds a slot the rows of its _data partner. Tests
// that write reports each make their own TestEnvironment, so settings, pictures and recorded boxes
// don't carry over from row to row.
class TestReportTemplate final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the other slots. The default locale belongs to the whole
    // process, so it holds for every later test, and US English is what turns 7 March 2006 into
    // 3/7/06.
    void initTestCase()
    {
        // The date line uses the short date of the locale: fix one.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void defaultStyleBeforeAnySave()
    {
        TestEnvironment env;
        providePictures(env);
        const QString folder = env.folder() + QStringLiteral("/out");
        // The report's own folder has to exist before BeginReport, or the result is error 76. The
        // images folder below it is made by the report itself, as the checks of the copies show.
        QVERIFY(QDir().mkpath(folder));
        ReportTemplate report(env.services);
        // A ReportError counts as true when something failed, so the negation means success.
        QVERIFY(!writeToolReport(report, folder + QStringLiteral("/report.html")));
        QCOMPARE(readBytes(folder + QStringLiteral("/report.html")), golden(QStringLiteral("report_default.html")));
        QCOMPARE(readBytes(folder + QStringLiteral("/images/masthead.jpg")), QByteArray("large picture"));
        QCOMPARE(readBytes(folder + QStringLiteral("/images/smlogo.jpg")), QByteArray("small picture"));
        // The folder comes back with a closing slash, although it was cut from the path of a file.
        QCOMPARE(report.folder(), folder + u'/');
        // The reference is relative to the report, so the page still finds its pictures when the
        // folder is moved as a whole.
        QCOMPARE(report.largeReference(), QStringLiteral("images/masthead.jpg"));
    }

    // The list of images does two jobs: it is the expected content of the images folder, and an
    // empty list also switches the small picture off.
    void pictureFlags_data()
    {
        QTest::addColumn<QString>("useLarge");
        QTest::addColumn<QString>("golden");
        QTest::addColumn<QStringList>("images");
        QTest::newRow("both off") << "0" << "report_nopictures.html" << QStringList();
        QTest::newRow("only the small one") << "0" << "report_smallonly.html" << QStringList{"smlogo.jpg"};
    }
    void pictureFlags()
    {
        QFETCH(QString, useLarge);
        QFETCH(QString, golden);
        QFETCH(QStringList, images);
        TestEnvironment env;
        providePictures(env);
        env.registry.saveSetting(QStringLiteral("UseLargePic"), useLarge);
        env.registry.saveSetting(QStringLiteral("UseSmallPic"), images.isEmpty() ? "0" : "1");
        env.registry.saveSetting(QStringLiteral("Copyright"), QStringLiteral("Own notice"));
        ReportTemplate report(env.services);
        const QString path = env.folder() + QStringLiteral("/report.html");
        QVERIFY(!writeToolReport(report, path));
        // The fetched variable hides the helper of the same name, so the helper has to be named
        // from the global scope.
        QCOMPARE(readBytes(path), ::golden(golden));
        const QDir imagesDir(env.folder() + QStringLiteral("/images"));
        // A report without pictures must not leave an empty images folder behind.
        QCOMPARE(imagesDir.exists(), !images.isEmpty());
        if (!images.isEmpty())
            QCOMPARE(imagesDir.entryList(QDir::Files), images);
    }

    // The line column holds the text from "Report created" up to the end of the bold; an empty one
    // means that no date line may appear at all. The comma belongs to the pair of date and time
    // and goes away when either is off.
    void dateLine_data()
    {
        QTest::addColumn<QString>("showDate");
        QTest::addColumn<QString>("showTime");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("line");
        const QTime morning(9, 5);
        const QTime afternoon(14, 30);
        QTest::newRow("date and time") << "1" << "1" << morning << "Report created 3/7/06, 09:05</b>";
        QTest::newRow("date only") << "1" << "0" << morning << "Report created 3/7/06</b>";
        QTest::newRow("time only") << "0" << "1" << morning << "Report created 09:05</b>";
        QTest::newRow("neither") << "0" << "0" << morning << "";
        QTest::newRow("afternoon") << "1" << "1" << afternoon << "Report created 3/7/06, 14:30</b>";
        QTest::newRow("afternoon time only") << "0" << "1" << afternoon << "Report created 14:30</b>";
        // Neither "01" nor " 1" equals "1" as text, so this row passes only if the flags are
        // turned into numbers first.
        QTest::newRow("flags compared as numbers") << "01" << " 1" << afternoon << "Report created 3/7/06, 14:30</b>";
    }
    void dateLine()
    {
        QFETCH(QString, showDate);
        QFETCH(QString, showTime);
        QFETCH(QTime, time);
        QFETCH(QString, line);
        TestEnvironment env;
        withoutPictures(env);
        env.registry.saveSetting(QStringLiteral("showDate"), showDate);
        env.registry.saveSetting(QStringLiteral("showTime"), showTime);
        ReportTemplate report(env.services);
        // The time is captured by value, because the report keeps the function and calls it later.
        // The day stays that of FIXED_NOW.
        report.setClock([time] { return QDateTime(FIXED_NOW.date(), time); });
        const QString path = env.folder() + QStringLiteral("/report.html");
        QVERIFY(!report.BeginReport(path, QStringLiteral("T")));
        QVERIFY(!report.WriteReportDate());
        QVERIFY(!report.EndReport());
        const QByteArray bytes = readBytes(path);
        // The end of the base font tag marks where the page's content starts. This report has no
        // heading and no lines, so the date line must follow directly, and with both flags off the
        // three breaks of the footer take its place.
        const QByteArray afterBaseFont = "color='#000000'>\r\n\r\n";
        if (line.isEmpty()) {
            QVERIFY(!bytes.contains("Report created"));
            QVERIFY(bytes.contains(afterBaseFont + "<BR><BR><BR>"));
        } else {
            QVERIFY(bytes.contains(afterBaseFont + "<p align='center'><font face='Arial' size='3'><b>" + line.toLatin1()
                                   + "</font></p>\r\n\r\n<BR><BR><BR>"));
        }
    }

    // The body font and colour go into a style rule; what could end the
    // rule or the style element is left out, everything else stays.
    void styleRuleKeepsToItsValues_data()
    {
        // The font name loses quotes, semicolons, braces and angle brackets but keeps spaces and
        // the slash: the second row ends as "Times  /stylescriptx", with two spaces where the
        // brace stood between them. The colour is held tighter, to the hash sign and ASCII letters
        // and digits, so "#FF0000; background: url(x)" shrinks to "#FF0000backgroundurlx". An
        // accented letter therefore stays in a font name, as one Latin-1 byte, but drops out of a
        // colour.
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QByteArray>("rule");
        QTest::newRow("plain") << "Times New Roman" << "#1A2b3C"
                               << QByteArray("font-family: 'Times New Roman'; font-size: medium; color: #1A2b3C }");
        QTest::newRow("markup and quotes") << "Ti\"mes'; } </style><script>x" << "#FF0000; background: url(x)"
                                           << QByteArray("font-family: 'Times  /stylescriptx'; font-size: medium; "
                                                         "color: #FF0000backgroundurlx }");
        QTest::newRow("letters beyond ASCII") << QStringLiteral("Caf\u00E9") << QStringLiteral("#\u00C9E0")
                                              << QByteArray("font-family: 'Caf\xE9'; font-size: medium; color: #E0 }");
    }
    void styleRuleKeepsToItsValues()
    {
        QFETCH(QString, font);
        QFETCH(QString, colour);
        QFETCH(QByteArray, rule);
        TestEnvironment env;
        withoutPictures(env);
        env.registry.saveSetting(QStringLiteral("bodyFontName"), font);
        env.registry.saveSetting(QStringLiteral("BodyTextDEC"), QStringLiteral("255"));
        env.registry.saveSetting(QStringLiteral("BodyTextHEX"), colour);
        ReportTemplate report(env.services);
        const QString path = env.folder() + QStringLiteral("/report.html");
        QVERIFY(!report.BeginReport(path, QStringLiteral("T")));
        QVERIFY(!report.EndReport());
        const QByteArray bytes = readBytes(path);
        // The whole style element is matched from its start tag to its end tag, so a value that
        // closed the rule or the element early could not pass. On failure the start of the page is
        // printed.
        QVERIFY2(bytes.contains("<style type='text/css'>body { " + rule + "</style>"), bytes.left(400).constData());
    }

    void existingPictureInImagesFolderIsReplaced()
    {
        TestEnvironment env;
        providePictures(env);
        QVERIFY(QDir().mkpath(env.folder() + QStringLiteral("/images")));
        // This old copy differs in length from the picture, the next one does not, so a comparison
        // of sizes alone would miss the second.
        writeBytes(env.folder() + QStringLiteral("/images/smlogo.jpg"), "old copy");
        // The same size as the picture, other bytes.
        writeBytes(env.folder() + QStringLiteral("/images/masthead.jpg"), "large pictur!");
        // A file the report does not use must survive the replacing of its neighbours.
        writeBytes(env.folder() + QStringLiteral("/images/other.gif"), "kept");
        ReportTemplate report(env.services);
        QVERIFY(!writeToolReport(report, env.folder() + QStringLiteral("/report.html")));
        QCOMPARE(readBytes(env.folder() + QStringLiteral("/images/smlogo.jpg")), QByteArray("small picture"));
        QCOMPARE(readBytes(env.folder() + QStringLiteral("/images/masthead.jpg")), QByteArray("large picture"));
        QCOMPARE(readBytes(env.folder() + QStringLiteral("/images/other.gif")), QByteArray("kept"));

        // The next report finds its pictures in place and leaves them be
        // (a copy made again would be dated now).
        const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
        {
            // The file has to be open for its time to be set, and ReadWrite opens it without
            // cutting its content. The block closes it again before the next report looks at it.
            QFile copy(env.folder() + QStringLiteral("/images/smlogo.jpg"));
            QVERIFY(copy.open(QIODevice::ReadWrite));
            QVERIFY(copy.setFileTime(old, QFileDevice::FileModificationTime));
        }
        ReportTemplate next(env.services);
        QVERIFY(!writeToolReport(next, env.folder() + QStringLiteral("/report.html")));
        // Both times are compared in UTC, so the time zone of the machine plays no part. An
        // unchanged time proves that the file was not written again, which equal bytes alone would
        // not.
        QCOMPARE(QFileInfo(env.folder() + QStringLiteral("/images/smlogo.jpg")).lastModified().toUTC(), old);
        QCOMPARE(readBytes(env.folder() + QStringLiteral("/images/smlogo.jpg")), QByteArray("small picture"));
    }

    void pictureTakenFromTheImagesFolderItselfStays()
    {
        TestEnvironment env;
        providePictures(env);
        QVERIFY(QDir().mkpath(env.folder() + QStringLiteral("/images")));
        // Source and target of the copy are the same file here. Removing the old target before
        // copying would destroy the picture, so the report has to notice this and leave the file
        // alone.
        const QString own = env.folder() + QStringLiteral("/images/own.png");
        writeBytes(own, "own picture");
        env.registry.saveSetting(QStringLiteral("LargePicture"), own);
        ReportTemplate report(env.services);
        QVERIFY(!writeToolReport(report, env.folder() + QStringLiteral("/report.html")));
        QCOMPARE(readBytes(own), QByteArray("own picture"));
        // Even though the setting holds a full path, the page refers to the picture relative to
        // itself.
        QVERIFY(readBytes(env.folder() + QStringLiteral("/report.html")).contains("<img src='images/own.png'></p>"));
    }

    // Both rows expect the same number with and without pictures to copy, so the cause reported is
    // the missing folder in either case.
    void failuresAreReturned_data()
    {
        QTest::addColumn<bool>("pictures");
        QTest::addColumn<bool>("folderThere");
        QTest::addColumn<int>("number");
        QTest::newRow("folder missing") << true << false << 76;
        QTest::newRow("folder missing, no pictures") << false << false << 76;
    }
    void failuresAreReturned()
    {
        QFETCH(bool, pictures);
        QFETCH(bool, folderThere);
        QFETCH(int, number);
        TestEnvironment env;
        if (pictures)
            providePictures(env);
        const QString folder = env.folder() + (folderThere ? QStringLiteral("/") : QStringLiteral("/missing/"));
        ReportTemplate report(env.services);
        // The error arises while the report is started and reaches this point through EndReport,
        // since writeToolReport returns nothing earlier.
        const ReportError e = writeToolReport(report, folder + QStringLiteral("report.html"));
        QCOMPARE(e.number, number);
        QVERIFY(!e.description.isEmpty());
        // A failed report must not leave a partial file behind.
        QVERIFY(!QFile::exists(folder + QStringLiteral("report.html")));
        // With the pictures off the open itself fails the same way.
        if (!folderThere) {
            // The settings change after the first report was made, so a new ReportTemplate is
            // built to take them up.
            withoutPictures(env);
            ReportTemplate plain(env.services);
            QCOMPARE(writeToolReport(plain, folder + QStringLiteral("report.html")).number, 76);
        }
    }

    // In the last row both pictures exist, but a plain file named images stands where the folder
    // should be made, so neither can be copied.
    void aMissingPictureCostsOnlyThePicture_data()
    {
        QTest::addColumn<bool>("largeThere");
        QTest::addColumn<bool>("smallThere");
        QTest::addColumn<bool>("imagesIsAFile");

        QTest::newRow("large missing") << false << true << false;
        QTest::newRow("small missing") << true << false << false;
        QTest::newRow("both missing") << false << false << false;
        QTest::newRow("images folder cannot be made") << true << true << true;
    }

    void aMissingPictureCostsOnlyThePicture()
    {
        QFETCH(bool, largeThere);
        QFETCH(bool, smallThere);
        QFETCH(bool, imagesIsAFile);
        TestEnvironment env;
        if (largeThere)
            writeBytes(env.resource(QStringLiteral("masthead.jpg")), "large picture");
        if (smallThere)
            writeBytes(env.resource(QStringLiteral("smlogo.jpg")), "small picture");
        const QString folder = env.folder() + QStringLiteral("/out");
        // Made here because a missing report folder would be an error of its own, while this test
        // is about pictures.
        QVERIFY(QDir().mkpath(folder));
        if (imagesIsAFile)
            writeBytes(folder + QStringLiteral("/images"), "not a folder");
        ReportTemplate report(env.services);
        const ReportError e = writeToolReport(report, folder + QStringLiteral("/report.html"));
        // A missing picture is told in a box and is not a failure of the report, so the result
        // must be free of error.
        QVERIFY2(!e, qPrintable(e.description));

        const QByteArray written = readBytes(folder + QStringLiteral("/report.html"));
        // The heading and the closing tags of the page stand for a report that was written through
        // to its end.
        QVERIFY(written.contains("Golden heading"));
        QVERIFY(written.contains("</font></center></body></html>"));
        // A picture is shown if its source exists and the images folder can be made. With the
        // large one missing, largeShown is false and smallShown true: the page refers to
        // smlogo.jpg alone and the message names masthead.jpg alone. With both missing, a single
        // message has to name both.
        const bool largeShown = largeThere && !imagesIsAFile;
        const bool smallShown = smallThere && !imagesIsAFile;
        QCOMPARE(written.contains("images/masthead.jpg"), largeShown);
        QCOMPARE(written.contains("images/smlogo.jpg"), smallShown);
        // Told once, with the picture that is missing.
        QCOMPARE(env.dialogs.messages().size(), 1);
        const QString told = env.dialogs.lastMessage();
        QCOMPARE(told.contains(QLatin1String("masthead.jpg")), !largeShown);
        QCOMPARE(told.contains(QLatin1String("smlogo.jpg")), !smallShown);
    }

    void reportGivenUpLeavesTheEarlierFile()
    {
        TestEnvironment env;
        withoutPictures(env);
        const QString path = env.folder() + QStringLiteral("/report.html");
        writeBytes(path, "earlier report");
        {
            // The block ends without EndReport, so the report is destroyed half written before the
            // file is read. The new content may take the place of the old file only once the
            // report is finished.
            ReportTemplate report(env.services);
            QVERIFY(!report.BeginReport(path, QStringLiteral("T")));
            report.line(QStringLiteral("half"));
        }
        QCOMPARE(readBytes(path), QByteArray("earlier report"));
    }

    // Yes leads to the save box, and cancelling that box leads back to the question instead of
    // ending the choice. For "Yes, Cancel, then No" the question comes twice and the save box
    // once, and the result is the tool's own path, the same as for a plain No.
    void chooseReportFile_data()
    {
        QTest::addColumn<QList<int>>("answers"); // 1 Yes, 0 No
        QTest::addColumn<QStringList>("saves");  // "" = cancelled
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("questions");
        QTest::newRow("No") << QList<int>{0} << QStringList() << "/tmp/tool.html" << 1;
        QTest::newRow("Yes then a name") << QList<int>{1} << QStringList{"/home/u/mine.html"} << "/home/u/mine.html" << 1;
        QTest::newRow("Yes, Cancel, then No") << QList<int>{1, 0} << QStringList{""} << "/tmp/tool.html" << 2;
        QTest::newRow("Yes, Cancel, Yes, a name")
            << QList<int>{1, 1} << QStringList{"", "/home/u/b.htm"} << "/home/u/b.htm" << 2;
    }
    void chooseReportFile()
    {
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, saves);
        QFETCH(QString, result);
        QFETCH(int, questions);
        ScriptedDialogs dialogs;
        // All answers are laid down before the call, message answers and save answers each in
        // their own order, though the run takes them by turns.
        for (int a : answers)
            dialogs.answerMessage(a ? MsgAnswer::Yes : MsgAnswer::No);
        // A cancelled save box is an answer without a value; the empty text in the rows is just
        // its shorthand.
        for (const QString &s : saves)
            dialogs.answerSave(s.isEmpty() ? std::nullopt : std::optional<QString>(s));
        CommonDialog common;
        // A name left from an earlier use of the dialog must show up neither in the save box,
        // where the preset is expected, nor in the result.
        common.fileName = QStringLiteral("left over");
        QCOMPARE(ReportTemplate::ChooseReportFile(dialogs, common, QStringLiteral("preset.html"),
                                                  QStringLiteral("/tmp/tool.html")),
                 result);
        QCOMPARE(dialogs.unscripted(), 0);
        // This counts the questions alone. Save boxes are found in shown(), which holds both
        // kinds.
        QCOMPARE(dialogs.messages().size(), questions);
        for (const ScriptedDialogs::Shown &s : dialogs.shown()) {
            if (s.kind == ScriptedDialogs::Kind::Message) {
                QCOMPARE(s.text, QStringLiteral("Do you wish to save this report?"));
                QCOMPARE(s.title, QStringLiteral("Save Report?"));
                QCOMPARE(s.buttons, MsgButtons::YesNo);
                QCOMPARE(s.icon, MsgIcon::None);
            } else {
                // For a save box the recorded text is the proposed file name, which has to be the
                // preset again after a cancel.
                QCOMPARE(s.kind, ScriptedDialogs::Kind::Save);
                QCOMPARE(s.title, QStringLiteral("Save report as...."));
                QCOMPARE(s.text, QStringLiteral("preset.html"));
                QCOMPARE(s.filter, QStringLiteral("HTML files (*.html, *.htm)|*.html;*.htm"));
            }
        }
    }

    // Sharing the rows holds the awaited form to the same answers and results as the blocking one.
    void askReportFile_data() { chooseReportFile_data(); }
    void askReportFile()
    {
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, saves);
        QFETCH(QString, result);
        QFETCH(int, questions);
        ScriptedDialogs dialogs;
        for (int a : answers)
            dialogs.answerMessage(a ? MsgAnswer::Yes : MsgAnswer::No);
        for (const QString &s : saves)
            dialogs.answerSave(s.isEmpty() ? std::nullopt : std::optional<QString>(s));
        // A run's form: the boxes are awaited, no nested loop.
        CommonDialog common;
        // The task gets the addresses of the dialogs and of the common dialog, so both must live
        // until it is done; they do, because it is awaited here in their scope.
        const std::optional<QString> chosen = awaitTask(
            ReportTemplate::askReportFile(&dialogs, &common, QStringLiteral("preset.html"), QStringLiteral("/tmp/tool.html")),
            10000);
        // The optional has to hold a value before it is read in the next comparison.
        QVERIFY(chosen);
        QCOMPARE(*chosen, result);
        QCOMPARE(dialogs.unscripted(), 0);
        QCOMPARE(dialogs.messages().size(), questions);
        // The boxes must have the same texts, buttons and filter as in chooseReportFile, so a
        // change of wording has to be made in both tests.
        for (const ScriptedDialogs::Shown &s : dialogs.shown()) {
            if (s.kind == ScriptedDialogs::Kind::Message) {
                QCOMPARE(s.text, QStringLiteral("Do you wish to save this report?"));
                QCOMPARE(s.title, QStringLiteral("Save Report?"));
                QCOMPARE(s.buttons, MsgButtons::YesNo);
                QCOMPARE(s.icon, MsgIcon::None);
            } else {
                QCOMPARE(s.kind, ScriptedDialogs::Kind::Save);
                QCOMPARE(s.title, QStringLiteral("Save report as...."));
                QCOMPARE(s.text, QStringLiteral("preset.html"));
                QCOMPARE(s.filter, QStringLiteral("HTML files (*.html, *.htm)|*.html;*.htm"));
            }
        }
    }

    // An empty verb stands for plain opening. With both flags set the report is opened first and
    // printed second, and the order of the list is part of the check.
    void showReport_data()
    {
        QTest::addColumn<bool>("view");
        QTest::addColumn<bool>("print");
        QTest::addColumn<QStringList>("verbs");
        QTest::newRow("neither") << false << false << QStringList();
        QTest::newRow("view") << true << false << QStringList{""};
        QTest::newRow("print") << false << true << QStringList{"Print"};
        QTest::newRow("view, then print") << true << true << QStringList{"", "Print"};
    }
    void showReport()
    {
        QFETCH(bool, view);
        QFETCH(bool, print);
        QFETCH(QStringList, verbs);
        RecordingShell shell;
        // With neither flag set nothing may reach the shell, which the empty list of verbs in the
        // first row checks.
        ReportTemplate::ShowReport(shell, QStringLiteral("/r/report.html"), view, print);
        QStringList seen;
        for (const RecordingShell::Opened &o : shell.opened()) {
            QCOMPARE(o.target, QStringLiteral("/r/report.html"));
            seen << o.verb;
        }
        QCOMPARE(seen, verbs);
    }

    // Every fragment's markup closed, as every report is by default:
    // xmllint finds nothing to say, and the report holds the same start
    // tags and text as the fragments wrote.
    void aWellFormedReportIsQuietUnderXmllint_data()
    {
        // The shape goes to writeShapedReport; the pictures flag switches both pictures together.
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("pictures");
        QTest::newRow("heading, date, table") << "plain" << true;
        QTest::newRow("no date line") << "no date line" << false;
        QTest::newRow("date above the heading") << "date above the heading" << true;
        QTest::newRow("lines under the heading") << "heading lines" << false;
        QTest::newRow("an error block after the table") << "error block" << true;
        QTest::newRow("a notice with markup") << "notice" << true;
        QTest::newRow("a run stopped in its table") << "stopped in the table" << true;
    }
    void aWellFormedReportIsQuietUnderXmllint()
    {
        QFETCH(QString, shape);
        QFETCH(bool, pictures);
        if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            QSKIP("xmllint is not installed (libxml2-utils)");
        TestEnvironment env;
        providePictures(env);
        for (const char *flag : {"UseLargePic", "UseSmallPic"})
            env.registry.saveSetting(QString::fromLatin1(flag), pictures ? QStringLiteral("1") : QStringLiteral("0"));
        // The bold of this notice is closed but its italic is not, so text from the settings has
        // to be closed like that of the tools. The entity must come through unchanged.
        if (shape == QLatin1String("notice"))
            env.registry.saveSetting(QStringLiteral("Copyright"), QStringLiteral("<b>Own</b> <i>notice &copy;"));
        const QString loose = env.folder() + QStringLiteral("/loose.html");
        const QString closed = env.folder() + QStringLiteral("/closed.html");
        {
            ReportTemplate report(env.services);
            // The same report is written twice, once as the fragments stand and once with the
            // markup closed, so that the two can be compared below.
            report.setWellFormed(false); // the fragments as the tools write them
            QVERIFY(!writeShapedReport(report, loose, shape));
        }
        {
            ReportTemplate report(env.services); // closed by default
            QVERIFY(!writeShapedReport(report, closed, shape));
        }
        // Without complaints about the loose report, silence about the closed one would prove
        // nothing for this shape.
        QVERIFY(!xmllintSays(loose).isEmpty()); // the fault this mends
        const QString said = xmllintSays(closed);
        QVERIFY2(said.isEmpty(), qPrintable(said));
        // The two reports may differ in their end tags and in nothing else: no start tag or text
        // may be added, lost or moved.
        QCOMPARE(withoutEndTags(readBytes(closed)), withoutEndTags(readBytes(loose)));
        // The heading's bold ends before the footer's notice.
        const QByteArray bytes = readBytes(closed);
        // The last match is taken, since the notice belongs to the footer at the end of the page.
        const qsizetype notice = bytes.lastIndexOf("<center><font color='#000000' size='1'>");
        QVERIFY(notice > 0);
        // Equal counts mean that no bold from the heading, the captions or an error block is still
        // open when the notice starts.
        QCOMPARE(bytes.left(notice).count("<b>"), bytes.left(notice).count("</b>"));
        // The footer is the page's, below the tool's table, never in it.
        const qsizetype footer = bytes.indexOf("<BR><BR><BR>");
        QVERIFY(footer > 0);
        QVERIFY(bytes.lastIndexOf("</table></center></div>") < footer);
        QCOMPARE(bytes.mid(footer).count("<table"), 0);
    }

    // Rows closed where they are made go past the markup keeper and come
    // out as they would through it.
    void closedLinesComeOutAsThroughTheKeeper()
    {
        TestEnvironment env;
        withoutPictures(env);
        // Both reports come from this one function and differ in a single call, so any difference
        // between the files is due to closedLine. The fixed clock keeps the date line equal even
        // if a minute passes between the two runs.
        const auto write = [&env](const QString &path, bool closed) {
            ReportTemplate report(env.services);
            report.setClock([] { return FIXED_NOW; });
            report.BeginReport(path, QStringLiteral("Rows"));
            report.WriteReportHeading(QStringLiteral("Rows of<br>words"));
            report.WriteReportDate();
            report.line(QStringLiteral("<P><div align='center'><center><table border='1'><tr>"));
            // The caption leaves its font and bold open, so the keeper still has work to do just
            // before the rows that go past it.
            report.line(QStringLiteral("<td bgcolor='#FF8000'>\r\n") + report.HeaderCellFont()
                        + QStringLiteral("<b>Word</td></tr>"));
            const QString cell = QStringLiteral("<td bgcolor='#FFFFFF'>") + report.StandardCellFont();
            // These rows close font, paragraph, cell and row themselves. They have to, because
            // closedLine adds no end tags that are missing. The line break between the two rows is
            // part of the text.
            const QString rows = QStringLiteral("<tr>") + cell + QStringLiteral("one</font></p></td></tr>\r\n<tr>")
                                 + cell + QStringLiteral("two</font></p></td></tr>");
            if (closed)
                report.closedLine(rows);
            else
                report.line(rows);
            report.line(QStringLiteral("</table></center></div>"));
            return report.EndReport();
        };
        const QString kept = env.folder() + QStringLiteral("/kept.html");
        const QString past = env.folder() + QStringLiteral("/past.html");
        QVERIFY(!write(kept, false));
        QVERIFY(!write(past, true));
        // The table's end must follow the rows directly: no late end tag from the header row may
        // slip in after them.
        QVERIFY(readBytes(past).contains("two</font></p></td></tr>\r\n</table>"));
        QCOMPARE(readBytes(past), readBytes(kept));
    }

    void theSampleReportIsWellFormed()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            QSKIP("xmllint is not installed (libxml2-utils)");
        TestEnvironment env;
        providePictures(env);
        // The pending style is built from the defaults without saving anything, in the way a style
        // still being edited would be.
        ReportStyle pending = ReportStyle::defaults(ReportDefaults::from(env.paths, env.endpoints));
        QVERIFY(!ReportTemplate::WriteSampleReport(env.services, pending));
        // The sample has a fixed name in the resources folder, so the test can find it without
        // being told a path.
        const QString said = xmllintSays(env.resource(QStringLiteral("test_report.html")));
        QVERIFY2(said.isEmpty(), qPrintable(said));
    }

    void sampleReportFromPendingStyle()
    {
        TestEnvironment env;
        providePictures(env);
        ReportDefaults defaults = ReportDefaults::from(env.paths, env.endpoints);
        ReportStyle pending = ReportStyle::defaults(defaults);
        // Each value is set in the pending style alone, so the fixture can match only if the
        // sample takes its style from the argument and not from the stored settings.
        pending.BodyBackgroundHEX = QStringLiteral("#FFFFCC");
        pending.LinkHEX = QStringLiteral("#00FF00");
        pending.bodyFontSize = QStringLiteral("5");
        pending.bodyFontName = QStringLiteral("Verdana");
        pending.BorderWidth = QStringLiteral("3");
        pending.StandardFontSize = 6;
        pending.Copyright = QStringLiteral("Sample notice \u00A9");
        const QDateTime at(QDate(2006, 12, 31), QTime(14, 30));
        // The sample has no setClock to call from outside, so its clock comes in as the last
        // argument.
        QVERIFY(!ReportTemplate::WriteSampleReport(env.services, pending, [at] { return at; }));
        const QString path = env.resource(QStringLiteral("test_report.html"));
        // The sample lies in the resources folder itself, so it refers to the pictures by that
        // folder's full path, which {RES} stands for in the fixture. That is why no images folder
        // may appear beside it.
        QCOMPARE(readBytes(path), golden(QStringLiteral("sample_report.html"), env.folder() + QStringLiteral("/Resources")));
        QVERIFY(!QDir(env.resource(QStringLiteral("images"))).exists());
        // A finished sample is opened once for viewing, with the plain verb and not the one for
        // printing.
        QCOMPARE(env.shell.opened().size(), 1);
        QCOMPARE(env.shell.opened().first().target, path);
        QCOMPARE(env.shell.opened().first().verb, QString());
        // Writing a sample must not save the pending style: the border width of 3 was used but is
        // not in the registry.
        QVERIFY(env.registry.setting(QStringLiteral("BorderWidth")).isEmpty());
    }

    void sampleReportWithoutResourcesFolderFails()
    {
        TestEnvironment env;
        // The folder that would hold the sample is removed, so the file can't be created.
        QVERIFY(QDir(env.resource(QString())).removeRecursively());
        const ReportStyle pending = ReportStyle::read(env.services);
        QCOMPARE(ReportTemplate::WriteSampleReport(env.services, pending).number, 76);
        // After a failure there is no page to show, so the shell must not be called.
        QVERIFY(env.shell.opened().isEmpty());
    }

    // The ampersand has to be replaced before the other characters: done later, "<" would first
    // become "&lt;" and then "&amp;lt;". Text that is escaped already gets no special treatment,
    // so "&amp;" becomes "&amp;amp;" and shows as it was typed. The single quote counts too,
    // because the reports put attribute values in single quotes.
    void htmlEscape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "Plain words" << "Plain words";
        QTest::newRow("markup") << "<script>x</script>" << "&lt;script&gt;x&lt;/script&gt;";
        QTest::newRow("ampersand") << "a&b &amp;" << "a&amp;b &amp;amp;";
        QTest::newRow("quotes") << "it's \"q\"" << "it&#39;s &quot;q&quot;";
        QTest::newRow("others pass") << "caf\u00E9 \u20AC" << "caf\u00E9 \u20AC";
    }
    void htmlEscape()
    {
        QFETCH(QString, text);
        // QTEST fetches the named column and compares it with the result.
        QTEST(ReportTemplate::htmlEscape(text), "escaped");
    }

    // Characters up to U+00FF become one byte each, and anything above becomes a decimal
    // reference: the euro sign, U+20AC, is 8364. The emoji is held as two UTF-16 units but must
    // give the single reference 128512, which is 0x1F600, and not one for each half.
    void writerEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << "abc" << QByteArray("abc");
        QTest::newRow("latin-1") << "\u00E9\u00FF\u00A9" << QByteArray("\xE9\xFF\xA9");
        QTest::newRow("euro") << "\u20AC" << QByteArray("&#8364;");
        QTest::newRow("beyond the BMP") << "\U0001F600" << QByteArray("&#128512;");
        QTest::newRow("greek") << "\u03B1\u03B2" << QByteArray("&#945;&#946;");
    }
    void writerEncoding()
    {
        QFETCH(QString, text);
        QTEST(ReportWriter::encode(text), "bytes");
    }
};

// The tests need an application object but no windows, so they also run without a display. The moc
// output is included below because the class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestReportTemplate)
#include "testreporttemplate.moc"
