/*
 * Pins down how the shell service decides between opening, running, printing and refusing a
 * target, and which error it leaves behind. Three kinds of shell are used: one returns a chosen
 * result code, one records URLs and program starts, and the plain service runs where the decision
 * falls before the desktop is reached. The flow is the same throughout: a call returns true or
 * false, then the test reads lastError() or the records. The main rule is that OpenWithShell hands
 * local files to the desktop even when they are executable, while OpenShortcut may start a
 * program.
 */
#include "platform/shellservice.h"
#include "tests/support/recordingshell.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// The real shell's decisions, with the desktop and the process start
// recorded instead of done.
class ObservedShell final : public ShellService
{
public:
    QStringList urls;
    QStringList programs;

    // Returning true lets the caller continue as after a real start. The arguments and working
    // folder are not recorded, so these tests say nothing about them.
    bool startDetached(const QString &program, const QStringList &, const QString &) override
    {
        programs << program;
        return true;
    }

protected:
    // URLs and program starts go into separate lists, so a test can show both which way was taken
    // and that the other was not.
    bool openUrl(const QString &url) override
    {
        urls << url;
        return true;
    }
};

// Returns the full path, or an empty string if the file cannot be opened. The mode is set after
// writing, so it does not depend on the process's default creation mask.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes, QFile::Permissions mode)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    file.close();
    file.setPermissions(mode);
    return file.fileName();
}

constexpr QFile::Permissions MODE_755 = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
constexpr QFile::Permissions MODE_644 = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

} // namespace

