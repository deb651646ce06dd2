#include "updater/updatecheck.h"

#include <QTest>

using OptInt = std::optional<int>;
using OptText = std::optional<QString>;
Q_DECLARE_METATYPE(OptInt)
Q_DECLARE_METATYPE(OptText)

class TestUpdateCheck final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dataVersion_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<OptInt>("version");
        QTest::newRow("two letters and a number") << "SE12" << OptInt(12);
        QTest::newRow("any two characters") << "#!7" << OptInt(7);
        QTest::newRow("negative") << "PD-3" << OptInt(-3);
        QTest::newRow("only two characters") << "SE" << OptInt();
        QTest::newRow("empty") << "" << OptInt();
        QTest::newRow("not a number") << "SE1x" << OptInt();
        QTest::newRow("beyond 32 bits") << "SE4294967296" << OptInt();
    }
    void dataVersion()
    {
        QFETCH(QString, line);
        QFETCH(OptInt, version);
        QCOMPARE(UpdateCheck::dataVersion(line), version);
    }

    void firstLine_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<OptText>("line");
        QTest::newRow("CR LF") << "SE12\r\nrest\r\n" << OptText(QStringLiteral("SE12"));
        QTest::newRow("LF") << "SE12\nrest" << OptText(QStringLiteral("SE12"));
        QTest::newRow("no line end: not a whole file") << "SE12" << OptText();
        QTest::newRow("empty") << "" << OptText();
    }
    void firstLine()
    {
        QFETCH(QString, body);
        QFETCH(OptText, line);
        QCOMPARE(UpdateCheck::firstLine(body), line);
    }

    void programVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptText>("version");
        QTest::newRow("marker line") << "V.1.016" << OptText(QStringLiteral("1.016"));
        QTest::newRow("line end is no part of it") << "V.1.016\r\n" << OptText(QStringLiteral("1.016"));
        QTest::newRow("too short") << "V." << OptText();
    }
    void programVersion()
    {
        QFETCH(QString, text);
        QFETCH(OptText, version);
        QCOMPARE(UpdateCheck::programVersion(text), version);
    }

    void isNewerProgram_data()
    {
        QTest::addColumn<QString>("published");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("newer");
        QTest::newRow("equal") << "1.016" << "1.016" << false;
        QTest::newRow("compared as text") << "1.1" << "1.016" << true;
        QTest::newRow("older") << "1.015" << "1.016" << false;
        QTest::newRow("longer is greater") << "1.0160" << "1.016" << true;
    }
    void isNewerProgram()
    {
        QFETCH(QString, published);
        QFETCH(QString, installed);
        QFETCH(bool, newer);
        QCOMPARE(UpdateCheck::isNewerProgram(published, installed), newer);
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("page");
        QTest::newRow("host only") << "www.example.org" << "http://www.example.org/resources/se.dat"
                                   << "www.example.org/update.html";
        QTest::newRow("with scheme and slash") << "https://www.example.org/" << "https://www.example.org/resources/se.dat"
                                               << "www.example.org/update.html";
    }
    void addresses()
    {
        QFETCH(QString, site);
        QFETCH(QString, url);
        QFETCH(QString, page);
        QCOMPARE(UpdateCheck::publishedUrl(site, QStringLiteral("se.dat")), url);
        QCOMPARE(UpdateCheck::updatePage(site), page);
    }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "testupdatecheck.moc"
