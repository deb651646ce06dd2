/*
 * Starts a helper Python process that runs one of three FTP servers and exposes what a test needs
 * to log in and compare files. The kind picked at construction decides the login, the folders and
 * which options take effect. start() prepares the temporary folder, then the certificate, then the
 * server's arguments or configuration, and launches the process last, so the files they name
 * already exist. The port is meaningful only after start() has succeeded. m_process is declared
 * after m_dir, so it is destroyed before the folder is removed.
 */
#include "tests/support/testftpserver.h"

#include "tests/support/pythonpeer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>

#include <unistd.h>

namespace {

const QString VSFTPD = QStringLiteral("/usr/sbin/vsftpd");

} // namespace

TestFtpServer::TestFtpServer(Kind kind)
    : m_kind(kind)
{
}

TestFtpServer::TestFtpServer(Kind kind, Options options)
    : m_kind(kind)
    , m_options(std::move(options))
{
}

TestFtpServer::~TestFtpServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // End-of-file on stdin gives the helper three seconds to exit by itself. The second wait,
    // after a kill, reaps the process, since a QProcess should not be destroyed while its process
    // still runs.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool TestFtpServer::vsftpdAvailable()
{
    return geteuid() == 0 && QFileInfo(VSFTPD).isExecutable();
}

QString TestFtpServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

// Local and remote views of one place: a file a.txt that a test writes here is /pub/a.txt to a
// vsftpd client and /a.txt to a pyftpdlib one, so this must change together with remoteFolder().
QString TestFtpServer::folder() const
{
    return m_kind == Kind::Vsftpd ? m_dir.filePath(QStringLiteral("root/pub")) : m_dir.filePath(QStringLiteral("root"));
}

QString TestFtpServer::remoteFolder() const
{
    return m_kind == Kind::Vsftpd ? QStringLiteral("/pub") : QStringLiteral("/");
}

QString TestFtpServer::user() const
{
    return m_kind == Kind::Vsftpd ? QStringLiteral("anonymous") : QStringLiteral("user");
}

QString TestFtpServer::password() const
{
    return m_kind == Kind::Vsftpd ? QStringLiteral("guest@example.com") : QStringLiteral("secret");
}

// Once the process has ended here, the destructor finds it not running and returns early.
void TestFtpServer::kill()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool TestFtpServer::makeCertificate()
{
    QProcess openssl;
    // openssl gets bare file names, so the working directory decides where key.pem and cert.pem
    // land; start() and writeVsftpdConfig() look for them in m_dir. The -nodes option leaves the
    // key unencrypted, so no passphrase is asked for.
    openssl.setWorkingDirectory(m_dir.path());
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=tarnwick test server"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"),
                   QStringLiteral("cert.pem")});
    // waitForFinished() is also false when openssl could not be launched; the text read from
    // stderr is then empty.
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl could not make a certificate: %1")
                      .arg(QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(m_dir.filePath(QStringLiteral("cert.pem")));
    if (certificates.isEmpty()) {
        m_error = QStringLiteral("The test certificate cannot be read.");
        return false;
    }
    // Taken over the DER form, so it equals the digest a client computes from the certificate it
    // receives.
    m_digest = certificates.first().digest(QCryptographicHash::Sha256);
    return true;
}

bool TestFtpServer::writeVsftpdConfig(const QString &path)
{
    QString config = QStringLiteral(
        "listen=NO\n"
        "anonymous_enable=YES\n"
        "local_enable=NO\n"
        "anon_root=%1\n"
        "no_anon_password=YES\n"
        "write_enable=YES\n"
        "anon_upload_enable=YES\n"
        "anon_mkdir_write_enable=YES\n"
        "anon_other_write_enable=YES\n"
        "anon_umask=022\n"
        "seccomp_sandbox=NO\n"
        "xferlog_enable=NO\n"
        "syslog_enable=NO\n"
        "pasv_enable=YES\n"
        "port_enable=YES\n"
        "connect_from_port_20=NO\n"
        "hide_ids=NO\n"
        "delay_failed_login=0\n")
                         .arg(m_dir.filePath(QStringLiteral("root")));
    if (m_options.idleTimeout > 0)
        config += QStringLiteral("idle_session_timeout=%1\n").arg(m_options.idleTimeout);
    if (m_options.tls) {
        // TLS is offered, not forced: plain logins still work. With require_ssl_reuse, a data
        // connection must resume the TLS session of the control connection or vsftpd refuses it.
        config += QStringLiteral(
                      "ssl_enable=YES\n"
                      "allow_anon_ssl=YES\n"
                      "force_anon_logins_ssl=NO\n"
                      "force_anon_data_ssl=NO\n"
                      "require_ssl_reuse=YES\n"
                      "ssl_ciphers=HIGH\n"
                      "rsa_cert_file=%1\n"
                      "rsa_private_key_file=%2\n")
                      .arg(m_dir.filePath(QStringLiteral("cert.pem")), m_dir.filePath(QStringLiteral("key.pem")));
    }
    QFile file(path);
    // The QFile closes, and so flushes, on return, before start() launches the process that reads
    // it.
    return file.open(QIODevice::WriteOnly) && file.write(config.toUtf8()) > 0;
}

bool TestFtpServer::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("No temporary folder for the FTP server.");
        return false;
    }
    // vsftpd enters the folder as its unprivileged user.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::ExeOther);
    QDir(m_dir.path()).mkpath(QStringLiteral("root"));
    if (m_options.tls && !makeCertificate())
        return false;

    QStringList arguments{QStringLiteral(TARNWICK_SOURCE_DIR "/tests/support/ftpserver.py")};
    switch (m_kind) {
    case Kind::Pyftpdlib:
        // Options under this case reach only pyftpdlib; idleTimeout is not passed on here.
        arguments << QStringLiteral("pyftpdlib") << m_dir.filePath(QStringLiteral("root"));
        if (m_options.tls)
            arguments << QStringLiteral("--tls") << m_dir.filePath(QStringLiteral("cert.pem"))
                      << m_dir.filePath(QStringLiteral("key.pem"));
        if (m_options.noEpsv)
            arguments << QStringLiteral("--no-epsv");
        if (m_options.noEprt)
            arguments << QStringLiteral("--no-eprt");
        if (!m_options.masquerade.isEmpty())
            arguments << QStringLiteral("--masquerade") << m_options.masquerade;
        if (m_options.hostileListing)
            arguments << QStringLiteral("--hostile");
        if (m_options.silentList)
            arguments << QStringLiteral("--silent-list");
        if (m_options.slowData)
            arguments << QStringLiteral("--slow");
        break;
    case Kind::Vsftpd: {
        if (!vsftpdAvailable()) {
            m_error = QStringLiteral("vsftpd needs root and /usr/sbin/vsftpd.");
            return false;
        }
        // The anonymous root may not be writable; its "pub" is.
        const QString pub = folder();
        QDir().mkpath(pub);
        // Each hex digit sets read, write and execute for one of owner, user, group and others.
        // Others need it because anonymous sessions run under an unprivileged account.
        QFile::setPermissions(pub, QFileDevice::Permissions(0x7777));
        const QString config = m_dir.filePath(QStringLiteral("vsftpd.conf"));
        if (!writeVsftpdConfig(config)) {
            m_error = QStringLiteral("The vsftpd configuration cannot be written.");
            return false;
        }
        arguments << QStringLiteral("vsftpd") << config;
        break;
    }
    case Kind::Mute:
        arguments << QStringLiteral("mute");
        break;
    }

    return PythonPeer::start(m_process, arguments, QStringLiteral("The FTP server"), 15000, &m_port, &m_error);
}
