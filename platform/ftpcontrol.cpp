// The FTP session client. The file is longer than most because it holds
// the control connection's reply handling and every operation of the
// session in one place: each operation is a short sequence of commands
// whose replies it awaits in turn, and they share one wait and one way of
// cleaning up after an abort. The data connection lives in
// ftpdataconnection.cpp.

#include "platform/ftpcontrol.h"

#include "platform/ftpdataconnection.h"
#include "platform/wholefile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSet>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A listing bigger than this is no listing.
constexpr qint64 LISTING_LIMIT = 256LL * 1024 * 1024;
// A listing is decoded for its parser this many bytes at a time, into a
// buffer that stays in the cache.
constexpr qsizetype LISTING_SLICE = 32 * 1024;
// Nor is a reply line longer than this, or a reply of more lines.
constexpr qsizetype REPLY_LIMIT = 64 * 1024;
constexpr qsizetype REPLY_LINES_LIMIT = 1000;

// "123 text" (or "123" alone) ends a reply, "123-text" begins a
// multi-line one: whether the line is of either form, its code and the
// character after the code.
struct ReplyStart
{
    bool matched = false;
    int code = 0;
    QChar separator;
};

ReplyStart replyStart(const QString &line)
{
    if (line.size() < 3)
        return {};
    int code = 0;
    for (qsizetype i = 0; i < 3; ++i) {
        const char16_t c = line.at(i).unicode();
        if (c < u'0' || c > u'9')
            return {};
        code = code * 10 + (c - u'0');
    }
    const QChar separator = line.size() > 3 ? line.at(3) : QChar(u' ');
    if (separator != u' ' && separator != u'-')
        return {};
    return {true, code, separator};
}
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool allDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), isDigit);
}

