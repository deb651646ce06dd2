/*
 * Drives Startup from its first question to the end of the program, with scripted dialogs, a
 * recording shell and short or long splash timings in place of the real ones. Main() asks for an
 * email address when the registry holds none, then leaves a visible splash and a main window that
 * is still hidden. The splash later shows the main window and goes away, and from then on closing
 * the main window ends the program. Answers, stored settings, the end callback and the timings all
 * have to be in place before Main() runs, since it asks its questions before it returns. The last
 * tests build SplashWindow alone and call its ticks and links directly.
 */
#include "app/mainwindow.h"
#include "app/splashwindow.h"
#include "app/startup.h"
#include "app/versionmarker.h"
#include "platform/settingsstore.h"
#include "platform/textfile.h"
#include "tests/support/taskwait.h"
#include "tests/support/testenvironment.h"
#include "tests/support/tinydisk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {

// Compared whole with the text of the input box, so a change of wording in the program has to be
// made here too.
const QString PROMPT = QStringLiteral(
    "Many features of Tarnwick require your email address. To continue, please enter your email below.");
// Asked after a cancelled prompt and after an empty entry alike; No ends the start.
const QString NO_ADDRESS =
    QStringLiteral("You cannot proceed without first entering your email address. Do you wish to try again?");
// Asked when something was typed but the dot or the at sign is missing from it.
const QString WRONG_ADDRESS = QStringLiteral("This email does not appear to be correct. Do you wish to try again?");
// A mark for the data rows only. prompt() turns it into std::nullopt, because a QStringList cannot
// tell a cancelled box from one accepted while empty.
const QString CANCEL = QStringLiteral("<cancel>");

// Timings that keep the splash up until a test moves it on.
SplashTimings slowTimings()
{
    // Only the splash time is changed. 60000 is far beyond the longest wait in these tests, so the
    // splash cannot hand over while a test still looks at it.
    SplashTimings timings;
    timings.splash = 60000;
    return timings;
}

// Shortens the splash time and the bar's times together, so that a test can sit through the whole
// handover within the default time limit of QTRY_VERIFY.
SplashTimings quickTimings()
{
    // The bar's times are kept below the splash time of 50, so the bar can start at 10 and move in
    // steps of 5 before the splash ends.
    SplashTimings timings;
    timings.splash = 50;
    timings.barStep = 5;
    timings.barStart = 10;
    timings.barPause = 20;
    return timings;
}

} // namespace

