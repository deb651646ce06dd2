/*
 * Checks the ini-backed stores and the folder lookup against real files in temporary folders. Most
 * tests write or save something, then read it back through a second store on the same file, which
 * shows that the value reached the disk and not just memory. Registry and AppSettings put
 * different addressing over stored values, while SettingsStore is used directly with section and
 * value names. Failure tests look at three things together: the save returns false, an error text
 * is set, and the refused value cannot be read afterwards. The last tests cover how AppPaths finds
 * its folders and what prepare() leaves alone.
 */
#include "platform/appsettings.h"
#include "platform/apppaths.h"
#include "platform/registry.h"
#include "platform/settingsstore.h"

#include <QDir>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each test makes its own temporary folder, so no test depends on files left by another and the
// order does not matter.
class TestSettingsStores final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A file that is not a settings file of ours is not read, is named,
    // and is never written over (it used to be read as empty and replaced
    // at the first save).
    void anUnreadableFileIsNamedAndKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray binary(4096, Qt::Uninitialized);
        // 37 is odd, so each run of 256 bytes holds every byte value once, NUL and control
        // characters included. The sequence starts 0, 37, 74, and its 4096 bytes are 16 such runs.
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char((i * 37) % 256);
        QTest::newRow("binary") << binary;
        QTest::newRow("UTF-16 with its mark") << QByteArray("\xFF\xFE[\0S\0]\0\n\0e\0=\0x\0\n\0", 20);
        QTest::newRow("UTF-16 without a mark") << QByteArray("[\0S\0]\0\n\0e\0=\0x\0\n\0", 18);
    }
    void anUnreadableFileIsNamedAndKept()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("registry.ini"));
        {
            // The inner scope closes the file, which flushes the bytes before the registry opens
            // it.
            QFile raw(file);
            QVERIFY(raw.open(QIODevice::WriteOnly));
            raw.write(bytes);
        }
        Registry registry(file);
        // The message must name the file in the platform's own path form, so that a user can find
        // it.
        QVERIFY2(registry.loadError().contains(QDir::toNativeSeparators(file)), qPrintable(registry.loadError()));
        QCOMPARE(registry.setting(QStringLiteral("email")), QString());
        // Saving has to fail here: a save that succeeded would replace content the store could not
        // read. The byte comparison at the end proves the file was left as it was.
        QVERIFY(!registry.saveSetting(QStringLiteral("email"), QStringLiteral("me@example.org")));
        QVERIFY(!registry.errorString().isEmpty());
        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QCOMPARE(raw.readAll(), bytes);
    }

    void aReadableFileHasNoLoadError_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // The section name is the root key and the path joined by single backslashes, which is
        // where setting() looks. The bytes C3 A9 are one character in UTF-8.
        QTest::newRow("UTF-8") << QByteArray("[HKEY_CURRENT_USER\\Software\\TRK\\Settings]\nemail=caf\xC3\xA9@x.org\n")
                               << QStringLiteral("caf\u00e9@x.org");
        QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF[HKEY_CURRENT_USER\\Software\\TRK\\Settings]\nemail=a@b.c\n")
                                             << QStringLiteral("a@b.c");
        // The byte E9 opens a three-byte sequence in UTF-8, but an @ follows it, so the text is
        // not valid UTF-8 and has to be read as Windows-1252. This row also uses CR LF line ends.
        QTest::newRow("Windows-1252") << QByteArray("[HKEY_CURRENT_USER\\Software\\TRK\\Settings]\r\nemail=caf\xE9@x.org\r\n")
                                      << QStringLiteral("caf\u00e9@x.org");
    }
    void aReadableFileHasNoLoadError()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("registry.ini"));
        {
            QFile raw(file);
            QVERIFY(raw.open(QIODevice::WriteOnly));
            raw.write(bytes);
        }
        Registry registry(file);
        QCOMPARE(registry.loadError(), QString());
        QCOMPARE(registry.setting(QStringLiteral("email")), expected);
        // Saving an unrelated value makes the store write a file it did not create. The fresh
        // Registry below then shows that the accented address survived in whatever encoding was
        // written.
        QVERIFY(registry.saveSetting(QStringLiteral("showDate"), QStringLiteral("1")));
        QCOMPARE(Registry(file).setting(QStringLiteral("email")), expected);
    }

    void aMissingFileHasNoLoadError()
    {
        QTemporaryDir dir;
        // A file that does not exist yet is the normal first start, so it must not be reported
        // like an unreadable one.
        AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
        QCOMPARE(settings.loadError(), QString());
    }

    // The reader finds each section through an index: 100,000 sections
    // read at once (the quadratic search took minutes; timed by hand, not
    // here).
    void manySectionsAreReadWhole()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("registry.ini"));
        {
            QByteArray text;
            for (int i = 0; i < 100000; ++i)
                text += "[Section " + QByteArray::number(i) + "]\nvalue=" + QByteArray::number(i) + "\n";
            // This repeats "Section 5" in other capitals at the very end. Both blocks must merge
            // into one section, so its value names come out as "value" from the first block, then
            // "other" from this one.
            text += "[section 5]\nother=later\n";
            QFile raw(file);
            QVERIFY(raw.open(QIODevice::WriteOnly));
            raw.write(text);
        }
        SettingsStore store(file);
        QCOMPARE(store.value(QStringLiteral("SECTION 99999"), QStringLiteral("value")), QStringLiteral("99999"));
        QCOMPARE(store.value(QStringLiteral("Section 5"), QStringLiteral("other")), QStringLiteral("later"));
        QCOMPARE(store.valueNames(QStringLiteral("section 5")), QStringList({QStringLiteral("value"), QStringLiteral("other")}));
        // Changing one value in the first section rewrites a large file; the fresh stores below
        // check the changed value and one far away from it.
        QVERIFY(store.setValue(QStringLiteral("Section 0"), QStringLiteral("value"), QStringLiteral("zero")));
        QCOMPARE(SettingsStore(file).value(QStringLiteral("section 0"), QStringLiteral("value")), QStringLiteral("zero"));
        QCOMPARE(SettingsStore(file).value(QStringLiteral("section 77777"), QStringLiteral("value")), QStringLiteral("77777"));
    }

    void registryRoundTrip_data()
    {
        QTest::addColumn<QString>("keyPath");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readPath");
        QTest::addColumn<QString>("readName");
        QTest::addColumn<QString>("expected");

        const QString key = QStringLiteral("Software\\TRK\\Settings");
        QTest::newRow("plain") << key << "email" << "me@example.org" << key << "email" << "me@example.org";
        QTest::newRow("name in other capitals") << key << "bodyFontName" << "Arial" << key << "BODYFONTNAME" << "Arial";
        // The value is saved under the plain path and read with a backslash added, so a trailing
        // separator must not lead to a different key.
        QTest::newRow("trailing backslash") << key << "Server" << "mail" << key + u'\\' << "Server" << "mail";
        // None of the levels exist before the save, and the read uses other capitals for both the
        // path and the name.
        QTest::newRow("nested new levels") << "Software\\A\\B\\C\\D" << "x" << "deep" << "software\\a\\b\\c\\d" << "X" << "deep";
        QTest::newRow("empty value") << key << "Copyright" << "" << key << "Copyright" << "";
        // A NUL ends the stored text: the five characters a, b, NUL, c, d come back as "ab".
        QTest::newRow("up to the first NUL") << key << "z" << QStringLiteral("ab") + QChar(0) + "cd" << key << "z" << "ab";
        // An ini value takes one line, so the line break has to be stored in another form and
        // restored on reading. The backslash checks that such a form does not change ordinary
        // text.
        QTest::newRow("line breaks kept") << key << "notice" << "one\r\ntwo\\three" << key << "notice" << "one\r\ntwo\\three";
        // A missing value reads as empty text, just like the stored empty value above, so callers
        // cannot tell the two apart with this call.
        QTest::newRow("missing value") << key << "a" << "1" << key << "b" << "";
        QTest::newRow("missing key") << key << "a" << "1" << "Software\\Nothing" << "a" << "";
    }

    void registryRoundTrip()
    {
        QFETCH(QString, keyPath);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, readPath);
        QFETCH(QString, readName);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("registry.ini"));
        {
            // The first registry is gone before the second one opens the file, so nothing can be
            // carried over in memory.
            Registry registry(file);
            QVERIFY(registry.SaveRegString(RegRoot::CurrentUser, keyPath, name, text));
            QCOMPARE(registry.GetRegString(RegRoot::CurrentUser, readPath, readName), expected);
        }
        // A second store on the same file (the next start) reads the same.
        Registry again(file);
        QCOMPARE(again.GetRegString(RegRoot::CurrentUser, readPath, readName), expected);
        // The same path under the other root must stay empty, which shows that the root is part of
        // the key.
        QCOMPARE(again.GetRegString(RegRoot::LocalMachine, readPath, readName), QString());
    }

    void overwriteKeepsOneValue()
    {
        QTemporaryDir dir;
        Registry registry(dir.filePath(QStringLiteral("registry.ini")));
        QVERIFY(registry.saveSetting(QStringLiteral("showDate"), QStringLiteral("1")));
        QVERIFY(registry.saveSetting(QStringLiteral("SHOWDATE"), QStringLiteral("0")));
        QCOMPARE(registry.setting(QStringLiteral("showdate")), QStringLiteral("0"));
        QFile raw(dir.filePath(QStringLiteral("registry.ini")));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // Names match without regard to capitals, and the first spelling stays in the file. A
        // second entry would leave two lines, and taking over the new spelling would make this
        // count 0.
        QCOMPARE(raw.readAll().count("showDate="), 1);
    }

    void changesByAnotherProgramAreSeen()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("appsettings.ini"));
        AppSettings first(file);
        AppSettings second(file);
        // This read comes before the other store's save on purpose: the first store has already
        // seen an empty result and must notice that the file changed since.
        QCOMPARE(first.GetSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), QStringLiteral("UseProxy")), QString());
        QVERIFY(second.SaveSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), QStringLiteral("UseProxy"), QStringLiteral("1")));
        QCOMPARE(first.GetSetting(QStringLiteral("trk"), QStringLiteral("settings"), QStringLiteral("useproxy")), QStringLiteral("1"));
        QVERIFY(second.GetSetting(QStringLiteral("Tarnwick"), QStringLiteral("Settings"), QStringLiteral("UseProxy")).isEmpty());
    }

    void aFailedWriteIsReported()
    {
        // Root ignores the permission bits, so the write would succeed and the test would prove
        // nothing.
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir dir;
        // Without write permission on the folder no new file can be created in it.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        AppSettings store(dir.filePath(QStringLiteral("appsettings.ini")));
        QVERIFY(!store.SaveSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), QStringLiteral("ProxyPort"), QStringLiteral("8080")));
        QVERIFY(!store.errorString().isEmpty());
        // The value that could not be written must not linger in memory, or the program would show
        // a setting that is lost at the next start.
        QVERIFY(store.GetSetting(QStringLiteral("TRK"), QStringLiteral("Settings"), QStringLiteral("ProxyPort")).isEmpty());
        // Write permission is given back so that QTemporaryDir can delete the folder.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void aFileInTheWayIsReported()
    {
        // Works as root too: the store's folder is a file.
        QTemporaryDir dir;
        // A plain file takes the name the store needs for its folder, so the folder cannot be
        // created whatever the user's rights are.
        QFile blocker(dir.filePath(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Registry registry(dir.filePath(QStringLiteral("config/registry.ini")));
        QVERIFY(!registry.saveSetting(QStringLiteral("email"), QStringLiteral("a@b.c")));
        QCOMPARE(registry.setting(QStringLiteral("email")), QString());
    }

    void pathsResolveOneResourcesFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("resources")));
        QFile data(dir.filePath(QStringLiteral("resources/SE.DAT")));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.close();
        // The settings folder is passed with a trailing slash, which GetSysDir() must drop because
        // callers add their own.
        AppPaths paths(dir.path(), dir.filePath(QStringLiteral("config/")));
        QCOMPARE(paths.resourcesFolder(), dir.filePath(QStringLiteral("resources")));
        // The lookup ignores capitals and returns the name as it is on disk. With no match, as for
        // pos.dat below, the requested name is returned in the same folder.
        QCOMPARE(paths.resourceFile(QStringLiteral("se.dat")), dir.filePath(QStringLiteral("resources/SE.DAT")));
        QCOMPARE(paths.resourceFile(QStringLiteral("pos.dat")), dir.filePath(QStringLiteral("resources/pos.dat")));
        QVERIFY(!paths.GetSysDir().endsWith(u'/'));

        // The program's temporary files, and only they, are its scratch.
        const QString resources = dir.filePath(QStringLiteral("resources/"));
        QVERIFY(paths.isTemporaryFile(resources + QStringLiteral("tmp_analysis.html")));
        // The path is resolved before it is judged, and the prefix matches in any capitals. None
        // of the tmp_ files exist here, so the answer rests on the path alone.
        QVERIFY(paths.isTemporaryFile(resources + QStringLiteral("../resources/TMP_position_analysis.html")));
        QVERIFY(paths.isTemporaryFile(dir.filePath(QStringLiteral("tmp_WebMon_Report.html"))));
        QVERIFY(!paths.isTemporaryFile(resources + QStringLiteral("analysis.html")));
        QVERIFY(!paths.isTemporaryFile(resources + QStringLiteral("se.dat")));
        // The prefix is not enough: the file must sit directly in the program folder or its
        // resources folder, so one in another subfolder is refused.
        QVERIFY(!paths.isTemporaryFile(dir.filePath(QStringLiteral("reports/tmp_analysis.html"))));
        QVERIFY(!paths.isTemporaryFile(QDir::homePath() + QStringLiteral("/tmp_analysis.html")));

        qputenv("TARNWICK_HOME", dir.path().toUtf8());
        const AppPaths fromEnvironment;
        // The variable is read while the object is built, so it can be removed at once. Doing it
        // before the checks keeps a failed one from leaving it set for later tests.
        qunsetenv("TARNWICK_HOME");
        // A temporary folder may be reached through a symbolic link, so the expected path is
        // resolved before comparing.
        QCOMPARE(fromEnvironment.programFolder(), QDir(dir.path()).canonicalPath());
        QCOMPARE(fromEnvironment.GetSysDir(), QDir(dir.path()).canonicalPath() + QStringLiteral("/config"));
    }

    void seedingKeepsTheUsersFiles()
    {
        QTemporaryDir dir;
        // The folder is spelled with a capital, and it already holds a user's file when prepare()
        // fills in what is needed; that file's content must stay.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Resources")));
        QFile words(dir.filePath(QStringLiteral("Resources/endpoints.ini")));
        QVERIFY(words.open(QIODevice::WriteOnly));
        words.write("mine");
        words.close();
        AppPaths paths(dir.path(), dir.filePath(QStringLiteral("config")));
        QVERIFY(paths.prepare());
        QVERIFY(words.open(QIODevice::ReadOnly));
        QCOMPARE(words.readAll(), QByteArray("mine"));
    }
};

// No widgets are used, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSettingsStores)
#include "testsettingsstores.moc"
