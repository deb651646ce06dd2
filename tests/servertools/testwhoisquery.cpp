/*
 * Checks the pure string steps of a Whois lookup without a network: cleaning the typed name,
 * refusing a bad one, building the query bytes and building the registrar's address. The tests are
 * table driven, a _data slot filling the rows that the slot of the same name fetches. The steps
 * are tested apart from each other, so no row depends on the result of another step.
 */
#include "servertools/whoisquery.h"

#include <QTest>

class TestWhoisQuery final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void prefixesAreDropped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("both, any case") << "HtTp://WwW.example.test" << "example.test";
        QTest::newRow("http only") << "http://example.test" << "example.test";
        QTest::newRow("www only") << "www.example.test" << "example.test";
        // What stands before the slash goes too, so the second name is the one that is left.
        QTest::newRow("www after a slash") << "example.test/www.other.test" << "other.test";
        QTest::newRow("path stays") << "http://www.example.test/" << "example.test/";
        QTest::newRow("plain") << "example.test" << "example.test";
        QTest::newRow("https is not http://") << "https://example.test" << "https://example.test";
    }

    void prefixesAreDropped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QCOMPARE(WhoisQuery::stripPrefixes(typed), name);
    }

    void badNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blank") << "   " << true;
        // CRLF ends a query, so a line break inside the name would add a second line to it.
        QTest::newRow("LF") << "example.test\nhelp" << true;
        QTest::newRow("CR") << "example.test\rhelp" << true;
        QTest::newRow("tab") << "example\t.test" << true;
        // Joined from parts, because a plain character literal would end at the NUL when converted
        // to QString.
        QTest::newRow("NUL") << QString(QStringLiteral("example") + QChar(0) + QStringLiteral(".test")) << true;
        QTest::newRow("line separator") << QString(QStringLiteral("a") + QChar::LineSeparator + QStringLiteral("b"))
                                        << true;
        // 256 characters are too many; no row here fixes the longest name that is accepted.
        QTest::newRow("too long") << QString(256, QLatin1Char('a')) << true;
        QTest::newRow("plain") << "example.test" << false;
        QTest::newRow("with a flag") << "-T dn example.test" << false;
        QTest::newRow("letters beyond ASCII") << QStringLiteral("b\u00fccher.test") << false;
    }

    void badNamesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        // The problem is a text, empty for a good name; its wording is left open here.
        QCOMPARE(!WhoisQuery::nameProblem(name).isEmpty(), refused);
    }

    void theQueryIsTheNameAndCrLf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("ascii") << "example.test" << QByteArray("example.test\r\n");
        // Letters beyond ASCII go out in the ASCII form of international domain names, Punycode
        // after "xn--".
        QTest::newRow("international") << QStringLiteral("b\u00fccher.test") << QByteArray("xn--bcher-kva.test\r\n");
    }

    void theQueryIsTheNameAndCrLf()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, query);
        QCOMPARE(WhoisQuery::query(name), query);
    }

    void theRegistrarGetsTheNameEncoded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        const QString page = QStringLiteral("https://registrar.test/check?DomainName=");
        QTest::newRow("plain") << "example.test" << page + "example.test";
        // Unencoded, "&" would start another parameter and "#" would cut the rest off as a
        // fragment.
        QTest::newRow("parameters stay inside")
            << "a.test&Price=0#top" << page + "a.test%26Price%3D0%23top";
        // The letter U+00FC is encoded as its two UTF-8 bytes, C3 BC, and the blank as %20, not as
        // a plus sign.
        QTest::newRow("blanks and letters beyond ASCII") << QStringLiteral("b\u00fc cher") << page + "b%C3%BC%20cher";
    }

    void theRegistrarGetsTheNameEncoded()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QCOMPARE(WhoisQuery::registrarAddress(QStringLiteral("https://registrar.test/check?DomainName="), name),
                 address);
    }
};

QTEST_GUILESS_MAIN(TestWhoisQuery)
#include "testwhoisquery.moc"
