#include "updater/updatewindow.h"

#include "platform/animationwidget.h"
#include "platform/httpcontrol.h"
#include "platform/apppaths.h"
#include "platform/dialogservice.h"
#include "platform/waitcursor.h"
#include "updater/updaterun.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

// Twips at the classic 96 dots per inch.
constexpr int px(int twips)
{
    return twips / 15;
}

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
    setFixedSize(px(4485), px(1230));

    m_animation = new AnimationWidget(this);
    m_animation->setObjectName(QStringLiteral("Animation1"));
    m_animation->setGeometry(px(240), 0, px(3375), px(735));

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setGeometry(px(15), px(840), px(3000), px(375));

    m_status = new QLabel(QStringLiteral("Please press Start..."), frame);
    m_status->setObjectName(QStringLiteral("Label1"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setGeometry(px(120), px(60), px(2655), px(255));

    m_startButton = new QPushButton(QStringLiteral("Start"), this);
    m_startButton->setObjectName(QStringLiteral("Command1"));
    m_startButton->setGeometry(px(3120), px(840), px(1335), px(375));

    connect(m_run, &UpdateRun::statusChanged, m_status, &QLabel::setText);
    connect(m_startButton, &QPushButton::clicked, this, &UpdateWindow::start);
}

void UpdateWindow::start()
{
    if (!m_startButton->isEnabled())
        return;
    m_startButton->setEnabled(false);
    // The clip only shows that the run is busy; without it the update
    // still runs.
    if (m_animation->Open(m_paths.resourceFile(QStringLiteral("filecopy.avi"))))
        m_animation->Play();
    m_status->setText(QStringLiteral("Idle"));
    setWindowTitle(QStringLiteral("Updating"));

    UpdateRun::Outcome outcome;
    {
        WaitCursor wait;
        outcome = m_run->run();
    }
    switch (outcome) {
    case UpdateRun::Outcome::Completed:
        m_dialogs.message(QStringLiteral("The update process is complete."), MsgButtons::Ok, MsgIcon::Information,
                          UpdateRun::title());
        Q_EMIT finished();
        break;
    case UpdateRun::Outcome::ConnectionFailed:
        // The user may reconnect and try again: the whole run starts over.
        m_startButton->setEnabled(true);
        break;
    case UpdateRun::Outcome::Failed:
        break;
    }
}

void UpdateWindow::closeEvent(QCloseEvent *event)
{
    // A download under way ends with the window.
    if (m_run->http().busy())
        m_run->http().setAction(HttpControl::ActionCancel);
    event->accept();
}
