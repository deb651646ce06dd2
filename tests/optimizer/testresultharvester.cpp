/*
 * Checks how result addresses are picked out of a search engine's page with the help of a
 * ResultPageDef. ResultHarvester::harvest looks for the definition's markers, takes the link next
 * to each one up to its end text, and reports in Tail how the search ended. The first table uses
 * small made-up definitions and pages; the second reads definitions for named engines from the
 * data file in the source tree and runs them over pages in those engines' layouts. requestUrl,
 * tested last, trims an address before use.
 */
#include "optimizer/resultharvester.h"
#include "promotion/resultpagedefs.h"

#include <QTest>

// Lets Tail be a column of the data table.
Q_DECLARE_METATYPE(ResultHarvester::Tail)

namespace {

// Definitions as an engine's block gives them: the marker stands before
// each link, the link ends at a double quote.
ResultPageDef definitions(const QString &marker = QStringLiteral("<li class=r><a href=\""),
                          const QString &side = QStringLiteral("a"), const QString &end = QStringLiteral("\""))
{
    ResultPageDef def;
    def.NoResultsText = QStringLiteral("No results for");
    def.LinkMarker1 = marker;
    def.LinkSide1 = side;
    def.LinkEnd1 = end;
    // The second set differs from the first in marker and end quote, so a harvest that took the
    // wrong set would find other addresses or none.
    def.LinkMarker2 = QStringLiteral("<div class=m>");
    def.LinkSide2 = QStringLiteral("a");
    def.LinkEnd2 = QStringLiteral("'");
    return def;
}

QString results(int count, int first = 1)
{
    QString page = QStringLiteral("<html><body><ol>\n");
    // Each line fits the default marker and end text of definitions(), and sites() with the same
    // arguments lists the addresses such a page should yield.
    for (int n = first; n < first + count; ++n)
        page += QStringLiteral("<li class=r><a href=\"http://site%1.example/page\">Site %1</a></li>\n").arg(n);
    return page + QStringLiteral("</ol></body></html>");
}

QStringList sites(int count, int first = 1)
{
    QStringList list;
    for (int n = first; n < first + count; ++n)
        list << QStringLiteral("http://site%1.example/page").arg(n);
    return list;
}

} // namespace

