/*
 * Tests the mail control by sending to a small SMTP server in the same process and reading what
 * arrived. Helpers take the received message apart again: header lookup, body, encoded words and
 * quoted-printable text, so the checks compare meaning as well as bytes. Sending runs as a
 * coroutine on the event loop, where client and server take turns. Further tests use servers that
 * refuse, stay silent or are not there, to see how a sending ends by timeout, by cancel or by
 * dropping its task. An error that converts to false means success throughout.
 */
#include "platform/smtpcontrol.h"
#include "tests/support/smtpsink.h"
#include "tests/support/taskwait.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <tuple>

namespace {

// Listening on port 0 makes the system pick a free port. Closing the probe leaves a port where
// nobody listens, so a connection to it is refused. The number must be read before closing,
// because a closed server reports 0.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Gives the value of a header with folded lines joined, or empty bytes if the header is absent. If
// a name occurs twice, the last one wins.
QByteArray headerValue(const QByteArray &message, const QByteArray &name)
{
    const QByteArray head = message.left(message.indexOf("\r\n\r\n"));
    QByteArray value;
    bool inside = false;
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        // A line that starts with a blank or tab continues the header before it. Its leading blank
        // is kept: "Subject: a" followed by " b" gives "a b".
        if (inside && (l.startsWith(' ') || l.startsWith('\t'))) {
            value += l;
            continue;
        }
        // The colon is part of the comparison, so looking for "To" does not match a longer name
        // that begins the same way.
        inside = l.toLower().startsWith(name.toLower() + ':');
        if (inside)
            value = l.mid(name.size() + 1).trimmed();
    }
    return value;
}

QByteArray bodyOf(const QByteArray &message)
{
    return message.mid(message.indexOf("\r\n\r\n") + 4);
}

// Decodes a value made entirely of encoded words. Bytes from all words are joined before the UTF-8
// step, so a character split between two words survives, and the blanks between words are dropped
// as the mail format requires. One plain word makes the whole value come back undecoded.
QString decodeWords(const QByteArray &value)
{
    QByteArray bytes;
    for (QByteArray word : value.split(' ')) {
        word = word.trimmed();
        // The opening mark is 10 characters and the closing one 2. For "=?UTF-8?B?w58=?=", 16
        // characters long, mid(10, 4) gives "w58=", which decodes to ß.
        if (word.startsWith("=?UTF-8?B?") && word.endsWith("?="))
            bytes += QByteArray::fromBase64(word.mid(10, word.size() - 12));
        else if (!word.isEmpty())
            return QString::fromUtf8(value);
    }
    return QString::fromUtf8(bytes);
}

QByteArray decodeQuotedPrintable(const QByteArray &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != '=') {
            out += text.at(i);
        } else if (text.mid(i + 1, 2) == "\r\n") {
            // An equals sign at a line end is a soft break, added only to keep lines short.
            // Skipping 2 here and 1 in the loop drops all three characters.
            i += 2;
        } else {
            // Otherwise two hex digits follow: "=3D" gives 61, the equals sign itself.
            out += char(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// Sends as a run does: awaits the control's perform().
SmtpError sendWith(SmtpControl &smtp)
{
    // The outer optional is empty if the task did not end within 60 seconds. It says nothing about
    // whether the mail was sent; that is in the error inside it.
    const std::optional<SmtpError> error = awaitTask(smtp.perform(SmtpControl::ActionSend), 60000);
    return error ? *error : SmtpError{-1, QStringLiteral("The sending did not end.")};
}

// A line feed at the very start counts as bare too, since nothing can precede it.
bool hasBareLineFeed(const QByteArray &data)
{
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data.at(i) == '\n' && (i == 0 || data.at(i - 1) != '\r'))
            return true;
    }
    return false;
}

} // namespace

