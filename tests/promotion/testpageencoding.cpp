#include "promotion/pageencoding.h"

#include <QTest>

// The Generator reads a page once and writes its copies in the page's own
// encoding: what it reads must be the page's characters, and a copy of an
// unchanged text must be the page's bytes.
class TestPageEncoding final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsAndWritesThePagesEncoding_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("text");

        QTest::newRow("utf-8") << QByteArray("<p>caf\xC3\xA9</p>") << QStringLiteral("<p>café</p>");
        QTest::newRow("utf-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF<p>\xC3\xBC</p>")
                                                      << QStringLiteral("<p>ü</p>");
        QTest::newRow("windows-1252") << QByteArray("<p>caf\xE9</p>") << QStringLiteral("<p>café</p>");
        QTest::newRow("declares utf-16, sent as utf-8")
            << QByteArray("<meta charset=\"utf-16\"><p>caf\xC3\xA9</p>")
            << QStringLiteral("<meta charset=\"utf-16\"><p>café</p>");
        QTest::newRow("declares UTF-32, sent as ascii")
            << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-32\"><p>plain</p>")
            << QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-32\"><p>plain</p>");
    }

    void readsAndWritesThePagesEncoding()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, text);
        PageEncoding encoding;
        QCOMPARE(PageEncoding::decode(page, &encoding), text);
        QCOMPARE(encoding.encode(text), page);
    }
};

QTEST_GUILESS_MAIN(TestPageEncoding)
#include "testpageencoding.moc"
