/*
 * Checks how a submission profile is stored as lines of text and read back. sample() supplies a
 * profile whose values are awkward on purpose; it is written to lines, then sent through a real
 * file and compared whole. The reading table feeds hand-made lines to fromLines, including damaged
 * and foreign ones, and the last test covers paths that cannot be opened. Reading takes a list of
 * known engines, and names outside it are dropped.
 */
#include "platform/textfile.h"
#include "promotion/submissionprofilefile.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

SubmissionProfile sample()
{
    SubmissionProfile p;
    p.engines = QStringList{"Alpha", "Gamma"};
    p.details.firstName = QStringLiteral("John");
    p.details.email = QStringLiteral("john@example.org");
    p.details.company = QStringLiteral("Smith & Söhne");
    // "city=" and "url=" inside the values look like keys of the format, so a reader that searched
    // for keys anywhere in a line would go wrong. The blank that ends the keywords must survive as
    // well.
    p.urls.append({"http://a.example/?city=Bath", "Home url=here", "First page", "one, two, "});
    p.urls.append({"http://b.example/", "", "", ""});
    p.viewInBrowser = false;
    p.printResults = true;
    return p;
}

// Contains both of sample()'s engines; otherwise the round trip would lose one and the final
// comparison would fail.
const QStringList ENGINES{"Alpha", "Beta", "Gamma"};

} // namespace

