/*
 * Checks the updater's decisions as plain function calls: reading version lines, comparing
 * versions, building addresses and judging whether a text is a whole data file. Slots whose names
 * end in _data fill tables, and QTest runs the slot of the same name once per row, where QFETCH
 * takes the columns out by name. The functions are static and take text, so no window or server is
 * set up and no state passes between rows. Two tests go beyond short literals: one reads the data
 * files from the source tree, the other builds texts from seeded random bytes.
 */
#include "updater/datafilecheck.h"
#include "updater/updatecheck.h"

#include <QFile>
#include <QRandomGenerator>

#include <QTest>

using OptInt = std::optional<int>;
using OptText = std::optional<QString>;
// The declarations let QTest carry optionals in its columns. An empty optional means that nothing
// could be read, which a plain int could not tell apart from a real version 0.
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
        // The first two characters are skipped whatever they are, so the prefix does not prove
        // which kind of file was read.
        QTest::newRow("any two characters") << "#!7" << OptInt(7);
        QTest::newRow("negative") << "PD-3" << OptInt(-3);
        // Nothing is left to parse after the prefix. The answer must be no value and not 0, since
        // 0 would count as a version and be compared.
        QTest::newRow("only two characters") << "SE" << OptInt();
        QTest::newRow("empty") << "" << OptInt();
        QTest::newRow("not a number") << "SE1x" << OptInt();
        // 4294967296 is 2 to the power of 32. A conversion that wrapped round would turn it into 0
        // and pass it off as a version.
        QTest::newRow("beyond 32 bits") << "SE4294967296" << OptInt();
    }
    void dataVersion()
    {
        QFETCH(QString, line);
        QFETCH(OptInt, version);
        QCOMPARE(UpdateCheck::dataVersion(line), version);
    }

    // The line end decides. "SE12\nrest" gives "SE12", while "SE12" alone gives nothing, because
    // the text could be the start of a longer line such as "SE123".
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
        // The texts first differ at the third character, where '1' is greater than '0', so 1.1
        // counts as newer than 1.016. Comparing the parts after the dot as numbers, 1 against 16,
        // would give the opposite answer.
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
        // A given https is kept, and the closing slash must not lead to a double slash before
        // "resources" or "update.html".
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

    // What the updater installs: only a file that reads as a whole data
    // file, checked with the tools' own readers.
    void wholeDataFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whole");
        QTest::newRow("catalogue") << "se.dat" << "SE12\r\nenginename=New\r\nsubmission=y\r\nmethod=www\r\n\r\n" << true;
        QTest::newRow("catalogue, a flag not set") << "se.dat" << "SE12\r\nenginename=New\r\noptimize=n\r\n" << true;
        QTest::newRow("catalogue, LF line ends") << "se.dat" << "SE12\nenginename=New\nposition=y\n" << true;
        QTest::newRow("catalogue, cut in a line") << "se.dat" << "SE12\r\nenginename=New\r\nsubmission=y\r\nmeth" << false;
        QTest::newRow("catalogue, no engine") << "se.dat" << "SE12\r\n\r\n" << false;
        // An enginename line is not enough: with an empty name the catalogue still counts as
        // having no engine.
        QTest::newRow("catalogue, nameless engine") << "se.dat" << "SE12\r\nenginename=\r\n" << false;
        QTest::newRow("catalogue, junk line") << "se.dat" << "SE12\r\nenginename=New\r\nx7#q!\r\n" << false;
        QTest::newRow("catalogue, control characters") << "se.dat" << QString("SE12\r\nenginename=New\r\nnotes=a\x01b\r\n") << false;
        QTest::newRow("catalogue, an HTML page") << "se.dat" << "SE12\r\n<html><body>Not here</body></html>\r\n" << false;
        QTest::newRow("definitions") << "pos.dat" << "PD6\r\nengine=New\r\nSinglephrase:http://e.example/?q=####\r\nLook for in New: <li>\r\nPOS+0\r\n\r\n" << true;
        QTest::newRow("definitions, cut in a line") << "pos.dat" << "PD6\r\nengine=New\r\nSinglephrase:http://e.exa" << false;
        QTest::newRow("definitions, no engine") << "pos.dat" << "PD6\r\nnoresults: none\r\n" << false;
        QTest::newRow("definitions, junk line") << "pos.dat" << "PD6\r\nengine=New\r\n\u00e9\u00fe\u00a7\r\n" << false;
        // The name picks the check. For a name other than the two data files there is no problem
        // to report, whatever the text holds.
        QTest::newRow("another file is not checked") << "appver.dat" << "V.1.2" << true;
    }
    void wholeDataFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, whole);
        const std::optional<QString> problem = DataFileCheck::problem(name, text);
        // The comparison works as an exclusive or: a whole file must give no problem and a broken
        // one must give one. On failure the output shows the reason found, or "(whole)" when a
        // broken text was let through.
        QVERIFY2(problem.has_value() != whole, qPrintable(problem.value_or(QStringLiteral("(whole)"))));
    }

    void theShippedFilesAreWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("se.dat") << "se.dat";
        QTest::newRow("pos.dat") << "pos.dat";
    }
    // Guards against a check stricter than the real data. If it refused something these files
    // contain, the updater would turn down good published files as well.
    void theShippedFilesAreWhole()
    {
        QFETCH(QString, name);
        QFile file(QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/") + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const std::optional<QString> problem = DataFileCheck::problem(name, text);
        QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
        // A third of it is not.
        QVERIFY(DataFileCheck::problem(name, text.left(text.size() / 3)));
    }

    void randomBytesAfterAVersionLineAreNoDataFile()
    {
        // The fixed seed gives the same 50 texts in each run, so a failure can be repeated.
        QRandomGenerator random(22);
        for (int round = 0; round < 50; ++round) {
            QByteArray junk(3000, Qt::Uninitialized);
            for (char &c : junk)
                c = char(random.bounded(256));
            // Latin-1 turns each byte into one character, so no byte is lost or merged on the way.
            // The version line is readable and the text ends in a line end, so the refusal has to
            // come from what lies between.
            const QString text = QString::fromLatin1("SE99\r\n" + junk + "\r\n");
            QVERIFY(DataFileCheck::problem(QStringLiteral("se.dat"), text));
            QVERIFY(DataFileCheck::problem(QStringLiteral("pos.dat"), text));
        }
    }
};

// No widgets are used here, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "testupdatecheck.moc"