// "host:port" or "[v6 address]:port"; a bare v6 address has colons of its
// own and no port. Split by hand: a regular expression is compiled at its
// first use, which costs more than a whole log-in's own work.
std::optional<std::pair<QString, quint16>> hostWithPort(QStringView text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        return {};
    const QStringView digits = text.sliced(colon + 1);
    if (digits.isEmpty() || digits.size() > 5 || !allDigits(digits))
        return {};
    const uint port = digits.toUInt();
    if (port > 65535)
        return {};
    QStringView host = text.first(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.sliced(1, host.size() - 2);
    else if (host.contains(u':') || host.contains(u'[') || host.contains(u']'))
        return {};
    return std::pair{host.toString(), quint16(port)};
}

// "229 Entering Extended Passive Mode (|||6446|)": the port between the
// delimiter written three times and once more (RFC 2428), the first such
// place in the line.
std::optional<quint16> extendedPassivePort(QStringView line)
{
    for (qsizetype open = line.indexOf(u'('); open >= 0; open = line.indexOf(u'(', open + 1)) {
        if (open + 6 >= line.size())
            return {};
        const QChar d = line.at(open + 1);
        if (line.at(open + 2) != d || line.at(open + 3) != d)
            continue;
        qsizetype digits = 0;
        while (digits < 5 && open + 4 + digits < line.size() && isDigit(line.at(open + 4 + digits)))
            ++digits;
        // The longest run of digits first, as a pattern would take it.
        for (; digits > 0; --digits) {
            const qsizetype after = open + 4 + digits;
            if (after + 1 < line.size() && line.at(after) == d && line.at(after + 1) == u')')
                break;
        }
        if (digits == 0)
            continue;
        const uint port = line.sliced(open + 4, digits).toUInt();
        if (port > 65535)
            return {};
        return quint16(port);
    }
    return {};
}
// 227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)
const QRegularExpression PASV_REPLY(QStringLiteral(R"((\d+),(\d+),(\d+),(\d+),(\d+),(\d+))"));

struct Reply
{
    int code = 0;
    QStringList lines;

    QString text() const { return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }
    QString lastLine() const { return lines.isEmpty() ? QString() : lines.last(); }
    bool preliminary() const { return code >= 100 && code < 200; }
    bool positive() const { return code >= 200 && code < 300; }
    bool intermediate() const { return code >= 300 && code < 400; }
    bool negative() const { return code >= 400; }
};

bool hasLineBreakOrNul(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

// Servers send names in UTF-8 (RFC 2640) or in a one-byte set; Latin-1
// keeps every byte, so such a name goes back to the server unchanged.
// *utf8 tells which it was.
QString decodeServerText(const QByteArray &bytes, bool *utf8 = nullptr)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    const bool valid = !decoder.hasError();
    if (utf8)
        *utf8 = valid;
    return valid ? text : QString::fromLatin1(bytes);
}

// 257 "/a ""quoted"" folder" is the current directory
QString quotedPath(const QString &line)
{
    const qsizetype open = line.indexOf(u'"');
    if (open < 0)
        return line.mid(4).trimmed();
    QString path;
    for (qsizetype i = open + 1; i < line.size(); ++i) {
        if (line.at(i) == u'"') {
            if (i + 1 < line.size() && line.at(i + 1) == u'"') {
                path += u'"';
                ++i;
                continue;
            }
            break;
        }
        path += line.at(i);
    }
    return path;
}

// "150 Opening BINARY mode data connection for a.bin (1048576 bytes)."
qint64 announcedSize(const Reply &reply)
{
    static const QRegularExpression bytes(QStringLiteral(R"(\((\d+) bytes\))"), QRegularExpression::CaseInsensitiveOption);
    const auto m = bytes.match(reply.lastLine());
    if (!m.hasMatch())
        return -1;
    bool ok = false;
    const qint64 size = m.captured(1).toLongLong(&ok);
    return ok ? size : -1;
}

QString fingerprintText(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

} // namespace

// What the caller of a call waits on: its result, handed over from the
// event loop. The session keeps it while the call runs, so that a control
// destroyed under a call still ends it.
struct CallState : TaskDetail::WaitState
{
    std::optional<FtpError> result;
};

class FtpControl::Session final : public QObject
{
public:
    enum class Wake { Ready, Failed };

    explicit Session(FtpControl &control);
    ~Session() override;

    // Runs one call: refuses it while another runs or, when it needs one,
    // without a session (a refused make-folder operation reports that it
    // failed); the call's steps run in the session, which ends them in one
    // place. The caller's task only waits for the result: ending it early
    // aborts the call.
    static Task<FtpError> call(QPointer<FtpControl> control, bool needsSession, bool reportsMakeDirectory,
                               std::function<Task<FtpError>(Session &)> body);

    Task<FtpError> login(QString host, QString user, QString password);
    Task<FtpError> logoff();
    Task<FtpError> simple(int op, QString command, QString name);
    Task<FtpError> changeDirectory(int op, QString command);
    Task<FtpError> rename(QString oldName, QString newName);
    Task<FtpError> list();
    Task<FtpError> retrieve(QString remoteName, QString localPath);
    Task<FtpError> store(QString remotePath, QString localPath);
    void abort();

private:
    enum class Transfer { Listing, MachineListing, Download, Upload };

    // The session's "something happened" signal: a reply, a change of the
    // data connection, a socket error, the idle timer, an abort. A step
    // waits for it and looks again at what it waits for.
    class Wakeup
    {
    public:
        explicit Wakeup(Session &session) : m_session(session) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            m_state = std::make_shared<TaskDetail::WaitState>();
            m_state->handle = handle;
            m_session.m_waiter = m_state;
        }
        void await_resume() const noexcept {}

    private:
        Session &m_session;
        std::shared_ptr<TaskDetail::WaitState> m_state;
    };

    // The caller's side of a call.
    class CallAwaiter
    {
    public:
        CallAwaiter(std::shared_ptr<CallState> state, QPointer<FtpControl> control)
            : m_state(std::move(state))
            , m_control(std::move(control))
        {
        }
        CallAwaiter(const CallAwaiter &) = delete;
        CallAwaiter &operator=(const CallAwaiter &) = delete;
        ~CallAwaiter()
        {
            m_state->handle = {};
            // The caller gave up (its task was destroyed): the call is
            // aborted and ends by itself.
            if (!m_state->result && m_control)
                m_control->Abort();
        }
        bool await_ready() const noexcept { return m_state->result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { m_state->handle = handle; }
        FtpError await_resume() const { return *m_state->result; }

    private:
        std::shared_ptr<CallState> m_state;
        QPointer<FtpControl> m_control;
    };

    int timeoutMs() const { return q.m_timeout > 0 ? q.m_timeout : DefaultTimeout; }
    // Waits until ready() holds (Ready) or the call has failed (the session
    // ended, an abort: Failed, waitError() says why). A session that has
    // ended or an abort outweighs an answer that came with it, unless
    // readyWins: a transfer that was whole before the session ended is
    // whole.
    Task<Wake> wait(std::function<bool()> ready, bool readyWins = false);
    void wake();
    void endCall();
    FtpError waitError() const { return m_waitError; }
    // The idle timer measures the server's silence: it starts again with
    // every command sent and every reply and piece of data that arrives.
    void restartIdle() { m_idle->start(timeoutMs()); }

    // Sends one command and waits for its final reply; nothing on failure
    // (then waitError() says why).
    Task<std::optional<Reply>> command(int op, QString line);
    void send(int op, const QString &line);
    void watchControl(QTcpSocket *socket);
    void onControlReadyRead();
    void onControlError();
    void onControlDisconnected();
    void onIdleTimeout();
    void deliver(const Reply &reply);
    // False when a handler destroyed the control.
    bool emitReply(int op, const Reply &reply);
    void closeSession(int number = 0, const QString &description = {});
    void setState(int state);
    // After an abort: the replies still owed to earlier commands are read
    // and dropped, so that the next command gets its own.
    void abandon(bool transferRunning);

    Task<FtpError> secure(QString host);
    Task<bool> askCertificate(FtpCertificateQuestion question);
    Task<FtpError> readFeatures();
    Task<FtpError> printDirectory();
    Task<FtpError> setType(bool ascii, bool listing);
    Task<FtpError> openData();
    Task<FtpError> transfer(Transfer kind, QString line, WholeFile *sink, QFile *source, qint64 listedSize = -1);
    QByteArray encode(const QString &line) const;
    void progress(int op, qint64 bytes, bool force);

    FtpControl &q;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The control connection: a plain socket, which a TLS one takes the
    // place of once the server has agreed to TLS (m_tlsControl, the same
    // object then). TLS is loaded only for a session that uses it.
    QPointer<QTcpSocket> m_control;
    QPointer<QSslSocket> m_tlsControl;
    // Owned here; made by openData, deleted when its transfer ends.
    FtpDataConnection *m_data = nullptr;
    QTimer *m_idle = nullptr;
    // The wait of the running call, if it waits.
    std::weak_ptr<TaskDetail::WaitState> m_waiter;

    QByteArray m_inbox;
    Reply m_partial;
    bool m_inMultiline = false;
    // The operation of each command sent and not yet answered, in order.
    QList<int> m_pending;
    // After an abort: replies are dropped until the 257 of a PWD.
    bool m_resyncing = false;
    std::optional<Reply> m_final;
    bool m_preliminary = false;
    // The last preliminary reply ("150 ... (1234 bytes)").
    Reply m_preliminaryReply;

    bool m_abortRequested = false;
    FtpError m_sessionError;
    FtpError m_waitError;

    QString m_host;
    QSet<QString> m_features;
    bool m_epsvRefused = false;
    bool m_eprtRefused = false;
    bool m_protectData = false;
    bool m_latin1Names = false;
    // The last TYPE the server took: 'A', 'I', or 0 for none since the log-in.
    char m_serverType = 0;
    QByteArray m_serverDigest;
    QHash<QString, QByteArray> m_acceptedCertificates;
    QElapsedTimer m_progressClock;
    // The folder that q.m_listing lists.
    QString m_listingFolder;
    // The sizes of its files by name (the first entry of a name), made
    // when a download first asks.
    QHash<QString, qint64> m_listedSizes;
    bool m_listedSizesValid = false;
    // A LIST answer, decoded and parsed while it arrives: the server takes
    // its time to send a big one, and the parse is then done when the
    // stream ends. It is decoded a slice at a time into one buffer, and the
    // listing's text is left to be decoded from the bytes when it is read.
    // Text that is not UTF-8 is decoded whole at the end.
    struct ListingStream
    {
        FtpListStream parser;
        QString slice;
        qsizetype bytesDone = 0;
        bool notUtf8 = false;
    };
    std::unique_ptr<ListingStream> m_listingStream;
    // Decodes and parses the whole lines received; at the end, the last
    // slice (perhaps without a line break) is left in the buffer for the
    // parser's finish(). False once the bytes turned out not to be UTF-8.
    // Between slices, data (when given) may end its side of the
    // connection.
    static bool feedListing(ListingStream &stream, const QByteArray &bytes, bool end, FtpDataConnection *data = nullptr);

    // The running call: where its caller waits, and its steps (last: they
    // end before anything they use).
    std::shared_ptr<CallState> m_call;
    Task<FtpError> m_body;
};

FtpControl::Session::Session(FtpControl &control)
    : q(control)
    , m_idle(new QTimer(this))
{
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, &Session::onIdleTimeout);
    // Quitting the program ends every wait; what runs then is aborted.
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            if (q.m_busy)
                abort();
        });
    }
}

