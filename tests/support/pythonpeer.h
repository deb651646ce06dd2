#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts one of the test peers written in Python (an FTP or SMTP server)
// and reads the port it took from its first line, "PORT n". Debian's
// interpreter is preferred: it carries the peers' packages (pyftpdlib,
// aiosmtpd), while another python3 first on the PATH may not.
namespace PythonPeer {

QString program();

// False with *error set when the peer did not start or said something
// else; what names the peer in the message ("The FTP server").
bool start(QProcess &process, const QStringList &arguments, const QString &what, int timeoutMs, quint16 *port,
           QString *error);

} // namespace PythonPeer
