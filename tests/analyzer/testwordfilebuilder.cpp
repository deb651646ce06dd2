/*
 * Checks the conversion of a page copy into a WordFile of one word per line, both in memory
 * through convert and from file to file through build. Hand-written rows are compared through
 * linesOf, while random copies are compared with referenceConversion, a slow model that applies
 * the text rules as plain replacements. A function ending in _data fills the table whose rows Qt
 * Test feeds one at a time to the function of the same name without the suffix. The later tests
 * cover progress reports, piece sizes, percentages, paths, encodings and failures, and those that
 * touch the disk work in a QTemporaryDir of their own.
 */
#include "analyzer/wordfilebuilder.h"
#include "platform/textfile.h"

#include <algorithm>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The WordFile's lines; every line of it ends in CR LF.
QStringList linesOf(const QString &wordFile)
{
    // An empty WordFile has no lines at all, while a WordFile of just CR LF has one empty line.
    // Splitting an empty string would give one empty entry and blur the two.
    if (wordFile.isEmpty())
        return {};
    // The marker line matches no expected list, so a WordFile that lost its last line end fails
    // the comparison instead of passing as if it were complete.
    if (!wordFile.endsWith(QLatin1String("\r\n")))
        return {QStringLiteral("<no final CR LF>")};
    // The final CR LF is cut first because split would otherwise add an empty entry after it:
    // "a\r\nb\r\n" must give a and b, not a, b and an empty line.
    return wordFile.chopped(2).split(QStringLiteral("\r\n"));
}

// The conversion of one line written as the chain of replacements it
// stands for, to hold the one-pass conversion against.
QString referenceLine(const QString &kept, const SeparatorSet &separators)
{
    QString t = kept;
    // QString::replace does not look again at what it has put in, so a run of blanks is halved and
    // rounded up, not reduced to one: three blanks leave two, four leave two.
    t.replace(QStringLiteral("  "), QStringLiteral(" "));
    t.replace(QStringLiteral(" "), QStringLiteral("\r\n"));
    QString s;
    // CR and LF are kept out of the separator test because the breaks made from blanks are already
    // CR LF here. Replacing those characters again would count such a break more than once.
    for (const QChar c : t)
        s += (c != u'\r' && c != u'\n' && separators.contains(c)) ? QStringLiteral("\r\n") : QString(c);
    // From here a break is counted in ! marks: CR LF gives two marks, a lone LF just one.
    s.replace(u'\r', u'!');
    s.replace(u'\n', u'!');
    // The order of these three steps sets how many line ends remain. The first leaves one mark for
    // each CR LF, the second turns two marks into one line end, and the third gives a mark left
    // over its own line end. So "a,,,b" goes from six marks to three and then to two line ends,
    // which leaves one empty line between a and b, while "a, b" goes from four marks to two and
    // then to one line end.
    s.replace(QStringLiteral("!!"), QStringLiteral("!"));
    s.replace(QStringLiteral("!!"), QStringLiteral("\r\n"));
    s.replace(QStringLiteral("!"), QStringLiteral("\r\n"));
    return s;
}

