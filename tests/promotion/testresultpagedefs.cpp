/*
 * Checks how one engine's block in a text of position definitions becomes a ResultPageDef. Table
 * rows read a fixture file and compare the whole record; further tests pass short line lists to
 * readLines, or walk the shipped pos.dat to see that its real blocks are usable. The reader writes
 * into a record the caller owns, so the tests start from a fresh one, or fill it first to show
 * what a read leaves alone. Outcome flags come back in a Result, while hooks let a test count
 * opened blocks or end the reading early.
 */
#include "promotion/resultpagedefs.h"

#include "promotion/enginecatalogue.h"

#include <QFile>
#include <QTest>

namespace {

QString fixture(const QString &name)
{
    // TARNWICK_SOURCE_DIR must expand to a quoted string, because the compiler joins it to the
    // literal beside it.
    return QStringLiteral(TARNWICK_SOURCE_DIR "/tests/promotion/fixtures/") + name;
}

// "Field=value" for every field that differs from a fresh record.
QStringList describe(const ResultPageDef &d)
{
    // Empty texts and zeros are left out, so a field set to "" or 0 looks the same as one never
    // touched. keepsWhatTheBlockDoesNotSet covers that difference with a record filled beforehand.
    QStringList out;
    auto text = [&out](const char *name, const QString &value) {
        if (!value.isEmpty())
            out << QString::fromLatin1(name) + u'=' + value;
    };
    auto number = [&out](const char *name, int value) {
        if (value != 0)
            out << QString::fromLatin1(name) + u'=' + QString::number(value);
    };
    // This order is part of the check: QCOMPARE compares lists item by item, so the expected rows
    // must name their fields in the same sequence. A field of the record without a line here would
    // escape the table tests.
    text("SearchUrl", d.SearchUrl);
    text("NoResultsText", d.NoResultsText);
    text("FurtherUrl", d.FurtherUrl);
    text("ResultMarker", d.ResultMarker);
    text("MultiResultMarker", d.MultiResultMarker);
    text("FurtherResultMarker", d.FurtherResultMarker);
    number("StartAddend", d.StartAddend);
    number("PositionCorrection", d.PositionCorrection);
    number("MultiPositionCorrection", d.MultiPositionCorrection);
    text("LinkMarker1", d.LinkMarker1);
    text("LinkSide1", d.LinkSide1);
    text("LinkMarker2", d.LinkMarker2);
    text("LinkSide2", d.LinkSide2);
    text("LinkEnd1", d.LinkEnd1);
    text("LinkEnd2", d.LinkEnd2);
    return out;
}

// What Alpha gives whatever the number of search words. SearchUrl is missing because it depends on
// severalWords; the rows put it in front, where describe() emits it.
const QStringList ALPHA_COMMON = {
    QStringLiteral("NoResultsText=Nothing matched your search"),
    QStringLiteral("FurtherUrl=http://alpha.example/search?q=####&start=****"),
    QStringLiteral("ResultMarker=<li class=r>"),
    QStringLiteral("MultiResultMarker=<li class=m>"),
    QStringLiteral("FurtherResultMarker=<li class=f>"),
    QStringLiteral("StartAddend=1"),
    QStringLiteral("PositionCorrection=-1"),
    QStringLiteral("MultiPositionCorrection=2"),
    QStringLiteral("LinkMarker1=<h3>"),
    QStringLiteral("LinkSide1=a"),
    QStringLiteral("LinkMarker2=<h4>"),
    QStringLiteral("LinkSide2=b"),
    QStringLiteral("LinkEnd1=\">"),
    QStringLiteral("LinkEnd2=&amp;"),
};

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one of the same name ending in
// _data. A failed QVERIFY or QCOMPARE leaves the current function, so later checks in that row or
// loop do not run.
class TestResultPageDefs final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheEnginesBlock_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("severalWords");
        QTest::addColumn<bool>("blockFound");
        QTest::addColumn<QStringList>("expected");

