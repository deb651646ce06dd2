#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real SMTP server on 127.0.0.1 for tests: tests/support/smtpsink.py
// (aiosmtpd) on a free port, started by start() and ended with the object.
// Every accepted message is kept with its envelope; a recipient named
// "reject@..." is refused with 550.
class SmtpSink final
{
public:
    struct Message
    {
        QString mailFrom;
        QStringList rcptTo;
        QByteArray data; // as the server received it, dots unstuffed
    };

    SmtpSink() = default;
    ~SmtpSink();
    SmtpSink(const SmtpSink &) = delete;
    SmtpSink &operator=(const SmtpSink &) = delete;

    // False, with errorString(), when the server could not be started
    // (python3 or aiosmtpd missing).
    bool start();
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    // "127.0.0.1:<port>", as a mail-server setting.
    QString server() const;

    QList<Message> messages() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