FtpControl::Session::~Session()
{
    *m_alive = false;
    // A call still running ends here: its steps are destroyed where they
    // wait (a download's partial file goes with them), its caller hears
    // that the control is gone.
    if (m_body.isValid() && !m_body.isDone()) {
        m_body.reset();
        if (m_call && !m_call->result) {
            m_call->result = FtpError{ErrAborted, QStringLiteral("The FTP control was closed during the operation.")};
            TaskDetail::resumeLater(m_call);
        }
    }
    if (m_control)
        m_control->abort();
}

Task<FtpError> FtpControl::Session::call(QPointer<FtpControl> control, bool needsSession, bool reportsMakeDirectory,
                                         std::function<Task<FtpError>(Session &)> body)
{
    if (!control)
        co_return FtpError{ErrAborted, QStringLiteral("The FTP control was closed during the operation.")};
    FtpControl &q = *control;
    Session &s = *q.m_session;
    FtpError refused;
    if (q.m_busy)
        refused = {ErrBusy, QStringLiteral("Another FTP operation is still running.")};
    else if (needsSession && q.m_state != LoggedIn)
        refused = {ErrNotConnected, QStringLiteral("Not connected to an FTP server.")};
    if (refused.failed()) {
        // "Create Directory" waits for the outcome of a make-folder
        // operation; one that cannot even start reports it here.
        if (reportsMakeDirectory)
            Q_EMIT q.OperationStatus(OpMakeDirectory, StatusFailed, refused.description + QStringLiteral("\r\n"), 0);
        co_return refused;
    }
    q.m_busy = true;
    s.m_abortRequested = false;
    s.m_sessionError = {};
    auto state = std::make_shared<CallState>();
    s.m_call = state;
    s.m_body = body(s);
    Session *session = &s;
    s.m_body.start([session] { session->endCall(); });
    CallAwaiter result(state, control);
    co_return co_await result;
}

void FtpControl::Session::endCall()
{
    m_idle->stop();
    q.m_busy = false;
    m_abortRequested = false;
    if (m_call) {
        m_call->result = m_body.result();
        TaskDetail::resumeLater(m_call);
    }
}

Task<FtpControl::Session::Wake> FtpControl::Session::wait(std::function<bool()> ready, bool readyWins)
{
    if (!m_idle->isActive())
        restartIdle();
    for (;;) {
        if (m_abortRequested) {
            m_waitError = {ErrAborted, QStringLiteral("The operation was aborted.")};
            co_return Wake::Failed;
        }
        if (readyWins && ready())
            co_return Wake::Ready;
        if (m_sessionError.failed()) {
            m_waitError = m_sessionError;
            co_return Wake::Failed;
        }
        if (ready())
            co_return Wake::Ready;
        Wakeup wakeup(*this);
        co_await wakeup;
    }
}

void FtpControl::Session::wake()
{
    // Resumed from the event loop, never inside the event that woke it.
    if (const std::shared_ptr<TaskDetail::WaitState> waiter = m_waiter.lock()) {
        m_waiter.reset();
        TaskDetail::resumeLater(waiter);
    }
}

void FtpControl::Session::abort()
{
    if (!q.m_busy)
        return;
    m_abortRequested = true;
    wake();
}

QByteArray FtpControl::Session::encode(const QString &line) const
{
    // Names go back in the form the listing came in.
    return m_latin1Names ? line.toLatin1() : line.toUtf8();
}

void FtpControl::Session::send(int op, const QString &line)
{
    m_final.reset();
    m_preliminary = false;
    m_preliminaryReply = {};
    restartIdle();
    m_pending.append(op);
    if (m_control) {
        m_control->write(encode(line) + "\r\n");
        // Out now rather than at the event loop's next turn: every command
        // is a round trip, and a session of many small transfers is made
        // of them.
        m_control->flush();
    }
    else if (!m_sessionError.failed())
        m_sessionError = {ErrNotConnected, QStringLiteral("Not connected to an FTP server.")};
}

Task<std::optional<Reply>> FtpControl::Session::command(int op, QString line)
{
    send(op, line);
    if (co_await wait([this] { return m_final.has_value(); }) != Wake::Ready)
        co_return std::nullopt;
    co_return m_final;
}

void FtpControl::Session::watchControl(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::readyRead, this, &Session::onControlReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &Session::onControlError);
    connect(socket, &QTcpSocket::disconnected, this, &Session::onControlDisconnected);
    connect(socket, &QTcpSocket::connected, this, &Session::wake);
}

