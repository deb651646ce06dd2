/*
 * Checks the scanner that pulls links, images, the presence of a title and the base address out of
 * a page's HTML, and the entity decoder for attribute values. The scan rows are small pages that
 * each pin one rule of tag reading, most of them about sloppy markup. The large pages repeat one
 * awkward piece up to about a megabyte and check the result at that size. Values come back decoded
 * but not resolved: no page address is passed in, and blanks around a value survive.
 */
#include "linkcheck/pagescanner.h"

#include <QTest>

class TestPageScanner final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scan_data();
    void scan();
    void entities_data();
    void entities();
    void largePagesOfOneShape_data();
    void largePagesOfOneShape();
};

void TestPageScanner::scan_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<bool>("hasTitle");
    QTest::addColumn<QString>("base");

    QTest::newRow("plain") << "<html><head><title>T</title></head><body><a href=\"a.html\">A</a>"
                              "<img src=\"i.png\"></body></html>"
                           << QStringList{"a.html"} << QStringList{"i.png"} << true << "";
    QTest::newRow("capitals") << "<HTML><TITLE>T</TITLE><A HREF=\"A.HTML\">x</A><IMG SRC=\"I.PNG\">"
                              << QStringList{"A.HTML"} << QStringList{"I.PNG"} << true << "";
    // The tag starts at index 0, so a search that needs a character before the < would miss it.
    QTest::newRow("first character of the page") << "<a href=\"a.html\">x</a>" << QStringList{"a.html"}
                                                  << QStringList{} << false << "";
    QTest::newRow("single quotes and none") << "<a href='s.html'>1</a><a href=n.html>2</a><img src=i.gif alt=x>"
                                               "<a href=\"d.html\">3</a>"
                                            << QStringList{"s.html", "n.html", "d.html"} << QStringList{"i.gif"}
                                            << false << "";
    QTest::newRow("attribute before, blanks around =")
        << "<a class=\"nav\" href = \"b.html\">x</a><img\n alt='' width=3 src =\"c.png\"/>"
        << QStringList{"b.html"} << QStringList{"c.png"} << false << "";
    // The first href wins whatever its case, and the second is ignored.
    QTest::newRow("first of two attributes") << "<a href=\"one.html\" HREF=\"two.html\">" << QStringList{"one.html"}
                                             << QStringList{} << false << "";
    // The letter a must be the whole tag name: abbr does not count as a link, and neither does
    // area, even with an href.
    QTest::newRow("anchors without href") << "<a name=\"top\"></a><abbr title=\"x\">y</abbr><area href=\"m.html\">"
                                          << QStringList{} << QStringList{} << false << "";
    QTest::newRow("quote characters inside other quotes")
        << "<a href=\"it's.html\">1</a><a href='say\"hi\".html'>2</a>" << QStringList{"it's.html", "say\"hi\".html"}
        << QStringList{} << false << "";
    // Decoding happens inside the scan: &amp; turns into & and &#47;, the code for a slash, into
    // /.
    QTest::newRow("entities decoded") << "<a href=\"q?a=1&amp;b=2\">x</a><img src=\"a&#47;b.png\">"
                                      << QStringList{"q?a=1&b=2"} << QStringList{"a/b.png"} << false << "";
    QTest::newRow("comments and scripts hold no tags")
        << "<!-- <a href=\"c.html\"> --><script>var s = '<a href=\"s.html\">';</script>"
           "<style>/* <img src=\"x.png\"> */</style><a href=\"real.html\">"
        << QStringList{"real.html"} << QStringList{} << false << "";
    // With an end tag present, everything up to it is text, so t.html is no link. The row without
    // an end tag below is the opposite case.
    QTest::newRow("title text holds no tags") << "<title>A <a href=\"t.html\"> title</title><a href=\"b.html\">"
                                              << QStringList{"b.html"} << QStringList{} << true << "";
    QTest::newRow("empty title counts") << "<title></title>" << QStringList{} << QStringList{} << true << "";
    // Without </title> the page counts as having no title, and scanning goes on right behind the
    // opening tag, so the link after it is still found.
    QTest::newRow("title without end tag") << "<title>Unfinished <a href=\"a.html\">x</a>" << QStringList{"a.html"}
                                           << QStringList{} << false << "";
    // As in a browser, an open quote runs to the next quote of its kind.
    QTest::newRow("quote runs to the next quote") << "<a href=\"a.html>x</a><a href=\"b.html\">y</a>"
                                                  << QStringList{"a.html>x</a><a href="} << QStringList{} << false
                                                  << "";
    // A quote or a tag that never closes runs to the end of the page.
    QTest::newRow("quote that never closes") << "<a href=ok.html>y</a><a href=\"broken.html>x</a><a href=n.html>"
                                             << QStringList{"ok.html"} << QStringList{} << false << "";
    QTest::newRow("single quote that never closes") << "<img src=a.png><img src='b.png><a href=n.html>"
                                                    << QStringList{} << QStringList{"a.png"} << false << "";
    // The src is complete, but the tag has no closing > before the page ends, so the image is not
    // reported.
    QTest::newRow("tag without >") << "<a href=\"ok.html\">y</a><img src=\"last.png\"" << QStringList{"ok.html"}
                                   << QStringList{} << false << "";
    // A < followed by a blank or a digit is plain text and must not swallow the real tag behind
    // it.
    QTest::newRow("not a tag") << "a < b and 3<4 <a href=x.html>" << QStringList{"x.html"} << QStringList{} << false
                               << "";
    QTest::newRow("longer tag names") << "<abbr href=\"no.html\"><image src=\"no.png\"><imgx src=\"no2.png\">"
                                      << QStringList{} << QStringList{} << false << "";
    // The first base that has an href settles the address. A later one does not replace it, while
    // a base with just a target, as in the next row, is passed over.
    QTest::newRow("base href with a target")
        << "<head><base href=\"http://s.test/d/\" target=\"_blank\"><base href=\"http://later.test/\"></head>"
           "<a href=\"x.html\">"
        << QStringList{"x.html"} << QStringList{} << false << "http://s.test/d/";
    QTest::newRow("base without href, then one with")
        << "<base target=\"_top\"><base href='/root/'>" << QStringList{} << QStringList{} << false << "/root/";
    // An href without a value still counts as a link with empty text, and blanks around a src are
    // kept.
    QTest::newRow("empty and blank values") << "<a href=\"\">e</a><a href>n</a><img src=\" p.png \">"
                                            << QStringList{"", ""} << QStringList{" p.png "} << false << "";
}

