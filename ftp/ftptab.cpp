/*
 * Wires one FTP session to a remote and a local file pane, the command buttons and an options
 * page, and lends that session to the archive commands and the batch upload window. Log in, Log
 * off and Refresh first ask the session whether a command may start; the session answers through
 * signals that fill the log, disable the buttons, change the cursor and set the caption. Time-out,
 * PASV and transfer mode go into the session's settings as the user changes them. Construction and
 * destruction keep a fixed order, because these parts are handed references to one another.
 */
#include "ftp/ftptab.h"

#include "frame/iconlist16.h"
#include "frame/picturebutton.h"
#include "frame/toolcontext.h"
#include "ftp/ftpformat.h"
#include "ftp/ftpprofiles.h"
#include "ftp/ftpserverdialog.h"
#include "ftp/ftpsession.h"
#include "ftp/localfilelist.h"
#include "ftp/localpane.h"
#include "ftp/remotelistview.h"
#include "ftp/remotepane.h"
#include "ftp/zipbutton.h"
#include "ftp/zipcommands.h"
#include "platform/apppaths.h"
#include "platform/ftpcontrol.h"
#include "platform/keyringpasswordstore.h"
#include "platform/waitcursor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString PRODUCT = QStringLiteral("Tarnwick");

// The splitter between the panes, in pixels of 15 twips: its bar's left
// edge stays from 7140 to 8500 twips from the tab's left edge, and the
// local pane starts 120 after the bar's left edge.
constexpr int TWIPS_PER_PIXEL = 15;
// Integer division drops the remainder: 7140 / 15 is 476 and 8500 / 15 is 566, so the bar can
// travel 90 pixels.
constexpr int SPLITTER_MIN = 7140 / TWIPS_PER_PIXEL;
constexpr int SPLITTER_MAX = 8500 / TWIPS_PER_PIXEL;
constexpr int PANE_GAP = 120 / TWIPS_PER_PIXEL;

// An archive goes up and comes down byte for byte, whatever transfer mode
// the user chose for pages: ASCII mode would rewrite its line ends.
class BinaryTransfer final
{
public:
    // The chosen mode is saved in the initialiser list, before the body overwrites it. The
    // settings are held by reference and must outlive this object.
    explicit BinaryTransfer(FtpSessionState &settings) : m_settings(settings), m_saved(settings.transferType)
    {
        // 1 is the value transferModeChosen stores for Binary; it stores 0 for ASCII.
        m_settings.transferType = 1;
    }
    // In a coroutine this object lives in the frame, so the mode stays binary across each co_await
    // and is put back when the coroutine ends, with or without an error. With ASCII chosen the
    // value goes 0, 1, 0.
    ~BinaryTransfer() { m_settings.transferType = m_saved; }
    // A copy would put the saved mode back a second time, possibly in the middle of a transfer.
    Q_DISABLE_COPY_MOVE(BinaryTransfer)

private:
    FtpSessionState &m_settings;
    int m_saved;
};

} // namespace

// The compress and extract commands see the tab through this.
class FtpTab::ZipHost final : public ZipCommandHost
{
public:
    // Keeps just the tab, because the panes do not exist yet when the host is built; each call
    // below looks them up afresh and so needs buildControls to have run.
    explicit ZipHost(FtpTab &tab) : m_tab(tab) {}