// Models the conversion for copies without character references, and without the tags that part
// words or enclose code, since it drops markup without a trace. It works in two passes: first the
// copy is cut into lines, then each line loses its markup and goes through referenceLine.
QString referenceConversion(const QString &copy, const SeparatorSet &separators)
{
    QString out;
    // Kept outside the loop over the lines, so that a tag opened on one line goes on hiding text
    // on the next ones until a > comes.
    bool inTag = false;
    // Lines end at CR or CR LF.
    QStringList lines;
    // A lone LF is not a line end here. It stays in the line and becomes a break in referenceLine,
    // which matters because blank runs and empty results are judged per line.
    QString line;
    for (qsizetype i = 0; i < copy.size(); ++i) {
        if (copy[i] == u'\r') {
            lines << line;
            line.clear();
            if (i + 1 < copy.size() && copy[i + 1] == u'\n')
                ++i;
        } else {
            line += copy[i];
        }
    }
    // Text after the last CR still counts as a line, but a copy that ends in CR or CR LF gets no
    // extra empty one.
    if (!line.isEmpty())
        lines << line;
    for (const QString &l : lines) {
        QString kept;
        // Both brackets are dropped wherever they stand, so a stray > outside a tag vanishes and a
        // second < inside a tag changes nothing: ">>a<<b>>c" keeps "ac".
        for (const QChar c : l) {
            if (c == u'<')
                inTag = true;
            else if (c == u'>')
                inTag = false;
            else if (!inTag)
                kept += c;
        }
        // A line of markup only must write nothing, not even the line end that is added to the
        // others below.
        if (kept.isEmpty())
            continue;
        const QString r = referenceLine(kept, separators);
        // A line that comes down to a single break, such as one or two blanks, is left out as
        // well. Four blanks become two breaks and then one line end, so they are left out too, but
        // five blanks give two line ends and are written.
        if (r == QLatin1String("\r\n"))
            continue;
        out += r + QStringLiteral("\r\n");
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and each row of a _data table
// is reported on its own under its name.
class TestWordFileBuilder final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void analyzerConversion_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("comma, blank and a closing !") << "Hello, world!" << QStringList{"Hello", "world", ""};
        QTest::newRow("two blanks are one break") << "a  b" << QStringList{"a", "b"};
        // Blank, dash, dash and blank are four breaks. Breaks are halved, so two line ends remain
        // and one empty line stands between the words.
        QTest::newRow("blank dash dash blank leaves one empty line") << "a -- b" << QStringList{"a", "", "b"};
        QTest::newRow("three blanks are two, still one break") << "a   b" << QStringList{"a", "b"};
        QTest::newRow("three separators leave an empty line") << "a,,,b" << QStringList{"a", "", "b"};
        // Compare this with "(x" below: markup at the start of a line leaves no empty line,
        // whereas a separator there does.
        QTest::newRow("markup dropped") << "<p>Text</p>" << QStringList{"Text"};
        QTest::newRow("a line of markup only writes nothing") << "<br>\r\nnext" << QStringList{"next"};
        QTest::newRow("a tag across lines is dropped whole")
            << "<a href=\r\nx.html>Link</a>" << QStringList{"Link"};
        QTest::newRow("> outside a tag") << "a > b" << QStringList{"a", "b"};
        QTest::newRow("inline markup inside a word is dropped") << "<b>W</b>ord" << QStringList{"Word"};
        QTest::newRow("a line break parts words") << "one<br>two" << QStringList{"one", "two"};
        QTest::newRow("table cells part words") << "<tr><td>A</td><td>B</td></tr>" << QStringList{"A", "B"};
        // The full stop and the two paragraph tags together give just one break, so no empty line
        // appears between the words.
        QTest::newRow("a closing paragraph parts words") << "end.</P><P>Next" << QStringList{"end", "Next"};
        QTest::newRow("apostrophe stays") << "don't" << QStringList{"don't"};
        QTest::newRow("decimal point breaks") << "12.5" << QStringList{"12", "5"};
        QTest::newRow("tab breaks") << "red\tgreen" << QStringList{"red", "green"};
        QTest::newRow("exclamation inside") << "hi!there" << QStringList{"hi", "there"};
        QTest::newRow("lone LF stays in the line and breaks") << "one\ntwo" << QStringList{"one", "two"};
        QTest::newRow("CR alone ends a line") << "one\rtwo" << QStringList{"one", "two"};
        QTest::newRow("leading break leaves an empty line") << "(x" << QStringList{"", "x"};
        QTest::newRow("only blanks write nothing") << "  \r\n \r\nw" << QStringList{"w"};
        QTest::newRow("at sign and digits stay") << "me@host 2nd" << QStringList{"me@host", "2nd"};
        QTest::newRow("pound sign stays") << QString::fromUtf8("\u00A3" "5") << QStringList{QString::fromUtf8("\u00A3" "5")};
        QTest::newRow("accented letters stay whole")
            << QString::fromUtf8("caf\u00E9 na\u00EFve \u00C9t\u00E9") << QStringList{QString::fromUtf8("caf\u00E9"),
                                                                             QString::fromUtf8("na\u00EFve"),
                                                                             QString::fromUtf8("\u00C9t\u00E9")};
        QTest::newRow("OE ligatures stay") << QString::fromUtf8("\u0152uvre c\u0153ur")
                                           << QStringList{QString::fromUtf8("\u0152uvre"), QString::fromUtf8("c\u0153ur")};
        QTest::newRow("Windows-1252 punctuation breaks")
            << QString::fromUtf8("a\u2013b\u00A0c\u201Cd\u201De\u2026f")
            << QStringList{"a", "b", "c", "d", "e", "f"};
        QTest::newRow("y with diaeresis breaks as the partner of its capital")
            << QString::fromUtf8("a\u00FFb\u0178c") << QStringList{"a", "b", "c"};
        QTest::newRow("letters outside Windows-1252 stay") << QString::fromUtf8("\u03BC\u03B1\u03B8 \u4E2D\u6587")
                                                            << QStringList{QString::fromUtf8("\u03BC\u03B1\u03B8"),
                                                                           QString::fromUtf8("\u4E2D\u6587")};
        // The blank before the tag is a break, and the line's own end follows it, hence the empty
        // line after "seen". The hidden lines add nothing.
        QTest::newRow("unclosed tag hides the rest") << "seen <b class='x'\r\nhidden\r\nalso hidden"
                                                     << QStringList{"seen", ""};
        QTest::newRow("comment never closed") << "text<!-- note\r\nhidden\r\n" << QStringList{"text"};
        QTest::newRow("truncated page inside a tag") << "<html><body>last words<a hr" << QStringList{"last", "words"};
        QTest::newRow("stray > and < mix") << ">>a<<b>>c" << QStringList{"ac"};
        QTest::newRow("a numeric reference is its character") << "it&#39;s" << QStringList{"it's"};
        QTest::newRow("a hexadecimal reference") << "caf&#xE9; caf&#XE9" << QStringList{QString::fromUtf8("caf\u00E9"), QString::fromUtf8("caf\u00E9")};
        QTest::newRow("an escaped tag is text, its brackets break")
            << "a&gt;b &lt;b&gt;bold" << QStringList{"a", "b", "b", "bold"};
        QTest::newRow("quotes around a word") << "&quot;quoted&quot;" << QStringList{"", "quoted", ""};
        QTest::newRow("named references read the Windows-1252 way")
            << "a&nbsp;b&mdash;c&hellip;" << QStringList{"a", "b", "c", ""};
        QTest::newRow("numbers 128 to 159 are Windows-1252 characters") << "a&#150;b&#x93;c" << QStringList{"a", "b", "c"};
        // The reference for & yields a plain &, which must not join the following "nbsp;" into a
        // new reference. Both & and ; then act as separators around the word.
        QTest::newRow("a reference is read once") << "&amp;nbsp;" << QStringList{"", "nbsp", ""};
        QTest::newRow("a legacy name without its semicolon") << "&copy2024 AT&T" << QStringList{"", "2024", "AT", "T"};
        QTest::newRow("an unknown name is text") << "&bogus; x" << QStringList{"", "bogus", "x"};
        QTest::newRow("a reference to a letter joins its word") << "na&iuml;ve &Eacute;t&eacute;"
                                                                << QStringList{QString::fromUtf8("na\u00EFve"), QString::fromUtf8("\u00C9t\u00E9")};
        // What stands between the style tags is dropped along with them; treating these as
        // ordinary tags would let the rules through as words.
        QTest::newRow("a style block is code") << "<style>p { color: red }</style>Text" << QStringList{"Text"};
        QTest::newRow("a style block over lines")
            << "<STYLE type=\"text/css\">\r\nbody { margin: 0 }\r\n</style>\r\nText" << QStringList{"Text"};
        // The < inside the script is code and must not open a tag, or the closing script tag would
        // be misread.
        QTest::newRow("a script block is code") << "a <script>var x = 1 < 2;</script>b" << QStringList{"a", "b"};
        QTest::newRow("a closing style tag alone hides nothing") << "a</style>b" << QStringList{"ab"};
        QTest::newRow("empty copy") << "" << QStringList{};
        QTest::newRow("only line ends") << "\r\n\r\n\r" << QStringList{};
        // The breaks of a run longer than any piece: many megabytes of
        // empty lines' worth, written when the next word or the end comes.
        QTest::newRow("a long run of blanks, then a word")
            << "a" + QString(3000000, u' ') + "b" << QStringList{"a"} + QStringList(749999, QString()) + QStringList{"b"};
        // The run of 3000000 blanks above becomes 1500000 breaks and then 750000 line ends, which
        // is 749999 empty lines between a and b. Here commas are not paired beforehand, so 1500000
        // of them also give 750000 line ends, and the line's own end makes that 750000 empty lines
        // after a.
        QTest::newRow("a long run of separators at the end")
            << "a" + QString(1500000, u',') << QStringList{"a"} + QStringList(750000, QString());
    }
    void analyzerConversion()
    {
        QFETCH(QString, copy);
        QFETCH(QStringList, lines);
        QCOMPARE(linesOf(WordFileBuilder::convert(copy, WordFileOptions::analyzer())), lines);
    }

    // Holds convert against the reference model on 3000 random copies for each of the two option
    // sets.
    void onePassEqualsTheChainOfReplacements()
    {
        // Random lines over an alphabet of every kind of character.
        const QString alphabet = QString::fromUtf8("ab  ,.!!\n\n\r<>'\t\u00E9\u00FF\u2013\u0152-");
        // A fixed seed makes the copies the same on each run, so a failure can be repeated.
        quint32 seed = 12345;
        // The unsigned product wraps at 32 bits, which is well defined. The upper bits are used
        // because the low bits of such a generator repeat after short periods.
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        for (const WordFileOptions &options : {WordFileOptions::analyzer(), WordFileOptions::optimizer()}) {
            for (int round = 0; round < 3000; ++round) {
                QString copy;
                // Lengths run from 0 to 39, so empty copies are drawn too.
                const int length = int(next() % 40);
                for (int i = 0; i < length; ++i)
                    copy += alphabet.at(int(next() % alphabet.size()));
                QCOMPARE(WordFileBuilder::convert(copy, options), referenceConversion(copy, options.separators));
            }
        }
    }

    // The optimizer's separators also take in the apostrophe and the OE ligatures, which the
    // analyzer keeps inside words.
    void optimizerVariantBreaksAtApostropheAndLigatures_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("apostrophe") << "don't" << QStringList{"don", "t"};
        QTest::newRow("ligatures") << QString::fromUtf8("c\u0153ur \u0152il") << QStringList{"c", "ur", "il"};
        QTest::newRow("comma and blank") << "Web, design" << QStringList{"Web", "design"};
        // Three breaks give two line ends, as halving rounds up, so one dash between blanks
        // already leaves an empty line.
        QTest::newRow("dash between blanks") << "a - b" << QStringList{"a", "", "b"};
    }
    void optimizerVariantBreaksAtApostropheAndLigatures()
    {
        QFETCH(QString, copy);
        QFETCH(QStringList, lines);
        QCOMPARE(linesOf(WordFileBuilder::convert(copy, WordFileOptions::optimizer())), lines);
    }

    void analyzerProgressLeavesOutMultiplesOfTen_data()
    {
        QTest::addColumn<QString>("lineEnd");
        // The progress counts what has been read, however the copy's lines
        // end: a page of LF lines is one line to the conversion.
        QTest::newRow("CR LF") << "\r\n";
        QTest::newRow("LF") << "\n";
        QTest::newRow("none") << "";
    }
    void analyzerProgressLeavesOutMultiplesOfTen()
    {
        QFETCH(QString, lineEnd);
        QString copy;
        while (copy.size() < 1000)
            copy += QStringLiteral("word ") + lineEnd;
        // Whole words rarely fill 1000 characters exactly: with CR LF, 143 rounds of seven make
        // 1001. The cut keeps the total at 1000, so that a report after each 50 characters falls
        // on a multiple of 5 percent.
        copy.truncate(1000);
        QList<int> seen;
        WordFileProgress progress;
        progress.percent = [&seen](int p) { seen << p; };
        progress.every = 50;
        WordFileBuilder::convert(copy, WordFileOptions::analyzer(), progress);
        // Twenty steps of 50 characters reach 5, 10, 15 and so on up to 100. The analyzer leaves
        // out the multiples of ten, 100 among them.
        QCOMPARE(seen, (QList<int>{5, 15, 25, 35, 45, 55, 65, 75, 85, 95}));
    }

    void optimizerProgressShowsEveryPercentage()
    {
        // Twice eight letters and a CR LF make 20 characters, so steps of 10 give 50 and 100. The
        // line ends have to be counted for this to come out.
        const QString copy = QString(8, u'a') + QStringLiteral("\r\n") + QString(8, u'b') + QStringLiteral("\r\n");
        QList<int> seen;
        WordFileProgress progress;
        progress.percent = [&seen](int p) { seen << p; };
        progress.every = 10;
        WordFileBuilder::convert(copy, WordFileOptions::optimizer(), progress);
        QCOMPARE(seen, (QList<int>{50, 100}));
    }

    void progressNeverPassesHundred()
    {
        // Lone CRs end lines with one character each; the progress counts
        // characters read, so it ends at 100.
        const QString copy = QStringLiteral("a\rb\rc\rd\r");
        QList<int> seen;
        WordFileProgress progress;
        progress.percent = [&seen](int p) { seen << p; };
        progress.every = 3;
        WordFileBuilder::convert(copy, WordFileOptions::optimizer(), progress);
        // Of 8 characters, 3 are 37.5 percent, which rounds to the even 38, and 6 are 75. The last
        // step holds just 2 characters and must still report 100.
        QCOMPARE(seen, (QList<int>{38, 75, 100}));
    }

    // The value of every sets how much is read at a time as well as how often progress is shown,
    // so a small value cuts the copy at awkward places. The result must not depend on it.
    void piecesDoNotChangeTheWordFile()
    {
        // References, CR LF pairs, tags and <style> blocks split over the
        // pieces that the conversion reads.
        const QString copy = QStringLiteral("caf&eacute; &amp;nbsp; it&#39;s<b\r\nclass=x>bo</b>ld\r\n"
                                            "<STYLE>p { color: red }</Style >x&gt;y&#x2014;z one<br>two\r\n\r\n"
                                            "&copy2024 AT&T &#128512; &bogus; <p>end</p>");
        const QString whole = WordFileBuilder::convert(copy, WordFileOptions::analyzer());
        // At a size of 1, each character arrives alone, so state such as a half-read reference or
        // a CR waiting for its LF has to survive from one piece to the next.
        for (qsizetype every = 1; every <= 12; ++every) {
            WordFileProgress progress;
            progress.every = every;
            QCOMPARE(WordFileBuilder::convert(copy, WordFileOptions::analyzer(), progress), whole);
        }
    }

    void emptyCopyShowsNoProgress()
    {
        int calls = 0;
        WordFileProgress progress;
        progress.percent = [&calls](int) { ++calls; };
        QVERIFY(WordFileBuilder::convert(QString(), WordFileOptions::analyzer(), progress).isEmpty());
        QCOMPARE(calls, 0);
        // Also from a file, and for the variant that shows every percentage.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("empty.dat"));
        QVERIFY(TextFile::writeBytes(copy, QByteArray()));
        // A successful build returns an AnalyzerError that tests as false, hence the negation here
        // and in the tests below.
        QVERIFY(!WordFileBuilder::build(copy, WordFileOptions::optimizer(), progress));
        QCOMPARE(calls, 0);
        // An empty copy still produces a WordFile, with nothing in it, so a reader finds a file
        // and not a missing one.
        QFile wordFile(dir.filePath(QStringLiteral("empty.TXT")));
        QVERIFY(wordFile.open(QIODevice::ReadOnly));
        QCOMPARE(wordFile.size(), 0);
    }

    void percentRoundsHalfToEven_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("percent");
        QTest::newRow("10.5") << 105 << 1000 << 10;
        QTest::newRow("11.5") << 115 << 1000 << 12;
        QTest::newRow("10.6") << 106 << 1000 << 11;
        QTest::newRow("none") << 0 << 1000 << 0;
        // A total of zero must give 0 and not divide by it, even when the count is not zero.
        QTest::newRow("nothing to read") << 5 << 0 << 0;
        // Both numbers fit in a 32-bit int, but a hundred times the count, 200000000000, does not,
        // so the calculation has to be wider.
        QTest::newRow("large") << 2000000000 << 2000000000 << 100;
    }
    void percentRoundsHalfToEven()
    {
        QFETCH(int, count);
        QFETCH(int, total);
        QFETCH(int, percent);
        QCOMPARE(WordFileBuilder::percent(count, total), percent);
    }

    void wordFilePath_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("wordFile");
        QTest::newRow("analyzer copy") << "/p/Resources/tmp_stripfile.dat" << "/p/Resources/tmp_stripfile.TXT";
        // Just the last extension is replaced, so "copy.x.dat" keeps its ".x".
        QTest::newRow("dots in the folder") << "/p.q/r/copy.x.dat" << "/p.q/r/copy.x.TXT";
        // The dot in the folder name must not be taken for the start of an extension, which would
        // cut the path down to "/p.TXT".
        QTest::newRow("no extension") << "/p.q/copy" << "/p.q/copy.TXT";
    }
    void wordFilePath()
    {
        QFETCH(QString, copy);
        QFETCH(QString, wordFile);
        QCOMPARE(WordFileBuilder::wordFilePath(copy), wordFile);
    }

    void buildWritesTheWordFileBesideTheCopy()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("tmp_stripfile.dat"));
        QVERIFY(TextFile::writeBytes(copy, QString::fromUtf8("<b>Gr\u00FC\u00DFe</b>, Welt\r\n").toUtf8()));
        QVERIFY(!WordFileBuilder::build(copy, WordFileOptions::analyzer()));
        QFile wordFile(dir.filePath(QStringLiteral("tmp_stripfile.TXT")));
        QVERIFY(wordFile.open(QIODevice::ReadOnly));
        QCOMPARE(wordFile.readAll(), QString::fromUtf8("Gr\u00FC\u00DFe\r\nWelt\r\n").toUtf8());
        // The copy itself must remain after the build.
        QVERIFY(QFile::exists(copy));
    }

    void buildEqualsConvertOnALargeCopy()
    {
        // Large enough for many reads, with references, CR LF pairs and
        // UTF-8 sequences falling on every kind of boundary.
        QString copy;
        // Both %1 marks receive i, so the block grows as i gains digits and its parts shift
        // against the boundaries of the reads. The loop ends by size, not by a count.
        for (int i = 0; copy.size() < 700000; ++i)
            copy += QString::fromUtf8("<p class=\"c%1\">Caf\u00E9 &amp; th&eacute; &#8212; it&#39;s\r\n"
                                      "line %1</p><style>.x{}</style>\n\u00E9t\u00E9 \u4E2D ").arg(i);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("copy.dat"));
        QVERIFY(TextFile::writeBytes(path, copy.toUtf8()));
        QList<int> seen;
        WordFileProgress progress;
        progress.percent = [&seen](int p) { seen << p; };
        QVERIFY(!WordFileBuilder::build(path, WordFileOptions::analyzer(), progress));
        QFile wordFile(dir.filePath(QStringLiteral("copy.TXT")));
        QVERIFY(wordFile.open(QIODevice::ReadOnly));
        // The in-memory conversion serves as the expected value, so this shows that both ways
        // agree; the rows further up show that the conversion itself is right.
        QCOMPARE(QString::fromUtf8(wordFile.readAll()), WordFileBuilder::convert(copy, WordFileOptions::analyzer()));
        QVERIFY(seen.size() > 1);
        // Reports may repeat a value but must not go back.
        QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
    }

    void buildReadsAWindows1252Copy()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("page.dat"));
        // The byte E9 opens a three-byte sequence in UTF-8, but b cannot be its third byte, so the
        // copy is not valid UTF-8 and is read as Windows-1252, where 96 is an en dash and parts
        // the words. The literal is split because b and a are hexadecimal digits and would be
        // drawn into the escape before them.
        QVERIFY(TextFile::writeBytes(copy, QByteArray("caf\xE9\x96" "bar\r\n")));
        QVERIFY(!WordFileBuilder::build(copy, WordFileOptions::analyzer()));
        QFile wordFile(dir.filePath(QStringLiteral("page.TXT")));
        QVERIFY(wordFile.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(wordFile.readAll()), QString::fromUtf8("caf\u00E9\r\nbar\r\n"));
    }

    void buildFailsOnAMissingCopy()
    {
        QTemporaryDir dir;
        const AnalyzerError e = WordFileBuilder::build(dir.filePath(QStringLiteral("none.dat")), WordFileOptions::analyzer());
        QCOMPARE(e.number, AnalyzerError::FileNotFound);
        // A failed build must not leave an empty WordFile behind that could pass for a result.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.TXT"))));
    }

    void buildFailsWhenTheWordFileCannotBeWritten()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("page.dat"));
        QVERIFY(TextFile::writeBytes(copy, "words\r\n"));
        // A folder where the WordFile should go.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("page.TXT")));
        QCOMPARE(WordFileBuilder::build(copy, WordFileOptions::analyzer()).number, AnalyzerError::PathFileAccess);
    }
};

// The main function made here runs the tests without a GUI application, so no display is needed. A
// Q_OBJECT class defined in a .cpp file needs its moc output included after the class.
QTEST_GUILESS_MAIN(TestWordFileBuilder)
#include "testwordfilebuilder.moc"