void FtpControl::Session::onControlReadyRead()
{
    if (!m_control)
        return;
    m_inbox += m_control->readAll();
    if (q.m_busy)
        restartIdle();
    for (;;) {
        const qsizetype end = m_inbox.indexOf('\n');
        if (end < 0) {
            if (m_inbox.size() > REPLY_LIMIT)
                closeSession(ErrProtocol, QStringLiteral("The server sent a reply line that never ends."));
            return;
        }
        QByteArray raw = m_inbox.left(end);
        m_inbox.remove(0, end + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = decodeServerText(raw);
        const ReplyStart start = replyStart(line);
        if (!m_inMultiline) {
            if (!start.matched)
                continue; // noise before a reply
            m_partial = {start.code, {line}};
            if (start.separator == u'-' && line.size() > 3) {
                m_inMultiline = true;
                continue;
            }
        } else {
            m_partial.lines.append(line);
            if (m_partial.lines.size() > REPLY_LINES_LIMIT) {
                closeSession(ErrProtocol, QStringLiteral("The server sent a reply that never ends."));
                return;
            }
            // RFC 959: the reply ends with a line that starts with the same
            // code followed by a blank.
            if (!(start.matched && start.code == m_partial.code && start.separator == u' '))
                continue;
            m_inMultiline = false;
        }
        const Reply reply = m_partial;
        m_partial = {};
        const std::shared_ptr<bool> alive = m_alive;
        deliver(reply);
        if (!*alive || !m_control)
            return; // the reply closed the session
    }
}

void FtpControl::Session::deliver(const Reply &reply)
{
    if (m_pending.isEmpty()) {
        if (!emitReply(OpConnect, reply))
            return;
        if (reply.code == 421)
            closeSession(ErrConnectionReset, reply.lastLine());
        return;
    }
    if (m_resyncing) {
        if (!emitReply(OpAbort, reply))
            return;
        if (reply.code == 421) {
            closeSession(ErrConnectionReset, reply.lastLine());
            return;
        }
        if (reply.code == 257) {
            m_resyncing = false;
            m_pending.removeFirst();
            q.m_currentDirectory = quotedPath(reply.lines.first());
        }
        return;
    }
    const int op = m_pending.first();
    if (!reply.preliminary())
        m_pending.removeFirst();
    if (!emitReply(op, reply))
        return;
    if (reply.code == 421) {
        // The server is closing the connection.
        closeSession(ErrConnectionReset, reply.lastLine());
        return;
    }
    if (reply.preliminary()) {
        m_preliminary = true;
        m_preliminaryReply = reply;
    } else
        m_final = reply;
    wake();
}

bool FtpControl::Session::emitReply(int op, const Reply &reply)
{
    const std::shared_ptr<bool> alive = m_alive;
    const int finalStatus = reply.negative() ? StatusFailed
        : reply.positive()                  ? StatusDone
                                            : StatusInProgress;
    for (qsizetype i = 0; i < reply.lines.size(); ++i) {
        const bool last = i + 1 == reply.lines.size();
        Q_EMIT q.OperationStatus(op, last ? finalStatus : int(StatusInProgress), reply.lines.at(i) + QStringLiteral("\r\n"), 0);
        if (!*alive)
            return false;
    }
    return true;
}

void FtpControl::Session::progress(int op, qint64 bytes, bool force)
{
    restartIdle();
    if (!force && m_progressClock.isValid() && m_progressClock.elapsed() < ProgressInterval)
        return;
    m_progressClock.start();
    Q_EMIT q.OperationStatus(op, StatusInProgress, QString(), bytes);
}

void FtpControl::Session::onControlError()
{
    if (!m_control)
        return;
    // A server that closes says why first ("421 Timeout."): that reply is
    // delivered before the session ends.
    const std::shared_ptr<bool> alive = m_alive;
    if (m_control->bytesAvailable() > 0)
        onControlReadyRead();
    if (!*alive || !m_control)
        return;
    const QAbstractSocket::SocketError error = m_control->error();
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        closeSession(ErrHostNotFound, QStringLiteral("The host %1 was not found.").arg(m_host));
        break;
    case QAbstractSocket::ConnectionRefusedError:
        closeSession(ErrRefused, QStringLiteral("The server %1 refused the connection.").arg(m_host));
        break;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        closeSession(ErrSecurity, QStringLiteral("TLS with the server failed: %1").arg(m_control->errorString()));
        break;
    case QAbstractSocket::RemoteHostClosedError:
        closeSession(ErrConnectionReset, QStringLiteral("The server closed the connection."));
        break;
    default:
        closeSession(ErrConnectionReset, QStringLiteral("The connection to the server failed: %1").arg(m_control->errorString()));
        break;
    }
}

void FtpControl::Session::onControlDisconnected()
{
    const std::shared_ptr<bool> alive = m_alive;
    if (m_control && m_control->bytesAvailable() > 0)
        onControlReadyRead();
    if (!*alive)
        return;
    closeSession(ErrConnectionReset, QStringLiteral("The server closed the connection."));
}

void FtpControl::Session::onIdleTimeout()
{
    if (!q.m_busy)
        return;
    closeSession(ErrTimedOut, QStringLiteral("The server did not answer within %1 seconds.").arg(timeoutMs() / 1000.0));
}

void FtpControl::Session::closeSession(int number, const QString &description)
{
    if (number != 0 && q.m_busy && !m_sessionError.failed())
        m_sessionError = {number, description};
    if (m_data)
        m_data->abort();
    if (m_control) {
        QTcpSocket *socket = m_control;
        m_control = nullptr;
        m_tlsControl = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_inbox.clear();
    m_partial = {};
    m_inMultiline = false;
    m_pending.clear();
    m_resyncing = false;
    // A final reply that came before the end stays: the transfer it
    // confirmed is whole.
    q.m_secure = false;
    m_protectData = false;
    m_serverType = 0;
    wake();
    setState(Closed);
}

void FtpControl::Session::setState(int state)
{
    const int before = q.m_state;
    q.m_state = state;
    if ((before == LoggedIn) != (state == LoggedIn))
        Q_EMIT q.StateChange();
}

void FtpControl::Session::abandon(bool transferRunning)
{
    if (m_data)
        m_data->abort();
    if (!m_control)
        return;
    // RFC 959 4.1.3 has the transfer command answered (426 or 226) and then
    // ABOR (225 or 226), but servers differ: pyftpdlib leaves a transfer
    // without data unanswered. Counting replies is not safe, so a PWD
    // follows, and everything up to its 257 is read and dropped.
    if (transferRunning)
        m_control->write("ABOR\r\n");
    m_control->write("PWD\r\n");
    m_pending = {OpAbort};
    m_resyncing = true;
    m_final.reset();
}

Task<FtpError> FtpControl::Session::login(QString hostText, QString user, QString password)
{
    if (hasLineBreakOrNul(hostText) || hasLineBreakOrNul(user) || hasLineBreakOrNul(password))
        co_return FtpError{ErrBadName, QStringLiteral("The host, user name or password holds a line break.")};
    if (m_control)
        closeSession();

    QString host = hostText.trimmed();
    quint16 port = q.m_remotePort ? q.m_remotePort : DefaultPort;
    if (const auto split = hostWithPort(host)) {
        host = split->first;
        port = split->second;
    } else if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
    }
    if (host.isEmpty())
        co_return FtpError{ErrHostNotFound, QStringLiteral("No server name was given.")};
    q.m_remoteHost = host;
    m_host = host;
    m_features.clear();
    m_epsvRefused = false;
    m_eprtRefused = false;
    m_latin1Names = false;
    m_serverDigest.clear();

    auto *socket = new QTcpSocket(this);
    m_control = socket;
    watchControl(socket);
    setState(Connecting);
    // The greeting is the answer to the connection.
    m_final.reset();
    m_preliminary = false;
    m_pending.append(OpConnect);
    socket->connectToHost(host, port);

    auto failed = [this](const FtpError &error) {
        if (error.number == ErrAborted || m_control)
            closeSession();
        return error;
    };
    if (co_await wait([this] { return m_final.has_value(); }) != Wake::Ready)
        co_return failed(m_waitError);
    if (!m_final->positive())
        co_return failed({m_final->code, m_final->lastLine()});

    if (FtpError error = co_await secure(host))
        co_return failed(error);

    std::optional<Reply> reply = co_await command(OpLogin, QStringLiteral("USER ") + user);
    if (!reply)
        co_return failed(m_waitError);
    if (reply->intermediate()) {
        reply = co_await command(OpLogin, QStringLiteral("PASS ") + password);
        if (!reply)
            co_return failed(m_waitError);
    }
    if (reply->intermediate())
        co_return failed({reply->code, QStringLiteral("The server asks for an account, which is not supported: %1").arg(reply->lastLine())});
    if (!reply->positive())
        co_return failed({reply->code, reply->lastLine()});

    if (FtpError error = co_await readFeatures())
        co_return failed(error);
    if (FtpError error = co_await printDirectory())
        co_return failed(error);
    setState(LoggedIn);
    co_return FtpError{};
}

