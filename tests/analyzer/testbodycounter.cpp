/*
 * Qt Test cases for counting the words of a page body. Short bodies go through BodyCounter::count
 * into a WordTable, and its rows are flattened to text and compared with literal lists, so word,
 * count, share and order are checked at once. Other cases look at the copy left on disk, the
 * progress callbacks and the error for a path that cannot be opened. For large pages there is no
 * literal list: countWords is compared with a single WordFileBuilder conversion of the same text
 * fed to countWordFile.
 */
#include "analyzer/bodycounter.h"
#include "analyzer/wordfilebuilder.h"
#include "analyzer/wordtable.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives one string per row, as word, body count and share with a space between, in the table's own
// order. For "Red red RED" that is "red 3 100.".
QStringList rowsOf(const WordTable &table)
{
    QStringList out;
    for (const WordTable::Row &row : table.rows()) {
        // A body count of zero is written as empty text. A word known only from another section,
        // with no share either, therefore ends in two spaces, as in "only  ".
        const int body = row.counts.value(WordTable::Body);
        out << row.word + u' ' + (body ? QString::number(body) : QString()) + u' ' + row.share;
    }
    return out;
}

} // namespace

class TestBodyCounter final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected shares are written with a decimal point, such as 66.6667. The C locale keeps
    // anything formatted through the default locale the same on every machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void count_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("ignore");
        QTest::addColumn<bool>("numbers");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("one word in three cases") << "Red red RED" << QStringList{} << false
                                                 << QStringList{"red 3 100."};
        // Shares are percentages of the words counted, to at most four decimals: two of three is
        // 66.6667. A whole number keeps its point, as in "100." above.
        QTest::newRow("markup and punctuation") << "<p>Red, <b>blue</b>; red!</p>" << QStringList{} << false
                                                << QStringList{"red 2 66.6667", "blue 1 33.3333"};
        // An ignored word loses its row but still counts in the total, so blue stays at one of
        // three, 33.3333, and does not rise to 100.
        QTest::newRow("ignore word") << "red blue red" << QStringList{"red"} << false << QStringList{"blue 1 33.3333"};
        // Words are lowered before they are looked up while the ignore list is taken as given, so
        // an entry with a capital never matches.
        QTest::newRow("ignore word in capitals matches nothing")
            << "red blue red" << QStringList{"Red"} << false << QStringList{"red 2 66.6667", "blue 1 33.3333"};
        // With numbers removed, both "2001" and the spelled-out "twenty" go, while "zero" and
        // "2nd" stay. The share is again of all four words, hence 25.
        QTest::newRow("numbers removed") << "2001 twenty zero 2nd" << QStringList{} << true
                                         << QStringList{"zero 1 25.", "2nd 1 25."};
        QTest::newRow("numbers kept") << "2001 twenty zero 2nd" << QStringList{} << false
                                      << QStringList{"2001 1 25.", "twenty 1 25.", "zero 1 25.", "2nd 1 25."};
        // Sorted as text, 9 would come before 85 and 10. The total is 9 + 10 + 85 = 104, so "many"
        // has 85 / 104 = 81.7308 percent.
        QTest::newRow("counts sort as numbers")
            << QString(QStringLiteral("nine ")).repeated(9) + QStringLiteral("ten ").repeated(10)
                   + QStringLiteral("many ").repeated(85)
            << QStringList{} << false << QStringList{"many 85 81.7308", "ten 10 9.6154", "nine 9 8.6538"};
        QTest::newRow("no words") << "<p>, . ;</p>" << QStringList{} << false << QStringList{};
        QTest::newRow("tabs and indentation") << "\t\tIndented\tline\r\n    next" << QStringList{} << false
                                              << QStringList{"indented 1 33.3333", "line 1 33.3333", "next 1 33.3333"};
        QTest::newRow("lone LF line ends") << "one\ntwo\nthree" << QStringList{} << false
                                           << QStringList{"one 1 33.3333", "two 1 33.3333", "three 1 33.3333"};
        // Quotes are dropped at the edges of a word and kept inside it: users' becomes "users",
        // but "don't" stays whole. A pair of quotes with nothing between gives no word. Seven
        // words remain, each 1 / 7 = 14.2857. Equal counts keep the order of first appearance.
        QTest::newRow("quote marks around a word are no part of it")
            << "<code>sep=&#39; &#39;, mode=&#39;r&#39;, &#39;&#39;</code> don't the users' Python's" << QStringList{}
            << false
            << QStringList{"sep 1 14.2857", "mode 1 14.2857", "r 1 14.2857", "don't 1 14.2857", "the 1 14.2857",
                           "users 1 14.2857", "python's 1 14.2857"};
        // A tag that is still open when the body ends is dropped with its contents, so "a" and
        // "href" are not counted.
        QTest::newRow("unclosed tag at the end") << "seen <a href=" << QStringList{} << false
                                                 << QStringList{"seen 1 100."};
    }
    void count()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, ignore);
        QFETCH(bool, numbers);
        QFETCH(QStringList, rows);
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("tmp_stripfile.dat"));
        WordTable table;
        // The returned AnalyzerError tests true on failure, so the negation means the count went
        // through.
        QVERIFY(!BodyCounter::count(body, copy, table, {ignore, numbers}));
        QCOMPARE(rowsOf(table), rows);
    }

    void sectionWordsGetTheirBodyCount()
    {
        QTemporaryDir dir;
        WordTable table;
        // The table already holds title words before the body is counted. "title" must gain a body
        // count in its existing row and keep its title count of 1, and "only" must survive with no
        // body count.
        table.count(QStringLiteral("title"), WordTable::Title);
        table.count(QStringLiteral("only"), WordTable::Title);
        QVERIFY(!BodyCounter::count(QStringLiteral("word title"), dir.filePath(QStringLiteral("c.dat")), table, {}));
        // "title" comes before "word" although the body has them the other way round: the counts
        // are equal and "title" was in the table first.
        QCOMPARE(rowsOf(table), (QStringList{"title 1 50.", "word 1 50.", "only  "}));
        QCOMPARE(table.cell(QStringLiteral("title"), WordTable::Title), 1);
    }

    void copyStaysAndWordFileGoes()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("tmp_stripfile.dat"));
        WordTable table;
        QVERIFY(!BodyCounter::count(QString::fromUtf8("caf\u00E9\nbar"), copy, table, {}));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The copy is the body as UTF-8 with CR LF added at the end. The lone LF inside it is left
        // as it is.
        QCOMPARE(file.readAll(), QString::fromUtf8("caf\u00E9\nbar\r\n").toUtf8());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("tmp_stripfile.TXT"))));
        QCOMPARE(table.cell(QString::fromUtf8("caf\u00E9"), WordTable::Body), 1);
    }

    void aWordMoreThan32767Times()
    {
        QTemporaryDir dir;
        WordTable table;
        // 32768 is one more than a signed 16-bit integer can hold, so a narrower counter would
        // wrap here.
        QVERIFY(!BodyCounter::count(QStringLiteral("go ").repeated(32768), dir.filePath(QStringLiteral("c.dat")),
                                    table, {}));
        QCOMPARE(rowsOf(table), QStringList{"go 32768 100."});
    }

    void progressTexts()
    {
        QTemporaryDir dir;
        WordTable table;
        QStringList statuses;
        QList<int> bars;
        QList<bool> visible;
        AnalyzerProgress progress;
        progress.status = [&statuses](const QString &t) { statuses << t; };
        progress.bar = [&bars](int v) { bars << v; };
        progress.barVisible = [&visible](bool v) { visible << v; };
        // Large enough to be read in several pieces; one line, as a page
        // with LF line ends is to the conversion.
        QString body;
        for (int i = 0; body.size() < 1200000; ++i)
            body += QStringLiteral("word%1\n").arg(i % 5000);
        QVERIFY(!BodyCounter::count(body, dir.filePath(QStringLiteral("c.dat")), table, {}, progress));
        QCOMPARE(statuses.first(), QStringLiteral("Please wait..."));
        const auto shown = [&statuses](const QString &prefix) {
            QList<int> percents;
            for (const QString &s : statuses) {
                // The last character of the text, after the number, is cut off before parsing.
                // Text that does not parse gives 0, which the check for multiples of ten below
                // then rejects.
                if (s.startsWith(prefix))
                    percents << s.mid(prefix.size()).chopped(1).toInt();
            }
            return percents;
        };
        for (const QString &prefix : {QStringLiteral("Reading: "), QStringLiteral("Analyzing: ")}) {
            const QList<int> percents = shown(prefix);
            QVERIFY2(percents.size() >= 3, qPrintable(prefix));
            QVERIFY(std::is_sorted(percents.cbegin(), percents.cend()));
            // Percentages divisible by ten are never shown, and that includes 0 and 100.
            QVERIFY(std::none_of(percents.cbegin(), percents.cend(), [](int p) { return p % 10 == 0; }));
        }
        // At the end the status text is cleared, the bar has been shown once and hidden once, and
        // its last value is 0.
        QCOMPARE(statuses.last(), QString());
        QCOMPARE(visible, (QList<bool>{true, false}));
        QCOMPARE(bars.last(), 0);
        QVERIFY(std::all_of(bars.cbegin(), bars.cend(), [](int v) { return v >= 0 && v <= 100; }));
    }

    // A large page is counted in stretches on several threads; its words
    // and their order are those of one conversion of the copy from its
    // start, whatever the stretches' seams cut: tags and <style> blocks
    // over many lines, words split by tags, references, CR LF line ends,
    // no line ends at all.
    void largePageCountsAsOneConversion_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("middle");
        QTest::newRow("lines and tags") << "<p>word%1 <b>bo</b>ld\n<a\nhref=\"x\">link%1</a>\n" << QString();
        QTest::newRow("CR LF lines") << "<p>word%1 <b>bo</b>ld\r\n<a\r\nhref=\"x\">link%1</a>\r\n" << QString();
        QTest::newRow("lone CRs") << "a%1\rb<i>c</i>d\r\r>\r" << QString();
        QTest::newRow("tags over lines") << "<div\n class=\"c%1\"\n>\ntext%1 wo<b\n>rd\n" << QString();
        QTest::newRow("words joined by tags at line ends") << "x%1<b>\n</b>y<span>z</span>w>\n" << QString();
        QTest::newRow("references") << "caf&eacute;%1\n&amp;\nit&#39;s&#x41;\n&am\np;&lt;b&gt;x\n" << QString();
        QTest::newRow("style blocks") << "<style>\np%1 { a: b }\n</style>\ntext%1\n" << QString();
        QTest::newRow("one long style block") << "w%1 <p>\n" << "<style>\n" + QString("q { r: s }\n").repeated(150000) + "</style>";
        QTest::newRow("one long tag") << "w%1 <p>\n" << "<div\n" + QString("a=b\n").repeated(200000) + ">";
        QTest::newRow("no line ends") << "<p>word%1 <b>bo</b>ld " << QString();
        // No unit after the middle contains a closing bracket, so this tag stays open to the end
        // of the page.
        QTest::newRow("unclosed tag late") << "w%1 x\n" << QStringLiteral("<never closed\n");
        QTest::newRow("byte-order mark, lone surrogate")
            << QString(QChar(0xD800)) + "w%1 \xE9t\xE9\n" << QString();
    }

    void largePageCountsAsOneConversion()
    {
        QFETCH(QString, unit);
        QFETCH(QString, middle);
        countsAsOneConversion(unit, middle, 3000000);
    }

    // A page of several megabytes, in many more stretches than there are
    // threads: the same words in the same order.
    void veryLargePageCountsAsOneConversion()
    {
        countsAsOneConversion(QStringLiteral("<p>word%1 <b>bo</b>ld\n<a\nhref=\"x\">link%1</a>\n"), QString(), 4500000);
        // About 2,250,000 characters come before the block and its rules take 150000 * 11 =
        // 1,650,000. That leaves some 600,000 characters of units after the closing tag, so
        // counting has to resume correctly there.
        countsAsOneConversion(QStringLiteral("w%1 <p>\n"), "<style>\n" + QString("q { r: s }\n").repeated(150000) + "</style>",
                              4500000);
    }

    void copyThatCannotBeWritten()
    {
        QTemporaryDir dir;
        WordTable table;
        // The temporary directory exists but "no/such" inside it does not, so opening the copy
        // fails.
        const AnalyzerError e =
            BodyCounter::count(QStringLiteral("x"), dir.filePath(QStringLiteral("no/such/c.dat")), table, {});
        QCOMPARE(e.number, ReportFailure::PathFileAccess);
    }

