/*
 * Checks BatchRow's helpers with two data tables: one byte count goes through both size texts, and
 * one path is split into folder and name and then joined again. Qt Test runs each slot ending in
 * _data first, then calls the slot of the same name once per table row.
 */
#include "ftp/batchfiles.h"

#include <QLocale>
#include <QTest>

class TestBatchFiles final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The queued texts hold grouped digits such as "1,024", so the default locale is fixed before
    // the first row runs.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("queued");
        QTest::newRow("empty") << qint64(0) << "0 Bytes" << "";
        QTest::newRow("small") << qint64(512) << "512 Bytes" << "512";
        QTest::newRow("1024") << qint64(1024) << "1024 Bytes" << "1,024";
        // The change to KB comes after 1024, not at it, and the quotient is cut: 1536 / 1024 = 1.5
        // still reads 1 KB.
        QTest::newRow("1025") << qint64(1025) << "1 KB" << "1,025";
        QTest::newRow("1500") << qint64(1500) << "1 KB" << "1,500";
        QTest::newRow("1536") << qint64(1536) << "1 KB" << "1,536";
        QTest::newRow("2048") << qint64(2048) << "2 KB" << "2,048";
        // 5,000,000,000 / 1024 = 4882812.5, cut to 4882812. The count does not fit 32 bits.
        QTest::newRow("beyond 32 bits") << qint64(5'000'000'000) << "4882812 KB" << "5,000,000,000";
    }

    void sizeTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, added);
        QFETCH(QString, queued);
        QCOMPARE(BatchRow::addedSizeText(bytes), added);
        QCOMPARE(BatchRow::queuedSizeText(bytes), queued);
    }

    void pathsSplitIntoLocationAndName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/home/me/site/index.htm" << "/home/me/site" << "index.htm";
        QTest::newRow("blanks") << "/home/me/My Site/my page.htm" << "/home/me/My Site" << "my page.htm";
        // The root keeps its slash as the location, and path() must not double it when it joins
        // the two again.
        QTest::newRow("root") << "/index.htm" << "/" << "index.htm";
    }

    void pathsSplitIntoLocationAndName()
    {
        QFETCH(QString, path);
        QFETCH(QString, location);
        QFETCH(QString, name);
        QCOMPARE(BatchRow::locationOf(path), location);
        QCOMPARE(BatchRow::nameOf(path), name);
        QCOMPARE((BatchRow{name, {}, location}.path()), path);
    }
};

QTEST_GUILESS_MAIN(TestBatchFiles)
#include "testbatchfiles.moc"
