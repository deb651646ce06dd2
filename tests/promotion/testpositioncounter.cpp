/*
 * Builds small result pages and checks how PositionCounter turns one page into a verdict and a
 * running result count, and how it prepares search terms, search addresses and the depth.
 * countPage takes the count from earlier pages, counts markers and says whether the search is
 * decided or needs the next page. The count it returns is what a caller passes in as resultCount
 * for the following page. Most checks are data tables whose rows are worked examples of a single
 * rule.
 */
#include "promotion/positioncounter.h"

#include <limits>

#include <QTest>

namespace {

const QString URL = QStringLiteral("www.mysite.example");
// Written in lower case here, while the results before the user's own use capitals, so a count
// that respected case would miss them.
const QString MARKER = QStringLiteral("<li class=r>");

// A result page: `before` results, then (when wanted) the user's URL as a
// result of its own, then `after` results; the no-results text when asked.
QString page(int before, bool withUrl, int after = 0, bool noResults = false)
{
    // The opening tags also keep the first marker away from the very start of the text, where
    // countMarker does not look.
    QString text = QStringLiteral("<html><body>");
    if (noResults)
        text += QStringLiteral("<p>Nothing matched your search.</p>");
    for (int i = 0; i < before; ++i)
        text += QStringLiteral("<LI CLASS=R><a href='https://other%1.example/'>other</a>\n").arg(i);
    if (withUrl)
        text += MARKER + QStringLiteral("<a href='https://") + URL + QStringLiteral("/'>mine</a>\n");
    // Results after the user's URL must not change its position; they are there to show that
    // counting stops at the URL.
    for (int i = 0; i < after; ++i)
        text += MARKER + QStringLiteral("<a href='https://later%1.example/'>later</a>\n").arg(i);
    return text + QStringLiteral("</body></html>");
}

} // namespace

