/*
 * Runs the updater's window on a tmpfs with no free byte left and checks what the user is told and
 * what remains of the data file. The order matters: the disk is mounted, the environment and its
 * local files are put on it while there is room, the site gets a newer se.dat beside unchanged
 * other files, and then the disk is filled and Start clicked. The Yes to the update question is
 * queued beforehand.
 */
#include "platform/settingsstore.h"
#include "platform/wholefile.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/tinydisk.h"
#include "updater/updatewindow.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The updater on a full disk: the newer se.dat it was told to keep cannot
// be written, so it says so and the user's copy stays whole.
class TestUpdateFullDisk final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aFullDiskKeepsTheDataFileAndSaysSo()
    {
        // Declared first and so destroyed last: the disk is unmounted after the window and the
        // environment that use its folder are gone.
        TinyDisk disk;
        if (!disk.ok())
            QSKIP("no tmpfs can be mounted here (needs root)");
        TestEnvironment env(disk.path());
        TestHttpServer server;
        QVERIFY(server.listen());
        SettingsStore endpoints(env.resource(QStringLiteral("endpoints.ini")));
        endpoints.setValue(QStringLiteral("Endpoints"), QStringLiteral("ProductSite"), server.url(QString()));
        const QByteArray local = "SE11\r\nenginename=Old\r\n";
        QVERIFY(WholeFile::writeAll(env.resource(QStringLiteral("se.dat")), local));
        QVERIFY(WholeFile::writeAll(env.resource(QStringLiteral("pos.dat")), "PD5\r\nengine=Old\r\n"));
        QVERIFY(WholeFile::writeAll(env.paths.GetSysDir() + QStringLiteral("/trk_appver.dat"), "V.1.016\r\n"));
        server.serve(QStringLiteral("/resources/se.dat"), QByteArray("SE12\r\nenginename=New\r\n"), "text/plain");
        server.serve(QStringLiteral("/resources/pos.dat"), QByteArray("PD5\r\nengine=Old\r\n"), "text/plain");
        server.serve(QStringLiteral("/resources/appver.dat"), QByteArray("V.1.016"), "text/plain");
        // Has to follow the writes above, which would fail on a full disk.
        disk.fill();

        UpdateWindow window(env.paths, env.endpoints, env.dialogs);
        env.dialogs.answerMessage(MsgAnswer::Yes);
        QSignalSpy finished(&window, &UpdateWindow::finished);
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
        // The first message is the question about se.dat, the second the failed write, which is
        // why the text is read at index 1 below.
        QTRY_VERIFY(!env.dialogs.messages().isEmpty() && env.dialogs.messages().size() >= 2);

        QCOMPARE(TinyDisk::contents(env.resource(QStringLiteral("se.dat"))), local);
        const QString said = env.dialogs.messages().at(1);
        QVERIFY2(said.startsWith(QStringLiteral("se.dat could not be written")), qPrintable(said));
        QVERIFY(!env.dialogs.messages().contains(QStringLiteral("The update process is complete.")));
    }
};

QTEST_MAIN(TestUpdateFullDisk)
#include "testupdatefulldisk.moc"
