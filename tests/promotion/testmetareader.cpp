/*
 * Feeds small HTML pages to MetaReader::read and compares the keyword counts and the description
 * it finds, then checks how counts are sorted and how line ends are made CR LF. The page cases are
 * rows of a data table; each row is one run of the test function, with a page, the expected
 * keyword list and the expected description. Lists are compared in order, so the rows also fix the
 * order in which words come out: by first appearance, not by count.
 */
#include "promotion/metareader.h"

#include <QTest>

// A data table stores its columns by meta type, so the list type is declared to Qt before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(QList<KeywordCount>)

namespace {

// Keeps the order and the counts exactly as given, since QCOMPARE on two lists is sensitive to
// order. The words are decoded as UTF-8, which lets the rows write signs such as the pound sign as
// escapes.
QList<KeywordCount> words(std::initializer_list<std::pair<const char *, int>> list)
{
    QList<KeywordCount> out;
    for (const auto &[word, count] : list)
        out.append({QString::fromUtf8(word), count});
    return out;
}

} // namespace

class TestMetaReader final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsKeywordsAndDescription_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QList<KeywordCount>>("keywords");
        QTest::addColumn<QString>("description"); // "(none)" when no tag was found

        const QString none = QStringLiteral("(none)");
        QTest::newRow("usual form")
            << QStringLiteral("<html><head>\r\n<meta name=\"keywords\" content=\"seo, tools\">\r\n"
                              "<meta name=\"description\" content=\"Our tools.\">\r\n</head>")
            << words({{"seo", 1}, {"tools", 1}}) << QStringLiteral("Our tools.");
        // Tag and attribute names match in any case, and the words are lowered: "SEO Tools" gives
        // seo and tools.
        QTest::newRow("capitals")
            << QStringLiteral("<HEAD><META NAME=\"KEYWORDS\" CONTENT=\"SEO Tools\"></HEAD>")
            << words({{"seo", 1}, {"tools", 1}}) << none;
        QTest::newRow("name in single quotes")
            << QStringLiteral("<meta name='keywords' content=\"web\"><meta name='Description' content=\"D\">")
            << words({{"web", 1}}) << QStringLiteral("D");
        // Quoting differs by attribute: a name may stand in single quotes, but a content value in
        // single quotes is not read, so both results stay empty.
        QTest::newRow("content in single quotes")
            << QStringLiteral("<meta name=\"keywords\" content='web'><meta name=\"description\" content='D'>")
            << QList<KeywordCount>() << none;
        // The equals sign must touch both the word content and the opening quote; a blank on
        // either side leaves the value unread.
        QTest::newRow("blanks around the equals sign")
            << QStringLiteral("<meta name=\"keywords\" content = \"web\"><meta name=\"keywords\" content =\"x\">")
            << QList<KeywordCount>() << none;
        // Comma, semicolon, hyphen and blank all split words. The value breaks into seo, seo, web,
        // design, web, which gives seo 2, web 2, design 1 in order of first appearance.
        QTest::newRow("separators and repeats")
            << QStringLiteral("<meta name=\"keywords\" content=\"SEO, seo; Web-design web\">")
            << words({{"seo", 2}, {"web", 2}, {"design", 1}}) << none;
        QTest::newRow("exclamation mark and pound sign stay")
            << QStringLiteral("<meta name=\"keywords\" content=\"wow! \u00A35 \u00ABquoted\u00BB caf\u00E9\">")
            << words({{"wow!", 1}, {"\u00A35", 1}, {"quoted", 1}, {"caf\u00E9", 1}}) << none;
        QTest::newRow("letters of other scripts stay words")
            << QStringLiteral("<meta name=\"keywords\" content=\"\u043F\u043E\u0438\u0441\u043A, \u6587\u5B57\">")
            << words({{"\u043F\u043E\u0438\u0441\u043A", 1}, {"\u6587\u5B57", 1}}) << none;
        // Keywords add up over tags while the description is replaced: "a b" and then "b c" give a
        // 1, b 2, c 1.
        QTest::newRow("two keywords tags add up, the last description wins")
            << QStringLiteral("<meta name=\"keywords\" content=\"a b\">\r\n<meta name=\"description\" content=\"first\">\r\n"
                              "<meta name=\"keywords\" content=\"b c\">\r\n<meta name=\"description\" content=\"second\">")
            << words({{"a", 1}, {"b", 2}, {"c", 1}}) << QStringLiteral("second");
        QTest::newRow("no META tags") << QStringLiteral("<html><head><title>x</title></head></html>")
                                      << QList<KeywordCount>() << none;
        QTest::newRow("a value over several lines")
            << QStringLiteral("<meta name=\"keywords\" content=\"seo,\r\n\tweb\r\n  design\">")
            << words({{"seo", 1}, {"web", 1}, {"design", 1}}) << none;
        QTest::newRow("tag at the very start") << QStringLiteral("<meta name=\"keywords\" content=\"first\">")
                                               << words({{"first", 1}}) << none;
        QTest::newRow("a title attribute names no description")
            << QStringLiteral("<meta name=\"keywords\" title=\"description\" content=\"both ways\">")
            << words({{"both", 1}, {"ways", 1}}) << none;
        // The word keywords inside a value does not make a tag a keywords tag; only its naming
        // attribute decides.
        QTest::newRow("'keywords' quoted inside a description")
            << QStringLiteral("<meta name=\"description\" content=\"Find the 'keywords' you need\">")
            << QList<KeywordCount>() << QStringLiteral("Find the 'keywords' you need");
        // The naming attribute may be unquoted, and http-equiv names a tag as well as name does.
        QTest::newRow("names in any case and quoting")
            << QStringLiteral("<META NAME=KEYWORDS content=\"a\"><meta http-equiv='Keywords' content=\"b\">")
            << words({{"a", 1}, {"b", 1}}) << none;
        // The first ">" ends the tag even inside quotes. The description's value is therefore cut
        // before its closing quote and dropped, and the inner meta is not read as a tag of its
        // own.
        QTest::newRow("a meta inside another tag's value is no tag")
            << QStringLiteral("<meta name=\"description\" content=\"<meta name=keywords content=&quot;x&quot;>\">")
            << QList<KeywordCount>() << none;
        // The second tag has no ">" and is left out, while the complete tag before it still
        // counts.
        QTest::newRow("a meta without an end")
            << QStringLiteral("<meta name=\"keywords\" content=\"a\"><meta name=\"keywords\" content=\"b\"")
            << words({{"a", 1}}) << none;
        QTest::newRow("no closing quote inside the tag")
            << QStringLiteral("<meta name=\"keywords\" content=\"a > b\">") << QList<KeywordCount>() << none;
    }

    void readsKeywordsAndDescription()
    {
        QFETCH(QString, page);
        QFETCH(QList<KeywordCount>, keywords);
        QFETCH(QString, description);
        const MetaReading reading = MetaReader::read(page);
        QCOMPARE(reading.keywords, keywords);
        // The description is optional, so a missing one is turned into the table's "(none)"; an
        // empty description would not match that text.
        QCOMPARE(reading.description.value_or(QStringLiteral("(none)")), description);
    }

    // Only the last name and content belong to a readable tag, so the answer is one word. The time
    // is not asserted; a slow reader shows itself by how long the test runs.
    void manyOpenTagsAreReadInOnePass()
    {
        // 1.2 MB of "<meta" without their ">" and one ">" at the end: every
        // tag reaching to that end took ten minutes when read tag by tag.
        QString page;
        for (int i = 0; i < 200000; ++i)
            page += QStringLiteral("<meta ");
        page += QStringLiteral("name=\"keywords\" content=\"last\">");
        const MetaReading reading = MetaReader::read(page);
        QCOMPARE(reading.keywords, (QList<KeywordCount>{{QStringLiteral("last"), 1}}));
    }

    void countsSortAsNumbers()
    {
        // Sorting the counts as text would put 9 before 12 and 12 before 100. The two words with
        // count 2 keep their input order, which an alphabetical tie-break would reverse.
        const QList<KeywordCount> sorted =
            MetaReader::byCount(words({{"nine", 9}, {"twelve", 12}, {"two", 2}, {"also-two", 2}, {"hundred", 100}}));
        QCOMPARE(sorted, words({{"hundred", 100}, {"twelve", 12}, {"nine", 9}, {"two", 2}, {"also-two", 2}}));
    }

    void lineFeedsGetCarriageReturns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lone LF") << QStringLiteral("a\nb\n") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("CR LF stays") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nb");
        QTest::newRow("lone CR stays") << QStringLiteral("a\rb") << QStringLiteral("a\rb");
        QTest::newRow("LF first") << QStringLiteral("\nx") << QStringLiteral("\r\nx");
        // Three line breaks go in and three come out: the first and last LF get a CR, the middle
        // one already has its own and must not get a second.
        QTest::newRow("mixed") << QStringLiteral("a\n\r\n\n") << QStringLiteral("a\r\n\r\n\r\n");
    }

    void lineFeedsGetCarriageReturns()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(MetaReader::withCrLf(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestMetaReader)
#include "testmetareader.moc"
