#include "ftp/ftptab.h"

#include "frame/iconlist16.h"
#include "frame/picturebutton.h"
#include "frame/toolcontext.h"
#include "ftp/ftpformat.h"
#include "ftp/ftpprofiles.h"
#include "ftp/ftpserverdialog.h"
#include "ftp/localfilelist.h"
#include "ftp/remotelistview.h"
#include "ftp/zipcommands.h"
#include "platform/apppaths.h"
#include "platform/ftpcontrol.h"
#include "platform/keyringpasswordstore.h"
#include "platform/waitcursor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace {

const QString PRODUCT = QStringLiteral("Tarnwick");
const QString FTP_TITLE = QStringLiteral("Tarnwick - FTP");
// The log-in waits this long whatever the user's time-out; the next
// operation brings the user's back.
constexpr int LOGIN_TIMEOUT_MS = 60000;

// The splitter between the panes, in pixels of 15 twips: its bar's left
// edge stays from 7140 to 8500 twips from the tab's left edge; the remote
// list ends 30 twips before the bar, the transfer row 60, and the local
// pane starts 120 after the bar's left edge.
constexpr int TWIPS_PER_PIXEL = 15;
constexpr int SPLITTER_MIN = 7140 / TWIPS_PER_PIXEL;
constexpr int SPLITTER_MAX = 8500 / TWIPS_PER_PIXEL;
constexpr int LIST_GAP = 30 / TWIPS_PER_PIXEL;
constexpr int ROW_GAP = 60 / TWIPS_PER_PIXEL;
constexpr int PANE_GAP = 120 / TWIPS_PER_PIXEL;

} // namespace

FtpTab::FtpTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_ftp(new FtpControl(this))
    , m_ownPasswords(std::make_unique<KeyringPasswordStore>())
    , m_passwords(m_ownPasswords.get())
{
    setObjectName(QStringLiteral("FtpTab"));
    m_ftp->setObjectName(QStringLiteral("Ftp2"));
    m_zipHost = ZipCommands::hostFor(*this);
    m_zipCommands = new ZipCommands(*m_zipHost, m_context.services.dialogs, &m_context.shutdown, this);
    buildControls();

    connect(m_ftp, &FtpControl::StateChange, this, &FtpTab::ftpStateChanged);
    connect(m_ftp, &FtpControl::OperationStatus, this, &FtpTab::ftpOperationStatus);
    m_ftp->setCertificateAsk([this](FtpCertificateQuestion q) { return askCertificate(std::move(q)); });

    connect(m_logIn, &QPushButton::clicked, this, &FtpTab::logIn);
    connect(m_logOff, &QPushButton::clicked, this, &FtpTab::logOff);
    connect(m_copyLog, &QToolButton::clicked, this, &FtpTab::copyLog);
    connect(m_makeDir, &QPushButton::clicked, this, &FtpTab::createRemoteFolder);
    connect(m_delete, &QPushButton::clicked, this, &FtpTab::deleteRemoteItem);
    connect(m_rename, &QPushButton::clicked, this, &FtpTab::renameSelected);
    connect(m_execute, &QPushButton::clicked, this, &FtpTab::executeSelected);
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (refuseCommand())
            return;
        startRun(refreshRun());
    });
    connect(m_timeout, &QLineEdit::textEdited, this, &FtpTab::timeoutEdited);
    connect(m_passive, &QCheckBox::toggled, this, [this](bool on) { m_session.passive = on; });
    connect(m_transferMode, &QButtonGroup::idClicked, this, &FtpTab::transferModeChosen);
    connect(m_pathTips, &QCheckBox::toggled, this, &FtpTab::pathTipsToggled);
    connect(m_upload, &QToolButton::clicked, this, &FtpTab::uploadCommand);
    connect(m_download, &QToolButton::clicked, this, &FtpTab::downloadSelected);
    connect(m_abort, &QToolButton::clicked, this, &FtpTab::abortTransfer);
    connect(m_batchButton, &QToolButton::clicked, this, &FtpTab::openBatchWindow);

    connect(m_remote, &RemoteListView::activated, this, &FtpTab::remoteActivated);
    connect(m_remote, &RemoteListView::keyReleased, this, &FtpTab::remoteKeyReleased);
    connect(m_remote, &RemoteListView::nameEdited, this, &FtpTab::remoteNameEdited);
    m_remote->onDrag = [this](bool active) { remoteDragChanged(active); };
    m_remote->onDrop = [this] { dropOnRemoteList(); };
    m_remote->onRightRelease = [this](const QPoint &pos) { remoteRightRelease(pos); };

    connect(m_drives, &QComboBox::activated, this, &FtpTab::placeChosen);
    connect(m_dirs, &QListWidget::itemActivated, this, &FtpTab::dirActivated);
    connect(m_files, &LocalFileList::keyReleased, this, &FtpTab::localKeyReleased);
    m_files->onDrag = [this](bool active) { localDragChanged(active); };
    m_files->onDrop = [this] { dropOnLocalFiles(); };
    m_files->onRightRelease = [this](const QPoint &pos) { localRightRelease(pos); };

    // Closing the program aborts the running operation; the close waits
    // until it has ended.
    m_context.shutdown.join(this, [this] { shutdown(); }, [this] { return operationRunning() || m_ftp->Busy(); });

    // The compress and extract commands (Command42) ask refuseWhileBusy()
    // before they start and upload through uploadSelectedFiles().
}

