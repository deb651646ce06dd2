#pragma once

#include "platform/ftplistingparser.h"
#include "platform/task.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The outcome of an FTP call: number 0 when it went well, else one of the
// control's error numbers with a description. A refusal by the server
// carries the server's reply code as its number (530, 550, ...) and the
// reply line as its description.
struct FtpError
{
    int number = 0;
    QString description;

    bool failed() const { return number != 0; }
    explicit operator bool() const { return failed(); }
};

// What the control asks when the server's certificate cannot be verified
// (self-signed, expired, issued for another name). The answer true accepts
// this certificate for this host for the control's lifetime.
struct FtpCertificateQuestion
{
    QString host;
    QStringList problems;
    QString subject;
    QString issuer;
    QDateTime effectiveDate;
    QDateTime expiryDate;
    // SHA-256 of the certificate, upper-case hex pairs joined by ":".
    QString fingerprint;
};

// The FTP client control: one session with one kept control connection.
// Callers set the properties, then co_await a call, which ends when the
// server has answered or the operation has failed; nothing waits on the
// stack meanwhile (the window and every other run go on, Abort works from
// any handler) and the control raises OperationStatus for every server
// reply and progress step, and StateChange when the session opens or
// closes. A call's task is lazy: the call starts when it is awaited.
// Destroying the awaiting task before the call has ended aborts the call.
//
// The session uses explicit TLS (AUTH TLS, PBSZ 0, PROT P) whenever the
// server accepts it; a certificate that cannot be verified is accepted
// only when the certificate question says so. Passive data connections try
// EPSV, then PASV (always to the control connection's address, never the
// one the server names); active ones EPRT, then PORT. MLSD is used for
// listings where the server offers it.
//
// Login takes "host" or "host:port" (else RemotePort, 21 by default).
// A handler of its events that wants the control gone uses deleteLater():
// the running call then ends with ErrAborted.
class FtpControl final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FtpControl)

