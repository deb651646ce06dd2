/*
 * Checks how a link's text becomes a full address and a kind, and whether an address belongs to
 * the site being checked. Both tests are table-driven: a _data slot fills the rows and the slot of
 * the same name runs once per row. The first passes the page, an optional base and the raw value
 * to resolve() and compares kind and address; the second holds addresses against one fixed start
 * page. Nothing is fetched, so the host names need not exist.
 */
#include "linkcheck/linkresolver.h"

#include <QTest>

// Lets Kind travel through QVariant, which the test table's columns and QFETCH rely on. It has to
// stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(LinkResolver::Kind)

class TestLinkResolver final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolve_data();
    void resolve();
    void internal_data();
    void internal();
};

void TestLinkResolver::resolve_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("value");
    QTest::addColumn<LinkResolver::Kind>("kind");
    QTest::addColumn<QString>("url");

    using K = LinkResolver::Kind;
    // The last segment is the file, so relative values start from /d/ here and from /a/b/ in the
    // deeper page below.
    const QString p = QStringLiteral("http://s.test/d/p.html");
    const QString deep = QStringLiteral("http://s.test/a/b/p.html");
    QTest::newRow("same folder") << p << "" << "x.html" << K::Web << "http://s.test/d/x.html";
    QTest::newRow("root relative") << p << "" << "/x.html" << K::Web << "http://s.test/x.html";
    QTest::newRow("parent folder") << deep << "" << "../x.html" << K::Web << "http://s.test/a/x.html";
    QTest::newRow("two parents") << deep << "" << "../../x.html" << K::Web << "http://s.test/x.html";
    // Climbing from /a/b/ reaches the root after two steps; the third .. is dropped rather than
    // kept in the address.
    QTest::newRow("above the root") << deep << "" << "../../../x.html" << K::Web << "http://s.test/x.html";
    QTest::newRow("page without path") << "http://s.test" << "" << "x.html" << K::Web << "http://s.test/x.html";
    QTest::newRow("host root is one page") << p << "" << "http://s.test" << K::Web << "http://s.test/";
    // What follows the colon is not a valid port number, so this cannot be parsed as a URL. The
    // result must still carry the text as written, and not an empty address.
    QTest::newRow("an address no browser opens keeps its text")
        << p << "" << "http://s.test:80.evil.org/" << K::Web << "http://s.test:80.evil.org/";
    QTest::newRow("absolute kept") << p << "" << "http://other.test/y/z.html" << K::Web
                                   << "http://other.test/y/z.html";
    // Scheme and host are lowered because their case has no meaning; the path keeps its capital Z,
    // since servers may tell the two apart.
    QTest::newRow("capital scheme") << p << "" << "HTTP://Other.test/Z.html" << K::Web << "http://other.test/Z.html";
    QTest::newRow("https kept") << p << "" << "https://s.test/q.html" << K::Web << "https://s.test/q.html";
    QTest::newRow("https page, relative") << "https://s.test/d/p.html" << "" << "x.html" << K::Web
                                          << "https://s.test/d/x.html";
    QTest::newRow("scheme relative") << "https://s.test/d/p.html" << "" << "//cdn.test/i.png" << K::Web
                                     << "https://cdn.test/i.png";
    // A value that is just a query keeps the page's file name, unlike x.html, which replaces it.
    QTest::newRow("query only") << p << "" << "?page=2" << K::Web << "http://s.test/d/p.html?page=2";
    QTest::newRow("full URL inside a query") << p << "" << "go.cgi?to=http://x.test/" << K::Web
                                             << "http://s.test/d/go.cgi?to=http://x.test/";
    QTest::newRow("fragment dropped") << p << "" << "x.html#part" << K::Web << "http://s.test/d/x.html";
    QTest::newRow("fragment alone") << p << "" << "#top" << K::SamePage << "http://s.test/d/p.html";
    QTest::newRow("empty value") << p << "" << "" << K::SamePage << "http://s.test/d/p.html";
    // The fragment is dropped before the comparison with the page, so p.html#x becomes the page's
    // own address and counts as SamePage, not Web.
    QTest::newRow("the page itself with a fragment") << p << "" << "p.html#x" << K::SamePage
                                                     << "http://s.test/d/p.html";
    QTest::newRow("blanks around") << p << "" << "  x.html \n" << K::Web << "http://s.test/d/x.html";
    QTest::newRow("blank inside") << p << "" << "my page.html" << K::Web << "http://s.test/d/my%20page.html";
    // From /d/ the path goes to a, then b, back out of b, then to c.html, which leaves
    // /d/a/c.html.
    QTest::newRow("dot segments") << p << "" << "./a/./b/../c.html" << K::Web << "http://s.test/d/a/c.html";
    QTest::newRow("base folder") << p << "http://s.test/b/" << "a.html" << K::Web << "http://s.test/b/a.html";
    // A base that names a file counts by its folder: index.html is cut off, and the result equals
    // that of the base /b/ above.
    QTest::newRow("base file") << p << "http://s.test/b/index.html" << "a.html" << K::Web
                               << "http://s.test/b/a.html";
    QTest::newRow("base other host") << p << "http://cdn.test/x/" << "../a.html" << K::Web
                                     << "http://cdn.test/a.html";
    QTest::newRow("base, absolute value") << p << "http://cdn.test/x/" << "https://t.test/" << K::Web
                                          << "https://t.test/";
    QTest::newRow("mailto") << p << "" << "mailto:me@s.test" << K::Mail << "mailto:me@s.test";
    // The kind is found without regard to case, but the address keeps its capitals, because values
    // that are not Web come back as written.
    QTest::newRow("MAILTO") << p << "" << "MAILTO:me@s.test" << K::Mail << "MAILTO:me@s.test";
    QTest::newRow("javascript") << p << "" << "javascript:void(0)" << K::Other << "javascript:void(0)";
    QTest::newRow("tel") << p << "" << "tel:+4412345" << K::Other << "tel:+4412345";
    QTest::newRow("data") << p << "" << "data:image/png;base64,AAAA" << K::Other << "data:image/png;base64,AAAA";
    QTest::newRow("ftp") << p << "" << "ftp://s.test/f.zip" << K::Other << "ftp://s.test/f.zip";
}

