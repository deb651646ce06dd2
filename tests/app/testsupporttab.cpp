/*
 * Clicks through the support tab and checks what reaches a local mail sink, what the user is told
 * and what stays in the form. The fixture stores the relay, the support mailbox and the sender,
 * and a click on the send button starts a sending that goes on in the event loop until its message
 * is answered. A successful mail clears the text, while each failure tested here keeps it. One
 * sink serves the whole run and collects all its mail, so tests compare its count with the one
 * they took before sending.
 */
#include "frame/linklabel.h"
#include "app/supporttab.h"
#include "platform/settingsstore.h"
#include "platform/smtpcontrol.h"
#include "tests/support/smtpsink.h"
#include "tests/support/taskwait.h"
#include "tests/support/testtoolcontext.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

namespace {

const QString SENDER = QStringLiteral("user@example.net");
const QString SUPPORT = QStringLiteral("support@tarnwick.test");
const QString THANKS = QStringLiteral("Thank you. Your message has been sent successfully.");
// Shown for a refused connection, a refused recipient, a missing sender address and a cancelled
// sending alike.
const QString UNSUCCESSFUL = QStringLiteral("Send Unsuccessfull");

QByteArray bodyOf(const QByteArray &data)
{
    // The first blank line ends the headers, and its four bytes are skipped: in "A: b\r\n\r\nHi"
    // it is found at 4 and the body begins at 8. Without a blank line the body is empty.
    const qsizetype end = data.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : data.mid(end + 4);
}

// Matches a whole header line: "Subject: Tarnwick" is not found in "Subject: Tarnwick feedback".
bool hasHeader(const QByteArray &data, const QByteArray &line)
{
    // The 2 keeps the line end of the last header, so that one can match too. The first header has
    // no line end before it and is tested by startsWith. Cutting at the blank line keeps
    // look-alike lines in the body from counting.
    return data.left(data.indexOf("\r\n\r\n") + 2).contains("\r\n" + line + "\r\n") || data.startsWith(line + "\r\n");
}

// A port on which nothing listens.
quint16 closedPort()
{
    // The system picks a free port, and the server gives it up again when it goes out of scope at
    // the return.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// One support tab with its own environment. The tests name only what differs from a working setup:
// another relay, another sender or another support mailbox.
struct Tab
{
    // Has to stand before the tab, which is built from its context and must be destroyed before
    // it.
    TestToolContext tc;
    SupportTab tab{tc.context};

    // The tab is already built when this body runs, so the tests rely on it reading these settings
    // later, when a mail is sent. An empty sender is not stored at all, which is what brings up
    // the question for an address.
    Tab(const QString &mailRelay, const QString &storedSender = SENDER, const QString &support = SUPPORT)
    {
        SettingsStore endpoints(tc.env.resource(QStringLiteral("endpoints.ini")));
        endpoints.setValue(QStringLiteral("Endpoints"), QStringLiteral("MailRelay"), mailRelay);
        endpoints.setValue(QStringLiteral("Endpoints"), QStringLiteral("SupportMailbox"), support);
        if (!storedSender.isEmpty())
            tc.env.registry.saveSetting(QStringLiteral("email"), storedSender);
    }

    QPlainTextEdit *text() const { return tab.findChild<QPlainTextEdit *>(QStringLiteral("Text31")); }
    SmtpControl *smtp() const { return tab.findChild<SmtpControl *>(QStringLiteral("SMTP1")); }
    // The click, and the sending it starts until its message is answered.
    bool send() const
    {
        QTest::mouseClick(tab.findChild<QPushButton *>(QStringLiteral("Command21")), Qt::LeftButton);
        // False means the sending was still going on after 60 seconds, which the callers treat as
        // a failure.
        return waitUntil([this] { return !tab.sending(); }, 60000);
    }
    LinkLabel *link(const char *name) const { return tab.findChild<LinkLabel *>(QString::fromLatin1(name)); }
};

} // namespace

class TestSupportTab final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other tests. If the sink cannot start, Qt Test runs none of them.
    void initTestCase() { QVERIFY2(m_sink.start(), qPrintable(m_sink.errorString())); }

