#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real FTP server on 127.0.0.1 for tests, on a free port, serving a
// temporary folder: pyftpdlib or vsftpd (tests/support/ftpserver.py starts
// either), or a mute one that accepts and never answers. Ended with the
// object.
class TestFtpServer final
{
public:
    enum class Kind { Pyftpdlib, Vsftpd, Mute };

    struct Options
    {
        bool tls = false;
        // vsftpd only: seconds after which the server ends an idle
        // session ("421 Timeout."); 0: never.
        int idleTimeout = 0;
        // pyftpdlib only:
        bool noEpsv = false;
        bool noEprt = false;
        QString masquerade;
        bool hostileListing = false;
        bool silentList = false;
        // Data connections limited to about 1 MB/s, so a test can act in
        // the middle of a transfer.
        bool slowData = false;
    };

    explicit TestFtpServer(Kind kind);
    TestFtpServer(Kind kind, Options options);
    ~TestFtpServer();
    TestFtpServer(const TestFtpServer &) = delete;
    TestFtpServer &operator=(const TestFtpServer &) = delete;

    // vsftpd runs only as root (as in CI); elsewhere its tests are skipped.
    static bool vsftpdAvailable();

    // False, with errorString(), when the server could not be started.
    bool start();
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    // "127.0.0.1:<port>", as Login takes it.
    QString host() const;

    // The local folder that the session's start folder shows, and that
    // folder's remote path ("/" for pyftpdlib, "/pub" for vsftpd, whose
    // anonymous root may not be writable).
    QString folder() const;
    QString remoteFolder() const;
    QString user() const;
    QString password() const;
    // SHA-256 of the TLS certificate.
    QByteArray certificateDigest() const { return m_digest; }

    // Ends the server at once (SIGKILL), as a crash would.
    void kill();

private:
    bool makeCertificate();
    bool writeVsftpdConfig(const QString &path);

    Kind m_kind;
    Options m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    QByteArray m_digest;
};