void TestLinkResolver::resolve()
{
    QFETCH(QString, page);
    QFETCH(QString, base);
    QFETCH(QString, value);
    QFETCH(LinkResolver::Kind, kind);
    QFETCH(QString, url);

    const LinkResolver::Result result = LinkResolver::resolve(QUrl(page), base.isEmpty() ? QUrl() : QUrl(base), value);
    QCOMPARE(result.kind, kind);
    QCOMPARE(result.url, url);
}

void TestLinkResolver::internal_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("internal");

    QTest::newRow("same host") << "http://example.com/a/b.html" << true;
    QTest::newRow("host in capitals") << "http://EXAMPLE.com/" << true;
    // Port 80 is the default for http, so writing it out names the same server, while 8080 below
    // is another one.
    QTest::newRow("explicit default port") << "http://example.com:80/x" << true;
    QTest::newRow("longer host") << "http://example.com.evil.org/" << false;
    QTest::newRow("sub-domain") << "http://www.example.com/" << false;
    QTest::newRow("other port") << "http://example.com:8080/" << false;
    QTest::newRow("other scheme") << "https://example.com/" << false;
    // Text before the @ is a user name, so the host here is evil.org.
    QTest::newRow("user part") << "http://example.com@evil.org/" << false;
}

void TestLinkResolver::internal()
{
    QFETCH(QString, address);
    QFETCH(bool, internal);
    QCOMPARE(LinkResolver::isInternal(QUrl(address), QUrl(QStringLiteral("http://example.com/start.html"))), internal);
}

QTEST_GUILESS_MAIN(TestLinkResolver)
#include "testlinkresolver.moc"