    bool loggedIn() const override { return m_tab.m_session->loggedIn(); }
    bool refuseWhileBusy() override { return m_tab.m_session->refuseWhileBusy(); }
    bool remoteDragActive() const override { return m_tab.m_remotePane->dragActive(); }
    QString localFolder() const override { return m_tab.m_localPane->folder(); }
    QStringList selectedLocalFiles() const override { return m_tab.m_localPane->files()->selectedNames(); }
    void selectLocalFiles(const QStringList &names) override { m_tab.m_localPane->selectOnly(names); }
    void refreshLocalFiles() override { m_tab.m_localPane->refresh(); }
    QList<int> selectedRemoteRows() const override
    {
        // The list reports a single row, negative when nothing is selected, so the caller gets at
        // most one: row 4 becomes {4}, row -1 an empty list.
        const int row = m_tab.m_remotePane->list()->selectedRow();
        return row < 0 ? QList<int>() : QList<int>{row};
    }
    QString remoteName(int row) const override { return m_tab.m_remotePane->list()->entry(row).name; }
    Task<bool> retrieve(int row) override
    {
        // Copied, so that name and kind stay valid while the transfer is suspended, whatever
        // happens to the list meanwhile.
        const RemoteEntry entry = m_tab.m_remotePane->list()->entry(row);
        // Folders and links are not downloaded: there is no archive then.
        if (!FtpFormat::isFileKind(entry.kind))
            co_return false;
        const BinaryTransfer binary(m_tab.m_session->settings());
        const FtpError error = co_await m_tab.m_session->DoRetrieve(entry, m_tab.m_localPane->pathOf(entry.name));
        // An FtpError tests true when something failed, hence the negation.
        co_return !error;
    }
    Task<> uploadSelected() override
    {
        const BinaryTransfer binary(m_tab.m_session->settings());
        co_await m_tab.m_session->uploadFiles(m_tab.m_localPane->selectedForUpload());
    }
    void repaintWindow() override
    {
        // repaint() draws at once, whereas update() would wait for the event loop.
        if (QWidget *window = m_tab.window())
            window->repaint();
    }

private:
    FtpTab &m_tab;
};

