/*
 * Checks how the report style is read from stored settings, saved again, and converted between its
 * colour and number forms. read() works through the environment's services and save() through its
 * registry, and both see the same values, so a test can plant a setting and then look at what
 * read() makes of it. Missing or unusable values fall back to defaults. Tests that need settings
 * build their own environment, so no stored value carries over from one to the next.
 */
#include "frame/reportstyle.h"
#include "tests/support/testenvironment.h"

#include <QFile>
#include <QTest>

class TestReportStyle final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstUseGivesEveryDefault()
    {
        // Nothing has been stored in a new environment, so the values below come from the defaults
        // alone.
        TestEnvironment env;
        const ReportStyle s = ReportStyle::read(env.services);
        QCOMPARE(s.BodyTextHEX, QStringLiteral("#000000"));
        QCOMPARE(s.BodyTextDEC, QStringLiteral("0"));
        QCOMPARE(s.BodyBackgroundHEX, QStringLiteral("#FFFFFF"));
        QCOMPARE(s.BodyBackgroundDEC, QStringLiteral("16777215"));
        QCOMPARE(s.LinkHEX, QStringLiteral("#0000FF"));
        // The decimal form keeps red in the lowest byte and blue in the highest, the reverse of
        // the HTML order. #0000FF is therefore 255 * 65536 = 16711680, while #FF0000 below is
        // plain 255.
        QCOMPARE(s.LinkDEC, QStringLiteral("16711680"));
        QCOMPARE(s.VlinkHEX, QStringLiteral("#800080"));
        QCOMPARE(s.VlinkDEC, QStringLiteral("8388736"));
        QCOMPARE(s.AlinkHEX, QStringLiteral("#FF0000"));
        QCOMPARE(s.AlinkDEC, QStringLiteral("255"));
        QCOMPARE(s.HcellBackgroundHEX, QStringLiteral("#FF8000"));
        // Red 255 plus green 128 * 256 gives 33023.
        QCOMPARE(s.HcellBackgroundDEC, QStringLiteral("33023"));
        QCOMPARE(s.HcellTextHEX, QStringLiteral("#FFFFFF"));
        QCOMPARE(s.HcellTextDEC, QStringLiteral("16777215"));
        QCOMPARE(s.ScellBackgroundHEX, QStringLiteral("#FFFFFF"));
        QCOMPARE(s.ScellBackgroundDEC, QStringLiteral("16777215"));
        QCOMPARE(s.ScellTextHEX, QStringLiteral("#000000"));
        QCOMPARE(s.ScellTextDEC, QStringLiteral("0"));
        QCOMPARE(s.BorderWidth, QStringLiteral("1"));
        QCOMPARE(s.CellPadding, QStringLiteral("2"));
        QCOMPARE(s.CellSpacing, QStringLiteral("2"));
        QCOMPARE(s.bodyFontName, QStringLiteral("Arial"));
        QCOMPARE(s.bodyFontSize, QStringLiteral("3"));
        QCOMPARE(s.HeaderFontName, QStringLiteral("Arial"));
        QCOMPARE(s.HeaderFontSize, QStringLiteral("4"));
        QCOMPARE(s.StandardFontName, QStringLiteral("Arial"));
        // This size is held as an int, while the body and header sizes are held as text.
        QCOMPARE(s.StandardFontSize, 3);
        QCOMPARE(s.LargePicture, env.resource(QStringLiteral("masthead.jpg")));
        QCOMPARE(s.SmallPicture, env.resource(QStringLiteral("smlogo.jpg")));
        QCOMPARE(s.UseLargePic, QStringLiteral("1"));
        QCOMPARE(s.UseSmallPic, QStringLiteral("1"));
        QCOMPARE(s.showDate, QStringLiteral("1"));
        QCOMPARE(s.showTime, QStringLiteral("1"));
        // The default notice carries the current year, so the expected text has to be built from
        // the clock as well.
        const QString year = QString::number(QDate::currentDate().year());
        QCOMPARE(s.Copyright, QStringLiteral("Copyright \u00A9 ") + year
                                  + QStringLiteral(" Tarnwick<br>\r\nAll rights reserved.<br>\r\n"
                                                   "<a href=\"https://tarnwick.example.org\">https://tarnwick.example.org</a><br>\r\n"
                                                   "<a href=\"mailto:info@tarnwick.example.org\">info@tarnwick.example.org</a>"));
        // Reading writes nothing back.
        QVERIFY(env.registry.setting(QStringLiteral("BodyTextHEX")).isEmpty());
        QVERIFY(env.registry.setting(QStringLiteral("Copyright")).isEmpty());
    }

    void noticeLinksTheSiteWithItsScheme_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("link");
        QTest::newRow("https address") << "https://tarnwick.example.org/" << "https://tarnwick.example.org";
        QTest::newRow("http address with path") << "http://site.example/resources/" << "http://site.example";
        QTest::newRow("bare host name") << "site.example" << "http://site.example";
    }
    void noticeLinksTheSiteWithItsScheme()
    {
        QFETCH(QString, site);
        QFETCH(QString, link);
        // The defaults are filled in by hand, so this test needs no environment, and the fixed
        // year keeps the expected text constant.
        ReportDefaults d;
        d.productSite = site;
        d.infoMailbox = QStringLiteral("info@site.example");
        d.year = 2006;
        QVERIFY(d.copyrightNotice().contains(QStringLiteral("<a href=\"") + link + QStringLiteral("\">") + link
                                             + QStringLiteral("</a><br>\r\n")));
        QVERIFY(d.copyrightNotice().startsWith(QStringLiteral("Copyright \u00A9 2006 ")));
    }

    // The decimal value decides for the pair. If it is missing or not a number, both halves take
    // their defaults, even when the stored HTML colour is well formed.
    void colourPairWithEmptyDecTakesDefaults()
    {
        TestEnvironment env;
        // LinkDEC is left unset, so #123456 is ignored and the link colour comes back as the
        // default blue.
        env.registry.saveSetting(QStringLiteral("LinkHEX"), QStringLiteral("#123456"));
        // A complete pair is kept as stored: 256 is green 1 with no red or blue, which is #000100.
        env.registry.saveSetting(QStringLiteral("AlinkDEC"), QStringLiteral("256"));
        env.registry.saveSetting(QStringLiteral("AlinkHEX"), QStringLiteral("#000100"));
        // A text that is no number counts like a missing one, so the stored #FF00FF gives way to
        // the default black.
        env.registry.saveSetting(QStringLiteral("BodyTextDEC"), QStringLiteral("pink"));
        env.registry.saveSetting(QStringLiteral("BodyTextHEX"), QStringLiteral("#FF00FF"));
        const ReportStyle s = ReportStyle::read(env.services);
        QCOMPARE(s.LinkHEX, QStringLiteral("#0000FF"));
        QCOMPARE(s.LinkDEC, QStringLiteral("16711680"));
        QCOMPARE(s.AlinkHEX, QStringLiteral("#000100"));
        QCOMPARE(s.AlinkDEC, QStringLiteral("256"));
        QCOMPARE(s.BodyTextHEX, QStringLiteral("#000000"));
    }

    void sizesAndFlagsRead_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("bodySize");
        QTest::addColumn<int>("standardSize");
        QTest::addColumn<QString>("flag");
        QTest::newRow("plain") << "5" << "5" << 5 << "5";
        // A size is turned into a number and written back, so " 05" becomes "5". A flag keeps its
        // stored text as long as that text reads as a number.
        QTest::newRow("spaces and zero") << " 05" << "5" << 5 << " 05";
        // Zero is no usable size and gives the default 3, but for a flag it is a proper value and
        // stays.
        QTest::newRow("zero is the default") << "0" << "3" << 3 << "0";
        QTest::newRow("letters are the default") << "big" << "3" << 3 << "1";
        // 70000 is above 32767, the highest number accepted, so it is treated like letters: the
        // sizes fall back to 3 and the flag to 1.
        QTest::newRow("beyond 16 bits") << "70000" << "3" << 3 << "1";
    }
    void sizesAndFlagsRead()
    {
        QFETCH(QString, stored);
        TestEnvironment env;
        env.registry.saveSetting(QStringLiteral("bodyFontSize"), stored);
        env.registry.saveSetting(QStringLiteral("StandardFontSize"), stored);
        env.registry.saveSetting(QStringLiteral("showDate"), stored);
        const ReportStyle s = ReportStyle::read(env.services);
        // QTEST compares with the named column of the current row, so only the stored text has to
        // be fetched beforehand.
        QTEST(s.bodyFontSize, "bodySize");
        QTEST(s.StandardFontSize, "standardSize");
        QTEST(s.showDate, "flag");
    }

    void saveWritesAllValuesInOrderAndReadsBack()
    {
        TestEnvironment env;
        ReportStyle s = ReportStyle::read(env.services);
        // The changed values differ from the defaults. Otherwise a value lost in saving would be
        // read back as its default and go unnoticed.
        s.VlinkHEX = QStringLiteral("#000100");
        s.VlinkDEC = QStringLiteral("256");
        s.StandardFontSize = 6;
        // The line break has to survive the settings file, where an entry normally takes one line.
        s.Copyright = QStringLiteral("Mine<br>\r\nline two");
        s.UseSmallPic = QStringLiteral("0");
        QVERIFY(s.save(env.registry));

        QCOMPARE(env.registry.setting(QStringLiteral("VlinkHEX")), QStringLiteral("#000100"));
        // The spelling differs from the one saved, so this also shows that names are found without
        // regard to case.
        QCOMPARE(env.registry.setting(QStringLiteral("vlinkdec")), QStringLiteral("256"));
        QCOMPARE(ReportStyle::read(env.services), s);

        // The file itself is read, because looking values up by name would not reveal the order in
        // which they were written.
        QFile file(env.paths.registryFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString ini = QString::fromUtf8(file.readAll());
        const QStringList order = {
            "BodyTextHEX", "BodyTextDEC", "BodyBackgroundHEX", "BodyBackgroundDEC", "AlinkHEX", "AlinkDEC",
            "LinkHEX", "LinkDEC", "VLinkHEX", "VLinkDEC", "BorderWidth", "CellPadding", "CellSpacing",
            "HcellBackgroundHEX", "HcellBackgroundDEC", "HcellTextHEX", "HcellTextDEC", "ScellBackgroundHEX",
            "ScellBackgroundDEC", "ScellTextHEX", "ScellTextDEC", "bodyFontName", "HeaderFontName",
            "StandardFontName", "LargePicture", "UseLargePic", "SmallPicture", "UseSmallPic", "StandardFontSize",
            "HeaderFontSize", "bodyFontSize", "Copyright", "showDate", "showTime"};
        // Guards the list above: a name dropped from it by accident would otherwise just go
        // unchecked.
        QCOMPARE(order.size(), 34);
        qsizetype at = -1;
        for (const QString &name : order) {
            // The line break before and the equals sign after pin the match to a whole key, as
            // LinkHEX also occurs within VLinkHEX. Each search starts behind the previous hit, so
            // a key that is missing or written too early gives -1 and fails the check below.
            const qsizetype found = ini.indexOf(u'\n' + name + u'=', at + 1);
            QVERIFY2(found > at, qPrintable(name));
            at = found;
        }
    }

    void colourToHtml_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("html");
        QTest::newRow("orange") << 33023 << "#FF8000";
        QTest::newRow("green") << 65280 << "#00FF00";
        // Small parts keep their leading zeros, so the result has six digits whatever the number.
        QTest::newRow("small green") << 256 << "#000100";
        QTest::newRow("blue") << 16711680 << "#0000FF";
        QTest::newRow("white") << 16777215 << "#FFFFFF";
        QTest::newRow("black") << 0 << "#000000";
    }
    void colourToHtml()
    {
        QFETCH(int, number);
        QTEST(ReportStyle::ColourToHtml(number), "html");
        // The two conversions must undo each other, so each number in the table has to come back
        // exactly.
        QCOMPARE(ReportStyle::colourNumber(ReportStyle::colourFromNumber(number)), number);
    }

    void numberCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "7" << true << 7;
        QTest::newRow("fraction rounds") << "5.5" << true << 6;
        // A half goes to the even neighbour: 4.5 becomes 4, while 5.5 above becomes 6. Rounding
        // halves upwards would give 5 here.
        QTest::newRow("half to even") << "4.5" << true << 4;
        QTest::newRow("negative") << "-3" << true << -3;
        QTest::newRow("lowest") << "-32768" << true << -32768;
        QTest::newRow("highest") << "32767" << true << 32767;
        // A number outside -32768 to 32767 is refused, not wrapped or cut to the limit.
        QTest::newRow("too big") << "40000" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("letters") << "abc" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("two points") << "1.2.3" << false << 0;
    }
    void numberCheck()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const std::optional<int> n = ReportStyle::toInt16(text);
        QCOMPARE(n.has_value(), valid);
        // The value is read only when there is one, since dereferencing an empty optional is
        // undefined. In the refused rows the value column is just a filler.
        if (valid)
            QCOMPARE(*n, value);
    }
};

// Runs with a QCoreApplication, so the tests need no display, and nothing they call may depend on
// a GUI application.
QTEST_GUILESS_MAIN(TestReportStyle)
#include "testreportstyle.moc"