public:
    // The operation codes of OperationStatus.
    enum Operation {
        OpConnect = 1,
        OpLogin = 2,
        OpLogoff = 3,
        OpChangeDirectory = 4,
        OpChangeToParent = 5,
        OpCurrentDirectory = 6,
        OpList = 7,
        OpDeleteFile = 8,
        OpRename = 9,
        OpRemoveDirectory = 10,
        OpAbort = 11,
        OpSecurity = 12,       // AUTH TLS, PBSZ, PROT, FEAT
        OpDataConnection = 13, // TYPE, EPSV, PASV, EPRT, PORT
        OpRetrieve = 14,       // count = bytes received so far
        OpStore = 15,          // count = bytes sent so far
        OpMakeDirectory = 25,
    };
    // The status codes of OperationStatus.
    enum Status { StatusDone = 0, StatusInProgress = 1, StatusFailed = 2 };

    // State().
    static constexpr int Closed = 0;
    static constexpr int Connecting = 1;
    static constexpr int LoggedIn = 2;

    // Error numbers, after the socket numbers of the platform the tools were
    // first written for. Callers test the first three.
    static constexpr int ErrNotConnected = 10057;
    static constexpr int ErrTimedOut = 10060;
    // The call was ended by Abort, or its wait by the program closing; the
    // callers never show it.
    static constexpr int ErrAborted = 11101;
    // A call made while another one is still running.
    static constexpr int ErrBusy = 10036;
    // A name or path holding CR, LF or NUL; it is not sent.
    static constexpr int ErrBadName = 10022;
    static constexpr int ErrConnectionReset = 10054;
    static constexpr int ErrRefused = 10061;
    static constexpr int ErrHostNotFound = 11001;
    // TLS could not be set up, or the certificate was refused.
    static constexpr int ErrSecurity = 11102;
    // The server's answer made no sense (no reply code, a bad PASV reply).
    static constexpr int ErrProtocol = 11103;
    // The local file could not be read or written.
    static constexpr int ErrLocalFile = 75;

    static constexpr int DefaultTimeout = 30000;
    static constexpr quint16 DefaultPort = 21;
    // Progress events of a transfer come at most this often (ms).
    static constexpr int ProgressInterval = 100;

    using CertificateQuestion = std::function<bool(const FtpCertificateQuestion &)>;
    // The same question asked without holding anything: the box is open
    // while the session waits for the answer.
    using CertificateAsk = std::function<Task<bool>(FtpCertificateQuestion)>;

    explicit FtpControl(QObject *parent = nullptr);
    ~FtpControl() override;

    // Opens the session: connect, TLS when offered, USER/PASS, the server's
    // folder. A session already open is closed first.
    Task<FtpError> Login(QString host, QString user, QString password);
    // QUIT, then the connection is closed whatever the answer.
    Task<FtpError> Logoff();
    // Ends the running call (it ends with ErrAborted at once); a transfer's
    // data connection is closed and the control connection is brought back
    // in step with ABOR, so the session stays open. Does nothing when idle.
    void Abort();

    // Closed, Connecting (during Login) or LoggedIn. A connection that
    // the server closes or that fails sets Closed and raises StateChange.
    int State() const { return m_state; }
    // A call is running.
    bool Busy() const { return m_busy; }
    QString RemoteHost() const { return m_remoteHost; }
    quint16 RemotePort() const { return m_remotePort; }
    void setRemotePort(quint16 port) { m_remotePort = port; }
    // TLS protects the control connection (and the data connections).
    bool Secure() const { return m_secure; }

    // The remote folder as last known, also without a session.
    QString CurrentDirectory() const { return m_currentDirectory; }
    // CWD to a name relative to the current folder or an absolute path,
    // then PWD; an error leaves the folder as it was.
    Task<FtpError> setCurrentDirectory(QString path);
    Task<FtpError> ChangeToParent();

    // Fetches the current folder's listing; Listing() then holds it.
    Task<FtpError> List();
    const FtpListing &Listing() const { return m_listing; }

    // Downloads a remote file (a name in the current folder or a path) into
    // a temporary file beside localPath, which replaces localPath only when
    // the whole file has arrived: at least as many bytes as the server gave
    // as its size (in the 150 reply, else in this folder's listing) and,
    // under TLS, a stream that ended with TLS's own close. A failed, short
    // or aborted download leaves localPath as it was. Whether an existing file may be replaced is the
    // caller's question, asked before the call.
    Task<FtpError> Retrieve(QString remoteName, QString localPath);
    // Uploads a local file to a remote path (or a name in the current folder).
    Task<FtpError> Store(QString remotePath, QString localPath);
    // 0: a store replaces the remote file. Kept for the callers' sake.
    int StoreMode() const { return m_storeMode; }
    void setStoreMode(int mode) { m_storeMode = mode; }
    // 0 ASCII, 1 binary: the type of the next transfers and listings.
    int TransferType() const { return m_transferType; }
    void setTransferType(int type) { m_transferType = type; }

    Task<FtpError> MakeDirectory(QString name);
    Task<FtpError> RemoveDirectory(QString name);
    Task<FtpError> DeleteFile(QString name);
    Task<FtpError> Rename(QString oldName, QString newName);

    // In milliseconds: how long a call waits for the server without hearing
    // from it (no reply, no data) before it fails with ErrTimedOut and the
    // session is closed. Read back as written; 0 waits DefaultTimeout.
    int Timeout() const { return m_timeout; }
    void setTimeout(int ms) { m_timeout = ms; }
    // Passive data connections (the client connects to the server).
    bool Passive() const { return m_passive; }
    void setPassive(bool passive) { m_passive = passive; }

    // Asked when a certificate cannot be verified; without one, such a
    // certificate is refused.
    void setCertificateQuestion(CertificateQuestion ask) { m_certificateQuestion = std::move(ask); }
    // Takes the place of the question above.
    void setCertificateAsk(CertificateAsk ask) { m_certificateAsk = std::move(ask); }

Q_SIGNALS:
    // Per server reply (the reply line with CR LF; status 0 for a final
    // positive reply, 2 for a refusal, 1 for a preliminary or intermediate
    // reply) and per progress step of a transfer (status 1, reply empty,
    // count the bytes moved so far; at most one every ProgressInterval ms,
    // and one at the end). The USER and PASS commands are never reported.
    void OperationStatus(int operation, int status, const QString &reply, qint64 count);
    void StateChange();

private:
    class Session;
    friend class Session;

    int m_state = Closed;
    bool m_busy = false;
    bool m_secure = false;
    bool m_passive = true;
    int m_timeout = DefaultTimeout;
    int m_transferType = 1;
    int m_storeMode = 0;
    quint16 m_remotePort = DefaultPort;
    QString m_remoteHost;
    QString m_currentDirectory;
    FtpListing m_listing;
    CertificateQuestion m_certificateQuestion;
    CertificateAsk m_certificateAsk;
    std::unique_ptr<Session> m_session;
};