class TestSubmissionProfile final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesTheFileFormat()
    {
        // Empty details get no line, so there is none for the surname, but a URL row writes its
        // four columns even when they are empty, and a blank line ends it.
        const QStringList expected{"Engines",
                                   "Alpha",
                                   "Gamma",
                                   "/Engines",
                                   "FirstName=John",
                                   "Email=john@example.org",
                                   QStringLiteral("Company=Smith & Söhne"),
                                   "URLNo1",
                                   "URL=http://a.example/?city=Bath",
                                   "TITLE=Home url=here",
                                   "DESCRIPTION=First page",
                                   "KEYWORDS=one, two, ",
                                   "",
                                   "URLNo2",
                                   "URL=http://b.example/",
                                   "TITLE=",
                                   "DESCRIPTION=",
                                   "KEYWORDS=",
                                   "",
                                   "PrintResultsYES",
                                   "ViewInBrowserNO"};
        QCOMPARE(SubmissionProfileFile::toLines(sample()), expected);

        SubmissionProfile empty;
        // Choices that are on come before those that are off: sample() gives PrintResultsYES
        // first, while here both are off and ViewInBrowserNO leads. The extra parentheses keep the
        // macro from splitting the list at its commas.
        QCOMPARE(SubmissionProfileFile::toLines(empty),
                 (QStringList{"Engines", "/Engines", "ViewInBrowserNO", "PrintResultsNO"}));
    }

    void roundTripThroughAFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("profile.dat"));
        SubmissionProfile original = sample();
        // Line breaks of every kind stay inside their own column.
        original.urls[0].description = QStringLiteral("Line one\r\nURL=http://evil.example/\nTITLE=x\rlast");
        // false is also the default, so it would not show that the choice was read back.
        original.viewInBrowser = true;
        QString error;
        QVERIFY2(SubmissionProfileFile::save(path, original, &error), qPrintable(error));
        SubmissionProfile loaded;
        QVERIFY2(SubmissionProfileFile::load(path, ENGINES, loaded, &error), qPrintable(error));
        QCOMPARE(loaded.urls.size(), 2);
        QCOMPARE(loaded.urls[0].description, QStringLiteral("Line one\nURL=http://evil.example/\nTITLE=x\nlast"));
        // "\r\n" and "\r" come back as "\n". That one accepted difference is evened out so the
        // rest can be compared as a whole.
        original.urls[0].description = loaded.urls[0].description;
        QCOMPARE(loaded, original);
    }

    void reading_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("engines");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QStringList>("rows"); // url|title|description|keywords
        QTest::addColumn<bool>("view");
        QTest::addColumn<bool>("print");

        QTest::newRow("keys in other capitals")
            << QStringList{"Engines", "Beta", "/Engines", "FIRSTNAME=Ann", "urlno1", "url=http://x.example/",
                           "Title=T", "description=D", "KEYWORDS=k, ", "", "ViewInBrowserYES", "PrintResultsNO"}
            << QStringList{"Beta"} << "Ann" << QStringList{"http://x.example/|T|D|k, "} << true << false;
        // Unknown names vanish without an error, and the known ones keep their order.
        QTest::newRow("engines no longer listed")
            << QStringList{"Engines", "Gone", "Alpha", "Vanished", "Gamma", "/Engines", "ViewInBrowserNO"}
            << QStringList{"Alpha", "Gamma"} << "" << QStringList{} << false << false;
        // Unlike the keys in the first row, these markers depend on case: "engines" opens no list,
        // so "Alpha" is ignored, and the small-letter choice leaves the default false.
        QTest::newRow("markers compared exactly")
            << QStringList{"engines", "Alpha", "/Engines", "viewinbrowseryes"} << QStringList{} << "" << QStringList{}
            << false << false;
        QTest::newRow("only the view choice") << QStringList{"ViewInBrowserYES"} << QStringList{} << "" << QStringList{}
                                              << true << false;
        // "second line" has no key and is skipped, but the row stays current, so the TITLE after
        // it still lands there.
        QTest::newRow("multi-line description of an older file keeps its first line")
            << QStringList{"URLNo1", "URL=http://x.example/", "DESCRIPTION=first", "second line", "TITLE=t"}
            << QStringList{} << "" << QStringList{"http://x.example/|t|first|"} << false << false;
        // The URL line adds a row even under "URLNoX". The title is lost because X names no row,
        // the keywords because there is no seventh; "URLNo1" then points at the added row, which
        // gets the description.
        QTest::newRow("numbers that name no row")
            << QStringList{"TITLE=before", "URLNoX", "URL=http://x.example/", "TITLE=lost", "URLNo7", "KEYWORDS=lost",
                           "URLNo1", "DESCRIPTION=kept"}
            << QStringList{} << "" << QStringList{"http://x.example/||kept|"} << false << false;
        QTest::newRow("foreign file") << QStringList{"<html>", "<body>Engines</body>", "\x01\x02binary", "urlno",
                                                     "City=Paris", "</html>"}
                                      << QStringList{} << "" << QStringList{} << false << false;
    }

    void reading()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, engines);
        QFETCH(QString, firstName);
        QFETCH(QStringList, rows);
        QFETCH(bool, view);
        QFETCH(bool, print);
        const SubmissionProfile profile = SubmissionProfileFile::fromLines(lines, ENGINES);
        QCOMPARE(profile.engines, engines);
        QCOMPARE(profile.details.firstName, firstName);
        QStringList got;
        // Joins the four columns with bars, in the order the rows column uses.
        for (const UrlEntry &e : profile.urls)
            got << e.url + u'|' + e.title + u'|' + e.description + u'|' + e.keywords;
        QCOMPARE(got, rows);
        QCOMPARE(profile.viewInBrowser, view);
        QCOMPARE(profile.printResults, print);
    }

    void unreadableAndUnwritableFilesSaySo()
    {
        QTemporaryDir dir;
        QString error;
        SubmissionProfile profile = sample();
        QVERIFY(!SubmissionProfileFile::load(dir.filePath(QStringLiteral("missing.dat")), ENGINES, profile, &error));
        QVERIFY(!error.isEmpty());
        // A failed load must leave the caller's profile as it was.
        QCOMPARE(profile, sample());
        // Otherwise the message of the failed load would satisfy the check after save.
        error.clear();
        // save does not create missing folders; it reports failure.
        QVERIFY(!SubmissionProfileFile::save(dir.filePath(QStringLiteral("no/such/folder/p.dat")), profile, &error));
        QVERIFY(!error.isEmpty());
    }
};

// Each of these test sources defines its own main() this way, so they have to be built as separate
// programs.
QTEST_GUILESS_MAIN(TestSubmissionProfile)
#include "testsubmissionprofile.moc"
