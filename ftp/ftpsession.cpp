// The session: its state, log, questions, transfer display and the steps
// its commands and other runs await; the commands are in
// ftpsessioncommands.cpp.
#include "ftp/ftpsession.h"

#include "frame/toolcontext.h"
#include "platform/dialogservice.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTime>

#include <climits>

namespace {

const QString FTP_TITLE = QStringLiteral("Tarnwick - FTP");
const QString BUSY = QStringLiteral("Another FTP operation is still running. Wait until it has ended, or abort it.");

// What a run returns when the user declined to go on. With no text and this number, showFtpError()
// stays silent about it.
const FtpError ABORTED{FtpControl::ErrAborted, QString()};

} // namespace

// The control is a child of the session, so it outlives the destructor's body and is deleted by
// QObject afterwards.
FtpSession::FtpSession(ToolContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_ftp(new FtpControl(this))
{
    m_ftp->setObjectName(QStringLiteral("Ftp2"));
    connect(m_ftp, &FtpControl::StateChange, this, &FtpSession::controlStateChanged);
    connect(m_ftp, &FtpControl::OperationStatus, this, &FtpSession::operationStatus);
    m_ftp->setCertificateAsk([this](FtpCertificateQuestion q) { return askCertificate(std::move(q)); });
}

// Ends the waiting coroutines while the session's members and the control still exist, since their
// frames hold guards built on this session. The flag comes first so that signals arriving
// meanwhile are not logged.
FtpSession::~FtpSession()
{
    m_shuttingDown = true;
    m_abortQuestion.reset();
    m_run.reset();
}

// Runs one command and reports its end through finished(). A run handed over while a command is
// running is dropped without a signal.
void FtpSession::start(Command command, Task<FtpError> run)
{
    if (commandRunning())
        return;
    m_command = command;
    m_run = std::move(run);
    m_run.start([this] {
        // Copied out of the run before the signal, so that listeners do not hold a reference into
        // m_run.
        const FtpError error = m_run.result();
        Q_EMIT finished(m_command, error);
    });
}

// True means the caller must not go on. During shutdown it refuses without a box; otherwise the
// user is told why.
bool FtpSession::refuseWhileBusy()
{
    if (m_shuttingDown)
        return true;
    if (!busy())
        return false;
    // Counts the boxes that block on the stack. shutdown() must not destroy a run underneath one,
    // and the guard takes the count back however the box is left.
    ++m_syncBoxes;
    const auto box = qScopeGuard([this] { --m_syncBoxes; });
    m_context.services.dialogs.message(BUSY, MsgButtons::Ok, MsgIcon::Information, FTP_TITLE);
    return true;
}

// The stricter test for commands: it also refuses while otherRunning() holds. refuseWhileBusy()
// has shown its own box when it returns true, so a refusal shows no more than one.
bool FtpSession::refuseCommand()
{
    if (refuseWhileBusy())
        return true;
    if (!otherRunning())
        return false;
    ++m_syncBoxes;
    const auto box = qScopeGuard([this] { --m_syncBoxes; });
    m_context.services.dialogs.message(BUSY, MsgButtons::Ok, MsgIcon::Information, FTP_TITLE);
    return true;
}

void FtpSession::stop()
{
    if (m_ftp->Busy())
        m_ftp->Abort();
}

void FtpSession::shutdown()
{
    // Set before Abort(), so that the state change it may cause writes no log line and the steps
    // that wake up see that they must end.
    m_shuttingDown = true;
    // Without a question and without logging off: the running call ends at
    // once and the run above it ends without a word.
    if (m_ftp->Busy() || m_ftp->State() != FtpControl::Closed)
        m_ftp->Abort();
    // A run that waits for an answer ends here, and its box closes with it
    // (unless a box of its own holds it on the stack: it ends when that
    // returns).
    if (m_syncBoxes == 0) {
        m_abortQuestion.reset();
        m_run.reset();
    }
}

// The log.

void FtpSession::appendLog(const QString &line)
{
    m_log.append(line);
    Q_EMIT logAppended(line);
}

void FtpSession::clearLog()
{
    m_log.clear();
    Q_EMIT logCleared();
}

// Only a completed log-in and a closed connection are logged and passed on; the states between
// them are ignored.
void FtpSession::controlStateChanged()
{
    if (m_shuttingDown)
        return;
    switch (m_ftp->State()) {
    case FtpControl::LoggedIn:
        appendLog(QStringLiteral("Connected to: ") + m_ftp->RemoteHost());
        Q_EMIT connectionChanged(FtpControl::LoggedIn);
        break;
    case FtpControl::Closed:
        // Also when the server dropped the session.
        appendLog(QStringLiteral("Connection Closed"));
        Q_EMIT connectionChanged(FtpControl::Closed);
        break;
    default:
        break;
    }
}

// Turns the control's reports into log lines, progress and the result of a directory creation.
void FtpSession::operationStatus(int operation, int status, const QString &reply, qint64 count)
{
    QString text = reply;
    // Takes off one line end, since the log is kept line by line.
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    switch (status) {
    case FtpControl::StatusDone:
        // Both flags are set on success. A reply such as "550 Directory already exists" sets
        // neither, while another failure sets done without ok.
        if (operation == FtpControl::OpMakeDirectory)
            m_makeDirOk = m_makeDirDone = true;
        appendLog(text);
        break;
    case FtpControl::StatusFailed:
        // A reply that the name exists lets Create Directory try the next.
        if (operation == FtpControl::OpMakeDirectory && !text.toUpper().contains(QLatin1String("EXISTS"))) {
            m_makeDirDone = true;
            m_makeDirOk = false;
        }
        appendLog(text);
        break;
    case FtpControl::StatusInProgress:
        // Operations in this range move the bar by the byte count; the others log their reply if
        // there is one. It has to come before the signal below, which shows the m_progressBytes
        // set here.
        if (operation >= FtpControl::OpRetrieve && operation <= 17)
            setProgress(count);
        else if (!text.isEmpty())
            appendLog(text);
        // The rate uses the raw count and seconds: 1500 ms become 1.5. Without a running clock the
        // time is passed as 0.
        Q_EMIT transferStatus(FtpFormat::sizeLabel(m_progressBytes),
                              FtpFormat::transferRate(count, m_transferClock.isValid()
                                                                 ? m_transferClock.elapsed() / 1000.0
                                                                 : 0));
        break;
    default:
        break;
    }
}

// Called before each listing, upload and download, so changed settings take hold with the next
// one. A timeout of 30 becomes 30000, and one that reads back as 0 is replaced by the default.
void FtpSession::SetFtpProperties()
{
    m_ftp->setTimeout(m_settings.timeout * 1000);
    if (m_ftp->Timeout() == 0)
        m_ftp->setTimeout(FtpControl::DefaultTimeout);
    m_ftp->setPassive(m_settings.passive);
}

// Questions.

Task<> FtpSession::showFtpError(QString message, int code)
{
    // An abort was the user's own wish, so it gets no box, and neither does an error without text.
    if (message.isEmpty() || code == FtpControl::ErrAborted || m_shuttingDown)
        co_return;
    DialogService &dialogs = m_context.services.dialogs;
    co_await dialogs.ask(message, MsgButtons::Ok, MsgIcon::Exclamation);
    if (m_shuttingDown)
        co_return;
    m_ftp->Abort();
    Q_EMIT buttonsBusy(false);
}

// Puts the certificate's details before the user. Only a Yes given before shutdown accepts the
// server; everything else returns false.
Task<bool> FtpSession::askCertificate(FtpCertificateQuestion q)
{
    if (m_shuttingDown)
        co_return false;
    const QString text = QStringLiteral("The security certificate of ") + q.host
                         + QStringLiteral(" could not be verified:\n- ") + q.problems.join(QStringLiteral("\n- "))
                         + QStringLiteral("\n\nIssued to: ") + q.subject + QStringLiteral("\nIssued by: ") + q.issuer
                         + QStringLiteral("\nValid from ") + q.effectiveDate.toString(Qt::ISODate)
                         + QStringLiteral(" to ") + q.expiryDate.toString(Qt::ISODate)
                         + QStringLiteral("\nSHA-256 fingerprint: ") + q.fingerprint
                         + QStringLiteral("\n\nConnect to this server anyway?");
    DialogService &dialogs = m_context.services.dialogs;
    const MsgAnswer answer = co_await dialogs.ask(text, MsgButtons::YesNo, MsgIcon::Exclamation, FTP_TITLE);
    co_return answer == MsgAnswer::Yes && !m_shuttingDown;
}

// True means the download may write to localPath. An existing folder is refused outright, an
// existing file only after a No.
Task<bool> FtpSession::confirmReplace(QString localPath)
{
    const QFileInfo info(localPath);
    // exists() follows links and is false for one whose target is gone. Testing isSymLink() as
    // well makes such a link count as something already there.
    if (!info.exists() && !info.isSymLink())
        co_return true;
    DialogService &dialogs = m_context.services.dialogs;
    if (info.isDir()) {
        const QString text = localPath + QStringLiteral(" is a folder; the file was not downloaded.");
        co_await dialogs.ask(text, MsgButtons::Ok, MsgIcon::Exclamation, FTP_TITLE);
        co_return false;
    }
    const QString text =
        QStringLiteral("The file ") + localPath + QStringLiteral(" already exists. Do you wish to replace it?");
    const MsgAnswer answer = co_await dialogs.ask(text, MsgButtons::YesNo, MsgIcon::Question, FTP_TITLE);
    co_return answer == MsgAnswer::Yes && !m_shuttingDown;
}

void FtpSession::abortTransfer()
{
    // One question at a time: a further click while it is open does nothing.
    if (m_abortQuestion.isStarted() && !m_abortQuestion.isDone())
        return;
    m_abortQuestion = askAbort();
    m_abortQuestion.start();
}

// Asked while the transfer goes on; it may have ended by the answer, and
// then there is nothing left to abort.
Task<> FtpSession::askAbort()
{
    DialogService &dialogs = m_context.services.dialogs;
    const QString text = QStringLiteral("Are you sure you wish to abort this transfer?");
    const MsgAnswer answer = co_await dialogs.ask(text, MsgButtons::YesNo, MsgIcon::Question, FTP_TITLE);
    if (answer != MsgAnswer::Yes || m_shuttingDown)
        co_return;
    m_ftp->Abort();
    Q_EMIT transferCleared();
}

// The transfer display.

void FtpSession::startTransferDisplay(qint64 size)
{
    if (size > 0)
        m_progressMaximum = size;
    m_progressBytes = 0;
    // The bar counts in int; a file past 2 GB moves it in larger steps.
    const qint64 scale = m_progressMaximum / INT_MAX + 1;
    // The rate is measured on a monotonic clock, so a transfer across
    // midnight keeps its rate; the time of day is kept for the record.
    m_settings.transferStartTime = QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
    m_transferClock.start();
    // The scale is 1 below INT_MAX. For 5,000,000,000 bytes it is 2 + 1 = 3, giving a bar of
    // 1,666,666,666 steps, which fits an int. The lower bound of 1 keeps the maximum from being 0.
    Q_EMIT transferStarted(int(qMax<qint64>(1, m_progressMaximum / scale)));
}

// Must use the same scale as startTransferDisplay(): of 5,000,000,000 bytes, 2,500,000,000 give
// step 833,333,333. Counts above the known size are capped; with a maximum of 0 the bar has one
// step, reached with the first byte.
void FtpSession::setProgress(qint64 bytes)
{
    m_progressBytes = m_progressMaximum > 0 ? qMin(bytes, m_progressMaximum) : bytes;
    const qint64 scale = m_progressMaximum / INT_MAX + 1;
    const qint64 barMaximum = qMax<qint64>(1, m_progressMaximum / scale);
    Q_EMIT transferProgress(int(qMin<qint64>(barMaximum, m_progressBytes / scale)));
}

void FtpSession::endTransferDisplay()
{
    m_progressBytes = 0;
    // Status reports that come after this find no valid clock and pass 0 seconds.
    m_transferClock.invalidate();
    Q_EMIT transferEnded();
}

// The steps.

Task<> FtpSession::DoRefresh()
{
    if (m_shuttingDown)
        co_return;
    if (m_ftp->State() == FtpControl::LoggedIn) {
        Q_EMIT buttonsBusy(true);
        SetFtpProperties();
        // Type 0 holds for the listing alone. The type is set to 1 again before the error is
        // looked at, so success and failure leave the control alike.
        m_ftp->setTransferType(0);
        const FtpError error = co_await m_ftp->List();
        m_ftp->setTransferType(1);
        if (m_shuttingDown)
            co_return;
        if (error) {
            co_await showFtpError(error.description, error.number);
            // showFtpError() says nothing for an aborted listing and then does not release the
            // buttons either, so it is done here.
            if (!m_shuttingDown)
                Q_EMIT buttonsBusy(false);
            co_return;
        }
        co_await showRemoteListing();
        if (m_shuttingDown)
            co_return;
    }
    Q_EMIT buttonsBusy(false);
}

Task<> FtpSession::showRemoteListing()
{
    const FtpListing &listing = m_ftp->Listing();
    Q_EMIT listed(FtpFormat::remoteEntries(listing));
    // Names that could not be a file name here ("..", "a/b") are not listed;
    // the log says which lines were left out.
    for (const QString &line : listing.Rejected)
        appendLog(QStringLiteral("Not listed (not a usable name): ") + line);
    // The raw text is shown only when its style was not recognised; an empty answer shows nothing.
    if (listing.Style != FtpListing::StyleUnknown)
        co_return;
    // Read once: the text is decoded from the bytes received at each read.
    const QString received = listing.Text();
    if (!received.isEmpty()) {
        DialogService &dialogs = m_context.services.dialogs;
        co_await dialogs.ask(FtpFormat::badListingMessage(received), MsgButtons::Ok, MsgIcon::Information);
    }
}

// Uploads one file and returns the upload's own error; a refresh that fails afterwards does not
// change it. The parameters are taken by value because the coroutine outlives the call that
// created it.
Task<FtpError> FtpSession::DoStore(QString localPath, QString remoteName, bool refreshAfter)
{
    const Waiting cursor(*this);
    m_settings.storeLocalPath = localPath;
    m_settings.storeRemoteName = remoteName;
    m_settings.transferRemotePath = FtpFormat::remotePath(m_ftp->CurrentDirectory(), m_settings.storeRemoteName);
    m_settings.transferLocalPath = m_settings.storeLocalPath;
    const QFileInfo info(m_settings.transferLocalPath);
    FtpError error;
    // Looked at only now, as the file may have gone since it was chosen. This error is logged and
    // still runs through the common ending below.
    if (!info.isFile()) {
        error = {FtpControl::ErrLocalFile, QStringLiteral("The file ") + m_settings.transferLocalPath
                                               + QStringLiteral(" cannot be uploaded: it no longer exists.")};
        appendLog(error.description);
    } else {
        m_settings.storeSize = info.size();
        m_ftp->setStoreMode(0);
        // Started before the transfer, so that the first progress report finds the size and the
        // clock in place.
        startTransferDisplay(m_settings.storeSize);
        m_ftp->setTransferType(m_settings.transferType);
        Q_EMIT buttonsBusy(true);
        SetFtpProperties();
        error = co_await m_ftp->Store(m_settings.transferRemotePath, m_settings.transferLocalPath);
        // The session may have been shut down during the wait; after every co_await the step
        // leaves without touching the display.
        if (m_shuttingDown)
            co_return error;
        if (error) {
            appendLog(error.description);
            if (error.number == FtpControl::ErrNotConnected) {
                DialogService &dialogs = m_context.services.dialogs;
                const QString text = QStringLiteral("You are not currently logged into a server! "
                                                    "Please connect using the 'Log in' button.");
                co_await dialogs.ask(text, MsgButtons::Ok, MsgIcon::Information);
                if (m_shuttingDown)
                    co_return error;
            }
        }
    }
    // Done after a failed upload too, so the listing shows what the server really holds.
    if (refreshAfter)
        co_await DoRefresh();
    if (m_shuttingDown)
        co_return error;
    endTransferDisplay();
    Q_EMIT buttonsBusy(false);
    co_return error;
}

// Downloads one entry. The order matters: first the name the server gave, then the question about
// an existing file, and only then the display and the transfer.
Task<FtpError> FtpSession::DoRetrieve(RemoteEntry entry, QString localPath)
{
    if (!FtpListingParser::isSafeLocalName(entry.name)) {
        const FtpError error{FtpControl::ErrBadName,
                             QStringLiteral("The remote name \"") + entry.name
                                 + QStringLiteral("\" cannot be a local file name; it was not downloaded.")};
        appendLog(error.description);
        co_return error;
    }
    m_settings.transferRemotePath = entry.name;
    // Text that is not a number gives 0.
    m_settings.retrieveSize = entry.size.toLongLong();
    m_settings.transferLocalPath = localPath;
    const bool replace = co_await confirmReplace(m_settings.transferLocalPath);
    if (!replace || m_shuttingDown)
        co_return ABORTED;
    startTransferDisplay(m_settings.retrieveSize);
    m_ftp->setTransferType(m_settings.transferType);
    Q_EMIT buttonsBusy(true);
    SetFtpProperties();
    const FtpError error = co_await m_ftp->Retrieve(m_settings.transferRemotePath, m_settings.transferLocalPath);
    if (m_shuttingDown)
        co_return error;
    if (error)
        appendLog(error.description);
    else
        Q_EMIT downloaded(m_settings.transferLocalPath);
    endTransferDisplay();
    Q_EMIT buttonsBusy(false);
    co_return error;
}

Task<> FtpSession::uploadFiles(QList<LocalFile> files)
{
    // An empty list returns before the busy test, so it brings up no box.
    if (files.isEmpty() || refuseWhileBusy())
        co_return;
    // Held across all the files, not renewed for each one.
    const Operation running(*this);
    for (const LocalFile &file : std::as_const(files)) {
        // The pair is the remote name first and the local path second, the reverse of what
        // DoStore() takes. Other errors do not end the loop: if the second of three files is
        // missing, the third is still sent.
        const FtpError error = co_await DoStore(file.second, file.first);
        // An aborted upload stops the ones after it too.
        if (m_shuttingDown || error.number == FtpControl::ErrAborted)
            break;
    }
}
