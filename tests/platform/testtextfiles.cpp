#include "platform/textcodec.h"
#include "platform/textfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestTextFiles final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ansiFilesDecode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");

        QTest::newRow("ascii") << QByteArray("plain") << QStringLiteral("plain");
        QTest::newRow("utf-8") << QByteArray("caf\xC3\xA9") << QStringLiteral("café");
        QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBFok") << QStringLiteral("ok");
        QTest::newRow("windows-1252") << QByteArray("caf\xE9 \x93quoted\x94 \x80") << QStringLiteral("café “quoted” €");
        QTest::newRow("undefined 1252 code") << QByteArray("a\x81z") << QStringLiteral("a\u0081z");
    }

    void ansiFilesDecode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(TextCodec::decodeAnsi(bytes), text);
    }

    void pagesDecodeOnce_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("text");

        QTest::newRow("server says utf-8") << QByteArray("caf\xC3\xA9") << "text/html; charset=UTF-8" << QStringLiteral("café");
        QTest::newRow("server says latin-1, read as 1252")
            << QByteArray("\x93x\x94") << "text/html; charset=iso-8859-1" << QStringLiteral("“x”");
        QTest::newRow("meta charset")
            << QByteArray("<meta charset=\"windows-1252\">caf\xE9") << "text/html" << QStringLiteral("<meta charset=\"windows-1252\">café");
        QTest::newRow("meta http-equiv")
            << QByteArray("<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=utf-8'>\xC3\xBC")
            << "" << QStringLiteral("<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=utf-8'>ü");
        QTest::newRow("koi8-r") << QByteArray("\xF0\xD2\xC9") << "text/html; charset=koi8-r" << QStringLiteral("При");
        QTest::newRow("undeclared utf-8") << QByteArray("\xC3\xBC") << "" << QStringLiteral("ü");
        QTest::newRow("undeclared 1252") << QByteArray("\xFC") << "" << QStringLiteral("ü");
    }

    void pagesDecodeOnce()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, contentType);
        QFETCH(QString, text);
        QCOMPARE(TextCodec::decodePage(page, contentType), text);
    }

    void linesSplitOnEveryLineEnd()
    {
        QCOMPARE(TextFile::splitLines(QStringLiteral("a\r\nb\rc\nd")), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(TextFile::splitLines(QStringLiteral("a\r\n\r\nb\r\n")), (QStringList{"a", "", "b"}));
        QCOMPARE(TextFile::splitLines(QString()), QStringList());
    }

    void writtenAsUtf8WithCrLf()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("words.dat"));
        QVERIFY(TextFile::writeLines(path, {QStringLiteral("über"), QString(), QStringLiteral("and")}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("\xC3\xBC" "ber\r\n\r\nand\r\n"));
        file.close();

        QStringList lines;
        QVERIFY(TextFile::readLines(path, lines));
        QCOMPARE(lines, (QStringList{"über", "", "and"}));

        QVERIFY(TextFile::writeText(path, QStringLiteral("x\ny\r\nz\r")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("x\r\ny\r\nz\r\n"));
    }

    void aFailedWriteLeavesTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/sub/words.dat"));
        QString error;
        QVERIFY(!TextFile::writeLines(path, {QStringLiteral("x")}, &error));
        QVERIFY(!error.isEmpty());
        QStringList lines{QStringLiteral("stale")};
        QVERIFY(!TextFile::readLines(path, lines));
        QVERIFY(lines.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTextFiles)
#include "testtextfiles.moc"