void TestPageScanner::scan()
{
    QFETCH(QString, html);
    QFETCH(QStringList, links);
    QFETCH(QStringList, images);
    QFETCH(bool, hasTitle);
    QFETCH(QString, base);

    const PageLinks page = PageScanner::scan(html);
    QCOMPARE(page.links, links);
    QCOMPARE(page.images, images);
    QCOMPARE(page.hasTitle, hasTitle);
    QCOMPARE(page.baseHref, base);
}

void TestPageScanner::entities_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("none") << "a.html" << "a.html";
    QTest::newRow("named") << "&lt;&gt;&quot;&apos;&amp;" << "<>\"'&";
    // 65, hex 42 and hex 43 are A, B and C. The last one shows that a capital X works and that a
    // numeric code needs no semicolon.
    QTest::newRow("decimal and hex") << "&#65;&#x42;&#X43" << "ABC";
    QTest::newRow("unknown name stays") << "a&copy;b&zz;" << "a&copy;b&zz;";
    // The name runs on to ampb, which is unknown, so the text stays. In the next row amp stands at
    // the end of the value and is decoded even without its semicolon.
    QTest::newRow("amp without ; before a name") << "?a=1&ampb=2" << "?a=1&ampb=2";
    QTest::newRow("amp without ; at the end") << "x&amp" << "x&";
    // Zero and anything above 10FFFF hex, the last Unicode code point, become the replacement
    // character, one for each entity.
    QTest::newRow("invalid code") << "&#0;&#x110000;" << QString(2, QChar(0xFFFD));
    // An ampersand with no name or no digits behind it is ordinary text and stays as it is.
    QTest::newRow("lone ampersand") << "a & b &#; &#x;" << "a & b &#; &#x;";
}

