/*
 * Checks how EngineCatalogue reads engines, their tab flags and their submission data from a
 * catalogue file. readFlags() gives pairs of engine and tab in file order, readEntry() gathers the
 * data of one engine, and readBlock() passes chosen keys to a callback as they come. Most tests
 * read small fixture files with odd spacing, capitals and repeated blocks, and turn the results
 * into short strings to compare. The last one goes through the shipped catalogue and asks that
 * each engine for submission can be used.
 */
#include "promotion/enginecatalogue.h"

#include <QTest>

namespace {

QString fixture(const QString &name)
{
    // The source folder comes in as a string literal at build time and is joined to the path, so
    // the tests find their files from any working folder.
    return QStringLiteral(TARNWICK_SOURCE_DIR "/tests/promotion/fixtures/") + name;
}

QString flagName(TabFlag flag)
{
    switch (flag) {
    case TabFlag::Submission:
        return QStringLiteral("S");
    case TabFlag::Optimize:
        return QStringLiteral("O");
    case TabFlag::Position:
        return QStringLiteral("P");
    case TabFlag::Generate:
        return QStringLiteral("G");
    }
    // Reached only by a value outside the four cases. The switch has no default, so a compiler can
    // warn when a new TabFlag is left out above.
    return {};
}

// "key text|value" per field, in order.
QStringList describe(const QList<EngineField> &fields)
{
    QStringList out;
    for (const EngineField &field : fields)
        out << EngineCatalogue::keyText(field.key) + u'|' + field.text;
    return out;
}

} // namespace