class TestStartup final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The marker has a dot after the major number but none between minor and revision: 1, 0, 16
    // gives "V.1.016", where the 0 is the minor number and not padding.
    void markerText_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("revision");
        QTest::addColumn<QString>("text");
        QTest::newRow("this build") << 1 << 0 << 16 << "V.1.016";
        // Shows that the text cannot be split back into its numbers: 2, 10, 3 gives "V.2.103", and
        // so would 2, 1, 03 if revisions were padded.
        QTest::newRow("revision run on, nothing padded") << 2 << 10 << 3 << "V.2.103";
        QTest::newRow("revision 0") << 1 << 2 << 0 << "V.1.20";
    }

    void markerText()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, revision);
        QFETCH(QString, text);
        QCOMPARE(VersionMarker::text({major, minor, revision}), text);
    }

    // Pins the built-in version in both its forms. A new version number has to be entered here, in
    // the first row of markerText_data() and in the marker bytes expected by the splash test.
    void thisBuildIsVersion1016()
    {
        QCOMPARE(VersionMarker::text(), QStringLiteral("V.1.016"));
        QCOMPARE(VersionMarker::versionLabel(), QStringLiteral("Version 1.0.16"));
    }

    void aReadOnlyFolderIsToldOnce()
    {
        // The folders, the address and the word list must be written while the disk still takes
        // writes. Only then is it made read-only, so that the start finds complete settings and
        // fails at nothing but saving.
        TinyDisk disk;
        if (!disk.ok())
            QSKIP("no tmpfs can be mounted here (needs root)");
        QDir().mkpath(disk.filePath(QStringLiteral("Resources")));
        QDir().mkpath(disk.filePath(QStringLiteral("config")));
        AppPaths paths(disk.path(), disk.filePath(QStringLiteral("config")));
        Registry registry(paths.registryFile());
        // With an address stored there is no prompt, which leaves the read-only message as the
        // only box this test expects.
        QVERIFY(registry.saveSetting(QStringLiteral("email"), QStringLiteral("me@example.org")));
        QVERIFY(TextFile::writeLines(paths.resourcesFolder() + QStringLiteral("/words.dat"), {QStringLiteral("the")}));
        QVERIFY(disk.makeReadOnly());

        AppSettings appSettings(paths.appSettingsFile());
        Endpoints endpoints(disk.filePath(QStringLiteral("Resources/endpoints.ini")),
                            QStringLiteral(TARNWICK_SOURCE_DIR "/Resources/endpoints.ini"));
        ScriptedDialogs dialogs;
        RecordingShell shell;
        Services services{paths, registry, appSettings, endpoints, dialogs, shell};
        {
            // The inner block destroys Startup before the messages are counted, so boxes shown
            // while it closes down are counted as well.
            Startup startup(services);
            startup.setEndProgram([] {});
            startup.setSplashTimings(slowTimings());
            QVERIFY(startup.Main());
            QVERIFY(startup.mainWindow());
            startup.mainWindow()->close(); // writes the lists back: they cannot be saved
        }
        // One message for the start and the close together: the failed saving of the lists at the
        // close must not bring up a second box.
        QCOMPARE(dialogs.messages().size(), 1);
        QVERIFY(dialogs.messages().first().contains(QDir::toNativeSeparators(disk.path())));
        QVERIFY(dialogs.messages().first().contains(QStringLiteral("will not be kept")));
    }

    void aListTooLargeToReadIsToldAndKept()
    {
        TestEnvironment env;
        QVERIFY(env.registry.saveSetting(QStringLiteral("email"), QStringLiteral("me@example.org")));
        {
            QFile file(env.resource(QStringLiteral("words.dat")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the\r\n");
            // Growing the file by resize gives it a size past the limit without writing that many
            // bytes. The start has to refuse it for its size, although its first line is a good
            // word.
            QVERIFY(file.resize(TextFile::MaxFileSize + 10));
        }
        {
            Startup startup(env.services);
            startup.setEndProgram([] {});
            startup.setSplashTimings(slowTimings());
            QVERIFY(startup.Main());
            QVERIFY(startup.mainWindow());
            // Closing writes the lists back. A list that was never read must be left out of that,
            // or the file would be replaced by an empty or partial one.
            startup.mainWindow()->close();
        }
        QCOMPARE(env.dialogs.messages().size(), 1);
        QVERIFY(env.dialogs.messages().first().startsWith(QStringLiteral("The ignore words in ")));
        QVERIFY(env.dialogs.messages().first().contains(QStringLiteral("too large")));
        // The size still being the limit plus 10 shows that the close did not write over the
        // unread list.
        QCOMPARE(QFileInfo(env.resource(QStringLiteral("words.dat"))).size(), TextFile::MaxFileSize + 10);
    }

    // A registry file that cannot be read: the user hears which file was
    // ignored, is asked for the address (it cannot be kept), and the file
    // stays as it was.
    void unreadableSettingsAreNamedAndKept_data()
    {
        // "kind" picks the bytes put into the file, and "registry" picks which of the two settings
        // files gets them.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("registry");
        QTest::newRow("registry, binary") << "binary" << true;
        QTest::newRow("registry, UTF-16") << "utf16" << true;
        QTest::newRow("registry, too large") << "large" << true;
        QTest::newRow("application settings, binary") << "binary" << false;
    }
    void unreadableSettingsAreNamedAndKept()
    {
        QFETCH(QString, kind);
        QFETCH(bool, registry);
        TestEnvironment env;
        const QString file = registry ? env.paths.registryFile() : env.paths.appSettingsFile();
        QByteArray bytes;
        // The lengths are given by number because the bytes hold zeros; without them QByteArray
        // would stop at the first zero. In the last case the text itself is readable, and only the
        // size makes the file unfit.
        if (kind == QLatin1String("binary"))
            bytes = QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0binary settings", 31);
        else if (kind == QLatin1String("utf16"))
            bytes = QByteArray("\xFF\xFE[\0S\0]\0\n\0e\0m\0a\0i\0l\0=\0x\0\n\0", 26);
        else
            bytes = "[HKEY_CURRENT_USER\\Software\\TRK\\Settings]\nemail=me@example.org\n";
        {
            QFile raw(file);
            QVERIFY(raw.open(QIODevice::WriteOnly));
            raw.write(bytes);
            // The readable text stays at the front and the file is stretched to one byte over the
            // limit, the smallest size that has to be refused.
            if (kind == QLatin1String("large"))
                QVERIFY(raw.resize(SettingsStore::MaxFileSize + 1));
        }
        // Taken before the start so it can be compared afterwards. 1024 bytes cover the small
        // files whole and spare the test from loading the large one twice.
        const QByteArray before = [&file] {
            QFile raw(file);
            return raw.open(QIODevice::ReadOnly) ? raw.read(1024) : QByteArray();
        }();
        // With the application settings broken, the registry still works and a stored address
        // avoids the prompt. With the registry broken, no address can be read from it, so the
        // prompt will come and needs an answer ready.
        if (!registry)
            env.registry.saveSetting(QStringLiteral("email"), QStringLiteral("me@example.org"));
        else
            env.dialogs.answerInput(QStringLiteral("me@example.org"));
        {
            Startup startup(env.services);
            startup.setEndProgram([] {});
            startup.setSplashTimings(slowTimings());
            QVERIFY(startup.Main());
            QVERIFY(startup.mainWindow());
            startup.mainWindow()->close();
        }
        // Only the first message is examined, as saving at the close may bring more. Input boxes
        // are not in messages(), so the prompt for the address does not get in the way.
        QVERIFY(!env.dialogs.messages().isEmpty());
        const QString said = env.dialogs.messages().first();
        QVERIFY2(said.contains(QDir::toNativeSeparators(file)), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("left as it is")), qPrintable(said));
        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QCOMPARE(raw.read(1024), before);
        // The size is compared apart from the bytes, since a change past the first 1024 would go
        // unseen in the large file. Its size comes from the resize and not from the bytes written.
        if (kind == QLatin1String("large"))
            QCOMPARE(raw.size(), SettingsStore::MaxFileSize + 1);
        else
            QCOMPARE(raw.size(), qint64(bytes.size()));
    }

    // Each row scripts a whole conversation: what is typed at each prompt, the reply to each
    // question in between, and what the registry holds at the end.
    void prompt_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("answers"); // Y or N per question, in order
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("questions");

        QTest::newRow("both characters") << QStringList{"me@example.org"} << "" << true << "me@example.org"
                                         << QStringList{};
        // The check asks for both characters and nothing about their order or what surrounds them,
        // so ".@" is accepted.
        QTest::newRow("the two characters alone, either order")
            << QStringList{".@"} << "" << true << ".@" << QStringList{};
        // The address is neither trimmed for the check nor for the storing.
        QTest::newRow("stored as typed, blanks kept")
            << QStringList{" me@example.org "} << "" << true << " me@example.org " << QStringList{};
        QTest::newRow("no dot, then a good one")
            << QStringList{"me@example", "me@example.org"} << "Y" << true << "me@example.org"
            << QStringList{WRONG_ADDRESS};
        QTest::newRow("no at, declined") << QStringList{"me.example.org"} << "N" << false << ""
                                         << QStringList{WRONG_ADDRESS};
        QTest::newRow("cancel, try again, good")
            << QStringList{CANCEL, "a@b.c"} << "Y" << true << "a@b.c" << QStringList{NO_ADDRESS};
        // An empty entry leads to the same question as a cancel, not to the one about a wrong
        // address.
        QTest::newRow("empty entry, declined") << QStringList{""} << "N" << false << "" << QStringList{NO_ADDRESS};
        QTest::newRow("cancel, declined") << QStringList{CANCEL} << "N" << false << "" << QStringList{NO_ADDRESS};
    }

    void prompt()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QString, answers);
        QFETCH(bool, goesOn);
        QFETCH(QString, stored);
        QFETCH(QStringList, questions);

        TestEnvironment env;
        // An empty string is passed on as an answer of its own, while the cancel mark becomes
        // std::nullopt, the dialog's sign for a box that was dismissed.
        for (const QString &input : inputs)
            env.dialogs.answerInput(input == CANCEL ? std::nullopt : std::optional<QString>(input));
        for (const QChar answer : answers)
            env.dialogs.answerMessage(answer == u'Y' ? MsgAnswer::Yes : MsgAnswer::No);

        Startup startup(env.services);
        int ended = 0;
        startup.setEndProgram([&ended] { ++ended; });
        startup.setSplashTimings(slowTimings());
        // Main() returns false when the user declines to try again, and that return value is how
        // the refusal is told.
        QCOMPARE(startup.Main(), goesOn);

        // A refused address must not reach the registry. In the row "no at, declined" the typed
        // "me.example.org" is dropped and the setting reads as empty.
        QCOMPARE(env.registry.setting(QStringLiteral("email")), stored);
        QCOMPARE(env.dialogs.messages(), questions);
        // Guards against a box the row did not foresee, which would otherwise get an answer that
        // no row wrote down.
        QCOMPARE(env.dialogs.unscripted(), 0);
        int prompts = 0;
        for (const ScriptedDialogs::Shown &shown : env.dialogs.shown()) {
            if (shown.kind == ScriptedDialogs::Kind::Input) {
                ++prompts;
                QCOMPARE(shown.text, PROMPT);
                QCOMPARE(shown.title, QStringLiteral("Tarnwick"));
                QCOMPARE(shown.filter, QString()); // no preset text, also on a second try
            } else {
                QCOMPARE(shown.buttons, MsgButtons::YesNo);
                QCOMPARE(shown.title, QStringLiteral("Tarnwick"));
            }
        }
        // As many prompts as scripted inputs: none was left over, and none was asked twice. "Y"
        // after "me@example" gives two prompts, "N" after "me.example.org" only one.
        QCOMPARE(prompts, inputs.size());
        if (goesOn) {
            QVERIFY(startup.splash());
            QVERIFY(startup.splash()->isVisible());
            QVERIFY(startup.mainWindow());
            QVERIFY(!startup.mainWindow()->isVisible());
        } else {
            // Declining shows no window at all.
            QVERIFY(!startup.splash());
            QVERIFY(!startup.mainWindow());
            // The marker belongs to the splash, so a start that was declined before it leaves no
            // marker behind.
            QVERIFY(!QFile::exists(VersionMarker::path(env.paths)));
        }
        // The end callback stays unused even when the user declines, because Main()'s result
        // already says so.
        QCOMPARE(ended, 0);
    }

    void laterStartAsksNothing_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("an address") << "me@example.org";
        // The form of an address is checked when it is typed and not when it is read back, so a
        // stored text without an at sign raises no question.
        QTest::newRow("whatever its form") << "not an address";
    }

    void laterStartAsksNothing()
    {
        QFETCH(QString, stored);
        TestEnvironment env;
        env.registry.saveSetting(QStringLiteral("email"), stored);
        Startup startup(env.services);
        startup.setEndProgram([] {});
        startup.setSplashTimings(slowTimings());
        QVERIFY(startup.Main());
        // shown() lists input boxes and message boxes alike, so this covers the prompt as well as
        // the questions.
        QVERIFY(env.dialogs.shown().isEmpty());
        QVERIFY(startup.splash()->isVisible());
    }

    void splashWritesTheMarkerAndItsTexts()
    {
        TestEnvironment env;
        env.registry.saveSetting(QStringLiteral("email"), QStringLiteral("me@example.org"));
        // An older marker, longer than the new one, shows that the file is replaced as a whole: a
        // part of the old line or the second line left over would fail the comparison below.
        QFile old(VersionMarker::path(env.paths));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("V.0.900 and more\r\nsecond line\r\n");
        old.close();

        Startup startup(env.services);
        startup.setEndProgram([] {});
        startup.setSplashTimings(slowTimings());
        QVERIFY(startup.Main());
        // Written once the splash shows, not before.
        QVERIFY(startup.splash()->isVisible());
        // The marker is written some time after Main() returns, so the test polls for the exact
        // bytes, including the line end.
        QVERIFY(waitUntil([&] {
            QFile marker(env.paths.GetSysDir() + QStringLiteral("/trk_appver.dat"));
            return marker.open(QIODevice::ReadOnly) && marker.readAll() == QByteArray("V.1.016\r\n");
        }, 5000));
        // A marker that already says so is not written again.
        const QString markerPath = VersionMarker::path(env.paths);
        // The pause lets the clock move on, so that a second writing would show in the file's
        // time. write() must report success although it has nothing to do.
        const QDateTime written = QFileInfo(markerPath).lastModified();
        QTest::qWait(20);
        QVERIFY(VersionMarker::write(env.paths));
        QCOMPARE(QFileInfo(markerPath).lastModified(), written);

        SplashWindow *splash = startup.splash();
        QCOMPARE(splash->windowTitle(), QString());
        QCOMPARE(splash->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
                 QStringLiteral("Tarnwick - the most comprehensive, powerful and useful set of site management tools "
                                "available to the webmaster in a single integrated package."));
        QCOMPARE(splash->findChild<QLabel *>(QStringLiteral("Label3"))->text(),
                 QStringLiteral("Why not tell your friends about Tarnwick - click for details"));
        QCOMPARE(splash->findChild<QLabel *>(QStringLiteral("Label3"))->toolTip(), QStringLiteral("Click for details"));
        QCOMPARE(splash->findChild<QLabel *>(QStringLiteral("Image2"))->toolTip(),
                 env.endpoints.endpoint(QStringLiteral("ProductSite")));
        // While the splash is up, closing it counts as leaving the program. The next two tests
        // show both sides: a close by the user ends it, the timed handover does not.
        QVERIFY(splash->endOnClose());
    }

    void earlyCloseOfTheSplashEndsTheProgram()
    {
        TestEnvironment env;
        env.registry.saveSetting(QStringLiteral("email"), QStringLiteral("me@example.org"));
        Startup startup(env.services);
        int ended = 0;
        startup.setEndProgram([&ended] { ++ended; });
        startup.setSplashTimings(slowTimings());
        QVERIFY(startup.Main());
        MainWindow *main = startup.mainWindow();
        QVERIFY(main);

        startup.splash()->close();
        // Checked at once and not by waiting: the callback runs within close().
        QCOMPARE(ended, 1);
        QVERIFY(!main->isVisible());
        // Nothing of the main window's unload ran: the lists stay as they were.
        QVERIFY(!QFile::exists(env.resource(QStringLiteral("words.dat"))));
        // The splash may outlive its close() by a turn of the event loop, so its removal is waited
        // for.
        QTRY_VERIFY(!startup.splash());
    }

    void splashTimerHandsOverToTheMainWindow()
    {
        TestEnvironment env;
        env.registry.saveSetting(QStringLiteral("email"), QStringLiteral("me@example.org"));
        Startup startup(env.services);
        int ended = 0;
        startup.setEndProgram([&ended] { ++ended; });
        startup.setSplashTimings(quickTimings());
        QVERIFY(startup.Main());
        MainWindow *main = startup.mainWindow();
        QTRY_VERIFY(main->isVisible());
        QTRY_VERIFY(!startup.splash());
        // The splash closed here too, yet nothing was counted: the handover has to switch off the
        // ending on close first.
        QCOMPARE(ended, 0);
        QCOMPARE(main->windowTitle(), QStringLiteral("Tarnwick"));

        // Closing the main window is what ends the program now.
        main->close();
        QCOMPARE(ended, 1);
    }

    // Calls the ticks by hand and looks at which timers run, so the result does not depend on real
    // time. Timer2 starts Timer1, Timer1 fills the bar, and Timer3 empties it and starts Timer1
    // again.
    void progressBarFillsAndRefills()
    {
        TestEnvironment env;
        SplashWindow splash(env.services, [] { return nullptr; }, slowTimings());
        auto *timer1 = splash.findChild<QTimer *>(QStringLiteral("Timer1"));
        auto *timer2 = splash.findChild<QTimer *>(QStringLiteral("Timer2"));
        auto *timer3 = splash.findChild<QTimer *>(QStringLiteral("Timer3"));
        // The bar begins full, so the first tick of Timer1 leads to the pause and not to a step.
        QCOMPARE(splash.barWidthTwips(), SplashWindow::BarFullTwips);

        splash.timer2Tick();
        QVERIFY(timer1->isActive());
        QVERIFY(!timer2->isActive());

        // A full bar waits for Timer3, which empties it.
        splash.timer1Tick();
        QVERIFY(!timer1->isActive());
        QVERIFY(timer3->isActive());
        splash.timer3Tick();
        QCOMPARE(splash.barWidthTwips(), 0);
        QVERIFY(timer1->isActive());
        QVERIFY(!timer3->isActive());

        // 21 steps of 240 twips: 20 give 4800, still below 4815.
        for (int step = 1; step <= 21; ++step) {
            splash.timer1Tick();
            QCOMPARE(splash.barWidthTwips(), step * SplashWindow::BarStepTwips);
        }
        // The width is compared with the limit before a step is added, so the bar passes it once:
        // 4800 is below 4815 and becomes 5040. The next tick finds 5040, adds nothing and hands
        // over to Timer3.
        QCOMPARE(splash.barWidthTwips(), 5040);
        splash.timer1Tick();
        QCOMPARE(splash.barWidthTwips(), 5040);
        QVERIFY(timer3->isActive());
        QVERIFY(!timer1->isActive());
    }

    void splashLinks_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("path");
        QTest::newRow("logo") << "Image1" << "/";
        QTest::newRow("picture") << "Image2" << "/";
        QTest::newRow("link") << "Label3" << "/partner.html";
        QTest::newRow("strip") << "Label4" << "/partner.html";
    }

    void splashLinks()
    {
        QFETCH(QString, control);
        QFETCH(QString, path);
        TestEnvironment env;
        SplashWindow splash(env.services, [] { return nullptr; }, slowTimings());
        splash.show();
        // The click needs a window that is really on the screen, with its controls laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        auto *widget = splash.findChild<QWidget *>(control);
        QVERIFY(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(env.shell.opened().size(), 1);
        QString site = env.endpoints.endpoint(QStringLiteral("ProductSite"));
        // Exactly one page is opened, made of the configured site and the row's path, so the links
        // follow the endpoint setting.
        QCOMPARE(env.shell.opened().first().target, site + path);
        QCOMPARE(env.shell.opened().first().verb, QString());
        QCOMPARE(splash.findChild<QWidget *>(QStringLiteral("Label3"))->cursor().shape(), Qt::PointingHandCursor);
    }
};

// Builds a QApplication, which the windows need. The moc file has to be included below because the
// class with Q_OBJECT stands in this source file.
QTEST_MAIN(TestStartup)
#include "teststartup.moc"