// Order matters here: the host comes before the commands that refer to it, the commands before
// buildControls, which hands them to the compress button, and the widgets before the connections
// made on them.
FtpTab::FtpTab(ToolContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_session(new FtpSession(context, this))
    , m_ownPasswords(std::make_unique<KeyringPasswordStore>())
    , m_passwords(m_ownPasswords.get())
{
    setObjectName(QStringLiteral("FtpTab"));
    m_zipHost = std::make_unique<ZipHost>(*this);
    m_zipCommands = new ZipCommands(*m_zipHost, m_context.services.dialogs, &m_context.shutdown, this);
    // The session must also count a running compress or extract as an operation. The null test
    // covers the time in the destructor when the commands are already gone but the session still
    // lives.
    m_session->setOtherRunCheck([this] { return m_zipCommands && m_zipCommands->isRunning(); });
    buildControls();
    connectSession();

    connect(m_logIn, &QPushButton::clicked, this, &FtpTab::logIn);
    connect(m_logOff, &QPushButton::clicked, this, &FtpTab::logOff);
    connect(m_copyLog, &QToolButton::clicked, this, &FtpTab::copyLog);
    connect(m_makeDir, &QPushButton::clicked, m_remotePane, &RemotePane::createFolder);
    connect(m_delete, &QPushButton::clicked, m_remotePane, &RemotePane::deleteSelected);
    connect(m_rename, &QPushButton::clicked, m_remotePane, &RemotePane::renameSelected);
    connect(m_execute, &QPushButton::clicked, m_remotePane, &RemotePane::executeSelected);
    connect(m_refresh, &QPushButton::clicked, this, &FtpTab::refresh);
    connect(m_timeout, &QLineEdit::textEdited, this, &FtpTab::timeoutEdited);
    // Connected after buildControls ticked the box, so that first tick does not reach the
    // settings; logIn reads the box itself.
    connect(m_passive, &QCheckBox::toggled, this, [this](bool on) { m_session->settings().passive = on; });
    connect(m_transferMode, &QButtonGroup::idClicked, this, &FtpTab::transferModeChosen);
    connect(m_pathTips, &QCheckBox::toggled, this, &FtpTab::pathTipsToggled);

    connect(m_remotePane, &RemotePane::uploadRequested, this, &FtpTab::uploadCommand);
    // An upload asked for from the local pane is not a drop, so it passes false; the remote pane's
    // signal brings its own flag.
    connect(m_localPane, &LocalPane::uploadRequested, this, [this] { uploadCommand(false); });
    connect(m_localPane, &LocalPane::downloadRequested, m_remotePane, &RemotePane::downloadSelected);
    connect(m_localPane, &LocalPane::batchAddRequested, this, [this](const QStringList &paths) {
        for (const QString &path : paths)
            m_batchFiles.append(path);
    });
    connect(m_localPane, &LocalPane::batchWindowRequested, this, &FtpTab::openBatchWindow);

    // Closing the program aborts the running operation; the close waits
    // until it has ended.
    m_context.shutdown.join(this, [this] { shutdown(); }, [this] { return m_session->busy(); });
}

// Deleted by hand, since the base class would destroy these children after the tab's own members,
// among them the host that the archive commands refer to.
FtpTab::~FtpTab()
{
    // The runs that use the tab end before it goes: the batch window's, the
    // compress command's, the session's; then the panes that show them.
    delete m_batchWindow;
    delete m_zipCommands;
    // Cleared at once, because the check given to the session in the constructor reads this
    // pointer and the session is still to be shut down.
    m_zipCommands = nullptr;
    m_session->shutdown();
    // The remote pane was built with a reference to the local pane, so it goes first.
    delete m_remotePane;
    delete m_localPane;
}

// Defined here because the header just forward-declares the session and cannot call into it.
FtpControl &FtpTab::ftpControl()
{
    return m_session->control();
}

// Needs the log and the local pane to exist, so it runs after buildControls.
void FtpTab::connectSession()
{
    FtpSession *session = m_session;
    connect(session, &FtpSession::logAppended, this, &FtpTab::appendLog);
    connect(session, &FtpSession::logCleared, m_log, &QListWidget::clear);
    connect(session, &FtpSession::buttonsBusy, this, &FtpTab::setButtonsBusy);
    // Override cursors form a stack in Qt: each true has to be followed by one false, or the wait
    // cursor stays on for the whole application.
    connect(session, &FtpSession::waiting, this, [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    connect(session, &FtpSession::connectionChanged, this, &FtpTab::connectionChanged);
    // A finished download puts a new file in the local folder, which the list shows after a
    // refresh.
    connect(session, &FtpSession::downloaded, m_localPane, &LocalPane::refresh);
}

void FtpTab::buildControls()
{
    const QList<QIcon> icons = IconList16::create();
    // Icon numbers count from 1, the list from 0: number 1 takes icons[0]. A number outside the
    // list gives an empty icon instead of an index out of range.
    const auto icon = [&icons](int number) { return number >= 1 && number <= icons.size() ? icons[number - 1] : QIcon(); };
    const auto button = [](QWidget *parent, const char *name, const QString &caption, const QString &tip) {
        auto *b = new QPushButton(caption, parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        // Inside a dialog an auto-default button would be pressed by Enter typed in another field.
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
    // Leaving the box empty can be noticed on loss of focus alone, as textEdited lets an empty
    // text pass; eventFilter does that part.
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
    // The loop index becomes the button's id in the group, and idClicked hands it to
    // transferModeChosen, so the order of the captions and that mapping must change together.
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

    m_localPane = new LocalPane(m_context, this);
    m_localPane->addButton(new ZipButton(*m_zipCommands, m_localPane));
    // The commands get the choice dialog as a callback, and window() is looked up at the time of
    // the call, when the tab may have been placed in another window.
    m_zipCommands->askChoice = [this] { return ZipButton::showForm3(window()); };
    m_remotePane = new RemotePane(m_context, *m_session, *m_localPane, this);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Picture5"));
    // Without this the user could drag a pane down to nothing, past its minimum width.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(m_remotePane);
    m_splitter->addWidget(m_localPane);
    // Extra width is shared 3 to 2 between the remote and the local pane, until the remote pane
    // meets its maximum.
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);
    m_splitter->setHandleWidth(PANE_GAP);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_subTabs);
    layout->addWidget(m_splitter, 1);
    // The bar's range, measured from the tab's left edge: the splitter
    // starts at the layout's margin, the bar at the remote pane's width.
    const int splitterLeft = layout->contentsMargins().left();
    // With a left margin of 11, for example, the remote pane may be 465 to 555 pixels wide, which
    // puts the bar 476 to 566 pixels from the tab's edge.
    m_remotePane->setMinimumWidth(SPLITTER_MIN - splitterLeft);
    m_remotePane->setMaximumWidth(SPLITTER_MAX - splitterLeft);
}

// Warns when the user leaves the time-out box empty, then brings the focus back. The event itself
// is passed on, so the box still handles its loss of focus.
bool FtpTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_timeout && event->type() == QEvent::FocusOut && m_timeout->text().isEmpty()
        && !m_timeoutWarning) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Switching to another window or opening a popup menu is not leaving the field, so neither
        // brings up the warning.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // The message takes the focus itself and can cause another FocusOut while it is open;
            // the flag keeps that from raising a second message.
            m_timeoutWarning = true;
            m_context.services.dialogs.message(
                QStringLiteral("Invalid Timeout Value. \r\n\r\nEnter a value between 0 and 9999"), MsgButtons::Ok,
                MsgIcon::Exclamation);
            m_timeoutWarning = false;
            // Deferred to the event loop, since the focus change is still being carried out here.
            // Naming the box as context drops the call if the box is destroyed first.
            QTimer::singleShot(0, m_timeout, [box = m_timeout] { box->setFocus(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FtpTab::shutdown()
{
    // The pointer is a QPointer and turns null once the window has deleted itself, so a window
    // closed earlier is skipped.
    if (m_batchWindow)
        m_batchWindow->close();
    m_session->shutdown();
}

QString FtpTab::selectedDriveFolder() const
{
    return m_localPane->selectedDriveFolder();
}

QString FtpTab::dirPath() const
{
    return m_localPane->folder();
}

void FtpTab::setDirPath(const QString &path)
{
    m_localPane->setFolder(path);
}

// Returns copies in the order shown, oldest line first, which is also the order copyLog puts on
// the clipboard.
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
    // The row just added is count - 1; making it current moves the highlight along with the newest
    // line.
    m_log->setCurrentRow(m_log->count() - 1);
    m_log->scrollToBottom();
}

// Covers the buttons that act on the server, Log off included. The copy button and the options
// stay usable during an operation.
void FtpTab::setButtonsBusy(bool busy)
{
    for (QPushButton *b : {m_logIn, m_logOff, m_makeDir, m_delete, m_rename, m_refresh, m_execute})
        b->setEnabled(!busy);
}

// Lets the user edit the server settings in a modal dialog, then logs in with them.
void FtpTab::logIn()
{
    if (m_session->refuseCommand())
        return;
    {
        // Profiles and dialog live in this inner block, so both are gone before the log-in starts.
        // The password store is read here, so one set with setPasswordStore counts from the next
        // log-in on.
        FtpProfiles profiles(m_context.services.paths.resourceFile(QStringLiteral("trk-ftp.dat")), *m_passwords);
        FtpServerDialog dialog(m_context, profiles, m_session->settings(), window());
        dialog.exec();
    }
    // exec() runs an event loop of its own, during which the program may have begun to close or
    // another command may have started, so the earlier check no longer holds.
    if (m_session->shuttingDown() || m_session->refuseCommand())
        return;
    // Whichever way the dialog closed, the log-in goes on with the settings
    // as they now stand.
    m_session->logIn(m_passive->isChecked());
}

void FtpTab::logOff()
{
    // Without a log-in the click is ignored quietly, as refuseCommand is then not reached.
    if (!m_session->loggedIn() || m_session->refuseCommand())
        return;
    m_session->logOff();
}

void FtpTab::refresh()
{
    if (m_session->refuseCommand())
        return;
    m_session->refresh();
}

// Shared by drops and by the upload commands of both panes.
void FtpTab::uploadCommand(bool dropped)
{
    if (dropped)
        m_localPane->hideRecycle();
    const QList<FtpSession::LocalFile> files = m_localPane->selectedForUpload();
    // An empty selection skips the busy check and goes on to upload() with an empty list.
    if (!files.isEmpty() && m_session->refuseCommand())
        return;
    m_session->upload(files);
}

void FtpTab::connectionChanged(int state)
{
    // While closing, the caption is left as it is.
    if (m_session->shuttingDown())
        return;
    // Also when the server dropped the session: the caption no longer
    // names a host.
    if (state == FtpControl::LoggedIn)
        m_context.setCaption(PRODUCT + QStringLiteral(" (Connected to: ") + m_session->control().RemoteHost() + u')');
    else
        m_context.setCaption(PRODUCT);
}

void FtpTab::copyLog()
{
    WaitCursor cursor;
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(FtpFormat::logText(logLines()));
}

// Runs on each keystroke, so an empty box is accepted as a stage of typing a new number;
// eventFilter deals with one that is left empty.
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
    // Reached with a valid number alone. After a refused text the settings keep the last good
    // value, even though the box still shows the bad one.
    m_session->settings().timeout = *seconds;
}

// Button ids and stored values differ: id 1 (ASCII) gives 0, while ids 0 (Default) and 2 (Binary)
// both give 1.
void FtpTab::transferModeChosen(int index)
{
    m_session->settings().transferType = index == 1 ? 0 : 1;
}

void FtpTab::pathTipsToggled()
{
    m_localPane->setPathTips(m_pathTips->isChecked());
    m_remotePane->setPathTips(m_pathTips->isChecked());
}

// Each callback captures the tab, so the window holding them must not outlive it; the destructor
// deletes that window first.
FtpBatchWindow::Uploader FtpTab::batchUploader()
{
    FtpBatchWindow::Uploader uploader;
    uploader.loggedIn = [this] { return m_session->loggedIn(); };
    uploader.refuse = [this] { return m_session->refuseCommand(); };
    uploader.running = [this](bool on) { m_session->setRunning(on); };
    uploader.store = [this](const QString &localPath, const QString &remoteName) {
        return batchStore(localPath, remoteName);
    };
    uploader.refresh = [this] { return batchRefresh(); };
    return uploader;
}

// The strings are taken by value because a coroutine may resume after the caller's own strings are
// gone.
Task<FtpBatchWindow::StoreResult> FtpTab::batchStore(QString localPath, QString remoteName)
{
    const FtpError error = co_await m_session->DoStore(localPath, remoteName, false);
    // Tested before the error, since closing the program aborts the transfer too and would
    // otherwise be reported as Aborted.
    if (m_session->shuttingDown())
        co_return FtpBatchWindow::StoreResult::Closing;
    if (error.number == FtpControl::ErrAborted)
        co_return FtpBatchWindow::StoreResult::Aborted;
    co_return error ? FtpBatchWindow::StoreResult::Failed : FtpBatchWindow::StoreResult::Stored;
}

Task<> FtpTab::batchRefresh()
{
    if (!m_session->shuttingDown())
        co_await m_session->DoRefresh();
}

void FtpTab::openBatchWindow()
{
    // Modal over the main window, and opened without a loop of its own:
    // an upload from it runs while the rest of the program goes on.
    auto *window = new FtpBatchWindow(m_context, m_batchFiles, this->window());
    // The window frees itself on closing, and the QPointer set below then becomes null, which
    // shutdown and the destructor rely on.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setUploader(batchUploader());
    m_batchWindow = window;
    window->open();
}
