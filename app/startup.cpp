#include "app/startup.h"

#include "app/mainwindow.h"
#include "platform/apppaths.h"
#include "platform/appsettings.h"
#include "platform/dialogservice.h"
#include "platform/registry.h"
#include "platform/services.h"

#include <QCoreApplication>

namespace {

const QString PROGRAM_TITLE = QStringLiteral("Tarnwick");
const QString EMAIL_VALUE = QStringLiteral("email");

} // namespace

Startup::Startup(Services &services)
    : m_services(services)
    , m_endProgram([] { QCoreApplication::exit(0); })
{
}

Startup::~Startup()
{
    // The splash deletes itself when it closes; one still open goes first,
    // before the main window it refers to.
    delete m_splash.data();
}

bool Startup::isValidEmail(const QString &text)
{
    return text.contains(u'.') && text.contains(u'@');
}

bool Startup::askForEmail()
{
    if (!m_services.registry.setting(EMAIL_VALUE).isEmpty())
        return true;
    DialogService &dialogs = m_services.dialogs;
    for (;;) {
        const QString answer = dialogs
                                   .inputBox(QStringLiteral("Many features of Tarnwick require your email address. To "
                                                            "continue, please enter your email below."),
                                             PROGRAM_TITLE)
                                   .value_or(QString());
        if (answer.isEmpty()) {
            if (dialogs.message(QStringLiteral("You cannot proceed without first entering your email address. Do you "
                                               "wish to try again?"),
                                MsgButtons::YesNo, MsgIcon::Question, PROGRAM_TITLE)
                == MsgAnswer::Yes)
                continue;
            return false;
        }
        if (!isValidEmail(answer)) {
            if (dialogs.message(QStringLiteral("This email does not appear to be correct. Do you wish to try again?"),
                                MsgButtons::YesNo, MsgIcon::Question, PROGRAM_TITLE)
                == MsgAnswer::Yes)
                continue;
            return false;
        }
        // An address that cannot be stored is asked for again at the next
        // start; this run goes on with it all the same.
        m_services.registry.saveSetting(EMAIL_VALUE, answer);
        return true;
    }
}

MainWindow *Startup::loadMainWindow()
{
    m_main = std::make_unique<MainWindow>(m_services);
    m_main->setEndProgram(m_endProgram);
    if (m_created)
        m_created(*m_main);
    m_main->load();
    return m_main.get();
}

void Startup::reportUnwritableFolder()
{
    QString why;
    const QString folder = m_services.paths.unwritableFolder(&why);
    if (folder.isEmpty())
        return;
    m_services.dialogs.message(QStringLiteral("Tarnwick cannot save anything in the folder %1: %2\n\nYour settings, "
                                              "word lists and reports will not be kept until that folder can be "
                                              "written to.")
                                   .arg(folder, why),
                               MsgButtons::Ok, MsgIcon::Exclamation);
}

void Startup::reportUnreadableSettings()
{
    // A settings file that is not read is kept as it is (its values may be
    // wanted back); the user is told which file it is, once per start, or
    // they would be asked for their address at every start without a word.
    for (const QString &why : {m_services.registry.loadError(), m_services.appSettings.loadError()}) {
        if (why.isEmpty())
            continue;
        m_services.dialogs.message(why + QStringLiteral("\n\nThe file was left as it is. Settings made now are not "
                                                       "kept until it is repaired, or moved away so that Tarnwick "
                                                       "can make a new one."),
                                   MsgButtons::Ok, MsgIcon::Exclamation);
    }
}

bool Startup::Main()
{
    reportUnwritableFolder();
    reportUnreadableSettings();
    if (!askForEmail())
        return false;
    m_splash = new SplashWindow(m_services, [this] { return loadMainWindow(); }, m_timings);
    m_splash->setAttribute(Qt::WA_DeleteOnClose);
    m_splash->setEndProgram(m_endProgram);
    m_splash->load();
    m_splash->show();
    return true;
}