private:
    // A page of `unit` repeated to `size` characters, `middle` half-way,
    // counted in stretches and in one conversion.
    static void countsAsOneConversion(const QString &unit, const QString &middle, qsizetype size)
    {
        // The page starts with a byte-order mark, which the UTF-8 decoder below drops from the
        // expected text.
        QString page = QString(QChar(0xFEFF));
        for (int i = 0; page.size() < size / 2; ++i)
            page += unit.arg(i % 7000);
        page += middle;
        // The numbers run to 8999 here but only to 6999 in the first half. Some words thus repeat
        // across the halves, and others can first appear late in the page, which tests the order
        // as well as the sums.
        for (int i = 0; page.size() < size; ++i)
            page += unit.arg(i % 9000);

        // One conversion of the copy as it is on the disk: the page's
        // UTF-8 read back, and the CR LF the copy ends with.
        const QString copy = QStringDecoder(QStringDecoder::Utf8).decode(QStringEncoder(QStringEncoder::Utf8).encode(page))
                             + QStringLiteral("\r\n");
        WordTable expected;
        BodyCounter::countWordFile(WordFileBuilder::convert(copy, WordFileOptions::analyzer()), expected);

        WordCounts counts;
        QVERIFY(!BodyCounter::countWords(page, counts));
        QStringList got;
        for (const auto &[word, n] : counts)
            got << word + u' ' + QString::number(n);
        QStringList want;
        for (const WordTable::Row &row : expected.rows())
            want << row.word + u' ' + QString::number(row.counts.value(WordTable::Body));
        // Guards against a comparison that passes because both lists are empty or nearly so.
        QVERIFY(want.size() > 1);
        QCOMPARE(got.size(), want.size());
        // The lists are compared position by position, so the right counts in a different order
        // still fail.
        QCOMPARE(got, want);
    }
};

QTEST_GUILESS_MAIN(TestBodyCounter)
#include "testbodycounter.moc"