class TestShellService final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resultCodesGiveTheirMessages_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<qint32>("number");
        QTest::addColumn<QString>("message");

        // Codes without a number of their own are added to this base, which is -2147220456 as a
        // signed value. Code 11 gives -2147220445 and code 31 gives -2147220425, as in the rows
        // below.
        const qint32 base = qint32(0x80040418u);
        QTest::newRow("0") << 0 << 7 << "Out of memory";
        QTest::newRow("2") << 2 << 53 << "File not found";
        QTest::newRow("3") << 3 << 76 << "Path not found";
        QTest::newRow("5") << 5 << 75 << "Path/file access error";
        // Several codes share one error: 8 gives the same number and message as 0, so the code
        // cannot be recovered from the error.
        QTest::newRow("8") << 8 << 7 << "Out of memory";
        QTest::newRow("11") << 11 << qint32(-2147220445) << "The executable file is invalid or corrupt";
        QTest::newRow("26") << 26 << 75 << "A sharing violation occurred.";
        QTest::newRow("27") << 27 << qint32(-2147220429) << "This file type does not have a valid file association.";
        QTest::newRow("28") << 28 << 286 << "The file could not be opened due to time out.  Please try again in a moment.";
        QTest::newRow("29") << 29 << 285
                            << "The file could not be opened because the DDE transaction failed.  Please try again in a moment.";
        QTest::newRow("30") << 30 << 285
                            << "The file could not be opened because the target application is busy.  Please try again in a moment.";
        QTest::newRow("31") << 31 << qint32(-2147220425) << "No application is associated with this file type.";
        QTest::newRow("32") << 32 << 48 << "The specified dynamic-link library was not found.";
        // The two codes here stand for those without a message: they get the general text, but the
        // number still tells them apart.
        QTest::newRow("other") << 17 << base + 17 << "An error occurred occurred whilst trying to open or print the selected file.";
        QTest::newRow("1") << 1 << base + 1 << "An error occurred occurred whilst trying to open or print the selected file.";
    }

    void resultCodesGiveTheirMessages()
    {
        QFETCH(int, code);
        QFETCH(qint32, number);
        QFETCH(QString, message);

        RecordingShell shell;
        shell.setResult(code);
        // The address is never opened; the recording shell answers with the code set above, and
        // the call must turn that into false plus an error.
        QVERIFY(!shell.OpenWithShell(QStringLiteral("http://example.org/"), 10, QString(), QString(), QStringLiteral("open")));
        QCOMPARE(shell.lastError().number, number);
        QCOMPARE(shell.lastError().message, message);
        QVERIFY(shell.lastError().source.endsWith(QLatin1String(".GShell")));
    }

    void successAndShowCommands()
    {
        RecordingShell shell;
        QVERIFY(shell.OpenWithShell(QStringLiteral("http://example.org/"), 10, QString(), QString(), QStringLiteral("open")));
        QCOMPARE(shell.opened().last().showCommand, 1); // 10 is not used without parameters
        // A negative result counts as success, unlike the listed codes from 0 to 32.
        shell.setResult(-5);
        QVERIFY(shell.OpenWithShell(QStringLiteral("/opt/tool"), 4, QStringLiteral("-x"), QString(), QStringLiteral("open")));
        QCOMPARE(shell.opened().last().showCommand, 4);
        // The same call with a target ending in SETUP.EXE does not pass the requested 4 on but
        // uses 0.
        QVERIFY(shell.OpenWithShell(QStringLiteral("/opt/SETUP.EXE"), 4, QStringLiteral("-x"), QString(), QStringLiteral("open")));
        QCOMPARE(shell.opened().last().showCommand, 0);
    }

    // The desktop shell itself, on what can be decided without opening
    // anything.
    void theDesktopShellRefusesWhatItMustNotOpen_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<qint32>("number");

        // The %1 is replaced by the temporary folder when the test runs. The web-style targets
        // have no such mark and stay as written.
        QTest::newRow("missing file") << QStringLiteral("%1/none.html") << 53;
        // A missing folder on the way gives a different number from a missing file in a folder
        // that exists.
        QTest::newRow("missing folder") << QStringLiteral("%1/no/such/folder/x.html") << 76;
        // Schemes the shell does not open get the number of code 31, the one for a file type
        // without an application.
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << qint32(-2147220425);
        QTest::newRow("ftp") << QStringLiteral("ftp://example.org/") << qint32(-2147220425);
    }

    void theDesktopShellRefusesWhatItMustNotOpen()
    {
        QFETCH(QString, target);
        QFETCH(qint32, number);
        QTemporaryDir dir;
        ShellService shell;
        QVERIFY(!shell.OpenWithShell(target.arg(dir.path()), 1, QString(), QString(), QStringLiteral("open")));
        QCOMPARE(shell.lastError().number, number);
    }

    void aLocalFileIsOpenedNeverRun_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("executable");

        QTest::newRow("report, mode 0755") << QStringLiteral("report.html") << QByteArray("<html>report</html>") << true;
        // This file would run if started: it has a script header and the executable bit. It must
        // still be opened like a document.
        QTest::newRow("script, mode 0755") << QStringLiteral("page") << QByteArray("#!/bin/sh\ntouch ran\n") << true;
        QTest::newRow("report, mode 0644") << QStringLiteral("report.html") << QByteArray("<html>report</html>") << false;
    }

    void aLocalFileIsOpenedNeverRun()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, executable);
        QTemporaryDir dir;
        const QString path = writeFile(dir, name, bytes, executable ? MODE_755 : MODE_644);
        QVERIFY(!path.isEmpty());
        ObservedShell shell;
        QVERIFY(shell.OpenWithShell(path, 4, QString(), QString(), QString()));
        // Parameters, a working folder and an explicit verb must not turn the opening into a
        // program start either.
        QVERIFY(shell.OpenWithShell(path, 4, QStringLiteral("-x"), dir.path(), QStringLiteral("open")));
        QCOMPARE(shell.programs, QStringList());
        // Two calls give two equal URLs; the start list above stays empty for all rows.
        QCOMPARE(shell.urls, QStringList(2, QUrl::fromLocalFile(path).toString()));
    }

    void onlyAToolShortcutStartsAProgram()
    {
        QTemporaryDir dir;
        const QString program = writeFile(dir, QStringLiteral("tool"), "#!/bin/sh\n", MODE_755);
        const QString notes = writeFile(dir, QStringLiteral("notes.txt"), "notes", MODE_644);
        ObservedShell shell;
        // The same kind of executable that OpenWithShell only opens is started here. The URL list
        // later holds just the notes file, so the program was not opened as a document as well.
        QVERIFY(shell.OpenShortcut(program));
        QCOMPARE(shell.programs, QStringList{program});
        QVERIFY(shell.OpenShortcut(notes));
        QCOMPARE(shell.urls, QStringList{QUrl::fromLocalFile(notes).toString()});
    }

    void printGoesToTheInstalledHandler()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("report.html")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ShellService shell;
        QString printed;
        // The handler takes the place of the desktop for printing. It receives a plain path, not a
        // URL, and its return value stands for success.
        shell.setPrintHandler([&](const QString &path) {
            printed = path;
            return true;
        });
        // The verb is written with a capital here, so this spelling must reach the handler too.
        QVERIFY(shell.OpenWithShell(file.fileName(), 4, QString(), QString(), QStringLiteral("Print")));
        QCOMPARE(printed, file.fileName());
    }
};

QTEST_GUILESS_MAIN(TestShellService)
#include "testshellservice.moc"
