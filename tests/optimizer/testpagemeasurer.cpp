/*
 * Checks how a search term is broken into entries and how often each entry stands in the sections
 * of a page. SearchTerm::entries turns a term into its words followed by the term as a whole;
 * PageMeasurer::measure takes that list and gives back one TermCounts per entry, in the same
 * order. Tables of rows drive the small cases, and measure() runs both steps together just as a
 * caller would. The last test counts far more matches than the tables do and watches the progress
 * callback.
 */
#include "optimizer/pagemeasurer.h"
#include "optimizer/searchterm.h"

#include <QTest>

// Makes TermCounts known to Qt's meta-type system, so a QList of them can be a data column and be
// fetched back.
Q_DECLARE_METATYPE(TermCounts)

namespace {

// Counts written as "body title keywords description headings alt".
TermCounts counts(int body, int title, int keywords, int description, int headings, int alt)
{
    // The values go in by position, so this order has to follow the order of the members in
    // TermCounts.
    return {body, title, keywords, description, headings, alt};
}

} // namespace

class TestPageMeasurer final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entries_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one word") << "seo" << QStringList{"seo"};
        // The words come first and the whole term last. A term of one word gives a single entry,
        // not the word and then the same text again.
        QTest::newRow("two words") << "web design" << QStringList{"web", "design", "web design"};
        QTest::newRow("hyphen") << "web-design" << QStringList{"web", "design", "web-design"};
        QTest::newRow("spaced hyphen") << "web - design" << QStringList{"web", "design", "web - design"};
        // Outer blanks go, but the run of three inside stays in the whole-term entry.
        QTest::newRow("outer and inner blanks") << "  cheap   flights " << QStringList{"cheap", "flights", "cheap   flights"};
        QTest::newRow("exclamation stays") << "yahoo!" << QStringList{"yahoo!"};
        QTest::newRow("apostrophe splits") << "don't" << QStringList{"don", "t", "don't"};
        QTest::newRow("separators only") << "--" << QStringList{""};
    }
    void entries()
    {
        QFETCH(QString, term);
        QFETCH(QStringList, expected);
        QCOMPARE(SearchTerm::entries(term), expected);
    }

    void occurrences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("expected");
        // Matches may overlap: "aa" is found at positions 0 and 1 of "aaa".
        QTest::newRow("overlapping") << "aaa" << "aa" << 2;
        // This plain count also looks inside words, unlike measure(), where "Cobweb" does not
        // count for "web".
        QTest::newRow("inside a word") << "party" << "art" << 1;
        QTest::newRow("capitals") << "SEO and Seo" << "seo" << 2;
        QTest::newRow("none") << "nothing here" << "seo" << 0;
        // An empty entry matches once per character, so 4 here and not the 5 places between and
        // around them.
        QTest::newRow("empty entry") << "abcd" << "" << 4;
    }
    void occurrences()
    {
        QFETCH(QString, text);
        QFETCH(QString, entry);
        QFETCH(int, expected);
        QCOMPARE(SearchTerm::occurrences(text, entry), expected);
    }

    // Small pages and terms: the counts of every entry in every section.
    void measure_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QList<TermCounts>>("expected");

        QTest::newRow("one word in every section")
            << "<html><head><title>SEO tools</title>"
               "<meta name=\"keywords\" content=\"seo, search\">"
               "<meta name=\"description\" content=\"All about SEO and seo\"></head>"
               "<body><h1>Seo</h1><p>Learn seo here. SEO!</p><img src=a.png alt=\"seo logo\"></body></html>"
            << "seo" << QList<TermCounts>{counts(2, 1, 1, 2, 1, 1)};
        // Each of the three entries gets 2 in the body. "Cobweb" and "designs" are other words,
        // and the line break between "web" and "design" counts as a blank for the phrase.
        QTest::newRow("several words")
            << "<title>Web design</title><p>Web design, web\ndesign. Cobweb designs.</p>"
            << "web design"
            << QList<TermCounts>{counts(2, 1, 0, 0, 0, 0), counts(2, 1, 0, 0, 0, 0), counts(2, 1, 0, 0, 0, 0)};
        QTest::newRow("capital tags")
            << "<TITLE>Cheap Flights</TITLE><H2>cheap</H2><META NAME=\"KEYWORDS\" CONTENT=\"cheap\">"
            << "cheap" << QList<TermCounts>{counts(0, 1, 1, 0, 1, 0)};
        QTest::newRow("none") << "<title>Other</title><p>nothing to see</p>" << "seo"
                              << QList<TermCounts>{counts(0, 0, 0, 0, 0, 0)};
        QTest::newRow("title and headings are not body")
            << "<title>seo</title><h3>seo seo</h3>seo" << "seo" << QList<TermCounts>{counts(1, 1, 0, 0, 2, 0)};
        // The last script has no end tag, and the word in the paragraph before it is still
        // counted.
        QTest::newRow("scripts and styles count nowhere")
            << "<SCRIPT>var seo = 1;</Script><style>.seo { }</style><p>seo</p><script src=x>" << "seo"
            << QList<TermCounts>{counts(1, 0, 0, 0, 0, 0)};
        // With no end tag there is no title, so both words fall to the body: 2 and 0.
        QTest::newRow("title without its end")
            << "<title>seo<p>seo</p>" << "seo" << QList<TermCounts>{counts(2, 0, 0, 0, 0, 0)};
        QTest::newRow("heading with attributes and links inside")
            << "<h1 class='x'>Built-in Functions<a class=\"headerlink\" href=\"#built-in-functions\">&para;</a></h1>"
            << "functions" << QList<TermCounts>{counts(0, 0, 0, 0, 1, 0)};
        QTest::newRow("not a heading") << "<h1x>seo</h1x>" << "seo" << QList<TermCounts>{counts(1, 0, 0, 0, 0, 0)};
        // Of the three ways to write the attribute, the double-quoted one alone is counted.
        QTest::newRow("alt quotes") << "<img alt='seo'><img ALT=\"seo\"><img alt=seo>" << "seo"
                                    << QList<TermCounts>{counts(0, 0, 0, 0, 0, 1)};
        // Keywords get 1 from the first tag and 1 from the third, whose content stands before its
        // name; the last tag has no content and adds nothing.
        QTest::newRow("meta quotes and spacing")
            << "<meta name='keywords' content='seo'><meta name=description content = \"seo, SEO\">"
               "<meta content=\"seo\" name=\"keywords\"><meta name=\"keywords\">"
            << "seo" << QList<TermCounts>{counts(0, 0, 2, 2, 0, 0)};
        QTest::newRow("meta without its end") << "<p>seo</p><meta name=keywords content=seo" << "seo"
                                              << QList<TermCounts>{counts(1, 0, 0, 0, 0, 0)};
        // The body has three: one decimal reference, one hexadecimal, and one between a decoded
        // "<" and ">", which must not be taken for a tag.
        QTest::newRow("references decoded")
            << "<title>Caf&eacute; &amp; bar</title><p>caf&#233; caf&#xE9; &lt;caf&eacute;&gt;</p>" << "café"
            << QList<TermCounts>{counts(3, 1, 0, 0, 0, 0)};
        QTest::newRow("entity names are no words") << "<p>a&nbsp;b &mdash; c</p>" << "nbsp"
                                                    << QList<TermCounts>{counts(0, 0, 0, 0, 0, 0)};
        QTest::newRow("words part at separators") << "<p>web-site</p>" << "site"
                                                  << QList<TermCounts>{counts(1, 0, 0, 0, 0, 0)};
        // The entries are "new", "york", "new" and the whole term. A repeated entry keeps its
        // place in the list but gets 0, as its matches went to the first one.
        QTest::newRow("a word twice in the term")
            << "<p>new york new</p>" << "new york new"
            << QList<TermCounts>{counts(2, 0, 0, 0, 0, 0), counts(1, 0, 0, 0, 0, 0), counts(0, 0, 0, 0, 0, 0),
                                 counts(1, 0, 0, 0, 0, 0)};
    }
    void measure()
    {
        QFETCH(QString, page);
        QFETCH(QString, term);
        QFETCH(QList<TermCounts>, expected);
        const QList<TermCounts> got = PageMeasurer::measure(page, SearchTerm::entries(term));
        // Has to come before the loop, which indexes expected with the size of got.
        QCOMPARE(got.size(), expected.size());
        for (qsizetype k = 0; k < got.size(); ++k) {
            const TermCounts &g = got.at(k);
            const TermCounts &e = expected.at(k);
            const QString at = QStringLiteral("entry %1").arg(k);
            QVERIFY2(g == e, qPrintable(at + QStringLiteral(": got %1 %2 %3 %4 %5 %6")
                                                 .arg(g.body).arg(g.title).arg(g.keywords).arg(g.description)
                                                 .arg(g.headings).arg(g.alt)));
        }
    }

    // Counts have no 16-bit limit.
    void largeCounts()
    {
        const QString page = QStringLiteral("seo ").repeated(40000);
        // Stays -1 if the callback is never called, which the comparison with 100 then shows.
        int reported = -1;
        MeasureProgress progress;
        progress.reading = [&reported](int percent) {
            QVERIFY(percent >= 0 && percent <= 100);
            reported = percent;
        };
        const QList<TermCounts> got = PageMeasurer::measure(page, {QStringLiteral("seo")}, progress);
        QCOMPARE(got.first().body, 40000);
        QCOMPARE(reported, 100);

        // Each repeat adds one match to headings, keywords and alt, and its script adds none to
        // the body.
        const QString sections = QStringLiteral("<h2>seo</h2><meta name=keywords content=seo><script>seo</script>"
                                                "<img alt=\"seo\">")
                                     .repeated(40000);
        const TermCounts many = PageMeasurer::measure(sections, {QStringLiteral("seo")}).first();
        QCOMPARE(many, (TermCounts{0, 0, 40000, 0, 40000, 40000}));
    }
};

// No application object is made, as these tests need no event loop.
QTEST_APPLESS_MAIN(TestPageMeasurer)
#include "testpagemeasurer.moc"
