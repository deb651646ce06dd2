#include "tests/support/smtpsink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Debian's interpreter carries python3-aiosmtpd; another python3 first on
// the PATH (a version manager's) may not.
QString pythonProgram()
{
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStringLiteral("python3");
}

} // namespace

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
    m_process.setProgram(pythonProgram());
    m_process.setArguments({QStringLiteral(TARNWICK_SOURCE_DIR "/tests/support/smtpsink.py"), m_dir.path()});
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("python3 did not start: %1").arg(m_process.errorString());
        return false;
    }
    QByteArray out;
    while (!out.contains('\n')) {
        if (!m_process.waitForReadyRead(10000)) {
            m_error = QStringLiteral("The SMTP sink did not come up: %1")
                          .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
            return false;
        }
        out += m_process.readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith("PORT ")) {
        m_error = QStringLiteral("The SMTP sink said: %1").arg(QString::fromLocal8Bit(line));
        return false;
    }
    m_port = quint16(line.mid(5).toUInt());
    return m_port != 0;
}

QString SmtpSink::server() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QList<SmtpSink::Message> SmtpSink::messages() const
{
    QList<Message> list;
    for (int n = 1;; ++n) {
        QFile data(m_dir.filePath(QStringLiteral("%1.eml").arg(n)));
        QFile envelope(m_dir.filePath(QStringLiteral("%1.env").arg(n)));
        if (!data.open(QIODevice::ReadOnly) || !envelope.open(QIODevice::ReadOnly))
            break;
        Message message;
        message.data = data.readAll();
        const QStringList lines = QString::fromUtf8(envelope.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("MAIL FROM ")))
                message.mailFrom = line.mid(10);
            else if (line.startsWith(QLatin1String("RCPT TO ")))
                message.rcptTo << line.mid(8);
        }
        list << message;
    }
    return list;
}
