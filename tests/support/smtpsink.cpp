/*
 * Runs a Python helper process as an SMTP server and reads back the mail it leaves in a temporary
 * folder. start() must succeed before server() gives a usable address, since the port comes from
 * the helper. messages() rereads the folder on each call, so later calls can return more.
 */
#include "tests/support/smtpsink.h"

#include "tests/support/pythonpeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

SmtpSink::~SmtpSink()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The sink ends when its stdin closes.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool SmtpSink::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("No temporary folder for the SMTP sink.");
        return false;
    }
    const QStringList arguments{QStringLiteral(TARNWICK_SOURCE_DIR "/tests/support/smtpsink.py"), m_dir.path()};
    return PythonPeer::start(m_process, arguments, QStringLiteral("The SMTP sink"), 10000, &m_port, &m_error);
}

QString SmtpSink::server() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QList<SmtpSink::Message> SmtpSink::messages() const
{
    QList<Message> list;
    // Numbers start at 1 and the first missing .eml or .env ends the list: with 1 and 3 present,
    // only message 1 is returned.
    for (int n = 1;; ++n) {
        QFile data(m_dir.filePath(QStringLiteral("%1.eml").arg(n)));
        QFile envelope(m_dir.filePath(QStringLiteral("%1.env").arg(n)));
        if (!data.open(QIODevice::ReadOnly) || !envelope.open(QIODevice::ReadOnly))
            break;
        Message message;
        message.data = data.readAll();
        const QStringList lines = QString::fromUtf8(envelope.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            // mid(10) skips the ten characters of the prefix, mid(8) below the eight of its own.
            if (line.startsWith(QLatin1String("MAIL FROM ")))
                message.mailFrom = line.mid(10);
            else if (line.startsWith(QLatin1String("RCPT TO ")))
                message.rcptTo << line.mid(8);
        }
        list << message;
    }
    return list;
}
