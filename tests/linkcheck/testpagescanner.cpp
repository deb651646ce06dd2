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
    QTest::newRow("first character of the page") << "<a href=\"a.html\">x</a>" << QStringList{"a.html"}
                                                  << QStringList{} << false << "";
    QTest::newRow("single quotes and none") << "<a href='s.html'>1</a><a href=n.html>2</a><img src=i.gif alt=x>"
                                               "<a href=\"d.html\">3</a>"
                                            << QStringList{"s.html", "n.html", "d.html"} << QStringList{"i.gif"}
                                            << false << "";
    QTest::newRow("attribute before, blanks around =")
        << "<a class=\"nav\" href = \"b.html\">x</a><img\n alt='' width=3 src =\"c.png\"/>"
        << QStringList{"b.html"} << QStringList{"c.png"} << false << "";
    QTest::newRow("first of two attributes") << "<a href=\"one.html\" HREF=\"two.html\">" << QStringList{"one.html"}
                                             << QStringList{} << false << "";
    QTest::newRow("anchors without href") << "<a name=\"top\"></a><abbr title=\"x\">y</abbr><area href=\"m.html\">"
                                          << QStringList{} << QStringList{} << false << "";
    QTest::newRow("quote characters inside other quotes")
        << "<a href=\"it's.html\">1</a><a href='say\"hi\".html'>2</a>" << QStringList{"it's.html", "say\"hi\".html"}
        << QStringList{} << false << "";
    QTest::newRow("entities decoded") << "<a href=\"q?a=1&amp;b=2\">x</a><img src=\"a&#47;b.png\">"
                                      << QStringList{"q?a=1&b=2"} << QStringList{"a/b.png"} << false << "";
    QTest::newRow("comments and scripts hold no tags")
        << "<!-- <a href=\"c.html\"> --><script>var s = '<a href=\"s.html\">';</script>"
           "<style>/* <img src=\"x.png\"> */</style><a href=\"real.html\">"
        << QStringList{"real.html"} << QStringList{} << false << "";
    QTest::newRow("title text holds no tags") << "<title>A <a href=\"t.html\"> title</title><a href=\"b.html\">"
                                              << QStringList{"b.html"} << QStringList{} << true << "";
    QTest::newRow("empty title counts") << "<title></title>" << QStringList{} << QStringList{} << true << "";
    QTest::newRow("title without end tag") << "<title>Unfinished <a href=\"a.html\">x</a>" << QStringList{"a.html"}
                                           << QStringList{} << false << "";
    // As in a browser, an open quote runs to the next quote of its kind.
    QTest::newRow("quote runs to the next quote") << "<a href=\"a.html>x</a><a href=\"b.html\">y</a>"
                                                  << QStringList{"a.html>x</a><a href="} << QStringList{} << false
                                                  << "";
    QTest::newRow("quote that never closes") << "<a href=ok.html>y</a><a href=\"broken.html>x</a><a href=n.html>"
                                             << QStringList{"ok.html", "n.html"} << QStringList{} << false << "";
    QTest::newRow("tag without >") << "<a href=\"ok.html\">y</a><img src=\"last.png\"" << QStringList{"ok.html"}
                                   << QStringList{} << false << "";
    QTest::newRow("not a tag") << "a < b and 3<4 <a href=x.html>" << QStringList{"x.html"} << QStringList{} << false
                               << "";
    QTest::newRow("longer tag names") << "<abbr href=\"no.html\"><image src=\"no.png\"><imgx src=\"no2.png\">"
                                      << QStringList{} << QStringList{} << false << "";
    QTest::newRow("base href with a target")
        << "<head><base href=\"http://s.test/d/\" target=\"_blank\"><base href=\"http://later.test/\"></head>"
           "<a href=\"x.html\">"
        << QStringList{"x.html"} << QStringList{} << false << "http://s.test/d/";
    QTest::newRow("base without href, then one with")
        << "<base target=\"_top\"><base href='/root/'>" << QStringList{} << QStringList{} << false << "/root/";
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
    QTest::newRow("decimal and hex") << "&#65;&#x42;&#X43" << "ABC";
    QTest::newRow("unknown name stays") << "a&copy;b&zz;" << "a&copy;b&zz;";
    QTest::newRow("amp without ; before a name") << "?a=1&ampb=2" << "?a=1&ampb=2";
    QTest::newRow("amp without ; at the end") << "x&amp" << "x&";
    QTest::newRow("invalid code") << "&#0;&#x110000;" << QString(2, QChar(0xFFFD));
    QTest::newRow("lone ampersand") << "a & b &#; &#x;" << "a & b &#; &#x;";
}

void TestPageScanner::entities()
{
    QFETCH(QString, value);
    QFETCH(QString, decoded);
    QCOMPARE(PageScanner::decodeEntities(value), decoded);
}

QTEST_GUILESS_MAIN(TestPageScanner)
#include "testpagescanner.moc"