class TestEngineCatalogue final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void flagReading_data()
    {
        QTest::addColumn<QString>("file");
        // Each pair is written "engine/tab letter". Repeats count: a flag that stands twice, as
        // Beta's P does, is given twice.
        QTest::addColumn<QStringList>("pairs");

        // Capitals in the flags and in the opening key count; a flag after
        // an empty line still belongs to the engine named last; one line
        // may carry two flags.
        QTest::newRow("catalogue") << "basic.dat"
                                   << QStringList{"Alpha/S", "Alpha/O", "Beta/S", "Beta/P", "Beta/P",
                                                  "Gamma/G", "Delta/S", "Delta/P"};
        // With no engine named yet, the flag is not dropped but comes with an empty name, hence
        // "/S".
        QTest::newRow("flag before the first engine") << "beforefirst.dat" << QStringList{"/S", "Only/G"};
    }

    void flagReading()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, pairs);
        EngineCatalogue catalogue(fixture(file));
        QStringList got;
        for (const TabFlagPair &pair : catalogue.readFlags())
            got << pair.engine + u'/' + flagName(pair.flag);
        QCOMPARE(got, pairs);
        QVERIFY(catalogue.errorString().isEmpty());
    }

    void blockReading_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("method");
        // The method column is the text as read, this one what submissionMethod() makes of it.
        // Only an exact spelling counts: "G" is Get and "www" is Www, but "p" and "P " are None.
        QTest::addColumn<int>("methodKind");
        // Written as describe() gives them, "key text|value". A value is what is left after as
        // many characters as the key has, counted from the line start: "submit_extras=a=1&email=m"
        // read for "email=" loses six characters and gives "_extras=a=1&email=m".
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("submitAction");

        // The block stands twice: fields add up, single values come from the
        // later block; capitals in a key line do not matter.
        QTest::newRow("repeated block") << "Alpha" << true << "G" << int(EngineEntry::Method::Get)
                                        << QStringList{"fname=|first=", "email=|mail=", "submit_extras=|lang=en&x=1",
                                                       "fname=|again="}
                                        << "Second note" << "http://alpha.example/add";
        // Blanks before a key cost the value the key's first characters; an
        // extras line holding "email=" adds an e-mail field as well; the
        // line after the empty line is outside.
        QTest::newRow("cut from the line start")
            << "Beta" << true << "G" << int(EngineEntry::Method::Get)
            << QStringList{"fullname=|who=", "city=|ty=town=", "email=|_extras=a=1&email=m", "submit_extras=|a=1&email=m"}
            << "" << "";
        // Gamma does have a flag in flagReading(), where capitals do not matter, but readEntry()
        // does not accept an opening line in capitals.
        QTest::newRow("opening line in capitals") << "Gamma" << false << "" << int(EngineEntry::Method::None)
                                                  << QStringList{} << "" << "";
        QTest::newRow("small p, blank line inside") << "Delta" << true << "p" << int(EngineEntry::Method::None)
                                                    << QStringList{} << "" << "";
        // No empty line between Echo and Foxtrot: one block for Echo, and
        // Foxtrot's single values win.
        QTest::newRow("two blocks run together") << "Echo" << true << "www" << int(EngineEntry::Method::Www)
                                                 << QStringList{"email=|f="} << "" << "https://foxtrot.example/submit";
        // The method and the e-mail field are the same as for Echo, as both names lead to the one
        // block.
        QTest::newRow("second of two run together") << "Foxtrot" << true << "www" << int(EngineEntry::Method::Www)
                                                    << QStringList{"email=|f="} << "" << "https://foxtrot.example/submit";
        QTest::newRow("method with a trailing blank") << "Golf" << true << "P " << int(EngineEntry::Method::None)
                                                      << QStringList{} << "" << "";
        QTest::newRow("no block") << "Nobody" << false << "" << int(EngineEntry::Method::None) << QStringList{}
                                  << "" << "";
        QTest::newRow("name compared exactly") << "alpha" << false << "" << int(EngineEntry::Method::None)
                                               << QStringList{} << "" << "";
    }

    void blockReading()
    {
        QFETCH(QString, engine);
        QFETCH(bool, found);
        QFETCH(QString, method);
        QFETCH(int, methodKind);
        QFETCH(QStringList, fields);
        QFETCH(QString, notes);
        QFETCH(QString, submitAction);

        EngineCatalogue catalogue(fixture(QStringLiteral("basic.dat")));
        const EngineEntry entry = catalogue.readEntry(engine);
        // The name asked for is filled in even when no block is found, so only found tells whether
        // the engine exists.
        QCOMPARE(entry.name, engine);
        QCOMPARE(entry.found, found);
        QCOMPARE(entry.method, method);
        QCOMPARE(int(entry.submissionMethod()), methodKind);
        QCOMPARE(describe(entry.fields), fields);
        QCOMPARE(entry.notes, notes);
        QCOMPARE(entry.submitAction, submitAction);
    }

    void singleValuesAndWizardKeys()
    {
        EngineCatalogue catalogue(fixture(QStringLiteral("basic.dat")));
        const EngineEntry alpha = catalogue.readEntry(QStringLiteral("Alpha"));
        // The list has the notes of both blocks, while the single notes value holds just the later
        // one.
        QCOMPARE(alpha.allNotes, (QStringList{"First note", "Second note"}));
        QCOMPARE(alpha.resubmit, QStringLiteral("4 weeks"));
        QCOMPARE(alpha.submitUrl, QStringLiteral("url="));
        QCOMPARE(alpha.genText, QStringLiteral("Keep it short"));
        QVERIFY(alpha.needs(CatalogueKey::Email));
        QVERIFY(!alpha.needs(CatalogueKey::City));
        QCOMPARE(catalogue.readEntry(QStringLiteral("Delta")).referer, QStringLiteral("http://delta.example/"));

        // The version line and lines outside every block are never passed.
        QStringList seen;
        // The keys are asked for as City, Position but arrive in file order, position first.
        // Nothing follows "position=y" in its line, so its value is empty. readFlags() reports
        // that flag twice for Beta, yet just one is passed here.
        QVERIFY(catalogue.readBlock(QStringLiteral("Beta"), {CatalogueKey::City, CatalogueKey::Position},
                                    [&](CatalogueKey key, const QString &value) {
                                        seen << EngineCatalogue::keyText(key) + u'|' + value;
                                    }));
        QCOMPARE(seen, (QStringList{"position=y|", "city=|ty=town="}));
    }

    void missingFileReadsNothing()
    {
        EngineCatalogue catalogue(fixture(QStringLiteral("no-such-file.dat")));
        QVERIFY(catalogue.readFlags().isEmpty());
        // The error text is what tells a file that cannot be read from a catalogue without flags,
        // as both give an empty list.
        QVERIFY(!catalogue.errorString().isEmpty());
        int calls = 0;
        // The result must be false and the callback must not run, so a caller cannot take a
        // missing file for an engine without data.
        QVERIFY(!catalogue.readBlock(QStringLiteral("Alpha"), EngineCatalogue::runKeys(),
                                     [&](CatalogueKey, const QString &) { ++calls; }));
        QCOMPARE(calls, 0);
        QVERIFY(!catalogue.readEntry(QStringLiteral("Alpha")).found);
    }

    void shippedCatalogueFillsEveryTab()
    {
        EngineCatalogue catalogue(QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/se.dat"));
        // A set drops repeats, so a size of 4 below means that each of the four tabs has at least
        // one engine.
        QSet<TabFlag> flags;
        QStringList submission;
        for (const TabFlagPair &pair : catalogue.readFlags()) {
            QVERIFY(!pair.engine.isEmpty());
            flags.insert(pair.flag);
            if (pair.flag == TabFlag::Submission)
                submission << pair.engine;
        }
        QCOMPARE(flags.size(), 4);
        for (const QString &name : std::as_const(submission)) {
            const EngineEntry entry = catalogue.readEntry(name);
            // A method misspelt in the shipped file, such as "p" or "P ", would come out as None
            // and fail here, with the engine's name in the message.
            QVERIFY2(entry.submissionMethod() != EngineEntry::Method::None, qPrintable(name));
            const QString action = entry.submitAction;
            QVERIFY2(action.startsWith(QLatin1String("https://")), qPrintable(name));
        }
    }
};

// This main needs no display. The moc file below is included because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestEngineCatalogue)
#include "testenginecatalogue.moc"