// Explicit TLS (RFC 4217) whenever the server takes AUTH TLS; a server that
// refuses it is spoken to in the clear.
Task<FtpError> FtpControl::Session::secure(QString host)
{
    std::optional<Reply> reply = co_await command(OpSecurity, QStringLiteral("AUTH TLS"));
    if (!reply)
        co_return m_waitError;
    if (reply->code != 234)
        co_return FtpError{};

    // The TLS socket takes the connection over from the plain one: it gets
    // a descriptor of its own for it, and the plain socket closes only its
    // own (the connection stays open while one descriptor holds it).
    if (!m_control)
        co_return m_sessionError.failed() ? m_sessionError : FtpError{ErrNotConnected, QStringLiteral("Not connected to an FTP server.")};
    QTcpSocket *plain = m_control;
    const int descriptor = int(plain->socketDescriptor());
    const int own = descriptor >= 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1;
    plain->disconnect(this);
    plain->abort();
    plain->deleteLater();
    m_control = nullptr;
    if (own < 0) {
        closeSession(ErrSecurity, QStringLiteral("TLS with the server failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        co_return m_sessionError;
    }
    auto *tls = new QSslSocket(this);
    m_control = tls;
    m_tlsControl = tls;
    watchControl(tls);
    connect(tls, &QSslSocket::encrypted, this, &Session::wake);
    if (!tls->setSocketDescriptor(own)) {
        ::close(own);
        closeSession(ErrSecurity, QStringLiteral("TLS with the server failed: %1").arg(tls->errorString()));
        co_return m_sessionError;
    }

    QSslConfiguration configuration = tls->sslConfiguration();
    // Data connections resume this TLS session; servers may insist on it.
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
    tls->setSslConfiguration(configuration);
    tls->setPeerVerifyName(host);
    tls->startClientEncryption();
    if (co_await wait([this] { return m_tlsControl && m_tlsControl->isEncrypted(); }) != Wake::Ready)
        co_return m_waitError;

    // The handshake went on whatever it found wrong with the certificate
    // (its chain against the system's authorities, looked up by name as
    // needed, and the host name); it is judged here, where a question may
    // be asked. QSslCertificate::verify() would find the same, after
    // reading every certificate the system trusts (a sixth of a second).
    const QSslCertificate certificate = m_tlsControl->peerCertificate();
    m_serverDigest = certificate.digest(QCryptographicHash::Sha256);
    QList<QSslError> problems = m_tlsControl->sslHandshakeErrors();
    // A session without a certificate is not taken on trust either (the
    // handshake names that only when it was told to insist).
    if (certificate.isNull() && problems.isEmpty())
        problems << QSslError(QSslError::NoPeerCertificate);
    if (!problems.isEmpty() && m_acceptedCertificates.value(host) != m_serverDigest) {
        FtpCertificateQuestion question;
        question.host = host;
        for (const QSslError &problem : problems)
            question.problems << problem.errorString();
        question.subject = certificate.subjectDisplayName();
        question.issuer = certificate.issuerDisplayName();
        question.effectiveDate = certificate.effectiveDate();
        question.expiryDate = certificate.expiryDate();
        question.fingerprint = fingerprintText(m_serverDigest);
        // The user's time to answer is not the server's silence.
        m_idle->stop();
        const bool accepted = co_await askCertificate(question);
        if (m_abortRequested)
            co_return FtpError{ErrAborted, QStringLiteral("The operation was aborted.")};
        if (!accepted)
            co_return FtpError{ErrSecurity, QStringLiteral("The certificate of %1 was not accepted: %2")
                                     .arg(host, question.problems.join(QStringLiteral("; ")))};
        if (!m_control)
            co_return m_sessionError.failed() ? m_sessionError : FtpError{ErrNotConnected, QStringLiteral("Not connected.")};
        m_acceptedCertificates.insert(host, m_serverDigest);
    }
    q.m_secure = true;

    reply = co_await command(OpSecurity, QStringLiteral("PBSZ 0"));
    if (!reply)
        co_return m_waitError;
    reply = co_await command(OpSecurity, QStringLiteral("PROT P"));
    if (!reply)
        co_return m_waitError;
    m_protectData = reply->positive();
    co_return FtpError{};
}

// The question is asked while the session waits; an abort ends it (the box
// closes unanswered) and the call.
Task<bool> FtpControl::Session::askCertificate(FtpCertificateQuestion question)
{
    if (q.m_certificateAsk) {
        Task<bool> ask = q.m_certificateAsk(question);
        std::optional<bool> answer;
        ask.start([this, &ask, &answer] {
            answer = ask.result();
            wake();
        });
        while (!answer && !m_abortRequested) {
            Wakeup wakeup(*this);
            co_await wakeup;
        }
        co_return answer.value_or(false);
    }
    co_return q.m_certificateQuestion && q.m_certificateQuestion(question);
}

Task<FtpError> FtpControl::Session::readFeatures()
{
    const std::optional<Reply> reply = co_await command(OpSecurity, QStringLiteral("FEAT"));
    if (!reply)
        co_return m_waitError;
    if (reply->positive()) {
        for (qsizetype i = 1; i + 1 < reply->lines.size(); ++i)
            m_features.insert(reply->lines.at(i).trimmed().section(u' ', 0, 0).toUpper());
    }
    if (m_features.contains(QStringLiteral("UTF8"))) {
        if (!co_await command(OpSecurity, QStringLiteral("OPTS UTF8 ON")))
            co_return m_waitError;
    }
    co_return FtpError{};
}

Task<FtpError> FtpControl::Session::printDirectory()
{
    const std::optional<Reply> reply = co_await command(OpCurrentDirectory, QStringLiteral("PWD"));
    if (!reply)
        co_return m_waitError;
    if (reply->code == 257)
        q.m_currentDirectory = quotedPath(reply->lines.first());
    co_return FtpError{};
}

Task<FtpError> FtpControl::Session::logoff()
{
    if (!m_control)
        co_return FtpError{};
    const std::optional<Reply> reply = co_await command(OpLogoff, QStringLiteral("QUIT"));
    closeSession();
    co_return FtpError{};
}

Task<FtpError> FtpControl::Session::simple(int op, QString verb, QString name)
{
    if (hasLineBreakOrNul(name)) {
        const FtpError error{ErrBadName, QStringLiteral("The name holds a line break: it was not sent.")};
        if (op == OpMakeDirectory)
            Q_EMIT q.OperationStatus(op, StatusFailed, error.description + QStringLiteral("\r\n"), 0);
        co_return error;
    }
    const std::optional<Reply> reply = co_await command(op, verb + u' ' + name);
    if (!reply) {
        const FtpError error = m_waitError;
        if (error.number == ErrAborted)
            abandon(false);
        // "Create Directory" waits for an outcome of the make-folder
        // operation; one that no server reply brings is reported here.
        if (op == OpMakeDirectory)
            Q_EMIT q.OperationStatus(op, StatusFailed, error.description + QStringLiteral("\r\n"), 0);
        co_return error;
    }
    if (!reply->positive())
        co_return FtpError{reply->code, reply->lastLine()};
    co_return FtpError{};
}

Task<FtpError> FtpControl::Session::changeDirectory(int op, QString line)
{
    if (hasLineBreakOrNul(line))
        co_return FtpError{ErrBadName, QStringLiteral("The folder name holds a line break: it was not sent.")};
    const std::optional<Reply> reply = co_await command(op, line);
    if (!reply) {
        if (m_waitError.number == ErrAborted)
            abandon(false);
        co_return m_waitError;
    }
    if (!reply->positive())
        co_return FtpError{reply->code, reply->lastLine()};
    if (FtpError error = co_await printDirectory()) {
        if (error.number == ErrAborted)
            abandon(false);
        co_return error;
    }
    co_return FtpError{};
}

Task<FtpError> FtpControl::Session::rename(QString oldName, QString newName)
{
    if (hasLineBreakOrNul(oldName) || hasLineBreakOrNul(newName))
        co_return FtpError{ErrBadName, QStringLiteral("The name holds a line break: it was not sent.")};
    std::optional<Reply> reply = co_await command(OpRename, QStringLiteral("RNFR ") + oldName);
    if (reply && reply->intermediate())
        reply = co_await command(OpRename, QStringLiteral("RNTO ") + newName);
    if (!reply) {
        if (m_waitError.number == ErrAborted)
            abandon(false);
        co_return m_waitError;
    }
    if (!reply->positive())
        co_return FtpError{reply->code, reply->lastLine()};
    co_return FtpError{};
}

// A session begins in ASCII (RFC 959 3.1.1.1): a listing before any TYPE
// needs none. A text file still sets it, as some servers begin in binary;
// a listing from one of those may end its lines in LF alone, which is read
// as well as CR LF.
Task<FtpError> FtpControl::Session::setType(bool ascii, bool listing)
{
    const char wanted = ascii ? 'A' : 'I';
    if (m_serverType == wanted || (listing && m_serverType == 0))
        co_return FtpError{};
    const std::optional<Reply> reply = co_await command(OpDataConnection, ascii ? QStringLiteral("TYPE A") : QStringLiteral("TYPE I"));
    if (!reply)
        co_return m_waitError;
    if (!reply->positive())
        co_return FtpError{reply->code, reply->lastLine()};
    m_serverType = wanted;
    co_return FtpError{};
}

// Passive: EPSV (RFC 2428), else PASV; either way the data connection goes
// to the address of the control connection, whatever address PASV names
// (a server behind NAT names its inner one, a hostile one any other).
// Active: EPRT, else PORT, on the control connection's own address.
Task<FtpError> FtpControl::Session::openData()
{
    delete m_data;
    auto *data = new FtpDataConnection(this);
    m_data = data;
    connect(data, &FtpDataConnection::Connected, this, &Session::wake);
    connect(data, &FtpDataConnection::Encrypted, this, &Session::wake);
    connect(data, &FtpDataConnection::Finished, this, &Session::wake);
    connect(data, &FtpDataConnection::Failed, this, &Session::wake);
    const QHostAddress server = m_control->peerAddress();

    if (q.m_passive) {
        quint16 port = 0;
        if (!m_epsvRefused) {
            const std::optional<Reply> reply = co_await command(OpDataConnection, QStringLiteral("EPSV"));
            if (!reply)
                co_return m_waitError;
            if (reply->code == 229) {
                const std::optional<quint16> given = extendedPassivePort(reply->lastLine());
                if (!given)
                    co_return FtpError{ErrProtocol, QStringLiteral("The server's passive reply makes no sense: %1").arg(reply->lastLine())};
                port = *given;
            } else {
                m_epsvRefused = true;
            }
        }
        if (port == 0) {
            const std::optional<Reply> reply = co_await command(OpDataConnection, QStringLiteral("PASV"));
            if (!reply)
                co_return m_waitError;
            if (!reply->positive())
                co_return FtpError{reply->code, reply->lastLine()};
            const auto m = PASV_REPLY.match(reply->lastLine());
            if (!m.hasMatch())
                co_return FtpError{ErrProtocol, QStringLiteral("The server's passive reply makes no sense: %1").arg(reply->lastLine())};
            port = quint16(m.captured(5).toUInt() * 256 + m.captured(6).toUInt());
        }
        data->connectTo(server, port);
        if (co_await wait([data] { return data->isConnected() || data->hasFailed(); }) != Wake::Ready)
            co_return m_waitError;
        if (data->hasFailed())
            co_return FtpError{data->errorNumber(), data->errorText()};
        co_return FtpError{};
    }

    const QHostAddress local = m_control->localAddress();
    const quint16 port = data->listen(local, server);
    if (port == 0)
        co_return FtpError{ErrRefused, QStringLiteral("No port could be opened for the active data connection.")};
    const bool v6 = local.protocol() == QAbstractSocket::IPv6Protocol;
    if (!m_eprtRefused) {
        const std::optional<Reply> reply = co_await command(OpDataConnection, QStringLiteral("EPRT |%1|%2|%3|")
                                                                         .arg(v6 ? 2 : 1)
                                                                         .arg(local.toString())
                                                                         .arg(port));
        if (!reply)
            co_return m_waitError;
        if (reply->positive())
            co_return FtpError{};
        m_eprtRefused = true;
        if (v6)
            co_return FtpError{reply->code, reply->lastLine()};
    }
    const quint32 ip = local.toIPv4Address();
    const std::optional<Reply> reply = co_await command(OpDataConnection, QStringLiteral("PORT %1,%2,%3,%4,%5,%6")
                                                                     .arg(ip >> 24)
                                                                     .arg((ip >> 16) & 0xff)
                                                                     .arg((ip >> 8) & 0xff)
                                                                     .arg(ip & 0xff)
                                                                     .arg(port >> 8)
                                                                     .arg(port & 0xff));
    if (!reply)
        co_return m_waitError;
    if (!reply->positive())
        co_return FtpError{reply->code, reply->lastLine()};
    co_return FtpError{};
}

// One transfer: data connection, the command, TLS on the data connection
// once the server has answered it (some servers drop a data connection on
// which TLS starts earlier), then the stream until both the data connection
// has ended and the server has confirmed it.
Task<FtpError> FtpControl::Session::transfer(Transfer kind, QString line, WholeFile *sink, QFile *source,
                                             qint64 listedSize)
{
    const bool listing = kind == Transfer::Listing || kind == Transfer::MachineListing;
    m_listingStream.reset();
    // The data connection lives as long as this transfer.
    const auto dropData = qScopeGuard([this, alive = m_alive] {
        if (!*alive)
            return;
        delete m_data;
        m_data = nullptr;
    });
    const int op = kind == Transfer::Download ? int(OpRetrieve) : kind == Transfer::Upload ? int(OpStore) : int(OpList);
    const bool ascii = listing || q.m_transferType == 0;
    if (FtpError error = co_await setType(ascii, listing)) {
        if (error.number == ErrAborted)
            abandon(false);
        co_return error;
    }
    if (FtpError error = co_await openData()) {
        if (error.number == ErrAborted)
            abandon(false);
        else if (m_data)
            m_data->abort();
        co_return error;
    }
    FtpDataConnection *data = m_data;
    bool commandSent = false;
    auto failWith = [&](const FtpError &error) {
        if (m_control)
            abandon(commandSent && !(m_final && m_final->code >= 200));
        else if (m_data)
            m_data->abort();
        return error;
    };

    m_progressClock.invalidate();
    send(op, line);
    commandSent = true;
    if (co_await wait([&] { return m_preliminary || m_final.has_value() || data->hasFailed(); }) != Wake::Ready)
        co_return failWith(m_waitError);
    if (data->hasFailed())
        co_return failWith({data->errorNumber(), data->errorText()});
    if (m_final && !m_final->positive()) {
        const Reply refusal = *m_final;
        data->abort();
        co_return FtpError{refusal.code, refusal.lastLine()};
    }
    if (co_await wait([&] { return data->isConnected() || data->hasFailed() || (m_final && !m_final->positive()); })
        != Wake::Ready)
        co_return failWith(m_waitError);
    if (data->hasFailed())
        co_return failWith({data->errorNumber(), data->errorText()});
    if (m_final && !m_final->positive()) {
        const Reply refusal = *m_final;
        data->abort();
        co_return FtpError{refusal.code, refusal.lastLine()};
    }
    if (m_protectData)
        data->startTls(m_tlsControl->sslConfiguration(), m_host, m_serverDigest);

    if (kind == Transfer::Listing) {
        m_listingStream = std::make_unique<ListingStream>();
        connect(data, &FtpDataConnection::Progress, this, [this, data] {
            if (m_listingStream)
                feedListing(*m_listingStream, data->received(), false, data);
        });
    }
    connect(data, &FtpDataConnection::Progress, this, [this, op](qint64 bytes) { progress(op, bytes, false); });
    switch (kind) {
    case Transfer::Listing:
    case Transfer::MachineListing:
        data->receiveToMemory(LISTING_LIMIT);
        break;
    case Transfer::Download:
        data->receiveToFile(sink, ascii);
        break;
    case Transfer::Upload:
        data->sendFile(source, ascii);
        break;
    }
    // A stream that went through and was confirmed is a transfer done, even
    // when the session ends right after.
    if (co_await wait([&] {
            return data->hasFailed() || (m_final && m_final->negative()) || (m_final && data->isFinished());
        }, true) != Wake::Ready)
        co_return failWith(m_waitError);
    // The server's refusal ("552 Quota exceeded") says more than the data
    // connection it cut.
    if (m_final && !m_final->positive()) {
        const Reply refusal = *m_final;
        data->abort();
        co_return FtpError{refusal.code, refusal.lastLine()};
    }
    if (data->hasFailed())
        co_return failWith({data->errorNumber(), data->errorText()});
    if (!listing)
        progress(op, data->bytesMoved(), true);
    if (kind == Transfer::Download) {
        // A data connection that closes early looks like the end of the
        // file, and servers confirm it all the same: what came is checked
        // against the size the server gave, and a TLS stream must end with
        // TLS's own close.
        const qint64 announced = m_preliminary ? announcedSize(m_preliminaryReply) : -1;
        const qint64 expected = announced >= 0 ? announced : listedSize;
        if (expected >= 0 && data->bytesMoved() < expected)
            co_return FtpError{ErrConnectionReset, QStringLiteral("The download of %1 was cut short: %2 of %3 bytes arrived.")
                                                       .arg(line.mid(5))
                                                       .arg(data->bytesMoved())
                                                       .arg(expected)};
        if (data->isEncrypted() && !data->endedByTlsClose())
            co_return FtpError{ErrConnectionReset, QStringLiteral("The download of %1 was cut short: the data connection closed without ending TLS.")
                                                       .arg(line.mid(5))};
    }
    if (listing) {
        m_listingFolder = q.m_currentDirectory;
        m_listedSizes.clear();
        m_listedSizesValid = false;
        const std::unique_ptr<ListingStream> stream = std::move(m_listingStream);
        if (stream && kind == Transfer::Listing && feedListing(*stream, data->received(), true)) {
            m_latin1Names = false;
            q.m_listing = stream->parser.finish(stream->slice);
            q.m_listing.setUtf8Text(data->received());
            co_return FtpError{};
        }
        bool utf8 = true;
        const QString text = decodeServerText(data->received(), &utf8);
        // Names are sent back in the form the listing used.
        m_latin1Names = !utf8;
        q.m_listing = kind == Transfer::MachineListing ? FtpListingParser::parseMachineList(text)
                                                       : FtpListingParser::parseList(text);
    }
    co_return FtpError{};
}

bool FtpControl::Session::feedListing(ListingStream &stream, const QByteArray &bytes, bool end, FtpDataConnection *data)
{
    if (stream.notUtf8)
        return false;
    const QByteArrayView all(bytes);
    const qsizetype stop = end ? all.size() : all.lastIndexOf('\n') + 1;
    stream.slice.truncate(0);
    while (stream.bytesDone < stop) {
        // Cut after a line break: no UTF-8 sequence spans one, so the
        // slices decode as the whole would (only the first may begin with a
        // BOM that is dropped). A line longer than a slice is taken whole.
        const qsizetype from = stream.bytesDone;
        qsizetype to = stop;
        if (stop - from > LISTING_SLICE) {
            const qsizetype lastBreak = all.sliced(from, LISTING_SLICE).lastIndexOf('\n');
            const qsizetype nextBreak = lastBreak >= 0 ? from + lastBreak : all.indexOf('\n', from + LISTING_SLICE);
            if (nextBreak >= 0 && nextBreak < stop)
                to = nextBreak + 1;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, from == 0
                                                         ? QStringDecoder::Flag::Stateless
                                                         : QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // A byte makes at most one UTF-16 unit.
        const QByteArrayView piece = all.sliced(from, to - from);
        stream.slice.resize(piece.size());
        const QChar *const decoded = decoder.appendToBuffer(stream.slice.data(), piece);
        if (decoder.hasError()) {
            stream.notUtf8 = true;
            stream.slice = QString();
            return false;
        }
        stream.slice.truncate(decoded - stream.slice.constData());
        stream.bytesDone = to;
        if (end && to == stop)
            return true;
        stream.parser.add(stream.slice);
        stream.slice.truncate(0);
        // A big piece takes a while to parse: the server may confirm the
        // listing meanwhile.
        if (data)
            data->endSendingIfServerDone();
    }
    return true;
}

Task<FtpError> FtpControl::Session::list()
{
    if (FtpError error = co_await transfer(Transfer::Listing, QStringLiteral("LIST"), nullptr, nullptr))
        co_return error;
    // A listing in no known dialect from a server that offers machine
    // listings (RFC 3659) is asked for again in that form.
    if (q.m_listing.Style == FtpListing::StyleUnknown && m_features.contains(QStringLiteral("MLST"))) {
        const FtpListing plain = q.m_listing;
        if (FtpError error = co_await transfer(Transfer::MachineListing, QStringLiteral("MLSD"), nullptr, nullptr)) {
            q.m_listing = plain;
            m_listedSizes.clear();
            m_listedSizesValid = false;
            co_return error.number == ErrAborted ? error : FtpError{};
        }
    }
    co_return FtpError{};
}

Task<FtpError> FtpControl::Session::retrieve(QString remoteName, QString localPath)
{
    if (hasLineBreakOrNul(remoteName))
        co_return FtpError{ErrBadName, QStringLiteral("The file name holds a line break: it was not sent.")};
    // The download goes to a file beside the target, which it replaces only
    // when complete; an aborted or failed one leaves the target as it was.
    WholeFile file(localPath);
    // A download that replaces a file waits for the disk before it does;
    // a new one need not.
    file.setQuickNewFile(true);
    if (!file.open())
        co_return FtpError{ErrLocalFile, QStringLiteral("Path/file access error: %1: %2").arg(localPath, file.errorString())};
    // The size of the file in the listing of this folder, if it is there.
    qint64 listedSize = -1;
    if (m_listingFolder == q.m_currentDirectory) {
        if (!m_listedSizesValid) {
            m_listedSizes.reserve(q.m_listing.Entries.size());
            for (const FtpListingEntry &entry : std::as_const(q.m_listing.Entries)) {
                if (entry.Type.isEmpty() && !m_listedSizes.contains(entry.Name))
                    m_listedSizes.insert(entry.Name, entry.Size);
            }
            m_listedSizesValid = true;
        }
        listedSize = m_listedSizes.value(remoteName, -1);
    }
    const FtpError error
        = co_await transfer(Transfer::Download, QStringLiteral("RETR ") + remoteName, &file, nullptr, listedSize);
    if (error.failed()) {
        file.cancel();
        co_return error;
    }
    if (!file.commit())
        co_return FtpError{ErrLocalFile, QStringLiteral("Path/file access error: %1: %2").arg(localPath, file.errorString())};
    co_return FtpError{};
}

Task<FtpError> FtpControl::Session::store(QString remotePath, QString localPath)
{
    if (hasLineBreakOrNul(remotePath))
        co_return FtpError{ErrBadName, QStringLiteral("The file name holds a line break: it was not sent.")};
    QFile file(localPath);
    if (!QFileInfo(localPath).isFile() || !file.open(QIODevice::ReadOnly))
        co_return FtpError{ErrLocalFile, QStringLiteral("Path/file access error: %1: %2").arg(localPath, file.errorString())};
    co_return co_await transfer(Transfer::Upload, QStringLiteral("STOR ") + remotePath, nullptr, &file);
}

FtpControl::FtpControl(QObject *parent)
    : QObject(parent)
    , m_session(std::make_unique<Session>(*this))
{
}

FtpControl::~FtpControl() = default;

Task<FtpError> FtpControl::Login(QString host, QString user, QString password)
{
    return Session::call(this, false, false, [host, user, password](Session &s) { return s.login(host, user, password); });
}

Task<FtpError> FtpControl::Logoff()
{
    return Session::call(this, false, false, [](Session &s) { return s.logoff(); });
}

void FtpControl::Abort()
{
    m_session->abort();
}

Task<FtpError> FtpControl::setCurrentDirectory(QString path)
{
    return Session::call(this, true, false, [path](Session &s) {
        return s.changeDirectory(OpChangeDirectory, QStringLiteral("CWD ") + path);
    });
}

Task<FtpError> FtpControl::ChangeToParent()
{
    return Session::call(this, true, false,
                         [](Session &s) { return s.changeDirectory(OpChangeToParent, QStringLiteral("CDUP")); });
}

Task<FtpError> FtpControl::List()
{
    return Session::call(this, true, false, [](Session &s) { return s.list(); });
}

Task<FtpError> FtpControl::Retrieve(QString remoteName, QString localPath)
{
    return Session::call(this, true, false,
                         [remoteName, localPath](Session &s) { return s.retrieve(remoteName, localPath); });
}

Task<FtpError> FtpControl::Store(QString remotePath, QString localPath)
{
    return Session::call(this, true, false,
                         [remotePath, localPath](Session &s) { return s.store(remotePath, localPath); });
}

Task<FtpError> FtpControl::MakeDirectory(QString name)
{
    return Session::call(this, true, true,
                         [name](Session &s) { return s.simple(OpMakeDirectory, QStringLiteral("MKD"), name); });
}

Task<FtpError> FtpControl::RemoveDirectory(QString name)
{
    return Session::call(this, true, false,
                         [name](Session &s) { return s.simple(OpRemoveDirectory, QStringLiteral("RMD"), name); });
}

Task<FtpError> FtpControl::DeleteFile(QString name)
{
    return Session::call(this, true, false,
                         [name](Session &s) { return s.simple(OpDeleteFile, QStringLiteral("DELE"), name); });
}

Task<FtpError> FtpControl::Rename(QString oldName, QString newName)
{
    return Session::call(this, true, false,
                         [oldName, newName](Session &s) { return s.rename(oldName, newName); });
}
