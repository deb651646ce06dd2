/*
 * Checks the table that counts words per column, with one row for each distinct word. Words are
 * counted into the title, the body or a custom column; after that, rows can be removed, shares
 * computed from the body total and rows sorted by body count. Expected shares are texts with a
 * decimal point, so the tests depend on the default locale that initTestCase sets before the
 * others run. The two helpers fill the body column and read back the row order.
 */
#include "analyzer/wordtable.h"

#include <QLocale>
#include <QTest>

namespace {

// Gives the words in row order, so that a comparison checks the order as well as the content.
QStringList words(const WordTable &table)
{
    QStringList out;
    for (const WordTable::Row &row : table.rows())
        out << row.word;
    return out;
}

void countBody(WordTable &table, const QStringList &words)
{
    for (const QString &w : words)
        table.countBody(w);
}

} // namespace

class TestWordTable final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the other tests. Without it, the shares expected here would
    // fail on a system whose locale writes a decimal comma.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void rowsKeepTheOrderOfFirstMeeting()
    {
        WordTable table;
        table.count(QStringLiteral("title"), WordTable::Title);
        countBody(table, {"b", "title", "a", "b"});
        QCOMPARE(words(table), (QStringList{"title", "b", "a"}));
        QCOMPARE(table.cell(QStringLiteral("title"), WordTable::Title), 1);
        QCOMPARE(table.cell(QStringLiteral("title"), WordTable::Body), 1);
        QCOMPARE(table.cell(QStringLiteral("b"), WordTable::Body), 2);
        QCOMPARE(table.cell(QStringLiteral("b"), WordTable::Title), 0);
        // Four words went into the body, and the one counted under Title adds nothing to this
        // total.
        QCOMPARE(table.bodyTotal(), 4);
    }

    void countsHaveNoSixteenBitLimit()
    {
        WordTable table;
        // 40000 lies above 32767, the largest signed 16-bit value.
        for (int i = 0; i < 40000; ++i)
            table.countBody(QStringLiteral("red"));
        QCOMPARE(table.cell(QStringLiteral("red"), WordTable::Body), 40000);
        table.computeShares();
        QCOMPARE(table.rows().first().share, QStringLiteral("100."));
    }

    void ignoreWordsAreComparedExactly_data()
    {
        QTest::addColumn<QStringList>("ignore");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("lower case entry") << QStringList{"red"} << QStringList{"blue"};
        // Neither case nor surrounding blanks are evened out, so a caller has to pass entries in
        // the form in which the words were counted.
        QTest::newRow("capital never matches") << QStringList{"Red"} << QStringList{"red", "blue"};
        QTest::newRow("blank around never matches") << QStringList{" red"} << QStringList{"red", "blue"};
        QTest::newRow("empty entry") << QStringList{""} << QStringList{"red", "blue"};
        // A word listed twice finds its row gone the second time, which must do no harm.
        QTest::newRow("twice") << QStringList{"red", "red", "blue"} << QStringList{};
    }
    void ignoreWordsAreComparedExactly()
    {
        QFETCH(QStringList, ignore);
        QFETCH(QStringList, left);
        WordTable table;
        table.count(QStringLiteral("red"), WordTable::Title);
        countBody(table, {"red", "blue"});
        table.removeWords(ignore);
        QCOMPARE(words(table), left);
        // The ignored words still count in the body total.
        QCOMPARE(table.bodyTotal(), 2);
        // Removing red moves blue from the second row to the first, and find must still reach it
        // there.
        for (const QString &w : left)
            QVERIFY(table.find(w));
    }

    void numbersAndNumberWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("removed");
        QTest::newRow("2001") << "2001" << true;
        QTest::newRow("twenty") << "twenty" << true;
        QTest::newRow("trillion") << "trillion" << true;
        QTest::newRow("zero stays") << "zero" << false;
        QTest::newRow("2nd stays") << "2nd" << false;
        QTest::newRow("grouped") << "1,000" << true;
        QTest::newRow("exponent") << "1e3" << true;
        QTest::newRow("fraction") << "3.5" << true;
        QTest::newRow("inf stays") << "inf" << false;
        QTest::newRow("nan stays") << "nan" << false;
        QTest::newRow("e alone stays") << "e" << false;
        QTest::newRow("Twenty in capitals is no number word") << "Twenty" << false;
    }
    void numbersAndNumberWords()
    {
        QFETCH(QString, word);
        QFETCH(bool, removed);
        WordTable table;
        // The extra word shows that removeNumbers takes out just the matching row and does not
        // empty the table.
        countBody(table, {"keep", word});
        table.removeNumbers();
        QCOMPARE(table.find(word) == nullptr, removed);
        QVERIFY(table.find(QStringLiteral("keep")));
    }

    // A share is a percentage rounded to at most four decimals. Trailing zeros go but the decimal
    // point stays, so 3 of 3 is "100." and 3 of 16 is "18.75".
    void shares_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("share");
        QTest::newRow("all") << 3 << 3 << "100.";
        QTest::newRow("one in four") << 1 << 4 << "25.";
        QTest::newRow("one in three") << 1 << 3 << "33.3333";
        QTest::newRow("two in three rounds") << 2 << 3 << "66.6667";
        QTest::newRow("12 of 16") << 12 << 16 << "75.";
        QTest::newRow("3 of 16") << 3 << 16 << "18.75";
        QTest::newRow("1 of 16") << 1 << 16 << "6.25";
        QTest::newRow("small share") << 1 << 300000 << "0.0003";
        // The exact value is about 0.00003 percent, which rounds to "0." with its point. A count
        // of zero gives an empty text instead, so the two can be told apart.
        QTest::newRow("tiny share rounds to zero") << 1 << 3000000 << "0.";
        QTest::newRow("no body count") << 0 << 5 << "";
    }
    void shares()
    {
        QFETCH(int, count);
        QFETCH(int, total);
        QFETCH(QString, share);
        QCOMPARE(WordTable::shareText(count, total), share);
    }

    void shareUsesTheLocaleDecimalPoint()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(WordTable::shareText(1, 4), QStringLiteral("25,"));
        QCOMPARE(WordTable::shareText(1, 3), QStringLiteral("33,3333"));
        // The default locale holds for the whole process, and sortByBodyAsNumbers compares against
        // a decimal point.
        QLocale::setDefault(QLocale::c());
    }

    void sortByBodyAsNumbers()
    {
        WordTable table;
        table.count(QStringLiteral("titleonly"), WordTable::Title);
        // Compared as text, 9 would rank above 85 and 10. The two words with 9 stand apart in the
        // list to show that the sort keeps their order.
        const QList<std::pair<QString, int>> counts = {{"nine", 9}, {"ten", 10}, {"eighty-five", 85}, {"also-nine", 9}};
        for (const auto &[word, n] : counts) {
            for (int i = 0; i < n; ++i)
                table.countBody(word);
        }
        table.computeShares();
        table.sortByBody();
        // Equal counts keep their order; rows without a body count go last.
        QCOMPARE(words(table), (QStringList{"eighty-five", "ten", "nine", "also-nine", "titleonly"}));
        QCOMPARE(table.find(QStringLiteral("titleonly"))->share, QString());
        // The body total is 9 + 10 + 85 + 9 = 113, and 10 of 113 is 8.84956 percent, rounded to
        // four decimals.
        QCOMPARE(table.find(QStringLiteral("ten"))->share, QStringLiteral("8.8496"));
    }

    void clearRowsKeepsCustomColumns()
    {
        WordTable table;
        const int b = table.customColumn(QStringLiteral("<b></b>"));
        QCOMPARE(b, int(WordTable::FirstCustom));
        QCOMPARE(table.customColumn(QStringLiteral("<i></i>")), b + 1);
        // Asking for a known tag pair returns its existing column instead of adding another, so
        // two columns remain in the count below.
        QCOMPARE(table.customColumn(QStringLiteral("<b></b>")), b);
        table.count(QStringLiteral("x"), b + 1);
        table.countBody(QStringLiteral("x"));
        table.clearRows();
        QVERIFY(table.rows().isEmpty());
        QCOMPARE(table.bodyTotal(), 0);
        // Column numbers handed out earlier stay valid after clearRows, so a caller can count the
        // next page without asking for them again.
        QCOMPARE(table.columnCount(), int(WordTable::FirstCustom) + 2);
    }

    void columnAddedAfterRowsExist()
    {
        WordTable table;
        table.countBody(QStringLiteral("x"));
        const int c = table.customColumn(QStringLiteral("<b></b>"));
        // The row for x was made before this column existed, so its cells must grow to take the
        // count without losing the body count.
        table.count(QStringLiteral("x"), c);
        QCOMPARE(table.cell(QStringLiteral("x"), c), 1);
        QCOMPARE(table.cell(QStringLiteral("x"), WordTable::Body), 1);
    }
};

// As this class too is defined in a .cpp file, its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestWordTable)
#include "testwordtable.moc"
