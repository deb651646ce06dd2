/*
 * Checks that SectionExtractor counts the words of a page's sections into a WordTable and cuts
 * those sections out of the page, which it changes in place. The main test compares both results:
 * the table, written out as short strings by dump(), and the text left over. The extractor goes
 * through the page step by step, so a cut made by one step changes what later steps find, and many
 * rows pin that order. Further tests cover the decoding of section text, the life of custom
 * columns, and the speed and yielding on very large pages.
 */
#include "analyzer/sectionextractor.h"
#include "analyzer/wordtable.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// The table row by row: the word, then each counted column as its letter
// and count ("red T1 H2"); custom columns are C0, C1, ...
QStringList dump(const WordTable &table)
{
    // Indexed by column number, so the letters must follow the order of WordTable's fixed columns,
    // and there must be one for every column before FirstCustom.
    static constexpr char LETTERS[] = "BTKDHA";
    QStringList out;
    for (const WordTable::Row &row : table.rows()) {
        QString line = row.word;
        for (int c = 0; c < row.counts.size(); ++c) {
            // Zero counts are left out, so an expected row names just the columns that counted the
            // word.
            if (row.counts.at(c) == 0)
                continue;
            const QString name = c < WordTable::FirstCustom ? QString(QLatin1Char(LETTERS[c]))
                                                            : QStringLiteral("C%1").arg(c - WordTable::FirstCustom);
            // Name and count stand together without a gap: "C01" is custom column 0 with count 1,
            // and "C11" is column 1 with count 1.
            line += u' ' + name + QString::number(row.counts.at(c));
        }
        out << line;
    }
    return out;
}

// "TKDHA" names the ticked boxes.
SectionChoice choiceOf(const QString &ticks)
{
    // A letter that is absent clears its box. This matters because a default SectionChoice has
    // boxes ticked, as the tests that pass SectionChoice{} show.
    SectionChoice c;
    c.title = ticks.contains(u'T');
    c.keywords = ticks.contains(u'K');
    c.description = ticks.contains(u'D');
    c.headings = ticks.contains(u'H');
    c.alt = ticks.contains(u'A');
    return c;
}

// "start***end" per pair.
QList<TagPair> pairsOf(const QStringList &texts)
{
    QList<TagPair> pairs;
    for (const QString &t : texts) {
        // For "<b>***</b>" the stars stand at 3, giving "<b>" and, from 6 on, "</b>". Every text
        // must hold the stars; with nothing before or after them, that tag is empty.
        const qsizetype at = t.indexOf(QLatin1String("***"));
        pairs.append({t.left(at), t.mid(at + 3)});
    }
    return pairs;
}

} // namespace