        // With severalWords false the template ends in "q=####"; the next row reads the same block
        // with true and gets "all=####". The other fields must not change between the two.
        QTest::newRow("one word: single phrase whole, no-results trimmed, quotes gone")
            << "Alpha" << false << true
            << QStringList{QStringLiteral("SearchUrl=http://alpha.example/search?q=####")} + ALPHA_COMMON;
        QTest::newRow("several words: the blank after the key is cut")
            << "Alpha" << true << true
            << QStringList{QStringLiteral("SearchUrl=http://alpha.example/search?all=####")} + ALPHA_COMMON;
        // The expected URL starts with a blank on purpose. No number fields are listed because
        // Beta's do not convert, so they stay 0 and describe() skips them.
        QTest::newRow("key in capitals opens; blank after the colon kept; bad numbers ignored")
            << "Beta" << false << true
            << QStringList{QStringLiteral("SearchUrl= http://beta.example/?q=####"),
                           QStringLiteral("ResultMarker=beta marker")};
        // "MultiPOS+" contains "POS+". A reader that looked for the shorter key alone would store
        // 5 over the 3 in PositionCorrection.
        QTest::newRow("a longer name in the same case is another engine's block; MultiPOS+ leaves POS+ alone")
            << "Gamma" << false << true
            << QStringList{QStringLiteral("SearchUrl=http://gamma.example/?q=####"),
                           QStringLiteral("PositionCorrection=3"), QStringLiteral("MultiPositionCorrection=5")};
        QTest::newRow("the longer name reads its own block only")
            << "Gamma Two" << false << true << QStringList{QStringLiteral("SearchUrl=http://gamma-two.example/?q=####")};
        QTest::newRow("a name in another case opens nothing") << "Delta" << false << false << QStringList{};
        QTest::newRow("a longer name in another case closes the block")
            << "Epsilon" << false << true << QStringList{QStringLiteral("SearchUrl=http://epsilon.example/?q=####")};
        // One line fills two fields here: FurtherUrl takes the text from "in further:" on,
        // FurtherResultMarker just the part after the colon and blank.
        QTest::newRow("a further-marker line also sets the further template")
            << "Zeta" << false << true
            << QStringList{QStringLiteral("SearchUrl=http://zeta.example/?q=####"),
                           QStringLiteral("FurtherUrl=in further: <b class=z>"),
                           QStringLiteral("FurtherResultMarker=<b class=z>")};
        // The order of lines in a block matters: the marker line comes later, so its text replaces
        // the template read before it.
        QTest::newRow("a further line before the marker line is overwritten by it")
            << "Eta" << false << true
            << QStringList{QStringLiteral("FurtherUrl=in further: <b class=e>"),
                           QStringLiteral("FurtherResultMarker=<b class=e>")};
        // An engine without a block is no read error: the test below still demands fileRead for
        // this row, with blockFound false and nothing stored.
        QTest::newRow("no block: keys outside every block are ignored") << "Omega" << false << false << QStringList{};
    }

    void readsTheEnginesBlock()
    {
        QFETCH(QString, engine);
        QFETCH(bool, severalWords);
        QFETCH(bool, blockFound);
        QFETCH(QStringList, expected);

        // A fresh record for each row, so that describe() lists what this one read has set.
        ResultPageDef def;
        const ResultPageDefs::Result result
            = ResultPageDefs::read(fixture(QStringLiteral("positiondefs.dat")), engine, severalWords, def);
        QVERIFY(result.fileRead);
        QCOMPARE(result.blockFound, blockFound);
        QVERIFY(!result.stopped);
        QCOMPARE(describe(def), expected);
    }

    // An engine whose name begins another's: each reads its own block,
    // whichever comes first in the file.
    void aNameThatBeginsAnotherMatchesWhole_data()
    {
        QTest::addColumn<QStringList>("lines");
        // The blocks leave out the leading "PD1" line, so they can be joined in either order under
        // a single one.
        const QStringList p1{QStringLiteral("engine=P1"), QStringLiteral("Singlephrase:http://p1.example/?q=####"),
                             QStringLiteral("Look for in P1: <p1>")};
        const QStringList p17{QStringLiteral("engine=P17"), QStringLiteral("Singlephrase:http://p17.example/?q=####"),
                              QStringLiteral("Look for in P17: <p17>")};
        QTest::newRow("short name first") << QStringList{QStringLiteral("PD1")} + p1 + p17;
        QTest::newRow("long name first") << QStringList{QStringLiteral("PD1")} + p17 + p1;
        // mid(1) drops the block's own engine line, which is replaced by one with blanks after the
        // name.
        QTest::newRow("blanks after the names") << QStringList{QStringLiteral("PD1"), QStringLiteral("engine=P17  ")}
                                                        + p17.mid(1) + QStringList{QStringLiteral("engine=P1 ")}
                                                        + p1.mid(1);
    }

    void aNameThatBeginsAnotherMatchesWhole()
    {
        QFETCH(QStringList, lines);
        // Both names are looked up in the same lines. If the start of a name were enough, "P1"
        // would open at "engine=P17" too and the counter would reach 2.
        for (const QString &engine : {QStringLiteral("P1"), QStringLiteral("P17")}) {
            ResultPageDef def;
            int opened = 0;
            ResultPageDefs::Hooks hooks;
            hooks.blockOpened = [&opened] { ++opened; };
            const ResultPageDefs::Result result
                = ResultPageDefs::readLines(lines, engine, false, def, ResultPageDefs::Reader::Position, hooks);
            QVERIFY(result.blockFound);
            QCOMPARE(opened, 1);
            const QString host = engine.toLower();
            QCOMPARE(def.SearchUrl, QStringLiteral("http://%1.example/?q=####").arg(host));
            QCOMPARE(def.ResultMarker, QStringLiteral("<%1>").arg(host));
        }
    }

    // Every engine of the shipped definitions opens its own block once.
    void theShippedEnginesReadTheirOwnBlocks()
    {
        const QString path = QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/pos.dat");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList engines;
        // Splitting at '\n' leaves a '\r' on each line of a file with Windows line ends; trimmed()
        // removes it along with blanks. 7 is the length of "engine=".
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("engine="))
                engines << QString::fromUtf8(line.mid(7)).trimmed();
        }
        // Guards the loop below, which would pass without checking anything if no engine lines
        // were found.
        QVERIFY(engines.size() >= 2);
        for (const QString &engine : std::as_const(engines)) {
            ResultPageDef def;
            int opened = 0;
            ResultPageDefs::Hooks hooks;
            hooks.blockOpened = [&opened] { ++opened; };
            const ResultPageDefs::Result result
                = ResultPageDefs::read(path, engine, false, def, ResultPageDefs::Reader::Position, hooks);
            QVERIFY2(result.blockFound, qPrintable(engine));
            // A second block under the same name in pos.dat would raise this to 2 and fail.
            QCOMPARE(opened, 1);
            QVERIFY2(!def.SearchUrl.isEmpty(), qPrintable(engine));
            // "Look for" inside the marker would mean that part of the key was stored with the
            // value. An empty marker passes here; shippedDefinitionsCoverThePositionEngines() is
            // stricter for the engines it checks.
            QVERIFY2(def.ResultMarker.isEmpty() || !def.ResultMarker.contains(QLatin1String("Look for")), qPrintable(engine));
        }
    }

    void keepsWhatTheBlockDoesNotSet()
    {
        ResultPageDef def;
        // Values unlike the defaults are needed: with a fresh record, a field left alone and a
        // field reset would look alike.
        def.SearchUrl = QStringLiteral("http://earlier.example/");
        def.PositionCorrection = 7;
        def.StartAddend = 4;
        // The true asks for the several-words template. Beta has just the single-phrase one, which
        // must not be taken in its place.
        ResultPageDefs::read(fixture(QStringLiteral("positiondefs.dat")), QStringLiteral("Beta"), true, def);
        // No Multiplephrase line, "POS+ x" and "instances: many" do not convert.
        QCOMPARE(def.SearchUrl, QStringLiteral("http://earlier.example/"));
        // A number that does not convert leaves the old 7 standing; it does not become 0.
        QCOMPARE(def.PositionCorrection, 7);
        QCOMPARE(def.StartAddend, 4);
        QCOMPARE(def.ResultMarker, QStringLiteral("beta marker"));
    }

    void optimizerReaderSkipsThePagingKeys()
    {
        ResultPageDef def;
        ResultPageDefs::read(fixture(QStringLiteral("positiondefs.dat")), QStringLiteral("Alpha"), false, def,
                             ResultPageDefs::Reader::Optimizer);
        QCOMPARE(def.SearchUrl, QStringLiteral("http://alpha.example/search?q=####"));
        QCOMPARE(def.LinkMarker1, QStringLiteral("<h3>"));
        QCOMPARE(def.LinkEnd2, QStringLiteral("&amp;"));
        // Alpha's block does hold these three keys, as ALPHA_COMMON shows for the default reader,
        // so empty fields here prove they were skipped.
        QVERIFY(def.FurtherUrl.isEmpty());
        QVERIFY(def.MultiResultMarker.isEmpty());
        QVERIFY(def.FurtherResultMarker.isEmpty());
    }

    void missingFileChangesNothing()
    {
        ResultPageDef def;
        // Stands in for earlier contents, to show that a failed read does not clear the record.
        def.SearchUrl = QStringLiteral("kept");
        const ResultPageDefs::Result result
            = ResultPageDefs::read(fixture(QStringLiteral("no-such-file.dat")), QStringLiteral("Alpha"), false, def);
        QVERIFY(!result.fileRead);
        QVERIFY(!result.blockFound);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(def.SearchUrl, QStringLiteral("kept"));
    }

    void stopHookEndsTheReadingAtOnce()
    {
        ResultPageDef def;
        int opened = 0;
        ResultPageDefs::Hooks hooks;
        hooks.blockOpened = [&opened] { ++opened; };
        // Turns true as soon as blockOpened has run. The reader therefore has to ask between the
        // opening line and the next one; asking later would let SearchUrl be filled.
        hooks.stop = [&opened] { return opened > 0; };
        const ResultPageDefs::Result result = ResultPageDefs::read(
            fixture(QStringLiteral("positiondefs.dat")), QStringLiteral("Alpha"), false, def,
            ResultPageDefs::Reader::Position, hooks);
        QVERIFY(result.stopped);
        QCOMPARE(opened, 1);
        // Only the opening line was read.
        QVERIFY(def.SearchUrl.isEmpty());
    }

    void openingHookPerOpeningLine()
    {
        ResultPageDef def;
        int opened = 0;
        ResultPageDefs::Hooks hooks;
        hooks.blockOpened = [&opened] { ++opened; };
        ResultPageDefs::read(fixture(QStringLiteral("positiondefs.dat")), QStringLiteral("Gamma"), false, def,
                             ResultPageDefs::Reader::Position, hooks);
        QCOMPARE(opened, 1); // "Gamma Two" is another engine's
        // An engine's block met twice opens twice.
        opened = 0;
        // The hooks hold a reference to the counter, so setting it to 0 starts a new count with
        // the same hooks. The record is reused as well, since nothing but the count is checked.
        const QStringList lines{QStringLiteral("PD1"), QStringLiteral("engine=Gamma"), QStringLiteral("engine=Gamma Two"),
                                QStringLiteral("engine=GAMMA"), QStringLiteral("engine=Gamma")};
        ResultPageDefs::readLines(lines, QStringLiteral("Gamma"), false, def, ResultPageDefs::Reader::Position, hooks);
        QCOMPARE(opened, 3);
    }

    void positionLineEdgeCases_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("multi");

        QTest::newRow("blank and minus") << "POS+ -1" << -1 << 0;
        QTest::newRow("multi 2") << "MultiPOS+2" << 0 << 2;
        // The key is recognised in any case but cut off only in capitals, so "pos+4" remains
        // whole, does not convert, and the field keeps 0.
        QTest::newRow("key in small letters is found but not deleted") << "pos+4" << 0 << 0;
        QTest::newRow("no number") << "POS+" << 0 << 0;
        // 2147483647 still fits an int but is refused, so the accepted range ends below the type's
        // limit. The next row shows that a magnitude of 1000000 lies inside it; the exact bound is
        // not tested.
        QTest::newRow("a number near the int limit is no number") << "POS+2147483647" << 0 << 0;
        QTest::newRow("a million is still a number") << "MultiPOS+-1000000" << 0 << -1000000;
    }

    void positionLineEdgeCases()
    {
        QFETCH(QString, line);
        QFETCH(int, position);
        QFETCH(int, multi);
        ResultPageDef def;
        const QStringList lines{QStringLiteral("PD1"), QStringLiteral("engine=One"), line};
        ResultPageDefs::readLines(lines, QStringLiteral("One"), false, def);
        QCOMPARE(def.PositionCorrection, position);
        QCOMPARE(def.MultiPositionCorrection, multi);
    }

    void shippedDefinitionsCoverThePositionEngines()
    {
        // Every engine that the shipped catalogue offers on the Position
        // Analyzer has a block with https search URLs and a marker.
        QStringList engines;
        // The engines come from se.dat and their blocks from pos.dat. Flagging an engine for
        // Position in the first file without adding a block to the second fails here.
        EngineCatalogue catalogue(QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/se.dat"));
        for (const TabFlagPair &pair : catalogue.readFlags()) {
            if (pair.flag == TabFlag::Position)
                engines << pair.engine;
        }
        QVERIFY(!engines.isEmpty());
        for (const QString &name : engines) {
            // Both templates have to exist. The record is new in each pass, so a missing one
            // leaves SearchUrl empty and the https check fails.
            for (bool several : {false, true}) {
                ResultPageDef def;
                const ResultPageDefs::Result result = ResultPageDefs::read(
                    QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/pos.dat"), name, several, def);
                QVERIFY2(result.blockFound, qPrintable(name));
                QVERIFY2(def.SearchUrl.startsWith(QLatin1String("https://")), qPrintable(name));
                QVERIFY2(def.SearchUrl.contains(QLatin1String("####")), qPrintable(name));
                QVERIFY2(!def.ResultMarker.isEmpty(), qPrintable(name));
                QVERIFY2(!def.NoResultsText.isEmpty(), qPrintable(name));
                // Further pages are optional, but a template that is present needs "****", the
                // place of the start offset, as in "q=####&start=****".
                QVERIFY2(def.FurtherUrl.isEmpty() || def.FurtherUrl.startsWith(QLatin1String("https://")),
                         qPrintable(name));
                QVERIFY2(def.FurtherUrl.isEmpty() || def.FurtherUrl.contains(QLatin1String("****")),
                         qPrintable(name));
            }
        }
    }

};

// Supplies main() with a QCoreApplication and no GUI. The .moc file is included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestResultPageDefs)
#include "testresultpagedefs.moc"
