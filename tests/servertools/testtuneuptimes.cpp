// The load-time arithmetic and its number format.

#include "servertools/tuneuptimes.h"

#include <QTest>

// Each _data slot fills a table, and Qt Test runs the slot of the same name once per row; weighs
// has no table and runs once. File times and load lines are expected in the same number format
// that formats checks, so a change to the rounding shows up in several tables.
class TestTuneUpTimes final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formats_data();
    void formats();
    void readsCaptions_data();
    void readsCaptions();
    void fileTimes_data();
    void fileTimes();
    void loadLines_data();
    void loadLines();
    void weighs();
};

// The value is rounded to one decimal, then a zero on either side of the point is dropped while
// the point stays: 0.4 becomes ".4" and 12 becomes "12.".
void TestTuneUpTimes::formats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << ".";
    QTest::newRow("below one") << 0.4 << ".4";
    QTest::newRow("whole") << 12.0 << "12.";
    QTest::newRow("rounded up") << 1.666 << "1.7";
    QTest::newRow("rounded to whole") << 2.96 << "3.";
    // 0.04 rounds to 0.0 and loses both zeros, so it reads the same as an exact zero.
    QTest::newRow("tiny") << 0.04 << ".";
    QTest::newRow("large") << 123456.78 << "123456.8";
}

void TestTuneUpTimes::formats()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(TuneUpTimes::format(value), text);
}

// Both functions are tried on both kinds of caption. The leading number times 1000 gives the bits
// per second, and the same number divided by 100 gives the factor: 28.8 yields 28800 and 0.288.
void TestTuneUpTimes::readsCaptions_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<qint64>("bitsPerSecond");
    QTest::addColumn<double>("factor");
    QTest::newRow("14.4") << "14.4 kbps" << qint64(14400) << 0.144;
    QTest::newRow("28.8") << "28.8 kbps" << qint64(28800) << 0.288;
    QTest::newRow("128") << "128 kbps" << qint64(128000) << 1.28;
    QTest::newRow("100%") << "100% of quoted speed" << qint64(100000) << 1.0;
    QTest::newRow("95%") << "95% of quoted speed" << qint64(95000) << 0.95;
    QTest::newRow("50%") << "50% of quoted speed" << qint64(50000) << 0.5;
    // Without a number the two results differ: the speed is 0, while the factor is 1 and so leaves
    // a speed unscaled.
    QTest::newRow("no number") << "fast" << qint64(0) << 1.0;
    QTest::newRow("empty") << "" << qint64(0) << 1.0;
}

void TestTuneUpTimes::readsCaptions()
{
    QFETCH(QString, caption);
    QFETCH(qint64, bitsPerSecond);
    QFETCH(double, factor);
    QCOMPARE(TuneUpTimes::bitsPerSecond(caption), bitsPerSecond);
    // QCOMPARE allows doubles a tiny relative difference, so 14.4 / 100 need not match 0.144 to
    // the last bit.
    QCOMPARE(TuneUpTimes::factor(caption), factor);
}

// The time is bytes times 8 over the bits per second: 2000 bytes at 14.4 are 16000 / 14400 = 1.11,
// shown as "1.1".
void TestTuneUpTimes::fileTimes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("time");
    QTest::newRow("1000 at 28.8") << qint64(1000) << "28.8 kbps" << ".3";
    QTest::newRow("2000 at 28.8") << qint64(2000) << "28.8 kbps" << ".6";
    QTest::newRow("2000 at 14.4") << qint64(2000) << "14.4 kbps" << "1.1";
    QTest::newRow("16000 at 128") << qint64(16000) << "128 kbps" << "1.";
    // The first factor is 64-bit so that the product, 3221225472, does not overflow int. Times 8
    // over 56000 it gives 460175.07 seconds.
    QTest::newRow("3 GB at 56") << qint64(3) * 1024 * 1024 * 1024 << "56 kbps" << "460175.1";
    // An empty caption means a speed of 0. The result is empty text, unlike the lone point that
    // stands for a time of zero.
    QTest::newRow("unusable speed") << qint64(1000) << "" << "";
}

void TestTuneUpTimes::fileTimes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, speed);
    QFETCH(QString, time);
    QCOMPARE(TuneUpTimes::fileTime(bytes, speed), time);
}

// The row picks the modem speed, counted from 0, and the percentage scales it: 33.6 kbps at 90% is
// 30240 bits per second, so 24000 bits take 0.79 seconds. The label is padded to 13 characters,
// which lines the times up.
void TestTuneUpTimes::loadLines_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<qint64>("bits");
    QTest::addColumn<QString>("percentage");
    QTest::addColumn<QString>("line");
    // A page of 1000 bytes with an image of 2000: 24000 bits.
    QTest::newRow("14.4 at 100%") << 0 << qint64(24000) << "100% of quoted speed" << "14.4 kbps:   1.7 seconds";
    QTest::newRow("14.4 at 50%") << 0 << qint64(24000) << "50% of quoted speed" << "14.4 kbps:   3.3 seconds";
    QTest::newRow("28.8 at 100%") << 1 << qint64(24000) << "100% of quoted speed" << "28.8 kbps:   .8 seconds";
    QTest::newRow("33.6 at 90%") << 2 << qint64(24000) << "90% of quoted speed" << "33.6 kbps:   .8 seconds";
    QTest::newRow("56 at 75%") << 3 << qint64(24000) << "75% of quoted speed" << "56 kbps:     .6 seconds";
    // Ten times the bits of the other rows: 240000 / 44800 = 5.36.
    QTest::newRow("64 at 70%") << 4 << qint64(240000) << "70% of quoted speed" << "64 kbps:     5.4 seconds";
    QTest::newRow("128 at 95%") << 5 << qint64(24000) << "95% of quoted speed" << "128 kbps:    .2 seconds";
    QTest::newRow("nothing") << 5 << qint64(0) << "100% of quoted speed" << "128 kbps:    . seconds";
}

void TestTuneUpTimes::loadLines()
{
    QFETCH(int, row);
    QFETCH(qint64, bits);
    QFETCH(QString, percentage);
    QFETCH(QString, line);
    QCOMPARE(TuneUpTimes::loadLine(row, bits, TuneUpTimes::factor(percentage)), line);
}

void TestTuneUpTimes::weighs()
{
    // 24000 bits are 3000 bytes, and 3000 / 1024 = 2.93, so K here means 1024 bytes.
    QCOMPARE(TuneUpTimes::weightCaption(24000), QStringLiteral("Total Page Weight: 2.9K"));
    QCOMPARE(TuneUpTimes::weightCaption(0), QStringLiteral("Total Page Weight: .K"));
    // Text that is not a number counts as 0 bytes; the next size needs more than 32 bits.
    QCOMPARE(TuneUpTimes::sizeOf(QStringLiteral("Unknown")), qint64(0));
    QCOMPARE(TuneUpTimes::sizeOf(QStringLiteral("5000000000")), qint64(5000000000));
}

QTEST_GUILESS_MAIN(TestTuneUpTimes)
#include "testtuneuptimes.moc"