    void controlsCarryTheirNames_data()
    {
        QTest::addColumn<QString>("name");
        // The tests find the controls by these object names, so a renamed control would give them
        // a null pointer. This list reports that by name.
        for (const char *name : {"Frame14(14)", "Frame22", "Text31", "Command21", "Command20", "Label18", "Label50"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void controlsCarryTheirNames()
    {
        QFETCH(QString, name);
        Tab t(m_sink.server());
        QVERIFY(t.tab.findChild<QWidget *>(name));
    }

    void feedbackArrivesAtTheSupportMailbox()
    {
        Tab t(m_sink.server());
        const qsizetype before = m_sink.messages().size();
        t.text()->setPlainText(QStringLiteral("Great tool.\nPlease add more engines."));
        QVERIFY(t.send());

        QCOMPARE(t.tc.env.dialogs.lastMessage(), THANKS);
        QCOMPARE(t.tc.env.dialogs.shown().last().icon, MsgIcon::Information);
        QCOMPARE(t.text()->toPlainText(), QString());
        QVERIFY(!t.smtp()->NetLoaded());
        // The list is kept in a variable because the reference to its last mail, taken below,
        // points into it.
        const QList<SmtpSink::Message> messages = m_sink.messages();
        QCOMPARE(messages.size(), before + 1);
        const SmtpSink::Message &mail = messages.last();
        QCOMPARE(mail.mailFrom, SENDER);
        QCOMPARE(mail.rcptTo, QStringList{SUPPORT});
        QVERIFY(hasHeader(mail.data, "Subject: Tarnwick feedback"));
        QVERIFY(hasHeader(mail.data, "From: " + SENDER.toLatin1()));
        // The line break typed in the form goes out as CR LF, and the text gets a line end after
        // its last line.
        QCOMPARE(bodyOf(mail.data), QByteArray("Great tool.\r\nPlease add more engines.\r\n"));
    }

    // An empty text is no reason to ask or refuse: the mail goes out and the user is thanked as
    // usual.
    void anEmptyFormIsSentAsAnEmptyMail()
    {
        Tab t(m_sink.server());
        const qsizetype before = m_sink.messages().size();
        QVERIFY(t.send());
        QCOMPARE(t.tc.env.dialogs.lastMessage(), THANKS);
        QCOMPARE(m_sink.messages().size(), before + 1);
        // Trimmed because a line end may remain even when nothing was typed.
        QVERIFY(bodyOf(m_sink.messages().last().data).trimmed().isEmpty());
    }

    void refusedConnectionKeepsTheText()
    {
        Tab t(QStringLiteral("127.0.0.1:%1").arg(closedPort()));
        t.text()->setPlainText(QStringLiteral("Keep me"));
        QVERIFY(t.send());
        // The whole list is compared, so a second box about the same failure would be noticed.
        QCOMPARE(t.tc.env.dialogs.messages(), QStringList{UNSUCCESSFUL});
        QCOMPARE(t.tc.env.dialogs.shown().last().icon, MsgIcon::None);
        QCOMPARE(t.tc.env.dialogs.shown().last().buttons, MsgButtons::Ok);
        QCOMPARE(t.text()->toPlainText(), QStringLiteral("Keep me"));
        QVERIFY(!t.smtp()->NetLoaded());
        // The button has to work again after a failure, so that the kept text can be sent once
        // more.
        QVERIFY(t.tab.findChild<QPushButton *>(QStringLiteral("Command21"))->isEnabled());
    }

    void serverRefusingTheRecipientIsUnsuccessful()
    {
        // Sender and relay are those of the successful case; only the recipient differs, so the
        // failure comes after the connection was made.
        Tab t(m_sink.server(), SENDER, QStringLiteral("reject@tarnwick.test"));
        t.text()->setPlainText(QStringLiteral("Keep me"));
        QVERIFY(t.send());
        QCOMPARE(t.tc.env.dialogs.lastMessage(), UNSUCCESSFUL);
        QCOMPARE(t.text()->toPlainText(), QStringLiteral("Keep me"));
    }

    // Three outcomes of one box: an address, an accepted but empty entry, and a cancel, which is
    // an optional without a value. The last two end in the same message.
    void noStoredAddressAsksForOne_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("typed") << std::optional<QString>(QStringLiteral("typed@example.net")) << THANKS;
        QTest::newRow("left empty") << std::optional<QString>(QString()) << UNSUCCESSFUL;
        QTest::newRow("cancelled") << std::optional<QString>() << UNSUCCESSFUL;
    }

    void noStoredAddressAsksForOne()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, message);
        Tab t(m_sink.server(), QString());
        const qsizetype before = m_sink.messages().size();
        // Has to be scripted before the click, because the question comes up during the sending.
        t.tc.env.dialogs.answerInput(answer);
        t.text()->setPlainText(QStringLiteral("Hello"));
        QVERIFY(t.send());

        // The question is the first box and the result the last, so a wrong order would fail here.
        const ScriptedDialogs::Shown &asked = t.tc.env.dialogs.shown().first();
        QCOMPARE(asked.kind, ScriptedDialogs::Kind::Input);
        QCOMPARE(asked.text, QStringLiteral("Please enter your email address below."));
        QCOMPARE(asked.title, QStringLiteral("Tarnwick"));
        QCOMPARE(t.tc.env.dialogs.lastMessage(), message);
        // The answer is used for this mail only.
        QCOMPARE(t.tc.env.registry.setting(QStringLiteral("email")), QString());
        if (message == THANKS) {
            QCOMPARE(m_sink.messages().size(), before + 1);
            // The answer may be dereferenced only in this branch, as the row that ends in thanks
            // is the one with a typed address.
            QCOMPARE(m_sink.messages().last().mailFrom, *answer);
        } else {
            QCOMPARE(m_sink.messages().size(), before);
            QCOMPARE(t.text()->toPlainText(), QStringLiteral("Hello"));
        }
    }

