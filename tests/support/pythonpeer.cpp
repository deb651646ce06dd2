/*
 * Starts a Python process and blocks until its first line of output names a port or a wait fails.
 */
#include "tests/support/pythonpeer.h"

#include <QFileInfo>

namespace PythonPeer {

QString program()
{
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStringLiteral("python3");
}

bool start(QProcess &process, const QStringList &arguments, const QString &what, int timeoutMs, quint16 *port,
           QString *error)
{
    process.setProgram(program());
    process.setArguments(arguments);
    // Kept apart, error output can't get into the port line and remains available for the message
    // below.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(5000)) {
        *error = QStringLiteral("python3 did not start: %1").arg(process.errorString());
        return false;
    }
    QByteArray out;
    // The line may arrive in pieces, so they are collected up to the LF. timeoutMs limits each
    // wait, not the sum of them.
    while (!out.contains('\n')) {
        if (!process.waitForReadyRead(timeoutMs)) {
            *error = QStringLiteral("%1 did not come up: %2")
                         .arg(what, QString::fromLocal8Bit(process.readAllStandardError()));
            return false;
        }
        out += process.readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith("PORT ")) {
        *error = QStringLiteral("%1 said: %2").arg(what, QString::fromLocal8Bit(line));
        return false;
    }
    *port = quint16(line.mid(5).toUInt());
    // "PORT 2121" gives 2121; text that is no number gives 0 and so false.
    return *port != 0;
}

} // namespace PythonPeer