class TestPositionCounter final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countsAPage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("earlier");
        QTest::addColumn<int>("correction");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<int>("count");

        using V = PositionCounter::Verdict;
        // The user's own result carries a marker before its URL, so the
        // third result has three markers before it.
        QTest::newRow("first page, third result") << page(2, true, 5) << 0 << 0 << 10 << int(V::Position) << 3;
        // The correction is added to the markers counted: two other results and the user's own
        // make 3, and 3 - 1 = 2.
        QTest::newRow("first page, correction -1") << page(2, true, 5) << 0 << -1 << 10 << int(V::Position) << 2;
        // Earlier results are added to this page's markers: 10 + 3 others + the user's own = 14.
        QTest::newRow("later page after 10 results") << page(3, true) << 10 << 0 << 25 << int(V::Position) << 14;
        // Ten markers reach a depth of 10, so the search ends; with a depth of 25 the same page
        // asks for another one.
        QTest::newRow("not found, depth reached") << page(10, false) << 0 << 0 << 10 << int(V::NotFound) << 10;
        QTest::newRow("not found, next page") << page(10, false) << 0 << 0 << 25 << int(V::NextPage) << 10;
        // The count is not cut to the depth: 20 + 10 = 30 passes 25, and 30 is what comes back.
        QTest::newRow("not found, third page reaches 25") << page(10, false) << 20 << 0 << 25 << int(V::NotFound)
                                                          << 30;
        // A later page without markers ends the search although 10 is still below 25; otherwise
        // the search would go on asking for empty pages.
        QTest::newRow("later page adds nothing") << page(0, false) << 10 << 0 << 25 << int(V::EndOfResults) << 10;
        QTest::newRow("no markers, no-results text") << page(0, false, 0, true) << 0 << 0 << 10
                                                     << int(V::NoResults) << 0;
        // With no results counted so far, the no-results text is what separates an honest empty
        // answer from a page whose markers are no longer recognised.
        QTest::newRow("no markers, no text: changed layout") << page(0, false) << 0 << 0 << 10
                                                             << int(V::ChangedLayout) << 0;
        QTest::newRow("found without a marker, no-results text")
            << QStringLiteral("<p>Nothing matched your search.</p><a href='https://www.mysite.example/'>")
            << 0 << 0 << 10 << int(V::NoResults) << 0;
        // The URL is on the page but nothing before it marks a result, so no position can be
        // given. In the row above, the no-results text takes precedence over that.
        QTest::newRow("found without a marker: inconsistent")
            << QStringLiteral("<p>Results</p><a href='https://www.mysite.example/'>") << 0 << 0 << 10
            << int(V::Inconsistent) << 0;
        // One marker and a correction of -1 give 0, which is not a position; the verdict changes
        // instead of reporting it.
        QTest::newRow("a correction below one claims no position") << page(0, true) << 0 << -1 << 10
                                                                   << int(V::Inconsistent) << 0;
        // Adding 10 to a count three below the largest int would overflow, so the sum stops at the
        // largest int.
        QTest::newRow("counts held to the int range")
            << page(10, false) << std::numeric_limits<int>::max() - 3 << 0 << 25 << int(V::NotFound)
            << std::numeric_limits<int>::max();
        // Markers and the no-results text match in any case, but the URL does not: the capital
        // form is not found, and two markers reach the depth of 2.
        QTest::newRow("the URL compared with its capitals")
            << page(2, false) + QStringLiteral("WWW.MYSITE.EXAMPLE") << 0 << 0 << 2 << int(V::NotFound) << 2;
    }

    void countsAPage()
    {
        QFETCH(QString, text);
        QFETCH(int, earlier);
        QFETCH(int, correction);
        QFETCH(int, depth);
        QFETCH(int, verdict);
        QFETCH(int, count);

        // The enum travels through the table as an int, so it needs no meta type of its own. The
        // no-results text is given in mixed case to show that its capitals do not matter.
        PositionCounter::Page p;
        p.text = text;
        p.url = URL;
        p.marker = MARKER;
        p.noResultsText = QStringLiteral("nothing MATCHED");
        p.correction = correction;
        p.resultCount = earlier;
        p.depth = depth;
        const PositionCounter::Outcome outcome = PositionCounter::countPage(p);
        QCOMPARE(int(outcome.verdict), verdict);
        QCOMPARE(outcome.resultCount, count);
    }

    // Depth is left at its default. One result without the URL then gives NotFound rather than
    // NextPage, so a search without a depth ends after its first page.
    void noDepthCountsAsReached()
    {
        PositionCounter::Page p;
        p.text = page(1, false);
        p.url = URL;
        p.marker = MARKER;
        QCOMPARE(PositionCounter::countPage(p).verdict, PositionCounter::Verdict::NotFound);
    }

    void countsMarkers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<int>("count");

        QTest::newRow("capitals do not count") << "x<b>y<B>" << "<b>" << 2;
        // The search starts at index 1, so a marker at index 0 is not counted and only the second
        // one is.
        QTest::newRow("from the second character") << "<b>y<b>" << "<b>" << 1;
        // After a hit the search moves on by one character, not by the marker's length: "aa" is
        // found at 1, 2 and 3.
        QTest::newRow("overlapping hits") << "xaaaa" << "aa" << 3;
        // An empty string would be found at every position, so an empty marker has to count as
        // none.
        QTest::newRow("empty marker") << "xyz" << "" << 0;
        QTest::newRow("empty text") << "" << "a" << 0;
    }

    void countsMarkers()
    {
        QFETCH(QString, text);
        QFETCH(QString, marker);
        QFETCH(int, count);
        QCOMPARE(PositionCounter::countMarker(text, marker), count);
    }

    void termsAsSearched_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("searched");
        QTest::addColumn<bool>("several");
        QTest::addColumn<QString>("encoded");

        QTest::newRow("one word, blanks around") << "  widgets " << "widgets" << false << "widgets";
        QTest::newRow("two words") << "blue widgets" << "blue+widgets" << true << "blue+widgets";
        // Whether a term has several words is judged by a plus in its searched form, so a typed
        // plus counts too. The encoded form keeps the two apart: a blank becomes "+", a typed plus
        // "%2B".
        QTest::newRow("a typed plus is a word break but goes encoded") << "c+" << "c+" << true << "c%2B";
        QTest::newRow("signs and accents") << "caf\u00E9 & co" << "caf\u00E9+&+co" << true << "caf%C3%A9+%26+co";
        QTest::newRow("query signs") << "a=b#c?" << "a=b#c?" << false << "a%3Db%23c%3F";
    }

    void termsAsSearched()
    {
        QFETCH(QString, term);
        QFETCH(QString, searched);
        QFETCH(bool, several);
        QFETCH(QString, encoded);
        QCOMPARE(PositionCounter::searchedTerm(term), searched);
        QCOMPARE(PositionCounter::severalWords(PositionCounter::searchedTerm(term)), several);
        QCOMPARE(PositionCounter::encodedTerm(term), encoded);
    }

    void buildsSearchUrls()
    {
        // Every "####" is filled, not just the first one, and the start number may be left out
        // when the address has no place for it.
        QCOMPARE(PositionCounter::searchUrl(QStringLiteral("https://e.example/?q=####&x=####"),
                                            QStringLiteral("a b")),
                 QStringLiteral("https://e.example/?q=a+b&x=a+b"));
        QCOMPARE(PositionCounter::searchUrl(QStringLiteral("https://e.example/?q=####&start=****"),
                                            QStringLiteral("a"), 11),
                 QStringLiteral("https://e.example/?q=a&start=11"));
        // A term cannot slip a start number in.
        QCOMPARE(PositionCounter::searchUrl(QStringLiteral("https://e.example/?q=####&start=****"),
                                            QStringLiteral("****"), 21),
                 QStringLiteral("https://e.example/?q=%2A%2A%2A%2A&start=21"));
    }

    void convertsTheDepth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("depth"); // -99999: no number

        QTest::newRow("200") << "200" << 200;
        QTest::newRow("201") << "201" << 201;
        QTest::newRow("12.6 rounds up") << "12.6" << 13;
        // Halves go to the even neighbour: 12.5 gives 12 and 13.5 gives 14.
        QTest::newRow("12.5 to even") << "12.5" << 12;
        QTest::newRow("13.5 to even") << "13.5" << 14;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-5" << -5;
        QTest::newRow("blanks around") << " 25 " << 25;
        QTest::newRow("letters") << "ten" << -99999;
        // A number outside the 16-bit range is refused, not clipped; zero and negative numbers are
        // still returned as numbers.
        QTest::newRow("beyond 16 bits") << "40000" << -99999;
        QTest::newRow("empty") << "" << -99999;
        QTest::newRow("not finite") << "inf" << -99999;
    }

    void convertsTheDepth()
    {
        QFETCH(QString, text);
        QFETCH(int, depth);
        const std::optional<int> converted = PositionCounter::depthNumber(text);
        // The value for "no number" lies outside 16 bits itself, so it cannot be mistaken for a
        // depth in the table.
        QCOMPARE(converted.value_or(-99999), depth);
    }
};

QTEST_GUILESS_MAIN(TestPositionCounter)
#include "testpositioncounter.moc"