// The tests share just the receiving server. Each builds its own control, so settings and errors
// do not carry over from one to the next.
class TestSmtpControl final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // If the server cannot start, Qt Test skips the other tests instead of letting each one
        // fail.
        QVERIFY2(m_sink.start(), qPrintable(m_sink.errorString()));
    }

    void sendsAProperMessage()
    {
        // The server keeps the messages of all tests, so a test compares with the count from
        // before its own sending.
        const int before = int(m_sink.messages().size());
        SmtpControl smtp;
        smtp.setNetLoaded(true);
        smtp.setMailServer(m_sink.server());
        // The reset comes after the server is set and before the message fields are, because it
        // keeps the first and clears the others.
        QVERIFY(!smtp.setAction(SmtpControl::ActionReset));
        QCOMPARE(smtp.MailServer(), m_sink.server());
        smtp.setFrom(QStringLiteral("user@example.org"));
        smtp.setSendTo(QStringLiteral("engine@example.com"));
        smtp.setSubject(QStringLiteral("Tarnwick feedback"));
        // The text mixes a lone line feed with CR LF and has no final break. On arrival every
        // line, the last included, must end in CR LF.
        smtp.setMessageText(QStringLiteral("first\n.hidden\r\nlast"));
        const SmtpError error = sendWith(smtp);
        QVERIFY2(!error, qPrintable(error.description));
        QVERIFY(!smtp.setAction(SmtpControl::ActionDisconnect));

        const QList<SmtpSink::Message> messages = m_sink.messages();
        QCOMPARE(messages.size(), before + 1);
        const SmtpSink::Message &mail = messages.last();
        QCOMPARE(mail.mailFrom, QStringLiteral("user@example.org"));
        QCOMPARE(mail.rcptTo, QStringList{QStringLiteral("engine@example.com")});
        QVERIFY(!hasBareLineFeed(mail.data));
        QCOMPARE(headerValue(mail.data, "From"), QByteArray("user@example.org"));
        QCOMPARE(headerValue(mail.data, "To"), QByteArray("engine@example.com"));
        QCOMPARE(headerValue(mail.data, "Subject"), QByteArray("Tarnwick feedback"));
        QCOMPARE(headerValue(mail.data, "MIME-Version"), QByteArray("1.0"));
        QCOMPARE(headerValue(mail.data, "Content-Type"), QByteArray("text/plain; charset=UTF-8"));
        // The part after the @ comes from the sender's address, here example.org.
        QVERIFY(headerValue(mail.data, "Message-ID").endsWith("@example.org>"));
        const QByteArray date = headerValue(mail.data, "Date");
        // The first five characters, such as "Tue, ", are cut off, and the rest must parse as a
        // mail date.
        QVERIFY2(QDateTime::fromString(QString::fromLatin1(date.mid(5)), Qt::RFC2822Date).isValid(), date.constData());
        // A line that starts with a dot arrives whole: the dot was doubled on
        // the wire and taken away again by the server.
        QCOMPARE(bodyOf(mail.data), QByteArray("first\r\n.hidden\r\nlast\r\n"));
    }

    void textOutsideAsciiIsEncoded()
    {
        SmtpControl smtp;
        smtp.setMailServer(m_sink.server());
        smtp.setFrom(QStringLiteral("Jürgen Müller <jm@example.org>"));
        // The comma inside the quoted name must not split the list: there are two recipients, not
        // three.
        smtp.setSendTo(QStringLiteral("a@example.com, \"Doe, Jane\" <jd@example.com>"));
        // In UTF-8 this subject is 82 bytes, which makes 112 base64 characters. That is over the
        // line limit checked below, so it has to be split into several encoded words.
        const QString subject = QStringLiteral("Grüße aus Köln – ") + QString(30, u'ß');
        smtp.setSubject(subject);
        // The plain equals sign has to be escaped, and the second line, at 113 characters, has to
        // be broken by soft breaks.
        const QString text = QStringLiteral("Größe = 3\nZweite Zeile ") + QString(100, u'x');
        smtp.setMessageText(text);
        const SmtpError error = sendWith(smtp);
        QVERIFY2(!error, qPrintable(error.description));

        const SmtpSink::Message mail = m_sink.messages().last();
        QCOMPARE(mail.mailFrom, QStringLiteral("jm@example.org"));
        QCOMPARE(mail.rcptTo, (QStringList{"a@example.com", "jd@example.com"}));
        QCOMPARE(decodeWords(headerValue(mail.data, "Subject")), subject);
        QVERIFY(headerValue(mail.data, "From").endsWith("<jm@example.org>"));
        QCOMPARE(headerValue(mail.data, "Content-Transfer-Encoding"), QByteArray("quoted-printable"));
        // Splitting at the line feed leaves the CR on each line, so 78 allows 77 characters of
        // text.
        for (const QByteArray &line : mail.data.split('\n'))
            QVERIFY(line.size() <= 78);
        QCOMPARE(QString::fromUtf8(decodeQuotedPrintable(bodyOf(mail.data))),
                 QString(text).replace(u'\n', QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }

    void subjectCannotAddHeaders()
    {
        SmtpControl smtp;
        smtp.setMailServer(m_sink.server());
        smtp.setFrom(QStringLiteral("user@example.org"));
        smtp.setSendTo(QStringLiteral("engine@example.com"));
        // Unlike an address, a subject with a line break is not refused. The mail goes out, but
        // the text after the break must become neither a header nor a recipient.
        smtp.setSubject(QStringLiteral("Hello\r\nBcc: victim@example.net"));
        QVERIFY(!sendWith(smtp));
        const SmtpSink::Message mail = m_sink.messages().last();
        QCOMPARE(headerValue(mail.data, "Bcc"), QByteArray());
        QCOMPARE(mail.rcptTo, QStringList{QStringLiteral("engine@example.com")});
    }

    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("number");

        QTest::newRow("sender with a line break") << "" << "user@example.org\r\nBcc: x@example.net"
                                                  << "engine@example.com" << SmtpControl::ErrBadAddress;
        QTest::newRow("recipient with a line feed") << "" << "user@example.org"
                                                    << "engine@example.com\nRCPT TO:<x@example.net>"
                                                    << SmtpControl::ErrBadAddress;
        // The control character is no line break, yet it is refused in the same way.
        QTest::newRow("sender with a control character") << "" << QStringLiteral("user\x01@example.org")
                                                         << "engine@example.com" << SmtpControl::ErrBadAddress;
        // The closing bracket would end the address early in the envelope command, and the rest
        // would be read as a parameter.
        QTest::newRow("recipient with envelope parameters") << "" << "user@example.org"
                                                            << "engine@example.com> NOTIFY=NEVER"
                                                            << SmtpControl::ErrBadAddress;
        // A sender of blanks alone counts as missing, not as malformed.
        QTest::newRow("empty sender") << "" << "  " << "engine@example.com" << SmtpControl::ErrNoSender;
        QTest::newRow("empty recipient") << "" << "user@example.org" << "" << SmtpControl::ErrNoRecipient;
        QTest::newRow("no server") << "none" << "user@example.org" << "engine@example.com" << SmtpControl::ErrNoServer;
        QTest::newRow("server of another scheme") << "http://127.0.0.1:1" << "user@example.org" << "engine@example.com"
                                                  << SmtpControl::ErrBadAddress;
    }

    void refusedBeforeSending()
    {
        QFETCH(QString, server);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, number);
        const int before = int(m_sink.messages().size());
        SmtpControl smtp;
        // An empty column means the test server, which is not known as a constant when the table
        // is written; "none" means no server at all.
        smtp.setMailServer(server == QLatin1String("none") ? QString() : server.isEmpty() ? m_sink.server() : server);
        smtp.setFrom(from);
        smtp.setSendTo(to);
        smtp.setMessageText(QStringLiteral("text"));
        const SmtpError error = sendWith(smtp);
        QCOMPARE(error.number, number);
        QVERIFY(!error.description.isEmpty());
        // The refused address may itself contain a line break, but the message about it must stay
        // on one line.
        QVERIFY(!error.description.contains(u'\n'));
        // An unchanged count shows that the refusal came before any mail was delivered.
        QCOMPARE(int(m_sink.messages().size()), before);
    }

    void serverRefusalComesBackWithItsReply()
    {
        SmtpControl smtp;
        smtp.setMailServer(m_sink.server());
        smtp.setFrom(QStringLiteral("user@example.org"));
        // The test server refuses this recipient, and the control must pass its reply on, code
        // first.
        smtp.setSendTo(QStringLiteral("reject@example.com"));
        smtp.setMessageText(QStringLiteral("text"));
        const SmtpError error = sendWith(smtp);
        QCOMPARE(error.number, SmtpControl::ErrServerReply);
        QVERIFY2(error.description.startsWith(QLatin1String("550")), qPrintable(error.description));
    }

    void refusedConnectionIsAnError()
    {
        SmtpControl smtp;
        smtp.setMailServer(QStringLiteral("127.0.0.1:%1").arg(closedPort()));
        smtp.setFrom(QStringLiteral("user@example.org"));
        smtp.setSendTo(QStringLiteral("engine@example.com"));
        const SmtpError error = sendWith(smtp);
        QCOMPARE(error.number, SmtpControl::ErrCannotConnect);
    }

    void silentServerEndsWithTheTimeoutAndCancelWorks()
    {
        // A server that takes the connection and never greets.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QList<QTcpSocket *> kept;
        connect(&silent, &QTcpServer::newConnection, this, [&] { kept << silent.nextPendingConnection(); });

        SmtpControl smtp;
        // With both limits at 1, a server that accepts but never greets ends in the same error as
        // a refused connection.
        smtp.setTimeouts(1, 1);
        smtp.setMailServer(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        smtp.setFrom(QStringLiteral("user@example.org"));
        smtp.setSendTo(QStringLiteral("engine@example.com"));
        QElapsedTimer clock;
        clock.start();
        SmtpError error = sendWith(smtp);
        QCOMPARE(error.number, SmtpControl::ErrCannotConnect);
        QVERIFY(clock.elapsed() < 10000);

        // The limits go up so that the cancel, and not another timeout, ends the second sending.
        // It also shows that the control can be used again after a failure.
        smtp.setTimeouts(30, 30);
        // The timer fires while sendWith() is waiting, which works only if the wait keeps the
        // event loop running.
        QTimer::singleShot(200, &smtp, [&] { std::ignore = smtp.setAction(SmtpControl::ActionCancel); });
        clock.restart();
        error = sendWith(smtp);
        QCOMPARE(error.number, SmtpControl::ErrInterrupted);
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!smtp.busy());
    }

    void sendingHoldsNoOtherWait()
    {
        // A silent server: the sending goes on while a timer of another run
        // ends on its own time, and finished() comes once, from the cancel.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        SmtpControl smtp;
        smtp.setMailServer(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        smtp.setFrom(QStringLiteral("user@example.org"));
        smtp.setSendTo(QStringLiteral("engine@example.com"));
        int finishedCount = 0;
        connect(&smtp, &SmtpControl::finished, this, [&] { ++finishedCount; });
        std::optional<SmtpError> result;
        auto sending = [&]() -> Task<> { result = co_await smtp.perform(SmtpControl::ActionSend); };
        Task<> task = sending();
        task.start();
        // start() runs the coroutine up to its first real wait, so the control is already busy
        // while no result exists yet.
        QVERIFY(smtp.busy());
        QVERIFY(!result);

        bool slept = false;
        auto sleeper = [&]() -> Task<> {
            co_await sleepFor(300);
            slept = true;
        };
        Task<> other = sleeper();
        QElapsedTimer clock;
        clock.start();
        other.start();
        QVERIFY(waitUntil([&] { return slept; }, 5000));
        // The sleep asks for 300 ms. A sending that blocked the event loop would hold it up well
        // past this limit.
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(!result);

        // The cancel call itself reports no error; the interruption arrives as the result of the
        // awaited perform().
        QVERIFY(!smtp.setAction(SmtpControl::ActionCancel));
        QVERIFY(waitUntil([&] { return task.isDone(); }, 5000));
        QCOMPARE(result->number, SmtpControl::ErrInterrupted);
        QCOMPARE(finishedCount, 1);
    }

    void destroyingTheRunEndsTheSending()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        SmtpControl smtp;
        smtp.setMailServer(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        smtp.setFrom(QStringLiteral("user@example.org"));
        smtp.setSendTo(QStringLiteral("engine@example.com"));
        {
            Task<SmtpError> task = smtp.perform(SmtpControl::ActionSend);
            task.start();
            // Waiting for the connection makes sure the sending is really under way when its task
            // is destroyed.
            QVERIFY(waitUntil([&] { return silent.hasPendingConnections(); }, 5000));
            QVERIFY(smtp.busy());
        } // the run goes, and the sending with it
        // Destroying the task must free the control at once, as no event loop runs before this
        // check.
        QVERIFY(!smtp.busy());

        const int before = int(m_sink.messages().size());
        // The same control then sends to the working server. Sender and recipient are still set,
        // since an ended sending does not clear them.
        smtp.setMailServer(m_sink.server());
        smtp.setMessageText(QStringLiteral("next"));
        const SmtpError error = sendWith(smtp);
        QVERIFY2(!error, qPrintable(error.description));
        QCOMPARE(int(m_sink.messages().size()), before + 1);
    }

    void aRefusalComesFromStartWithoutFinished()
    {
        SmtpControl smtp;
        int finishedCount = 0;
        connect(&smtp, &SmtpControl::finished, this, [&] { ++finishedCount; });
        smtp.setMailServer(m_sink.server());
        smtp.setSendTo(QStringLiteral("engine@example.com"));
        // No sender was set, so start() hands the error back directly and the control does not
        // become busy. perform() must give the same error without waiting for a signal.
        QCOMPARE(smtp.start(SmtpControl::ActionSend).number, SmtpControl::ErrNoSender);
        QVERIFY(!smtp.busy());
        QCOMPARE(sendWith(smtp).number, SmtpControl::ErrNoSender);
        // The short wait gives a queued signal time to arrive; without it, a late finished() would
        // go unnoticed.
        QTest::qWait(50);
        QCOMPARE(finishedCount, 0);
    }

    void resetClearsTheMessageButKeepsTheServer()
    {
        SmtpControl smtp;
        smtp.setMailServer(QStringLiteral("mail.example.org"));
        smtp.setFrom(QStringLiteral("a@example.org"));
        smtp.setSendTo(QStringLiteral("b@example.org"));
        smtp.setSubject(QStringLiteral("s"));
        smtp.setMessageText(QStringLiteral("t"));
        // The server is a setting of the control and stays; the sender, recipient, subject and
        // text belong to one message and go.
        QVERIFY(!smtp.setAction(SmtpControl::ActionReset));
        QCOMPARE(smtp.MailServer(), QStringLiteral("mail.example.org"));
        QVERIFY(smtp.From().isEmpty());
        QVERIFY(smtp.SendTo().isEmpty());
        QVERIFY(smtp.Subject().isEmpty());
        QVERIFY(smtp.MessageText().isEmpty());
    }

private:
    // Started once in initTestCase() and alive until the test object goes, so its list of messages
    // only has meaning relative to an earlier count or as the latest entry.
    SmtpSink m_sink;
};

QTEST_GUILESS_MAIN(TestSmtpControl)
#include "testsmtpcontrol.moc"