FtpTab::~FtpTab()
{
    m_shuttingDown = true;
    dropRawLocalNames();
    // The runs that use the tab end before it goes: the batch window's, the
    // compress command's, the tab's own.
    delete m_batchWindow;
    delete m_zipCommands;
    m_zipCommands = nullptr;
    m_abortQuestion.reset();
    m_run.reset();
}

void FtpTab::startRun(Task<> run)
{
    if (m_run.isStarted() && !m_run.isDone())
        return;
    m_run = std::move(run);
    m_run.start();
}

Task<> FtpTab::refreshRun()
{
    Operation running(*this);
    co_await DoRefresh();
}

void FtpTab::buildControls()
{
    const QList<QIcon> icons = IconList16::create();
    const auto icon = [&icons](int number) { return number >= 1 && number <= icons.size() ? icons[number - 1] : QIcon(); };
    const auto button = [](QWidget *parent, const char *name, const QString &caption, const QString &tip) {
        auto *b = new QPushButton(caption, parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        b->setAutoDefault(false);
        return b;
    };

    // Sub-tab "Controls": the seven command buttons and the session log.
    m_subTabs = new QTabWidget(this);
    m_subTabs->setObjectName(QStringLiteral("SSTab3"));
    auto *controls = new QWidget(m_subTabs);
    m_logIn = button(controls, "Command1", QStringLiteral("Log in"), QStringLiteral("Log in to a remote server"));
    m_logOff = button(controls, "Command6", QStringLiteral("Log off"), QStringLiteral("Log off the remote server"));
    m_makeDir = button(controls, "Command28", QStringLiteral("Create Directory"),
                       QStringLiteral("Create a new directory on the remote server."));
    m_delete = button(controls, "Command30", QStringLiteral("Delete"), QStringLiteral("Delete file"));
    m_rename = button(controls, "Command34", QStringLiteral("Rename"), QStringLiteral("Rename the remote file"));
    m_execute = button(controls, "Command33", QStringLiteral("Execute"), QStringLiteral("Execute a remote file"));
    m_refresh = button(controls, "Command29", QStringLiteral("Refresh"), QStringLiteral("Refresh the remote list"));
    m_log = new QListWidget(controls);
    m_log->setObjectName(QStringLiteral("List4"));
    m_log->setAccessibleName(QStringLiteral("FTP session log"));
    m_copyLog = PictureButton::create(controls, QStringLiteral("Command16"), icon(IconList16::Edit),
                              QStringLiteral("Paste Log to clipboard"));
    auto *buttons = new QGridLayout;
    buttons->addWidget(m_logIn, 0, 0);
    buttons->addWidget(m_logOff, 0, 1);
    buttons->addWidget(m_makeDir, 1, 0);
    buttons->addWidget(m_refresh, 1, 1);
    buttons->addWidget(m_delete, 2, 0);
    buttons->addWidget(m_rename, 2, 1);
    buttons->addWidget(m_execute, 3, 0);
    auto *logColumn = new QVBoxLayout;
    logColumn->addWidget(m_copyLog);
    logColumn->addStretch();
    auto *controlsLayout = new QHBoxLayout(controls);
    controlsLayout->addLayout(buttons);
    controlsLayout->addWidget(m_log, 1);
    controlsLayout->addLayout(logColumn);

    // Sub-tab "Options".
    auto *options = new QWidget(m_subTabs);
    auto *timeoutFrame = new QGroupBox(QStringLiteral("Timeout"), options);
    m_timeout = new QLineEdit(QStringLiteral("30"), timeoutFrame);
    m_timeout->setObjectName(QStringLiteral("Text19"));
    m_timeout->setMaximumWidth(60);
    m_timeout->installEventFilter(this);
    auto *seconds = new QLabel(QStringLiteral("&Seconds"), timeoutFrame);
    seconds->setBuddy(m_timeout);
    auto *timeoutLayout = new QHBoxLayout(timeoutFrame);
    timeoutLayout->addWidget(m_timeout);
    timeoutLayout->addWidget(seconds);
    auto *firewall = new QGroupBox(QStringLiteral("Firewall"), options);
    m_passive = new QCheckBox(QStringLiteral("Use PASV"), firewall);
    m_passive->setObjectName(QStringLiteral("Check1"));
    m_passive->setChecked(true);
    (new QVBoxLayout(firewall))->addWidget(m_passive);
    auto *modeFrame = new QGroupBox(QStringLiteral("Transfer mode"), options);
    auto *modeLayout = new QHBoxLayout(modeFrame);
    m_transferMode = new QButtonGroup(this);
    const QString modes[] = {QStringLiteral("Default"), QStringLiteral("ASCII"), QStringLiteral("Binary")};
    for (int i = 0; i < 3; ++i) {
        auto *radio = new QRadioButton(modes[i], modeFrame);
        radio->setObjectName(QStringLiteral("optTransferMode(%1)").arg(i));
        radio->setChecked(i == 0);
        m_transferMode->addButton(radio, i);
        modeLayout->addWidget(radio);
    }
    m_pathTips = new QCheckBox(QStringLiteral("Show 'path' as tooltips"), options);
    m_pathTips->setObjectName(QStringLiteral("Check2"));
    m_pathTips->setChecked(true);
    auto *optionsLayout = new QGridLayout(options);
    optionsLayout->addWidget(timeoutFrame, 0, 0);
    optionsLayout->addWidget(firewall, 0, 1);
    optionsLayout->addWidget(modeFrame, 0, 2);
    optionsLayout->addWidget(m_pathTips, 1, 0, 1, 3);
    optionsLayout->setColumnStretch(3, 1);
    m_subTabs->addTab(controls, QStringLiteral("Controls"));
    m_subTabs->addTab(options, QStringLiteral("Options"));
    m_subTabs->setMaximumHeight(170);

    // The remote pane: view buttons, the list, the transfer row.
    auto *remotePane = new QWidget(this);
    m_viewBar = new QToolBar(remotePane);
    m_viewBar->setObjectName(QStringLiteral("Toolbar1"));
    m_viewBar->setIconSize(QSize(16, 16));
    m_remote = new RemoteListView(remotePane);
    const struct
    {
        const char *key;
        const char *tip;
        QStyle::StandardPixmap pixmap;
        RemoteListView::View view;
    } VIEWS[] = {{"Lgi", "View Large Icons", QStyle::SP_FileDialogContentsView, RemoteListView::View::LargeIcons},
                 {"Smi", "View Small Icons", QStyle::SP_FileDialogListView, RemoteListView::View::SmallIcons},
                 {"List", "View List", QStyle::SP_FileDialogListView, RemoteListView::View::List},
                 {"Det", "View Details", QStyle::SP_FileDialogDetailedView, RemoteListView::View::Details}};
    for (const auto &v : VIEWS) {
        QAction *action = m_viewBar->addAction(style()->standardIcon(v.pixmap), QString::fromLatin1(v.tip));
        action->setObjectName(QString::fromLatin1(v.key));
        action->setToolTip(QString::fromLatin1(v.tip));
        connect(action, &QAction::triggered, this, [this, view = v.view] { m_remote->setView(view); });
    }
    m_upload = PictureButton::create(remotePane, QStringLiteral("Command17"), icon(IconList16::Upload),
                             QStringLiteral("Upload current file"));
    m_download = PictureButton::create(remotePane, QStringLiteral("Command18"), icon(IconList16::Download),
                               QStringLiteral("Download current remote file"));
    m_abort = PictureButton::create(remotePane, QStringLiteral("Command32"),
                            style()->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("Abort"));
    m_abort->setEnabled(false);
    m_progress = new QProgressBar(remotePane);
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setAccessibleName(QStringLiteral("Transfer progress"));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_sizeLabel = new QLabel(remotePane);
    m_sizeLabel->setObjectName(QStringLiteral("Label49"));
    m_sizeLabel->setMinimumWidth(80);
    m_rateLabel = new QLabel(remotePane);
    m_rateLabel->setObjectName(QStringLiteral("lblrate"));
    m_rateLabel->setMinimumWidth(80);
    auto *transferRow = new QHBoxLayout;
    transferRow->setContentsMargins(0, 0, ROW_GAP - LIST_GAP, 0);
    transferRow->addWidget(m_upload);
    transferRow->addWidget(m_download);
    transferRow->addWidget(m_abort);
    transferRow->addWidget(m_progress, 1);
    transferRow->addWidget(m_sizeLabel);
    transferRow->addWidget(m_rateLabel);
    auto *remoteLayout = new QVBoxLayout(remotePane);
    remoteLayout->setContentsMargins(0, 0, LIST_GAP, 0);
    remoteLayout->addWidget(m_viewBar);
    remoteLayout->addWidget(m_remote, 1);
    remoteLayout->addLayout(transferRow);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Picture5"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(remotePane);
    m_splitter->addWidget(buildLocalPane());
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);
    m_splitter->setHandleWidth(PANE_GAP);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_subTabs);
    layout->addWidget(m_splitter, 1);
    // The bar's range, measured from the tab's left edge: the splitter
    // starts at the layout's margin, the bar at the remote pane's width.
    const int splitterLeft = layout->contentsMargins().left();
    remotePane->setMinimumWidth(SPLITTER_MIN - splitterLeft);
    remotePane->setMaximumWidth(SPLITTER_MAX - splitterLeft);
}