class TestSectionExtractor final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the page, the custom pairs, the ticked boxes, the table expected in dump()'s
    // form and the page expected after the cuts. The words have to be listed in the table's own
    // order, which follows the steps and not always the page.
    void extract_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<QString>("ticks");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("left");
        const QString all = QStringLiteral("TKDHA");
        const QStringList none;

        // Title
        QTest::newRow("title in capitals, counted in lower case")
            << "<TITLE>Red Car</TITLE>rest" << none << all << QStringList{"red T1", "car T1"} << "rest";
        // A page has one title at most: the search ends with the first, and the second is neither
        // counted nor cut.
        QTest::newRow("second title stays") << "<title>a</title><title>b</title>" << none << all
                                            << QStringList{"a T1"} << "<title>b</title>";
        QTest::newRow("no title") << "<p>x</p>" << none << all << QStringList{} << "<p>x</p>";
        QTest::newRow("exclamation mark stays in a word")
            << "<title>Go!</title>" << none << all << QStringList{"go! T1"} << "";
        QTest::newRow("apostrophe splits") << "<title>don't</title>" << none << all << QStringList{"don T1", "t T1"}
                                           << "";
        QTest::newRow("title over two lines keeps its words apart")
            << "<title>\r\n  Web\r\nDesign\t\r\n</title>" << none << all << QStringList{"web T1", "design T1"} << "";
        // A section without text is passed over whole, so its tags stay in the page.
        QTest::newRow("empty title neither counted nor cut")
            << "<title></title>x" << none << all << QStringList{} << "<title></title>x";
        QTest::newRow("unclosed title") << "<title>abc" << none << all << QStringList{} << "<title>abc";
        QTest::newRow("truncated head") << "<html><head><title" << none << all << QStringList{} << "<html><head><title";
        QTest::newRow("cut takes exactly the title")
            << "a<title>t</title><p>b" << none << all << QStringList{"t T1"} << "a<p>b";
        QTest::newRow("accented title") << QString::fromUtf8("<title>\u00C9T\u00C9 caf\u00E9</title>") << none << all
                                        << QStringList{QString::fromUtf8("\u00E9t\u00E9 T1"),
                                                       QString::fromUtf8("caf\u00E9 T1")}
                                        << "";
        QTest::newRow("repeated word") << "<title>Red red RED</title>" << none << all << QStringList{"red T3"} << "";

        // META tags
        QTest::newRow("keywords named in single quotes")
            << "<meta name='keywords' content=\"seo, web seo\">body" << none << all
            << QStringList{"seo K2", "web K1"} << "body";
        // The value is read only from double quotes directly after the equals sign. A tag written
        // otherwise counts nothing, here and in the next row, yet it is still cut.
        QTest::newRow("value in single quotes counts nothing")
            << "<meta name=\"keywords\" content='a b'>x" << none << all << QStringList{} << "x";
        QTest::newRow("blanks around the equals sign count nothing")
            << "<meta name=\"description\" content = \"a b\">x" << none << all << QStringList{} << "x";
        // A box decides about counting alone: the description is not counted, but its tag goes as
        // well.
        QTest::newRow("keywords ticked, description not")
            << "<meta name=\"keywords\" content=\"kw\"><meta name=\"description\" content=\"desc\">x" << none
            << "TKHA" << QStringList{"kw K1"} << "x";
        QTest::newRow("description ticked, keywords not")
            << "<meta name=\"keywords\" content=\"kw\"><meta name=\"description\" content=\"desc\">x" << none
            << "TDHA" << QStringList{"desc D1"} << "x";
        QTest::newRow("other META tags go exactly")
            << "<meta charset=\"utf-8\"><META http-equiv=x>\r\n<p>" << none << all << QStringList{} << "\r\n<p>";
        QTest::newRow("markers in capitals") << "<META NAME=\"KEYWORDS\" CONTENT=\"Alpha\">" << none << all
                                             << QStringList{"alpha K1"} << "";
        // The names are looked for anywhere in the tag and not just in its name attribute, so this
        // one value goes into two columns.
        QTest::newRow("one tag naming both counts in both")
            << "<meta name=\"keywords\" title=\"description\" content=\"both\">" << none << all
            << QStringList{"both K1 D1"} << "";
        // The first tag is complete and goes; the second has no closing > and stays uncounted.
        QTest::newRow("unclosed META tag ends the step")
            << "<meta name=\"x\"><meta name=\"keywords\" content=\"a" << none << all << QStringList{}
            << "<meta name=\"keywords\" content=\"a";
        // The tag ends at its first >, even though the quote is still open. No closing quote lies
        // before it, so nothing is counted, but the tag is cut and x remains.
        QTest::newRow("value without closing quote") << "<meta name=\"keywords\" content=\"a b>x" << none << all
                                                     << QStringList{} << "x";
        QTest::newRow("lone <meta") << "a<meta" << none << all << QStringList{} << "a<meta";

        // Headings
        QTest::newRow("heading with an attribute is no heading")
            << "<h1 class=x>Big</h1>" << none << all << QStringList{} << "<h1 class=x>Big</h1>";
        // The levels are worked one after another, which puts c from the h1 before a and b, though
        // it comes later in the page.
        QTest::newRow("every heading of every level")
            << "<h2>a</h2><h2>b</h2><h1>c</h1><H6>d</H6>" << none << all
            << QStringList{"c H1", "a H1", "b H1", "d H1"} << "";
        QTest::newRow("empty heading stays, the next is taken")
            << "<h1></h1><h1>x</h1>" << none << all << QStringList{"x H1"} << "<h1></h1>";
        // The open h3 has no end tag and stays, without keeping the h2 inside it from being taken.
        QTest::newRow("unclosed heading") << "<h3>open<h2>two</h2>" << none << all << QStringList{"two H1"}
                                          << "<h3>open";
        QTest::newRow("heading followed by a tag keeps its <")
            << "<h1>one</h1><h1>two</h1><p>" << none << all << QStringList{"one H1", "two H1"} << "<p>";

        // Alt texts
        QTest::newRow("double-quoted alt counted, stays")
            << "<img alt=\"Red Car\">" << none << all << QStringList{"red A1", "car A1"} << "<img alt=\"Red Car\">";
        QTest::newRow("single-quoted alt") << "<img alt='Red'>" << none << all << QStringList{} << "<img alt='Red'>";
        QTest::newRow("empty alt then another") << "<img alt=\"\"><img ALT=\"x\">" << none << all
                                                << QStringList{"x A1"} << "<img alt=\"\"><img ALT=\"x\">";
        QTest::newRow("unclosed alt quote") << "<img alt=\"abc" << none << all << QStringList{} << "<img alt=\"abc";
        QTest::newRow("alt at the very start") << "alt=\"first\"" << none << all << QStringList{"first A1"}
                                               << "alt=\"first\"";

        // Custom pairs
        QTest::newRow("pairs back to back are both taken")
            << "<b>one</b><b>two</b>" << QStringList{"<b>***</b>"} << all << QStringList{"one C01", "two C01"} << "";
        QTest::newRow("pair without its end tag")
            << "x<b>never closed" << QStringList{"<b>***</b>"} << all << QStringList{} << "x<b>never closed";
        // Custom pairs have no box of their own, so they are counted with nothing ticked.
        QTest::newRow("pair counted whatever the boxes")
            << "<em>Kept</em>" << QStringList{"<em>***</em>"} << "" << QStringList{"kept C01"} << "";
        // The script inside the pair gives no words: var and x are missing from the rows, and the
        // whole pair is cut.
        QTest::newRow("pair comes before the script step")
            << "<b>one <script>var x</script>two</b>" << QStringList{"<b>***</b>"} << all
            << QStringList{"one C01", "two C01"} << "";
        QTest::newRow("pair found without regard to case")
            << "<B>Up</B>" << QStringList{"<b>***</b>"} << all << QStringList{"up C01"} << "";
        // An empty tag would match at every position, so a pair lacking either tag has to be
        // passed over.
        QTest::newRow("empty start tag marks nothing")
            << "a<b>c</b>" << QStringList{"***</b>"} << all << QStringList{} << "a<b>c</b>";
        QTest::newRow("empty end tag takes nothing")
            << "a<b>c" << QStringList{"<b>***"} << all << QStringList{} << "a<b>c";
        QTest::newRow("two pairs, two columns")
            << "<i>x</i><u>y</u>" << QStringList{"<i>***</i>", "<u>***</u>"} << all
            << QStringList{"x C01", "y C11"} << "";

        // Scripts
        QTest::newRow("script removed exactly, the next line kept")
            << "a<script>x</script>\r\nb" << none << all << QStringList{} << "a\r\nb";
        QTest::newRow("two scripts") << "<SCRIPT>1</SCRIPT>m<script src=y></script>n" << none << all << QStringList{}
                                     << "mn";
        // Other sections without an end tag stay in the page, but an open script takes everything
        // up to the end with it.
        QTest::newRow("unclosed script is cut to the end") << "a<script>var" << none << all << QStringList{} << "a";
        // Scripts are cut before the title is looked for. The other way round, the title inside
        // the script would be the first and "yes" would be left uncounted.
        QTest::newRow("title inside a script is not taken")
            << "<script>'<title>no</title>'</script><title>yes</title>" << none << all << QStringList{"yes T1"}
            << "";

        // Malformed and truncated pages
        QTest::newRow("comment never closed") << "<!-- <title>t</title> <h1>h" << none << all
                                              << QStringList{"t T1"} << "<!--  <h1>h";
        QTest::newRow("page cut off in a META value") << "<meta name=\"description\" content=\"Cut off" << none
                                                      << all << QStringList{}
                                                      << "<meta name=\"description\" content=\"Cut off";
        QTest::newRow("only a start tag") << "<" << QStringList{"<***>"} << all << QStringList{} << "<";

        // What a step cuts out joins the text on either side of it, and a
        // later step sees the tags that make.
        QTest::newRow("a heading made where an earlier level was cut")
            << "<h<h1>a</h1>2>b</h2>c" << none << all << QStringList{"a H1", "b H1"} << "c";
        // Both h1 cuts together leave "<h<h2>b</h2>c"; level 2 then takes b, and the stray "<h"
        // joins the c.
        QTest::newRow("a heading made across two cuts")
            << "<h<h1>a</h1><h<h1>q</h1>2>b</h2>c" << none << all << QStringList{"a H1", "q H1", "b H1"} << "<hc";
        // The h1 finds no end tag while the h2 still splits it. Cutting the h2 completes the tag,
        // but level 1 is already done, so the heading stays.
        QTest::newRow("an end tag made by a cut")
            << "<h1>a</<h2>b</h2>h1>" << none << all << QStringList{"b H1"} << "<h1>a</h1>";
        // The title is cut after the script step is over, so the script tag this makes is not
        // looked for again.
        QTest::newRow("a script made by a later cut is not cut")
            << "<scr<title>t</title>ipt>x</script>y" << none << all << QStringList{"t T1"} << "<script>x</script>y";
        // Headings come before META tags, so the tag that this cut joins together is still found,
        // counted and cut.
        QTest::newRow("a META tag made by a heading's cut")
            << "<me<h1>x</h1>ta name=\"keywords\" content=\"k\">body" << none << all
            << QStringList{"x H1", "k K1"} << "body";
        // No blank is put where the title was: a and b become the single word "ab".
        QTest::newRow("an alt text joined across a cut")
            << "<img alt=\"a<title>t</title>b\">" << none << all << QStringList{"t T1", "ab A1"}
            << "<img alt=\"ab\">";
        // Alt texts are read after the scripts are gone, so the quote inside the script cannot
        // close the value early.
        QTest::newRow("a quote inside a cut does not end an alt text")
            << "<img alt=\"a<script>\"</script>b\">x" << none << all << QStringList{"ab A1"} << "<img alt=\"ab\">x";

        // Boxes
        QTest::newRow("nothing ticked still cuts")
            << "<title>t</title><h1>h</h1><meta name=\"keywords\" content=\"k\"><img alt=\"a\">body" << none << ""
            << QStringList{} << "<img alt=\"a\">body";
    }
    void extract()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, pairs);
        QFETCH(QString, ticks);
        QFETCH(QStringList, rows);
        QFETCH(QString, left);
        WordTable table;
        int yields = 0;
        SectionExtractor extractor(table, choiceOf(ticks), [&yields] { ++yields; });
        // extract() changes the string it is given, so page holds the remainder from here on.
        extractor.extract(page, pairsOf(pairs));
        QCOMPARE(dump(table), rows);
        QCOMPARE(page, left);
        // The callback must come at least once even for the shortest page, such as the one that is
        // a single character.
        QVERIFY(yields > 0);
    }

    // These rows look at the words alone, with the default boxes. Tags inside a section are
    // dropped and character references decoded before the text is split into words.
    void sectionWordsAreTheTextAReaderSees_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<QStringList>("rows");
        const QStringList none;

        // The decoded dash separates words, and so do the hyphen and the point: "3.11" becomes 3
        // and 11.
        QTest::newRow("references in the title")
            << "<title>Built-in Functions &#8212; Python 3.11</title>" << none
            << QStringList{"built T1", "in T1", "functions T1", "python T1", "3 T1", "11 T1"};
        // The attributes of the inner link, its title text among them, give no words, and neither
        // does the paragraph sign.
        QTest::newRow("a heading holding a permalink")
            << "<h1>Built-in Functions<a class=\"headerlink\" href=\"#built-in-functions\" "
               "title=\"Permalink to this heading\">\u00B6</a></h1>"
            << none << QStringList{"built H1", "in H1", "functions H1"};
        QTest::newRow("references in a heading")
            << "<h2>Tom &amp; Jerry&#39;s &lt;Show&gt;</h2>" << none
            << QStringList{"tom H1", "jerry H1", "s H1", "show H1"};
        // A br parts words, but b is formatting within a word, so "th" and "ree" are joined to
        // "three".
        QTest::newRow("a line break in a heading parts its words")
            << "<h3>one<br>two <b>th</b>ree</h3>" << none << QStringList{"one H1", "two H1", "three H1"};
        QTest::newRow("references in an alt text")
            << "<img alt=\"Caf&eacute; &quot;menu&quot;\">" << none
            << QStringList{QString::fromUtf8("caf\u00E9 A1"), "menu A1"};
        // Tags are not removed from an alt text: the <i> in it is plain characters, and its i
        // counts as a word.
        QTest::newRow("a < in an alt text is text")
            << "<img alt=\"a&lt;b <i>\">" << none << QStringList{"a A1", "b A1", "i A1"};
        QTest::newRow("references in META values")
            << "<meta name=\"keywords\" content=\"caf&eacute;, th&#xE9;\">"
               "<meta name=\"description\" content=\"Fish &amp; chips\">"
            << none
            << QStringList{QString::fromUtf8("caf\u00E9 K1"), QString::fromUtf8("th\u00E9 K1"), "fish D1", "chips D1"};
        // References are decoded once. The result is the text "a&nbsp;b", in which nbsp is a word,
        // whereas a real &nbsp; is a blank as in the next row.
        QTest::newRow("&amp;nbsp; stays literal") << "<title>a&amp;nbsp;b</title>" << none
                                                  << QStringList{"a T1", "nbsp T1", "b T1"};
        QTest::newRow("a no-break space parts words") << "<title>a&nbsp;b</title>" << none
                                                      << QStringList{"a T1", "b T1"};
        // The style block goes with its content, so p, color and red are not counted.
        QTest::newRow("tags and a style block inside a custom pair")
            << "<div><span class=\"k\">x</span><style>p { color: red }</style> y</div>"
            << QStringList{"<div>***</div>"} << QStringList{"x C01", "y C01"};
    }
    void sectionWordsAreTheTextAReaderSees()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, pairs);
        QFETCH(QStringList, rows);
        WordTable table;
        SectionExtractor extractor(table, SectionChoice{});
        extractor.extract(page, pairsOf(pairs));
        QCOMPARE(dump(table), rows);
    }

    void pairColumnsComeWithTheFirstStartTagAndStay()
    {
        WordTable table;
        SectionExtractor extractor(table, SectionChoice{});
        QString page = QStringLiteral("<p>no pairs here</p>");
        extractor.extract(page, pairsOf({"<b>***</b>", "<i>***</i>"}));
        // Naming pairs is not enough to add columns; the page must contain a start tag.
        QVERIFY(table.customHeadings().isEmpty());

        page = QStringLiteral("<i>open only");
        extractor.extract(page, pairsOf({"<b>***</b>", "<i>***</i>"}));
        // The start tag alone adds the column, even though no end tag follows and no word is
        // counted.
        QCOMPARE(table.customHeadings(), QStringList{"<i></i>"});

        // A later analysis counts into the same column.
        table.clearRows();
        page = QStringLiteral("<b>x</b><i>y</i>");
        // The i pair is listed twice and still has one column. It came first in the earlier page
        // and keeps number 0, so b gets number 1: x shows as "C11" and y as "C01".
        extractor.extract(page, pairsOf({"<b>***</b>", "<i>***</i>", "<i>***</i>"}));
        QCOMPARE(table.customHeadings(), (QStringList{"<i></i>", "<b></b>"}));
        QCOMPARE(dump(table), (QStringList{"x C11", "y C01"}));
    }

    void largePageIsLinear()
    {
        // Thousands of headings and META tags: the cuts must not rebuild
        // the text each time.
        QString page;
        // arg() replaces every %1 in the text, so the heading, the META name and the paragraph all
        // carry the number.
        for (int i = 0; i < 20000; ++i)
            page += QStringLiteral("<h2>Head %1</h2><meta name=\"x%1\"><p>Body text %1 here.</p>\r\n").arg(i);
        WordTable table;
        SectionExtractor extractor(table, SectionChoice{});
        QElapsedTimer timer;
        timer.start();
        extractor.extract(page, {});
        // The page needs 40000 cuts. If each one moved the rest of the text, the time would grow
        // with the square of the page's length.
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        // The number after "Head" is a word of its own, so "head" itself collects one count per
        // heading.
        QCOMPARE(table.cell(QStringLiteral("head"), WordTable::Headings), 20000);
        QVERIFY(!page.contains(QLatin1String("<h2>")));
        QVERIFY(!page.contains(QLatin1String("<meta")));
    }

    void longPagesLetTheWindowInAndMissNoSeam()
    {
        // Sections standing across the places where a long search breaks
        // off for the window: every few megabytes.
        QString page(10 * 1024 * 1024, u'x');
        const QString title = QStringLiteral("<title>Seam</title>");
        const QString heading = QStringLiteral("<H2>Edge</H2>");
        // The start tag is split by the 4 MiB mark, three characters before it and four after.
        // replace() swaps equal lengths, so the page keeps its size.
        page.replace(4 * 1024 * 1024 - 3, title.size(), title);
        page.replace(8 * 1024 * 1024 - 2, heading.size(), heading);
        // A start tag as the very last four characters: the search for its end has nothing left to
        // read, and the tag must stay.
        page.replace(page.size() - 4, 4, QStringLiteral("<h1>"));
        WordTable table;
        int yields = 0;
        SectionExtractor extractor(table, SectionChoice{}, [&yields] { ++yields; });
        extractor.extract(page, {});
        QCOMPARE(dump(table), (QStringList{"seam T1", "edge H1"}));
        // Just the 19 characters of the title and the 13 of the heading are gone; the open h1 is
        // still counted in the size.
        QCOMPARE(page.size(), 10 * 1024 * 1024 - title.size() - heading.size());
        // Each of the six steps goes through the page at least once.
        QVERIFY2(yields > 6 * 2, qPrintable(QString::number(yields)));
    }

    void words_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        // The words come out in lower case, and separators in a row, like the comma and the two
        // blanks here, give no empty word between them.
        QTest::newRow("separators and blanks") << "  Web-Design,  SEO " << QStringList{"web", "design", "seo"};
        QTest::newRow("pound and digits stay") << QString::fromUtf8("\u00A35 2nd")
                                               << QStringList{QString::fromUtf8("\u00A35"), "2nd"};
        // Under the strict set the ligature is a separator, so it is lost and parts the word in
        // two.
        QTest::newRow("ligature breaks in sections") << QString::fromUtf8("c\u0153ur") << QStringList{"c", "ur"};
        QTest::newRow("nothing but separators") << " ,.; " << QStringList{};
    }
    void words()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        // Called without an extractor or a table, this tests the splitting alone.
        QCOMPARE(SectionExtractor::words(text, SeparatorSet::strict()), words);
    }
};

QTEST_GUILESS_MAIN(TestSectionExtractor)
#include "testsectionextractor.moc"
