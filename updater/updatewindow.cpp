#include "updater/updatewindow.h"

#include "platform/animationwidget.h"
#include "platform/httpcontrol.h"
#include "platform/apppaths.h"
#include "platform/dialogservice.h"
#include "updater/updaterun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

// The step texts the status line shows; the window is made wide enough for
// the longest of them in the font it gets.
const char *const STATUS_TEXTS[] = {"Please press Start...", "Checking Knowledge Base Data",
                                    "Checking Search Engine Data", "Checking current version Data"};

} // namespace

UpdateWindow::UpdateWindow(const AppPaths &paths, const Endpoints &endpoints, DialogService &dialogs,
                           QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
    , m_paths(paths)
    , m_dialogs(dialogs)
    , m_run(new UpdateRun(paths, endpoints, dialogs, this))
{
    setObjectName(QStringLiteral("form2"));
    setWindowTitle(UpdateRun::title());

    // The layout is given in twips for a small system font at 96 dots per
    // inch; a desktop's larger font would clip the status texts in it, so
    // the whole window grows by the share the longest text needs.
    int longest = 0;
    for (const char *text : STATUS_TEXTS)
        longest = qMax(longest, fontMetrics().horizontalAdvance(QString::fromLatin1(text)));
    const double scale = qMax(1.0, double(longest + 8) / (2655 / 15));
    const auto px = [scale](int twips) { return int(twips / 15 * scale + 0.5); };
    setFixedSize(px(4485), px(1230));

    m_animation = new AnimationWidget(this);
    m_animation->setObjectName(QStringLiteral("Animation1"));
    m_animation->setGeometry(px(240), 0, px(3375), px(735));

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setGeometry(px(15), px(840), px(3000), px(375));

    m_status = new QLabel(idleStatus(), frame);
    m_status->setObjectName(QStringLiteral("Label1"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setGeometry(px(120), px(60), px(2655), px(255));

    m_startButton = new QPushButton(QStringLiteral("Start"), this);
    m_startButton->setObjectName(QStringLiteral("Command1"));
    m_startButton->setGeometry(px(3120), px(840), px(1335), px(375));

    connect(m_run, &UpdateRun::statusChanged, m_status, &QLabel::setText);
    connect(m_startButton, &QPushButton::clicked, this, &UpdateWindow::start);
    connect(m_run, &UpdateRun::finished, this, &UpdateWindow::runFinished);
}

UpdateWindow::~UpdateWindow()
{
    // A run still under way ends with the window (its download cancelled,
    // its box closed); the hourglass it showed goes with it.
    if (m_running)
        QApplication::restoreOverrideCursor();
}

void UpdateWindow::start()
{
    if (!m_startButton->isEnabled() || m_running || m_closing)
        return;
    m_running = true;
    m_startButton->setEnabled(false);
    // The clip only shows that the run is busy; without it the update
    // still runs.
    if (m_animation->Open(m_paths.resourceFile(QStringLiteral("filecopy.avi"))))
        m_animation->Play();
    m_status->setText(QStringLiteral("Idle"));
    setWindowTitle(QStringLiteral("Updating"));

    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_run->start();
}

void UpdateWindow::runFinished(UpdateRun::Outcome outcome)
{
    QApplication::restoreOverrideCursor();
    m_running = false;
    if (m_closing) {
        Q_EMIT finished();
        return;
    }
    switch (outcome) {
    case UpdateRun::Outcome::Completed:
        m_closingBox = tellComplete();
        m_closingBox.start([this] { Q_EMIT finished(); });
        break;
    case UpdateRun::Outcome::ConnectionFailed:
    case UpdateRun::Outcome::Failed:
    case UpdateRun::Outcome::Stopped:
        // The user has been told what went wrong and may try again: the
        // whole run starts over, and a window that still said "Updating"
        // with its clip playing beside an enabled Start would look busy.
        becomeIdle();
        break;
    }
}

Task<> UpdateWindow::tellComplete()
{
    co_await m_dialogs.ask(QStringLiteral("The update process is complete."), MsgButtons::Ok, MsgIcon::Information,
                           UpdateRun::title());
}

void UpdateWindow::becomeIdle()
{
    m_animation->Stop();
    m_animation->Close();
    m_status->setText(idleStatus());
    setWindowTitle(UpdateRun::title());
    m_startButton->setEnabled(true);
}

void UpdateWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_closing)
        return;
    m_closing = true;
    // A run under way is stopped, quietly, and ends the program with its
    // finished(); an open completion box goes unanswered.
    if (m_running) {
        m_run->stop();
        return;
    }
    if (m_closingBox.isStarted() && !m_closingBox.isDone())
        m_closingBox.reset();
    Q_EMIT finished();
}
