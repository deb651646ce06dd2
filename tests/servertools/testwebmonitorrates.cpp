/*
 * Checks the arithmetic and texts of a transfer rate: display text for bytes and seconds is read
 * back into numbers, divided into a whole rate, and written out again as bytes and bits per
 * second. The locale is passed into the calls that read or write text, so the results do not hang
 * on the machine's default locale. Zero is a special case throughout: a count or rate of 0 is
 * written as empty text, and input that cannot give a rate ends as 0. The table-driven tests use
 * English separators, and one test repeats the main steps with German ones.
 */
#include "servertools/webmonitorrates.h"

#include <QTest>

class TestWebMonitorRates final : public QObject
{
    Q_OBJECT

private:
    const QLocale m_english{QLocale::English, QLocale::UnitedStates};
    const QLocale m_german{QLocale::German, QLocale::Germany};

private Q_SLOTS:
    void groupedCount_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        // An empty text, not "0"; the rate texts further down inherit this.
        QTest::newRow("zero is empty") << qint64(0) << QString();
        QTest::newRow("small") << qint64(512) << QStringLiteral("512");
        QTest::newRow("thousands") << qint64(12345) << QStringLiteral("12,345");
        QTest::newRow("beyond 32 bits") << qint64(5'000'000'000) << QStringLiteral("5,000,000,000");
    }
    void groupedCount()
    {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(WebMonitorRates::groupedCount(value, m_english), text);
    }

    // Microseconds become seconds with up to six decimals and no trailing zeros: 1234 gives
    // "0.001234" and 2000000 gives "2". Unlike counts, a zero time is written as "0".
    void secondsText_data()
    {
        QTest::addColumn<qint64>("us");
        QTest::addColumn<QString>("text");
        QTest::newRow("0 ms") << qint64(0) << QStringLiteral("0");
        QTest::newRow("250 ms") << qint64(250000) << QStringLiteral("0.25");
        QTest::newRow("1500 ms") << qint64(1500000) << QStringLiteral("1.5");
        QTest::newRow("2000 ms") << qint64(2000000) << QStringLiteral("2");
        QTest::newRow("loopback") << qint64(1234) << QStringLiteral("0.001234");
        // 1234.567 seconds carries no thousands separator, although the same locale groups counts.
        QTest::newRow("long, not grouped") << qint64(1234567000) << QStringLiteral("1234.567");
    }
    void secondsText()
    {
        QFETCH(qint64, us);
        QFETCH(QString, text);
        QCOMPARE(WebMonitorRates::secondsText(us, m_english), text);
        // The text must read back to the same number of seconds, since the rate is worked out from
        // displayed text.
        QCOMPARE(WebMonitorRates::secondsOf(text, m_english), double(us) / 1e6);
    }

    // Point and comma swap roles: "12.345" must be read as 12345 bytes, not as a little over 12.
    void germanSeparators()
    {
        QCOMPARE(WebMonitorRates::secondsText(1500000, m_german), QStringLiteral("1,5"));
        QCOMPARE(WebMonitorRates::groupedCount(12345, m_german), QStringLiteral("12.345"));
        QCOMPARE(WebMonitorRates::bytesOf(QStringLiteral("12.345"), m_german), qint64(12345));
        QCOMPARE(WebMonitorRates::rateText(12345, m_german), QStringLiteral("12.345 Bytes per second (12,05 K)"));
    }

    // Rate is bytes over seconds as a whole number, K is that rate over 1024 cut to two decimals,
    // and bits are the rate times 8. For 40,000 bytes in 0.25 s this gives 160000, 156.25 and
    // 1,280,000.
    void rate_data()
    {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<QString>("rateText");
        QTest::addColumn<QString>("bits");
        QTest::newRow("40,000 in 0.25 s") << QStringLiteral("40,000") << QStringLiteral("0.25") << qint64(160000)
                                          << QStringLiteral("160,000 Bytes per second (156.25 K)")
                                          << QStringLiteral("1,280,000");
        // 12345 / 1024 is 12.0557, which rounding would turn into 12.06.
        QTest::newRow("cut, not rounded") << QStringLiteral("12,345") << QStringLiteral("1") << qint64(12345)
                                          << QStringLiteral("12,345 Bytes per second (12.05 K)")
                                          << QStringLiteral("98,760");
        QTest::newRow("whole K") << QStringLiteral("2,048") << QStringLiteral("1") << qint64(2048)
                                 << QStringLiteral("2,048 Bytes per second (2 K)") << QStringLiteral("16,384");
        QTest::newRow("one digit after the point") << QStringLiteral("1,536") << QStringLiteral("1") << qint64(1536)
                                                   << QStringLiteral("1,536 Bytes per second (1.5 K)")
                                                   << QStringLiteral("12,288");
        // A time of 0 gives rate 0 instead of a division by zero. The count is then empty, so the
        // text starts with the space that would follow it, and the bits text is empty too.
        QTest::newRow("no time") << QStringLiteral("40,000") << QStringLiteral("0") << qint64(0)
                                 << QStringLiteral(" Bytes per second (0 K)") << QString();
        QTest::newRow("no bytes") << QString() << QStringLiteral("0.5") << qint64(0)
                                  << QStringLiteral(" Bytes per second (0 K)") << QString();
        // 2.5 goes to the even neighbour 2. The bits come from that rounded rate, hence 16 and not
        // the 20 of the exact quotient.
        QTest::newRow("half to even, down") << QStringLiteral("5") << QStringLiteral("2") << qint64(2)
                                            << QStringLiteral("2 Bytes per second (0 K)") << QStringLiteral("16");
        // 3.5 also goes to its even neighbour, here 4, so the bits are 32 rather than 28.
        QTest::newRow("half to even, up") << QStringLiteral("7") << QStringLiteral("2") << qint64(4)
                                          << QStringLiteral("4 Bytes per second (0 K)") << QStringLiteral("32");
        // A time that is not a number ends in the same result as a time of 0.
        QTest::newRow("unreadable time") << QStringLiteral("100") << QStringLiteral("soon") << qint64(0)
                                         << QStringLiteral(" Bytes per second (0 K)") << QString();
    }
    void rate()
    {
        QFETCH(QString, bytes);
        QFETCH(QString, seconds);
        QFETCH(qint64, rate);
        QFETCH(QString, rateText);
        QFETCH(QString, bits);
        // The steps are chained: each later text is made from the computed rate, not from the
        // table's expected one, so the rounding carries through.
        const qint64 got = WebMonitorRates::rate(WebMonitorRates::bytesOf(bytes, m_english),
                                                 WebMonitorRates::secondsOf(seconds, m_english));
        QCOMPARE(got, rate);
        QCOMPARE(WebMonitorRates::rateText(got, m_english), rateText);
        QCOMPARE(WebMonitorRates::bitsText(got, m_english), bits);
    }
};

QTEST_GUILESS_MAIN(TestWebMonitorRates)
#include "testwebmonitorrates.moc"
