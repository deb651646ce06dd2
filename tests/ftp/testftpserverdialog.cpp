/*
 * Drives the FTP server dialog through its named controls and checks what it leaves in the profile
 * file, the password store, the session and the settings. A test builds its own Fixture, opens a
 * dialog from it, types with fill(), presses buttons with click() and reads the results back. What
 * outlives a dialog lives in the fixture, so a dialog opened a second time shows what was really
 * stored. Answers to message boxes have to be queued before the click that raises the question.
 */
#include "ftp/ftpserverdialog.h"

#include "ftp/ftpprofiles.h"
#include "ftp/ftpsessionstate.h"
#include "platform/appsettings.h"
#include "tests/support/memorypasswordstore.h"
#include "tests/support/taskwait.h"
#include "tests/support/testtoolcontext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// One dialog over the test's profile file, keyring and session.
struct Fixture
{
    // Declaration order matters here: path is computed from tc, and profiles is built from path
    // and keyring, so those members have to be initialised first.
    TestToolContext tc;
    MemoryPasswordStore keyring;
    FtpSessionState session;
    QString path = tc.env.resource(QStringLiteral("trk-ftp.dat"));
    FtpProfiles profiles{path, keyring};

    // Each call gives a new dialog over the same profiles and session, so closing one and opening
    // another stands for a user coming back later.
    std::unique_ptr<FtpServerDialog> open()
    {
        return std::make_unique<FtpServerDialog>(tc.context, profiles, session);
    }
};