bool FtpTab::refuseWhileBusy()
{
    if (m_shuttingDown)
        return true;
    if (m_operations == 0 && !m_ftp->Busy())
        return false;
    const QScopeGuard box = countSyncBox();
    m_context.services.dialogs.message(
        QStringLiteral("Another FTP operation is still running. Wait until it has ended, or abort it."),
        MsgButtons::Ok, MsgIcon::Information, FTP_TITLE);
    return true;
}

bool FtpTab::zipRunning() const
{
    return m_zipCommands && m_zipCommands->isRunning();
}

bool FtpTab::refuseCommand()
{
    if (refuseWhileBusy())
        return true;
    if (!zipRunning())
        return false;
    const QScopeGuard box = countSyncBox();
    m_context.services.dialogs.message(
        QStringLiteral("Another FTP operation is still running. Wait until it has ended, or abort it."),
        MsgButtons::Ok, MsgIcon::Information, FTP_TITLE);
    return true;
}

void FtpTab::uploadCommand()
{
    if (!m_files->selectedNames().isEmpty() && refuseCommand())
        return;
    startRun(uploadRun());
}

Task<> FtpTab::uploadRun()
{
    co_await uploadSelectedFiles();
}

void FtpTab::shutdown()
{
    m_shuttingDown = true;
    if (m_batchWindow)
        m_batchWindow->close();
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

QStringList FtpTab::logLines() const
{
    QStringList out;
    for (int i = 0; i < m_log->count(); ++i)
        out.append(m_log->item(i)->text());
    return out;
}

void FtpTab::appendLog(const QString &line)
{
    m_log->addItem(line);
    m_log->setCurrentRow(m_log->count() - 1);
    m_log->scrollToBottom();
}

void FtpTab::clearFtpLog()
{
    m_log->clear();
}

void FtpTab::SetFtpProperties()
{
    m_ftp->setTimeout(m_session.timeout * 1000);
    if (m_ftp->Timeout() == 0)
        m_ftp->setTimeout(FtpControl::DefaultTimeout);
    m_ftp->setPassive(m_session.passive);
}

void FtpTab::SetFtpButtons(bool busy)
{
    for (QPushButton *b : {m_logIn, m_logOff, m_makeDir, m_delete, m_rename, m_refresh, m_execute})
        b->setEnabled(!busy);
}

Task<> FtpTab::showFtpError(QString message, int code)
{
    if (message.isEmpty() || code == FtpControl::ErrAborted || m_shuttingDown)
        co_return;
    DialogService &dialogs = m_context.services.dialogs;
    co_await dialogs.ask(message, MsgButtons::Ok, MsgIcon::Exclamation);
    if (m_shuttingDown)
        co_return;
    m_ftp->Abort();
    SetFtpButtons(false);
}

void FtpTab::logIn()
{
    if (refuseCommand())
        return;
    {
        FtpProfiles profiles(m_context.services.paths.resourceFile(QStringLiteral("trk-ftp.dat")), *m_passwords);
        FtpServerDialog dialog(m_context, profiles, m_session, window());
        dialog.exec();
    }
    if (m_shuttingDown || refuseCommand())
        return;
    // Whichever way the dialog closed, the log-in goes on with the settings
    // as they now stand.
    startRun(FtpConnect());
}

Task<> FtpTab::FtpConnect()
{
    Operation running(*this);
    WaitCursor cursor;
    m_sizeLabel->clear();
    m_sizeLabel->setVisible(true);
    clearFtpLog();
    m_remote->clear();
    SetFtpButtons(true);
    appendLog(QStringLiteral("Connecting ..."));
    SetFtpProperties();
    m_ftp->setTimeout(LOGIN_TIMEOUT_MS);
    m_session.transferType = 1;
    m_session.passive = m_passive->isChecked();
    const FtpError error = co_await m_ftp->Login(m_session.host, m_session.user, m_session.password);
    if (m_shuttingDown)
        co_return;
    if (error) {
        co_await showFtpError(error.description, error.number);
        if (m_shuttingDown)
            co_return;
        co_await m_ftp->Logoff();
        if (m_shuttingDown)
            co_return;
        SetFtpButtons(false);
        co_return;
    }
    // A start folder that cannot be entered gives way to the server's own.
    bool serverFolder = m_session.startDir.isEmpty();
    if (!serverFolder) {
        const FtpError entered = co_await m_ftp->setCurrentDirectory(m_session.startDir);
        serverFolder = entered.failed();
    }
    if (serverFolder)
        m_session.startDir = m_ftp->CurrentDirectory();
    if (m_shuttingDown)
        co_return;
    m_session.remoteDir = m_session.startDir;
    co_await DoRefresh();
    if (m_shuttingDown)
        co_return;
    SetFtpButtons(false);
    updateRemoteTip();
}

void FtpTab::logOff()
{
    if (m_ftp->State() != FtpControl::LoggedIn || refuseCommand())
        return;
    startRun(logOffRun());
}

Task<> FtpTab::logOffRun()
{
    Operation running(*this);
    co_await m_ftp->Logoff();
}

Task<bool> FtpTab::askCertificate(FtpCertificateQuestion q)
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

void FtpTab::ftpStateChanged()
{
    if (m_shuttingDown)
        return;
    switch (m_ftp->State()) {
    case FtpControl::LoggedIn:
        m_context.setCaption(PRODUCT + QStringLiteral(" (Connected to: ") + m_ftp->RemoteHost() + u')');
        appendLog(QStringLiteral("Connected to: ") + m_ftp->RemoteHost());
        break;
    case FtpControl::Closed:
        // Also when the server dropped the session: the caption no longer
        // names a host.
        m_context.setCaption(PRODUCT);
        m_remote->clear();
        appendLog(QStringLiteral("Connection Closed"));
        updateRemoteTip();
        break;
    default:
        break;
    }
}

void FtpTab::ftpOperationStatus(int operation, int status, const QString &reply, qint64 count)
{
    QString text = reply;
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    switch (status) {
    case FtpControl::StatusDone:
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
        if (operation >= FtpControl::OpRetrieve && operation <= 17)
            setProgress(count);
        else if (!text.isEmpty())
            appendLog(text);
        m_rateLabel->setText(FtpFormat::transferRate(
            count, m_transferClock.isValid() ? m_transferClock.elapsed() / 1000.0 : 0));
        m_sizeLabel->setText(FtpFormat::sizeLabel(m_progressBytes));
        break;
    default:
        break;
    }
}

void FtpTab::copyLog()
{
    WaitCursor cursor;
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(FtpFormat::logText(logLines()));
}

void FtpTab::timeoutEdited(const QString &text)
{
    if (text.isEmpty())
        return;
    const std::optional<int> seconds = FtpFormat::timeoutSeconds(text);
    if (!seconds) {
        m_context.services.dialogs.message(
            QStringLiteral("Invalid Timeout Value. \r\n\r\nEnter a value between 0 and 9999"), MsgButtons::Ok,
            MsgIcon::Exclamation);
        return;
    }
    m_session.timeout = *seconds;
}

void FtpTab::transferModeChosen(int index)
{
    m_session.transferType = index == 1 ? 0 : 1;
}

void FtpTab::pathTipsToggled()
{
    m_dirs->setToolTip(m_pathTips->isChecked() ? m_path : QString());
    updateRemoteTip();
}

void FtpTab::updateRemoteTip()
{
    const bool show = m_pathTips->isChecked() && m_ftp->State() == FtpControl::LoggedIn;
    m_remote->setToolTip(show ? m_ftp->CurrentDirectory() : QString());
}

// Transfers.

void FtpTab::startTransferDisplay(qint64 size)
{
    if (size > 0)
        m_progressMaximum = size;
    m_progressBytes = 0;
    // The bar counts in int; a file past 2 GB moves it in larger steps.
    const qint64 scale = m_progressMaximum / INT_MAX + 1;
    m_progress->setRange(0, int(qMax<qint64>(1, m_progressMaximum / scale)));
    m_progress->setValue(0);
    // The rate is measured on a monotonic clock, so a transfer across
    // midnight keeps its rate; the time of day is kept for the record.
    m_session.transferStartTime = QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
    m_transferClock.start();
    m_abort->setEnabled(true);
}

void FtpTab::setProgress(qint64 bytes)
{
    m_progressBytes = m_progressMaximum > 0 ? qMin(bytes, m_progressMaximum) : bytes;
    const qint64 scale = m_progressMaximum / INT_MAX + 1;
    m_progress->setValue(int(qMin<qint64>(m_progress->maximum(), m_progressBytes / scale)));
}

void FtpTab::endTransferDisplay()
{
    m_progress->setValue(0);
    m_progressBytes = 0;
    m_abort->setEnabled(false);
    m_rateLabel->clear();
    m_sizeLabel->clear();
    m_transferClock.invalidate();
}

QString FtpTab::localPathOf(const QString &name) const
{
    // A file whose name is not UTF-8 is opened through its handle.
    if (const auto raw = m_rawLocalNames.constFind(name); raw != m_rawLocalNames.cend())
        return QStringLiteral("/proc/self/fd/%1").arg(raw->fd);
    return m_path.endsWith(u'/') ? m_path + name : m_path + u'/' + name;
}

Task<bool> FtpTab::confirmReplace(QString localPath)
{
    const QFileInfo info(localPath);
    if (!info.exists() && !info.isSymLink())
        co_return true;
    DialogService &dialogs = m_context.services.dialogs;
    if (info.isDir()) {
        co_await dialogs.ask(localPath + QStringLiteral(" is a folder; the file was not downloaded."), MsgButtons::Ok,
                             MsgIcon::Exclamation, FTP_TITLE);
        co_return false;
    }
    const MsgAnswer answer = co_await dialogs.ask(QStringLiteral("The file ") + localPath
                                                      + QStringLiteral(" already exists. Do you wish to replace it?"),
                                                  MsgButtons::YesNo, MsgIcon::Question, FTP_TITLE);
    co_return answer == MsgAnswer::Yes && !m_shuttingDown;
}

Task<FtpError> FtpTab::DoStore(bool refreshAfter)
{
    WaitCursor cursor;
    m_session.transferRemotePath = FtpFormat::remotePath(m_ftp->CurrentDirectory(), m_session.storeRemoteName);
    m_session.transferLocalPath = m_session.storeLocalPath;
    const QFileInfo info(m_session.transferLocalPath);
    FtpError error;
    if (!info.isFile()) {
        error = {FtpControl::ErrLocalFile,
                 QStringLiteral("The file ") + m_session.transferLocalPath + QStringLiteral(" cannot be uploaded: it no longer exists.")};
        appendLog(error.description);
    } else {
        m_session.storeSize = info.size();
        m_ftp->setStoreMode(0);
        startTransferDisplay(m_session.storeSize);
        m_ftp->setTransferType(m_session.transferType);
        SetFtpButtons(true);
        SetFtpProperties();
        error = co_await m_ftp->Store(m_session.transferRemotePath, m_session.transferLocalPath);
        if (m_shuttingDown)
            co_return error;
        if (error) {
            appendLog(error.description);
            if (error.number == FtpControl::ErrNotConnected) {
                DialogService &dialogs = m_context.services.dialogs;
                co_await dialogs.ask(QStringLiteral("You are not currently logged into a server! "
                                                    "Please connect using the 'Log in' button."),
                                     MsgButtons::Ok, MsgIcon::Information);
                if (m_shuttingDown)
                    co_return error;
            }
        }
    }
    if (refreshAfter)
        co_await DoRefresh();
    if (m_shuttingDown)
        co_return error;
    endTransferDisplay();
    SetFtpButtons(false);
    co_return error;
}

Task<FtpError> FtpTab::DoRetrieve(int row)
{
    const RemoteEntry entry = m_remote->entry(row);
    if (!FtpListingParser::isSafeLocalName(entry.name)) {
        const FtpError error{FtpControl::ErrBadName, QStringLiteral("The remote name \"") + entry.name
                                                         + QStringLiteral("\" cannot be a local file name; it was not downloaded.")};
        appendLog(error.description);
        co_return error;
    }
    m_session.transferRemotePath = entry.name;
    m_session.retrieveSize = entry.size.toLongLong();
    m_session.transferLocalPath = localPathOf(entry.name);
    const bool replace = co_await confirmReplace(m_session.transferLocalPath);
    if (!replace || m_shuttingDown)
        co_return FtpError{FtpControl::ErrAborted, QString()};
    startTransferDisplay(m_session.retrieveSize);
    m_ftp->setTransferType(m_session.transferType);
    SetFtpButtons(true);
    SetFtpProperties();
    const FtpError error = co_await m_ftp->Retrieve(m_session.transferRemotePath, m_session.transferLocalPath);
    if (m_shuttingDown)
        co_return error;
    if (error)
        appendLog(error.description);
    else
        refreshLocalFiles();
    endTransferDisplay();
    SetFtpButtons(false);
    co_return error;
}

Task<> FtpTab::uploadSelectedFiles()
{
    const QStringList names = m_files->selectedNames();
    if (names.isEmpty() || refuseWhileBusy())
        co_return;
    Operation running(*this);
    for (const QString &name : names) {
        m_session.storeRemoteName = name;
        m_session.storeLocalPath = localPathOf(name);
        const FtpError error = co_await DoStore();
        // An aborted upload stops the ones after it too.
        if (m_shuttingDown || error.number == FtpControl::ErrAborted)
            break;
    }
}

void FtpTab::downloadSelected()
{
    const int row = m_remote->selectedRow();
    if (m_ftp->State() != FtpControl::LoggedIn || m_ftp->Busy() || operationRunning() || zipRunning() || row < 0)
        return;
    startRun(downloadRun(row));
}

Task<> FtpTab::downloadRun(int row)
{
    Operation running(*this);
    WaitCursor cursor;
    if (FtpFormat::isFileKind(m_remote->entry(row).kind))
        co_await DoRetrieve(row);
}

void FtpTab::abortTransfer()
{
    if (m_abortQuestion.isStarted() && !m_abortQuestion.isDone())
        return;
    m_abortQuestion = askAbort();
    m_abortQuestion.start();
}

// Asked while the transfer goes on; it may have ended by the answer, and
// then there is nothing left to abort.
Task<> FtpTab::askAbort()
{
    DialogService &dialogs = m_context.services.dialogs;
    const MsgAnswer answer = co_await dialogs.ask(QStringLiteral("Are you sure you wish to abort this transfer?"),
                                                  MsgButtons::YesNo, MsgIcon::Question, FTP_TITLE);
    if (answer != MsgAnswer::Yes || m_shuttingDown)
        co_return;
    m_ftp->Abort();
    m_rateLabel->clear();
    m_sizeLabel->clear();
    m_progress->setValue(0);
}

FtpBatchWindow::Uploader FtpTab::batchUploader()
{
    FtpBatchWindow::Uploader uploader;
    uploader.loggedIn = [this] { return m_ftp->State() == FtpControl::LoggedIn; };
    uploader.refuse = [this] { return refuseCommand(); };
    uploader.running = [this](bool on) { m_operations += on ? 1 : -1; };
    uploader.store = [this](const QString &localPath, const QString &remoteName) {
        return batchStore(localPath, remoteName);
    };
    uploader.refresh = [this] { return batchRefresh(); };
    return uploader;
}

Task<FtpBatchWindow::StoreResult> FtpTab::batchStore(QString localPath, QString remoteName)
{
    m_session.storeLocalPath = localPath;
    m_session.storeRemoteName = remoteName;
    const FtpError error = co_await DoStore(false);
    if (m_shuttingDown)
        co_return FtpBatchWindow::StoreResult::Closing;
    if (error.number == FtpControl::ErrAborted)
        co_return FtpBatchWindow::StoreResult::Aborted;
    co_return error ? FtpBatchWindow::StoreResult::Failed : FtpBatchWindow::StoreResult::Stored;
}

Task<> FtpTab::batchRefresh()
{
    if (!m_shuttingDown)
        co_await DoRefresh();
}

void FtpTab::openBatchWindow()
{
    // Modal over the main window, and opened without a loop of its own:
    // an upload from it runs while the rest of the program goes on.
    auto *window = new FtpBatchWindow(m_context, m_batchFiles, this->window());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setUploader(batchUploader());
    m_batchWindow = window;
    window->open();
}