    // Mail commands and headers are separated by line breaks, so a break inside an address would
    // begin a line of its own. The tab character shows that other control characters are refused
    // as well.
    void addressesWithControlCharactersAreRefused_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("support");
        QTest::newRow("sender with CR LF") << "user@example.net\r\nRCPT TO:<victim@example.org>" << SUPPORT;
        QTest::newRow("sender with a tab") << "user@example.net\tx" << SUPPORT;
        QTest::newRow("support mailbox with LF") << SENDER << "support@tarnwick.test\nBcc: x@example.org";
    }

    void addressesWithControlCharactersAreRefused()
    {
        QFETCH(QString, sender);
        QFETCH(QString, support);
        Tab t(m_sink.server(), sender, support);
        const qsizetype before = m_sink.messages().size();
        t.text()->setPlainText(QStringLiteral("Hello"));
        QVERIFY(t.send());
        // One box that names the reason, with the exclamation icon, unlike the plain message of a
        // failed sending. Nothing reaches the sink.
        QCOMPARE(t.tc.env.dialogs.messages().size(), 1);
        QVERIFY(t.tc.env.dialogs.lastMessage().contains(QStringLiteral("control character")));
        QCOMPARE(t.tc.env.dialogs.shown().last().icon, MsgIcon::Exclamation);
        QCOMPARE(m_sink.messages().size(), before);
        QCOMPARE(t.text()->toPlainText(), QStringLiteral("Hello"));
        QVERIFY(!t.smtp()->NetLoaded());
    }

    void closingEndsASendingToASilentRelay()
    {
        // A relay that takes the connection and never greets.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        Tab t(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        t.text()->setPlainText(QStringLiteral("Keep me"));
        // Clicked directly and not through send(), which would wait for an end that this relay
        // never brings about.
        QTest::mouseClick(t.tab.findChild<QPushButton *>(QStringLiteral("Command21")), Qt::LeftButton);
        QVERIFY(t.tab.sending());
        // Makes sure the connection stands before the shutdown begins, so that what gets
        // interrupted is the wait for the greeting.
        QVERIFY(waitUntil([&] { return silent.hasPendingConnections(); }, 10000));
        QVERIFY(t.tc.context.shutdown.busy());

        QElapsedTimer clock;
        clock.start();
        // The sending keeps the shutdown busy. Beginning it has to break the sending off, and the
        // limit of 3 seconds tells that from waiting for a timeout.
        t.tc.context.shutdown.begin();
        QVERIFY(waitUntil([&] { return !t.tc.context.shutdown.busy(); }, 10000));
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!t.tab.sending());
        QVERIFY(!t.smtp()->busy());
        QVERIFY(!t.smtp()->NetLoaded());
        // Gives a late message the time to appear before the test says there was none.
        QTest::qWait(100);
        // No box after the close, and the text stays.
        QVERIFY(t.tc.env.dialogs.shown().isEmpty());
        QCOMPARE(t.text()->toPlainText(), QStringLiteral("Keep me"));
        // A waiting cursor left behind would stay for the whole application.
        QVERIFY(!QApplication::overrideCursor());
        // Nothing new starts once the program closes.
        QTest::mouseClick(t.tab.findChild<QPushButton *>(QStringLiteral("Command21")), Qt::LeftButton);
        QVERIFY(!t.tab.sending());
    }

    void aSecondClickWhileSendingStartsNothing()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        Tab t(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        // Calls the handler itself, since a mouse click on a disabled button would do nothing and
        // would leave the handler's own guard untested.
        t.tab.Command21_Click();
        QVERIFY(t.tab.sending());
        QVERIFY(waitUntil([&] { return silent.hasPendingConnections(); }, 10000));
        // Takes the first connection out of the queue. From here on, a pending connection could
        // only come from the second click.
        silent.nextPendingConnection();
        t.tab.Command21_Click();
        QTest::qWait(200);
        QVERIFY(!silent.hasPendingConnections());
        QVERIFY(t.tc.env.dialogs.shown().isEmpty());
        // A cancel counts as a failed sending and is told once, whereas the end through the
        // shutdown above is silent.
        t.smtp()->setAction(SmtpControl::ActionCancel);
        QVERIFY(waitUntil([&] { return !t.tab.sending(); }, 10000));
        QCOMPARE(t.tc.env.dialogs.messages(), QStringList{UNSUCCESSFUL});
    }

    void linksOpenTheirTargets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("target");
        QTest::newRow("Label18") << "Label18" << "feedback@tarnwick.example.org" << "Email the Tarnwick feedback team."
                                 << "mailto:feedback@tarnwick.example.org";
        QTest::newRow("Label50") << "Label50" << "Frequently Asked Questions"
                                 << "Launch your web browser and visit the FAQ web pages."
                                 << "https://tarnwick.example.org/faq2.html";
    }

    void linksOpenTheirTargets()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, toolTip);
        QFETCH(QString, target);
        Tab t(m_sink.server());
        LinkLabel *link = t.link(name.toLatin1().constData());
        QVERIFY(link);
        QCOMPARE(link->text(), caption);
        QCOMPARE(link->toolTip(), toolTip);
        QCOMPARE(link->palette().color(QPalette::WindowText), LinkLabel::DarkBlue);
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(t.tc.env.shell.opened().size(), 1);
        QCOMPARE(t.tc.env.shell.opened().first().target, target);
        // The click itself sets the cursor back to the arrow and leaves the colour dark blue; the
        // link need not be left by the pointer first.
        QCOMPARE(link->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(link->palette().color(QPalette::WindowText), LinkLabel::DarkBlue);
        QVERIFY(t.tc.env.dialogs.shown().isEmpty());
    }

    // A link turns red when the pointer enters it and is not reset when the pointer leaves. Moving
    // on to the second link leaves both red, and only the frame around them resets them.
    void linksStayRedUntilThePointerCrossesTheFrame()
    {
        Tab t(m_sink.server());
        t.tab.resize(640, 480);
        t.tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.tab));
        LinkLabel *mail = t.link("Label18");
        LinkLabel *faq = t.link("Label50");
        QTest::mouseMove(faq, QPoint(5, 5));
        QTRY_VERIFY(faq->isHot());
        QCOMPARE(faq->palette().color(QPalette::WindowText), LinkLabel::Red);
        QTest::mouseMove(mail, QPoint(5, 5));
        QTRY_VERIFY(mail->isHot());
        QVERIFY(faq->isHot());
        QFrame *frame = t.tab.findChild<QFrame *>(QStringLiteral("Frame22"));
        QTest::mouseMove(frame, QPoint(2, 2));
        // The move arrives through the event loop, so the first link is waited for. The other is
        // then checked at once, because one crossing of the frame resets both.
        QTRY_VERIFY(!mail->isHot());
        QVERIFY(!faq->isHot());
        QCOMPARE(faq->palette().color(QPalette::WindowText), LinkLabel::DarkBlue);
    }

    void helpButtonOpensTheHelpFile()
    {
        Tab t(m_sink.server());
        auto *help = t.tab.findChild<QPushButton *>(QStringLiteral("Command20"));
        QCOMPARE(help->toolTip(), QStringLiteral("Launch Help"));
        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(t.tc.env.shell.opened().size(), 1);
        // The help file is looked for in the program's folder, here the temporary one of the
        // environment.
        QCOMPARE(t.tc.env.shell.opened().first().target, t.tc.env.folder() + QStringLiteral("/trk.hlp"));
    }

private:
    // Shared by all tests and never emptied between them, so an absolute number of mails would
    // depend on which tests ran before.
    SmtpSink m_sink;
};

QTEST_MAIN(TestSupportTab)
#include "testsupporttab.moc"