class TestResultHarvester final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void harvest_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<ResultPageDef>("def");
        QTest::addColumn<bool>("severalWords");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<ResultHarvester::Tail>("tail");
        using Tail = ResultHarvester::Tail;

        // Seven results stand on the page and the first five are taken, with nothing to report
        // about the end.
        QTest::newRow("five of seven") << results(7) << definitions() << false << sites(5) << Tail::None;
        QTest::newRow("fewer") << results(3) << definitions() << false << sites(3) << Tail::None;
        // The text is matched without regard to capitals and outranks the links: two good results
        // follow it, yet none is taken.
        QTest::newRow("none: no-results text")
            << "<p>No Results For your search</p>" + results(2) << definitions() << false << QStringList() << Tail::NoResults;
        // The script goes before the text is looked for; otherwise its string would hide the real
        // result.
        QTest::newRow("no-results text inside a script is not seen")
            << "<SCRIPT>var t='No results for';</script>" + results(1) << definitions() << false << sites(1) << Tail::None;
        // MarkerMissing means the page never has the marker, which sets a changed layout apart
        // from a search without results.
        QTest::newRow("changed layout") << QStringLiteral("<div class=result><a href='http://x.example/'>x</a></div>")
                                        << definitions() << false << QStringList() << Tail::MarkerMissing;
        // The fourth marker has no absolute address after it. The three found before are kept, and
        // the tail tells that the search ended there.
        QTest::newRow("marker without a link after the results")
            << results(3).replace(QStringLiteral("</ol>"), QStringLiteral("<li class=r><a href=\"/local\">l</a></ol>"))
            << definitions() << false << sites(3) << Tail::NoResults;
        QTest::newRow("marker and no address after it")
            << QStringLiteral("<li class=r><a href=\"/one\">one</a>") << definitions() << false << QStringList()
            << Tail::NoResults;
        // An address is found but its end text is nowhere on the page: nothing is taken and the
        // tail stays None.
        QTest::newRow("missing end text ends the engine")
            << results(2) << definitions(QStringLiteral("<li class=r><a href=\""), QStringLiteral("a"), QStringLiteral("@@"))
            << false << QStringList() << Tail::None;
        QTest::newRow("duplicates stay")
            << results(1) + results(1) << definitions() << false << (sites(1) + sites(1)) << Tail::None;
        // With side "A" the link is the nearest one before the marker. The second marker therefore
        // takes the third link and passes over the one between.
        QTest::newRow("link before its marker")
            << QStringLiteral("<a href=\"http://a.example/\">A</a><span class=c>cached</span>"
                              "<a href=\"HTTP://b.example/\">B</a><a href=\"http://c.example/\">C</a><span class=c>cached</span>")
            << definitions(QStringLiteral("<span class=c>"), QStringLiteral("A"), QStringLiteral("\"")) << false
            << QStringList{"http://a.example/", "http://c.example/"} << Tail::None;
        QTest::newRow("https and references")
            << QStringLiteral("<li class=r><a href=\"https://s.example/a?b=1&amp;c=2\">s</a>") << definitions() << false
            << QStringList{"https://s.example/a?b=1&c=2"} << Tail::None;
        // Two markers give one address: the search from the first goes on past the ftp link to the
        // next http one.
        QTest::newRow("other schemes are passed over")
            << QStringLiteral("<li class=r><a href=\"ftp://files.example/x\">f</a>"
                              "<li class=r><a href=\"http://ok.example/\">ok</a>")
            << definitions() << false << QStringList{"http://ok.example/"} << Tail::None;
        QTest::newRow("address cut at a blank or a tag")
            << QStringLiteral("<li class=r><a href=\"x\">http://t.example/p more</a> \"") << definitions() << false
            << QStringList{"http://t.example/p"} << Tail::None;
        QTest::newRow("several words use the second set")
            << QStringLiteral("<div class=m><a href='http://m.example/'>m</a>") + results(2) << definitions() << true
            << QStringList{"http://m.example/"} << Tail::None;
        QTest::newRow("empty marker") << results(2) << definitions(QString()) << false << QStringList()
                                      << Tail::MarkerMissing;
        QTest::newRow("empty end text gives no address")
            << results(2) << definitions(QStringLiteral("<li class=r>"), QStringLiteral("a"), QString()) << false
            << QStringList() << Tail::NoResults;
        // The results begin 70000 characters in, past what a 16-bit position could hold.
        QTest::newRow("far into a long page")
            << QString(QStringLiteral("x").repeated(70000)) + results(2) << definitions() << false << sites(2)
            << Tail::None;
    }
    void harvest()
    {
        QFETCH(QString, page);
        QFETCH(ResultPageDef, def);
        QFETCH(bool, severalWords);
        QFETCH(QStringList, urls);
        QFETCH(ResultHarvester::Tail, tail);
        const ResultHarvester::Harvest got = ResultHarvester::harvest(page, def, severalWords);
        QCOMPARE(got.urls, urls);
        QCOMPARE(got.tail, tail);
    }

    // The shipped definitions over pages in their engines' layouts: a
    // redirect link ended by "&amp;", a link after a heading's start, a
    // link before a heading's end.
    void shippedDefinitions_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("urls");
        // The percent escape stays as it is in the address; the end text is looked for in the page
        // as written, before "&amp;" would be decoded.
        QTest::newRow("redirect links")
            << "Google"
            << "<div><a href=\"/url?q=https://one.example/a%3Fb&amp;sa=U\">One</a></div>"
               "<div><a href=\"/url?q=http://two.example/&amp;sa=U\">Two</a></div>"
            << QStringList{"https://one.example/a%3Fb", "http://two.example/"};
        QTest::newRow("link after the heading's start")
            << "Bing" << "<li><h2><a href=\"https://one.example/\" h=\"x\">One</a></h2></li>"
                         "<li><h2 class=t><a href=\"https://two.example/p?a=1&amp;b=2\">Two</a></h2></li>"
            << QStringList{"https://one.example/", "https://two.example/p?a=1&b=2"};
        // The address shown as text in the paragraph is no result of its own and must not be taken
        // a second time.
        QTest::newRow("link before the heading's end")
            << "Mojeek" << "<li><h2><a href=\"https://one.example/\">One</a></h2><p>https://one.example/</p></li>"
                           "<li><h2><a href=\"https://two.example/\">Two</a></h2></li>"
            << QStringList{"https://one.example/", "https://two.example/"};
    }
    void shippedDefinitions()
    {
        QFETCH(QString, engine);
        QFETCH(QString, page);
        QFETCH(QStringList, urls);
        ResultPageDef def;
        // The path is joined at compile time from the source folder, so the test reads the
        // repository's own data file.
        const ResultPageDefs::Result read
            = ResultPageDefs::read(QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/pos.dat"), engine, false, def,
                                   ResultPageDefs::Reader::Optimizer);
        // Without its block def would keep its default values, and the comparison below would fail
        // for the wrong reason.
        QVERIFY(read.blockFound);
        QCOMPARE(ResultHarvester::harvest(page, def, false).urls, urls);
    }

    void requestUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trailing slash") << "http://a.example/dir/" << "http://a.example/dir";
        // The full stop is dropped before the slash and each once: here the slash alone goes,
        // while "x/." in the next row loses both and becomes "x".
        QTest::newRow("slash uncovers a full stop") << "http://a.example/x./" << "http://a.example/x.";
        QTest::newRow("full stop then slash") << "http://a.example/x/." << "http://a.example/x";
        QTest::newRow("line feed") << "http://a.example/p\n" << "http://a.example/p";
        QTest::newRow("plain") << "http://a.example/p.html" << "http://a.example/p.html";
    }
    void requestUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(ResultHarvester::requestUrl(url), expected);
    }
};

QTEST_APPLESS_MAIN(TestResultHarvester)
#include "testresultharvester.moc"
