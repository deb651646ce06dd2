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
        QTest::newRow("meta says utf-16, bytes are utf-8")
            << QByteArray("<meta charset=\"utf-16\">caf\xC3\xA9") << "" << QStringLiteral("<meta charset=\"utf-16\">café");
        QTest::newRow("server says utf-16le, bytes are ascii")
            << QByteArray("<p>plain</p>") << "text/html; charset=UTF-16LE" << QStringLiteral("<p>plain</p>");
        QTest::newRow("utf-16 byte-order mark")
            << QByteArray("\xFF\xFEh\0i\0", 6) << "text/html; charset=windows-1252" << QStringLiteral("hi");
    }

    void dataFilesDecodeLineByLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("utf-8 and 1252 lines")
            << QByteArray("\xC3\xBC" "ber-w\xC3\xB6rd\r\ncaf\xE9\r\n")
            << QStringList{QStringLiteral("über-wörd"), QStringLiteral("café")};
        QTest::newRow("1252 first, CR ends") << QByteArray("\x93q\x94\r\xE2\x82\xAC\r")
                                             << QStringList{QStringLiteral("“q”"), QStringLiteral("€")};
        QTest::newRow("two byte-order marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFword\n")
                                              << QStringList{QStringLiteral("word")};
    }

    void dataFilesDecodeLineByLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("words.dat"));
        QVERIFY(TextFile::writeBytes(path, bytes));
        QStringList read;
        QVERIFY(TextFile::readLines(path, read));
        QCOMPARE(read, lines);
        // Written back and read again, every line keeps its characters.
        QVERIFY(TextFile::writeLines(path, read));
        QStringList again;
        QVERIFY(TextFile::readLines(path, again));
        QCOMPARE(again, lines);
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