// findChild() gives null both for an unknown name and for a control of another type than T. The
// callers dereference the result at once, so the run is ended here with the name printed instead
// of crashing further on.
template<typename T>
T *child(QWidget &dialog, const char *name)
{
    T *found = dialog.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// The user name and the folder are fixed to "me" and "/www". Check2 is ticked exactly when a
// password is given. Password and notes are written even when left out, so a second fill() in the
// same dialog leaves nothing of the first behind.
void fill(QWidget &d, const QString &name, const QString &host, const QString &password = {},
          const QString &notes = {})
{
    child<QComboBox>(d, "Combo1")->setEditText(name);
    child<QLineEdit>(d, "Text1")->setText(host);
    child<QLineEdit>(d, "Text2")->setText(QStringLiteral("me"));
    child<QLineEdit>(d, "Text3")->setText(password);
    child<QCheckBox>(d, "Check2")->setChecked(!password.isEmpty());
    child<QLineEdit>(d, "Text4")->setText(QStringLiteral("/www"));
    child<QPlainTextEdit>(d, "Text6")->setPlainText(notes);
}

void click(QWidget &d, const char *name)
{
    child<QPushButton>(d, name)->click();
}

// QComboBox emits activated() for a choice made by the user but not for setCurrentIndex(), so the
// signal is emitted by hand to make the dialog react as it would to a real pick.
void choose(QWidget &d, int index)
{
    QComboBox *combo = child<QComboBox>(d, "Combo1");
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

} // namespace

class TestFtpServerDialog final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savedProfilesComeBackWithTheRecentOneShown()
    {
        Fixture f;
        {
            // The inner scope destroys this dialog before the next one opens, so what the second
            // shows must have come from the stored profiles.
            auto d = f.open();
            QCOMPARE(d->windowTitle(), QStringLiteral("FTP Server Details"));
            QCOMPARE(child<QComboBox>(*d, "Combo1")->count(), 0);
            QCOMPARE(child<QLineEdit>(*d, "Text3")->echoMode(), QLineEdit::Password);
            fill(*d, QStringLiteral("Site"), QStringLiteral("ftp.site.org"), QStringLiteral("pw1"),
                 QStringLiteral("one\ntwo\nthree"));
            click(*d, "Command2");
            fill(*d, QStringLiteral("Site2"), QStringLiteral("ftp.site2.org"), QStringLiteral("pw2"));
            click(*d, "Command2");
            QCOMPARE(child<QComboBox>(*d, "Combo1")->count(), 2);
        }
        auto d = f.open();
        // Site2 was saved last and is therefore the one shown on opening, with its password filled
        // in as well.
        QCOMPARE(child<QComboBox>(*d, "Combo1")->currentText(), QStringLiteral("Site2"));
        QCOMPARE(child<QLineEdit>(*d, "Text1")->text(), QStringLiteral("ftp.site2.org"));
        QCOMPARE(child<QLineEdit>(*d, "Text3")->text(), QStringLiteral("pw2"));
        // Index 0 is Site, the first one saved. Its notes have to return with both line breaks
        // intact.
        choose(*d, 0);
        QCOMPARE(child<QLineEdit>(*d, "Text1")->text(), QStringLiteral("ftp.site.org"));
        QCOMPARE(child<QPlainTextEdit>(*d, "Text6")->toPlainText(), QStringLiteral("one\ntwo\nthree"));
        QCOMPARE(child<QLineEdit>(*d, "Text3")->text(), QStringLiteral("pw1"));

        // Saving under "site" asks about Site, letter case aside.
        child<QComboBox>(*d, "Combo1")->setEditText(QStringLiteral("site"));
        child<QLineEdit>(*d, "Text1")->setText(QStringLiteral("changed.org"));
        f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
        click(*d, "Command2");
        QCOMPARE(f.tc.env.dialogs.lastMessage(),
                 QStringLiteral("The profile 'site' already exists. Do you wish to overwrite it?"));
        // The raw bytes are read instead of going through FtpProfiles, because the point is what
        // stands on disk: the new host does, neither password does.
        QFile file(f.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("changed.org"));
        QVERIFY(!bytes.contains("pw1") && !bytes.contains("pw2"));
        // Matched as one run of bytes, so the recent mark, the profile mark and the name Site2
        // must follow each other directly, with CR LF line ends.
        QVERIFY(bytes.contains("~Recent-Yes\r\n~Profile\r\nSite2"));
    }

    void okHandsOverTheConnectionAndRecordsItWithoutThePassword_data()
    {
        QTest::addColumn<bool>("anonymous");
        QTest::newRow("named") << false;
        QTest::newRow("anonymous") << true;
    }

    void okHandsOverTheConnectionAndRecordsItWithoutThePassword()
    {
        QFETCH(bool, anonymous);
        Fixture f;
        // Passive mode and timeout are set in the session and not in the dialog. Finding True and
        // 45 among the settings later shows that OK records these session values too, not just the
        // typed fields.
        f.session.passive = true;
        f.session.timeout = 45;
        auto d = f.open();
        fill(*d, QStringLiteral("Site"), QStringLiteral("127.0.0.1:2121"), QStringLiteral("pw"));
        // Ticked after fill(), so in the anonymous row Text2 already holds "me" and Text3 "pw"
        // when the two controls are disabled.
        child<QCheckBox>(*d, "Check1")->setChecked(anonymous);
        QCOMPARE(child<QLineEdit>(*d, "Text2")->isEnabled(), !anonymous);
        QCOMPARE(child<QCheckBox>(*d, "Check2")->isEnabled(), !anonymous);
        click(*d, "Command6");
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(f.session.host, QStringLiteral("127.0.0.1:2121"));
        QCOMPARE(f.session.startDir, QStringLiteral("/www"));
        // In the anonymous row the typed name and password must not win: the session gets the
        // fixed pair instead, although the fields were filled.
        QCOMPARE(f.session.user, anonymous ? QStringLiteral("anonymous") : QStringLiteral("me"));
        QCOMPARE(f.session.password, anonymous ? QStringLiteral("guest@example.org") : QStringLiteral("pw"));
        AppSettings &settings = f.tc.env.appSettings;
        const auto value = [&settings](const char *name) {
            return settings.GetSetting(QStringLiteral("Tarnwick"), QStringLiteral("Settings"), QString::fromLatin1(name));
        };
        QCOMPARE(value("Host"), QStringLiteral("127.0.0.1:2121"));
        QCOMPARE(value("RemoteDir"), QStringLiteral("/www"));
        QCOMPARE(value("Passive"), QStringLiteral("True"));
        QCOMPARE(value("Timeout"), QStringLiteral("45"));
        // Looks at the names of the settings, ignoring letter case, so an entry called "password"
        // would fail the test as well.
        QVERIFY(!settings.valueNames(QStringLiteral("Tarnwick"), QStringLiteral("Settings"))
                     .contains(QStringLiteral("Password"), Qt::CaseInsensitive));
    }

    void cancelChangesNothingAndAPendingProfileAsksFirst_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "Command5";
        QTest::newRow("close box") << "close";
        QTest::newRow("Escape") << "escape";
    }

    // The three ways out of the dialog have to behave alike. The value of how picks the way, and
    // anything but "close" or "escape" presses the Cancel button.
    void cancelChangesNothingAndAPendingProfileAsksFirst()
    {
        QFETCH(QString, how);
        Fixture f;
        f.session.host = QStringLiteral("old.org");
        auto d = f.open();
        d->show();
        // Starts a new profile. It stays pending because Command2 is not pressed after the fields
        // are filled, and that is what makes leaving the dialog ask.
        click(*d, "Command1");
        QVERIFY(d->newProfilePending());
        fill(*d, QStringLiteral("Fresh"), QStringLiteral("new.org"));
        f.tc.env.dialogs.answerMessage(MsgAnswer::No);
        if (how == QLatin1String("close"))
            d->close();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(d.get(), Qt::Key_Escape);
        else
            click(*d, "Command5");
        QVERIFY(!d->isVisible());
        // Comparing the whole list also proves that the question came once and that no other box
        // was shown.
        QCOMPARE(f.tc.env.dialogs.messages(), QStringList{"Do you wish to save the changes to this profile?"});
        QCOMPARE(f.session.host, QStringLiteral("old.org"));
        // The profile file does not exist until something is saved, so its absence shows that
        // answering No wrote nothing at all.
        QVERIFY(!QFile::exists(f.path));
    }

    void withoutAKeyringTheUserIsToldAndNothingIsKept()
    {
        Fixture f;
        f.keyring.setAvailable(false, QStringLiteral("The secret service is not running"));
        auto d = f.open();
        fill(*d, QStringLiteral("Site"), QStringLiteral("ftp.site.org"), QStringLiteral("pw"));
        click(*d, "Command2");
        // The message has to carry the store's own reason as well as the consequence for the
        // password.
        QVERIFY(f.tc.env.dialogs.lastMessage().contains(QStringLiteral("The secret service is not running")));
        QVERIFY(f.tc.env.dialogs.lastMessage().contains(QStringLiteral("not kept")));
        // What was typed stays for this log-in.
        QCOMPARE(child<QLineEdit>(*d, "Text3")->text(), QStringLiteral("pw"));
        QFile file(f.path);
        // Opening must succeed: the profile itself is saved even though its password could not be.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("pw\r\n"));
    }

    void deletingTheRecentProfileShowsTheFirstNextTime()
    {
        Fixture f;
        {
            auto d = f.open();
            fill(*d, QStringLiteral("A"), QStringLiteral("a.org"));
            click(*d, "Command2");
            fill(*d, QStringLiteral("B"), QStringLiteral("b.org"));
            click(*d, "Command2");
            // No leaves both profiles in place, so the same button can be pressed again with the
            // other answer.
            f.tc.env.dialogs.answerMessage(MsgAnswer::No);
            click(*d, "Command3");
            QCOMPARE(f.tc.env.dialogs.lastMessage(), QStringLiteral("Delete this profile permanently?"));
            QCOMPARE(child<QComboBox>(*d, "Combo1")->count(), 2);
            f.tc.env.dialogs.answerMessage(MsgAnswer::Yes);
            click(*d, "Command3");
            QCOMPARE(child<QComboBox>(*d, "Combo1")->count(), 1);
            // After the deletion the fields are empty; the dialog does not move on to A by itself.
            QCOMPARE(child<QLineEdit>(*d, "Text1")->text(), QString());
        }
        // B was the recent profile and is gone, so the new dialog falls back to the first in the
        // list.
        auto d = f.open();
        QCOMPARE(child<QComboBox>(*d, "Combo1")->currentText(), QStringLiteral("A"));
        QCOMPARE(child<QLineEdit>(*d, "Text1")->text(), QStringLiteral("a.org"));
    }

    // A keyring that answers late: the dialog opens at once and fills the
    // password when it comes (OK meanwhile takes it once it has come); a
    // save goes on while the window stays live, and Cancel during it
    // closes once the password is kept.
    void aKeyringThatAnswersLateHoldsNothing()
    {
        Fixture f;
        {
            auto d = f.open();
            fill(*d, QStringLiteral("Site"), QStringLiteral("ftp.site.org"), QStringLiteral("pw"));
            click(*d, "Command2");
        }
        QCOMPARE(f.keyring.secrets().size(), 1);
        // Set after the first save, so that save was stored without a delay and only the steps
        // from here on meet a slow store.
        f.keyring.setAnswerDelay(300);
        {
            // OK before the password has come logs in with it.
            auto early = f.open();
            QVERIFY(early->isWorking());
            // The dialog must be visible before the wait below, which would otherwise succeed at
            // once on a window that had never been shown.
            early->show();
            click(*early, "Command6");
            QVERIFY(waitUntil([&early] { return !early->isVisible(); }, 5000));
            QCOMPARE(early->result(), int(QDialog::Accepted));
            QCOMPARE(f.session.password, QStringLiteral("pw"));
            QCOMPARE(f.session.host, QStringLiteral("ftp.site.org"));
        }
        auto d = f.open();
        QVERIFY(d->isWorking());
        // The window is already open with an empty password field while the request is still
        // running; the field is filled when isWorking() turns false.
        QCOMPARE(child<QLineEdit>(*d, "Text3")->text(), QString());
        QVERIFY(waitUntil([&d] { return !d->isWorking(); }, 5000));
        QCOMPARE(child<QLineEdit>(*d, "Text1")->text(), QStringLiteral("ftp.site.org"));
        QCOMPARE(child<QLineEdit>(*d, "Text3")->text(), QStringLiteral("pw"));

        d->show();
        fill(*d, QStringLiteral("Other"), QStringLiteral("ftp.other.org"), QStringLiteral("pw2"));
        click(*d, "Command2");
        QVERIFY(d->isWorking());
        click(*d, "Command5"); // Cancel, while the keyring is asked
        // Cancel is remembered but does not close the window yet, since the save is still waiting
        // for the password store.
        QVERIFY(d->isVisible());
        QVERIFY(waitUntil([&d] { return !d->isVisible(); }, 5000));
        QCOMPARE(d->result(), int(QDialog::Rejected));
        // The values come in the order of their keys, so they are sorted before the comparison.
        // Finding pw2 shows that the save was completed in spite of Cancel.
        QStringList kept = f.keyring.secrets().values();
        kept.sort();
        QCOMPARE(kept, QStringList({"pw", "pw2"}));
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output has to be included below
// the class instead of being compiled by itself.
QTEST_MAIN(TestFtpServerDialog)
#include "testftpserverdialog.moc"
