/*
 * Drives the about box through its named child widgets and checks its texts, its closing, the
 * system information button and a registry read of limited length. Each test builds a
 * TestEnvironment first and hands its services to the box. Settings and start results go into the
 * environment before the click, and what the click caused is read back from its shell and dialogs.
 */
#include "app/aboutbox.h"
#include "tests/support/testenvironment.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString UNAVAILABLE = QStringLiteral("System Information Is Unavailable At This Time");

// Writes a one-line script into the environment's folder and returns its path. The file exists
// either way; only the owner's execute right tells the program from the file that is no program.
QString makeProgram(const TestEnvironment &env, bool executable)
{
    const QString path = env.folder() + QStringLiteral("/sysinfo");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n");
    file.close();
    if (executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}

} // namespace

class TestAboutBox final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void texts()
    {
        TestEnvironment env;
        AboutBox box(env.services);
        QCOMPARE(box.objectName(), QStringLiteral("frmAbout"));
        QCOMPARE(box.windowTitle(), QStringLiteral("About Tarnwick"));
        QCOMPARE(box.findChild<QLabel *>(QStringLiteral("lblTitle"))->text(), QStringLiteral("Tarnwick"));
        QCOMPARE(box.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), QStringLiteral("Version 1.0.16"));
        // The comparison is exact, so this text and the label's must change together, spelling
        // included.
        QCOMPARE(box.findChild<QLabel *>(QStringLiteral("lblDescription"))->text(),
                 QStringLiteral("The most comprehensive, powerful and usefull set of site management tools available "
                                "to the webmaster in a single integrated package."));
        QCOMPARE(box.findChild<QPushButton *>(QStringLiteral("cmdOK"))->text(), QStringLiteral("OK"));
        QCOMPARE(box.findChild<QPushButton *>(QStringLiteral("cmdSysInfo"))->text(), QStringLiteral("&System Info..."));
        auto *agreement = box.findChild<QPlainTextEdit *>(QStringLiteral("Text1"));
        QVERIFY(agreement->isReadOnly());
        QCOMPARE(agreement->toPlainText(), AboutBox::agreementText());
        QVERIFY(!agreement->toPlainText().isEmpty());
    }

    void okCloses()
    {
        TestEnvironment env;
        AboutBox box(env.services);
        // The box is shown first, because one that was never visible would pass the last check
        // even if the button did nothing.
        box.show();
        box.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
        QVERIFY(!box.isVisible());
    }

    void systemInformation_data()
    {
        QTest::addColumn<QString>("setting"); // "<program>" for the test's own program
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("startable");
        QTest::addColumn<bool>("started");

        // The program file exists and the shell would start it, so only the absent setting can
        // account for the message.
        QTest::newRow("no setting") << "" << true << true << false;
        QTest::newRow("a program") << "<program>" << true << true << true;
        QTest::newRow("a missing file") << "/nonexistent/sysinfo" << true << true << false;
        QTest::newRow("a file that is no program") << "<program>" << false << true << false;
        // Here the setting and the file are both good and the shell reports the failure, which
        // must end in the same message.
        QTest::newRow("a program that will not start") << "<program>" << true << false << false;
    }

    void systemInformation()
    {
        QFETCH(QString, setting);
        QFETCH(bool, executable);
        QFETCH(bool, startable);
        QFETCH(bool, started);
        TestEnvironment env;
        const QString program = makeProgram(env, executable);
        // An empty setting is not written at all, so the first row tests a value that was never
        // stored rather than an empty one.
        if (!setting.isEmpty())
            env.registry.saveSetting(AboutBox::SysInfoValue, setting == QLatin1String("<program>") ? program : setting);
        env.shell.setStartResult(startable);
        AboutBox box(env.services);
        box.findChild<QPushButton *>(QStringLiteral("cmdSysInfo"))->click();
        if (started) {
            QVERIFY(env.dialogs.shown().isEmpty());
            QCOMPARE(env.shell.started().size(), 1);
            QCOMPARE(env.shell.started().first().program, program);
        } else {
            // Comparing the whole list also proves that the message is shown just once.
            QCOMPARE(env.dialogs.messages(), QStringList{UNAVAILABLE});
            QCOMPARE(env.dialogs.shown().first().icon, MsgIcon::Information);
            QCOMPARE(env.dialogs.shown().first().title, QStringLiteral("Tarnwick"));
        }
    }

    void valueBuffer_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("read");
        // The terminating zero counts: 1023 characters and the zero make 1024 bytes and are read,
        // while 1024 characters would need 1025 and are refused.
        QTest::newRow("1024 bytes with its zero") << 1023 << true;
        QTest::newRow("one more") << 1024 << false;
    }

    void valueBuffer()
    {
        QFETCH(int, length);
        QFETCH(bool, read);
        TestEnvironment env;
        const QString text(length, u'x');
        env.registry.saveSetting(QStringLiteral("Long"), text);
        AboutBox box(env.services);
        // Filled beforehand so that a refused read is seen to empty the value, not merely to leave
        // it alone.
        QString value = QStringLiteral("before");
        QCOMPARE(box.GetKeyValue(RegRoot::CurrentUser, SettingsKey, QStringLiteral("Long"), value), read);
        QCOMPARE(value, read ? text : QString());
    }
};

QTEST_MAIN(TestAboutBox)
#include "testaboutbox.moc"
