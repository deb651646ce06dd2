/*
 * Pins three parts of the ping probe without a window or a network: the letter that fills a
 * probe's 64 bytes, the text of a round trip given in microseconds, and the reading of a typed
 * interval. The last two are table tests, where Qt Test runs the _data function first and then
 * calls the test once for each row.
 */
#include "servertools/pingprobe.h"

#include <QTest>

class TestPingProbe final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void payloadRepeatsTheLetter()
    {
        QCOMPARE(PingProbe::payload(0), QByteArray(64, 'a'));
        QCOMPARE(PingProbe::payload(25), QByteArray(64, 'z'));
        QCOMPARE(PingProbe::letter(25), QChar(u'z'));
        QCOMPARE(PingProbe::indexOf(QChar(u'c')), 2);
        // The lookup tells case apart: a capital is no probe letter and gives -1.
        QCOMPARE(PingProbe::indexOf(QChar(u'A')), -1);
    }

    void timeTakenInSeconds_data()
    {
        QTest::addColumn<qint64>("us");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("47 ms") << qint64(47000) << "en_US" << "0.047 seconds";
        QTest::newRow("1500 ms") << qint64(1500000) << "en_US" << "1.5 seconds";
        QTest::newRow("whole second") << qint64(1000000) << "en_US" << "1 seconds";
        QTest::newRow("none") << qint64(0) << "en_US" << "0 seconds";
        // 42 / 1000000 is below 0.0001, where the usual short number format turns to an exponent
        // (4.2e-05); the text must stay in plain decimals.
        QTest::newRow("loopback") << qint64(42) << "en_US" << "0.000042 seconds";
        // With grouping, en_US would show this as 1,234.
        QTest::newRow("no grouping") << qint64(1234000000) << "en_US" << "1234 seconds";
        QTest::newRow("user separator") << qint64(1500000) << "de_DE" << "1,5 seconds";
    }

    void timeTakenInSeconds()
    {
        QFETCH(qint64, us);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(PingProbe::timeTakenText(us, QLocale(locale)), text);
    }

    void intervalText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ms"); // -1: none
        QTest::addColumn<bool>("invalid");
        QTest::newRow("plain") << "250" << 250 << false;
        QTest::newRow("blanks") << "  40 " << 40 << false;
        QTest::newRow("fraction") << "1.6" << 2 << false;
        QTest::newRow("half to even") << "2.5" << 2 << false;
        QTest::newRow("zero") << "0" << 0 << false;
        // Empty text gives no value but is no mistake either, unlike the rows below it.
        QTest::newRow("empty") << "" << -1 << false;
        QTest::newRow("letters") << "abc" << -1 << true;
        QTest::newRow("too large") << "40000" << -1 << true;
        QTest::newRow("negative") << "-5" << -1 << true;
    }

    void intervalText()
    {
        QFETCH(QString, text);
        QFETCH(int, ms);
        QFETCH(bool, invalid);
        const PingProbe::Interval interval = PingProbe::parseInterval(text, QLocale::c());
        QCOMPARE(interval.invalid, invalid);
        QCOMPARE(interval.milliseconds.value_or(-1), ms);
    }
};

QTEST_GUILESS_MAIN(TestPingProbe)
#include "testpingprobe.moc"
