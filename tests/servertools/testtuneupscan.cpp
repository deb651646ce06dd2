// Finding a page's images and resolving their addresses.

#include "servertools/tuneupscan.h"

#include <QTest>

// Feeds page text and addresses to TuneUpScan's two functions, findImages and resolve, and
// compares the results exactly. Both are called on the class with plain strings, so no server,
// file or window takes part. Each _data slot builds the rows, and the slot of the same name runs
// once for each of them.
class TestTuneUpScan final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsImages_data();
    void findsImages();
    void boundsTheImages();
    void resolves_data();
    void resolves();
};

void TestTuneUpScan::findsImages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("images");

    QTest::newRow("double quotes") << "<p><img src=\"a.gif\" width=1></p>" << QStringList{"a.gif"};
    QTest::newRow("single quotes") << "<img src='/img/a.gif'>" << QStringList{"/img/a.gif"};
    QTest::newRow("capitals") << "<IMG SRC=\"B.GIF\">" << QStringList{"B.GIF"};
    // Duplicates are kept: the list follows the page, and it is the run that gives a file named
    // twice a single row, as the tab's test of large pages shows.
    QTest::newRow("in order, twice") << "<img src=\"x.gif\"><img src=\"y.gif\"><img src=\"x.gif\">"
                                     << QStringList{"x.gif", "y.gif", "x.gif"};
    QTest::newRow("other first attribute") << "<img alt=\"a\" src=\"a.gif\">" << QStringList{"a.gif"};
    QTest::newRow("two blanks") << "<img  src=\"a.gif\">" << QStringList{"a.gif"};
    QTest::newRow("as the documentation site writes it")
        << "<img alt=\"../_images/turtle-star.png\" class=\"align-center\" src=\"../_images/turtle-star.png\" />"
        << QStringList{"../_images/turtle-star.png"};
    QTest::newRow("lines and blanks around =") << "<IMG\n  width=3\n  Src = 'a.gif'\n>" << QStringList{"a.gif"};
    QTest::newRow("> inside a quoted value") << "<img alt=\"a > b\" src=\"a.gif\">" << QStringList{"a.gif"};
    // A plain search for src= would find no.gif first; the tag has to be read attribute by
    // attribute, with quoted values skipped whole.
    QTest::newRow("src named in another value") << "<img alt='src=\"no.gif\"' src=\"a.gif\">" << QStringList{"a.gif"};
    QTest::newRow("the first src counts") << "<img src=\"a.gif\" src=\"b.gif\">" << QStringList{"a.gif"};
    QTest::newRow("self-closing") << "<img src=\"a.gif\"/><img/src=\"b.gif\">" << QStringList{"a.gif", "b.gif"};
    QTest::newRow("in a comment") << "<!-- <img src=\"old.gif\"> --><img src=\"a.gif\">" << QStringList{"a.gif"};
    QTest::newRow("no src") << "<img alt=\"x\" data-src=\"lazy.gif\"><img src=\"\">" << QStringList{};
    QTest::newRow("other tags") << "<image src=\"a.gif\"><imgx src=\"b.gif\"><p src=\"c.gif\">" << QStringList{};
    QTest::newRow("unquoted") << "<img src=a.gif width=2><img src=\"b.gif\">" << QStringList{"a.gif", "b.gif"};
    QTest::newRow("unquoted self-closing") << "<img src=a.gif/>" << QStringList{"a.gif"};
    // The quote is not closed, so the value ends at the next blank and not at the end of the tag.
    QTest::newRow("one quote") << "<img src=\"a.gif width=2>" << QStringList{"a.gif"};
    QTest::newRow("unclosed tag") << "<img src=\"a.gif\"><img src=\"b.gif\"" << QStringList{"a.gif"};
    QTest::newRow("no images") << "<html><body>text</body></html>" << QStringList{};
}

void TestTuneUpScan::findsImages()
{
    QFETCH(QString, page);
    QFETCH(QStringList, images);
    QCOMPARE(TuneUpScan::findImages(page), images);
}

void TestTuneUpScan::boundsTheImages()
{
    QString page;
    // 500 images more than the limit. The last one kept is number MAX_IMAGES - 1, counting from 0,
    // so it is the surplus at the end that is dropped.
    for (int i = 0; i < TuneUpScan::MAX_IMAGES + 500; ++i)
        page += QStringLiteral("<img src=\"%1.gif\">").arg(i);
    const QStringList images = TuneUpScan::findImages(page);
    QCOMPARE(images.size(), TuneUpScan::MAX_IMAGES);
    QCOMPARE(images.last(), QStringLiteral("%1.gif").arg(TuneUpScan::MAX_IMAGES - 1));
}

// An empty url means the address is not one to fetch: that goes for schemes other than http and
// https and for an empty address, which does not stand for the page itself.
void TestTuneUpScan::resolves_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("url");

    const QString page = QStringLiteral("http://host/dir/page.html");
    QTest::newRow("beside the page") << page << "logo.gif" << "http://host/dir/logo.gif";
    QTest::newRow("from the root") << page << "/img/a.gif" << "http://host/img/a.gif";
    QTest::newRow("parent folder") << page << "../b.gif" << "http://host/b.gif";
    QTest::newRow("deeper parent folder") << "http://host/a/b/page.html" << "../c.gif" << "http://host/a/c.gif";
    QTest::newRow("page without path") << "http://host" << "a.gif" << "http://host/a.gif";
    // Without a slash at the end, dir is taken as a file name and replaced, as page.html is in the
    // rows above.
    QTest::newRow("folder without slash") << "http://host/dir" << "a.gif" << "http://host/a.gif";
    QTest::newRow("absolute in capitals") << page << "HTTP://Other/X.GIF" << "http://other/X.GIF";
    QTest::newRow("https") << page << "https://cdn/x.png" << "https://cdn/x.png";
    QTest::newRow("scheme-relative") << page << "//cdn/x.png" << "http://cdn/x.png";
    // The slashes after ? belong to the query; taking the last of them as the folder's end would
    // put i.gif behind /b/.
    QTest::newRow("query with slashes") << "http://host/p.php?a=/b/c" << "i.gif" << "http://host/i.gif";
    QTest::newRow("entity ampersand") << page << "i.php?a=1&amp;b=2" << "http://host/dir/i.php?a=1&b=2";
    QTest::newRow("port kept") << "http://127.0.0.1:8080/x/" << "i.gif" << "http://127.0.0.1:8080/x/i.gif";
    QTest::newRow("data") << page << "data:image/gif;base64,R0lG" << "";
    QTest::newRow("javascript") << page << "javascript:alert(1)" << "";
    QTest::newRow("ftp") << page << "ftp://host/a.gif" << "";
    QTest::newRow("file") << page << "file:///etc/passwd" << "";
    QTest::newRow("empty") << page << "" << "";
}

void TestTuneUpScan::resolves()
{
    QFETCH(QString, page);
    QFETCH(QString, address);
    QFETCH(QString, url);
    QCOMPARE(TuneUpScan::resolve(page, address), url);
}

// A core application without a GUI is enough for work on strings.
QTEST_GUILESS_MAIN(TestTuneUpScan)
#include "testtuneupscan.moc"