void TestPageScanner::entities()
{
    QFETCH(QString, value);
    QFETCH(QString, decoded);
    QCOMPARE(PageScanner::decodeEntities(value), decoded);
}

// Pages of about a megabyte made of one piece over and over: tags that
// never close, quotes that never close, end tags that never come. Each
// gives its result (the time they take is measured by the scan bench).
void TestPageScanner::largePagesOfOneShape_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("links");   // how many links found
    QTest::addColumn<QString>("last"); // the last of them
    QTest::addColumn<bool>("hasTitle");

    QTest::newRow("<a <a <a") << "<a href=first.html>" << "<a " << "" << 1 << "first.html" << false;
    // The single > at the end closes one huge tag in which the repeated pieces are mere attributes
    // without an href, so the one link is the tag after it.
    QTest::newRow("<a <a <a, then >") << "" << "<a " << "><a href=after.html>" << 1 << "after.html" << false;
    QTest::newRow("unclosed quote first") << "<a href=\"open.html>" << "<a href=x.html>" << "" << 0 << "" << false;
    // Each quote is closed by that of the next piece, but no > ever follows, so not one tag is
    // complete.
    QTest::newRow("quotes that pair, none closed") << "" << "<a x=\"" << "" << 0 << "" << false;
    // As with the small page above, a missing end tag hides nothing: the link behind all the
    // repeats is still found, and the title does not count.
    QTest::newRow("<title> without end") << "" << "<title>" << "<a href=z.html>" << 1 << "z.html" << false;
    QTest::newRow("<script> without end") << "" << "<script>" << "<a href=z.html>" << 1 << "z.html" << false;
    QTest::newRow("<style> and <textarea> without end") << "" << "<style><textarea>" << "<a href=z.html>" << 1
                                                         << "z.html" << false;
    QTest::newRow("end tags of other names in a script") << "<script>" << "</x" << "</script><a href=ok.html>" << 1
                                                         << "ok.html" << false;
    // The repeated </titl is only the beginning of the end tag. The text must be read up to the
    // full </title>, after which the title counts and the link is found.
    QTest::newRow("title with end tag far away") << "<title>" << "</titl" << "</title><a href=t.html>" << 1
                                                 << "t.html" << true;
    // Unlike a title or script without an end, an open comment hides the rest of the page, so
    // a.html stays the only link.
    QTest::newRow("comment that never ends") << "<a href=a.html><!--" << "<a href=b.html>" << "" << 1 << "a.html"
                                             << false;
    QTest::newRow("declarations") << "" << "<!x" << "><a href=d.html>" << 1 << "d.html" << false;
    // A count of -1 stands for one link per repeat. The piece has 18 characters, so 1048576 / 18
    // gives 58254 links.
    QTest::newRow("many links") << "" << "<a href=same.html>" << "" << -1 << "same.html" << false;
    QTest::newRow("one tag, many attributes") << "<a" << " a=1" << " href=h.html>" << 1 << "h.html" << false;
    // The href is one value of about a megabyte. The empty last column means its text is not
    // compared, just that it makes one link.
    QTest::newRow("entities without end") << "<a href=\"" << "&#1234567890" << "\">" << 1 << "" << false;
}

void TestPageScanner::largePagesOfOneShape()
{
    QFETCH(QString, prefix);
    QFETCH(QString, piece);
    QFETCH(QString, suffix);
    QFETCH(int, links);
    QFETCH(QString, last);
    QFETCH(bool, hasTitle);

    // The division rounds down, so the repeated part is at most one MiB long, whatever the length
    // of the piece.
    const int repeats = int((1024 * 1024) / piece.size());
    const QString html = prefix + piece.repeated(repeats) + suffix;
    const PageLinks page = PageScanner::scan(html);
    QCOMPARE(page.links.size(), links < 0 ? qsizetype(repeats) : qsizetype(links));
    // last() must not be called on an empty list, and rows with an empty last column leave the
    // text unchecked.
    if (!page.links.isEmpty() && !last.isEmpty())
        QCOMPARE(page.links.last(), last);
    QCOMPARE(page.hasTitle, hasTitle);
}

QTEST_GUILESS_MAIN(TestPageScanner)
#include "testpagescanner.moc"
