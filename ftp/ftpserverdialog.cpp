/*
 * Fills the log-in form from the stored profiles, writes the form back as a profile, and on OK
 * copies host, start folder, user and password into the session state. fillFrom() and fields()
 * carry the values between an FtpProfile and the controls. Steps that may wait for the keyring are
 * coroutines given to startWork(), which keeps one at a time in m_work. Closing takes the same
 * road: while work runs, accept() and done() only note the result in m_closeAfterWork, workEnded()
 * replays it, and closeWith() does the closing.
 */
#include "ftp/ftpserverdialog.h"

#include "frame/toolcontext.h"
#include "ftp/ftpprofiles.h"
#include "ftp/ftpsessionstate.h"
#include "platform/appsettings.h"
#include "platform/dialogservice.h"
#include "platform/endpoints.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString APPLICATION = QStringLiteral("Tarnwick");
const QString SECTION = QStringLiteral("Settings");

} // namespace

FtpServerDialog::FtpServerDialog(ToolContext &context, FtpProfiles &profiles, FtpSessionState &session,
                                 QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_profiles(profiles)
    , m_session(session)
{
    setObjectName(QStringLiteral("ftpserver"));
    setWindowTitle(QStringLiteral("FTP Server Details"));

    const auto line = [this](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    m_profile = new QComboBox(this);
    m_profile->setObjectName(QStringLiteral("Combo1"));
    m_profile->setEditable(true);
    // Enter in the box does not add the typed name to the list; a new name gets there when
    // readProfiles() fills the list again after a save.
    m_profile->setInsertPolicy(QComboBox::NoInsert);
    m_host = line("Text1");
    m_user = line("Text2");
    m_password = line("Text3");
    m_password->setEchoMode(QLineEdit::Password);
    m_savePassword = new QCheckBox(QStringLiteral("Save Password"), this);
    m_savePassword->setObjectName(QStringLiteral("Check2"));
    m_anonymous = new QCheckBox(QStringLiteral("or use Anonymous Login"), this);
    m_anonymous->setObjectName(QStringLiteral("Check1"));
    m_initRemote = line("Text4");
    m_initLocal = line("Text5");
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("Text6"));
    // Tab leaves the notes for the next control instead of putting a tab character into them.
    m_notes->setTabChangesFocus(true);

    // The buddy makes the letter after "&" in a label move the focus to its control, so those
    // letters must stay distinct within the dialog.
    const auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    auto *grid = new QGridLayout;
    grid->addWidget(label(QStringLiteral("&Profile"), m_profile), 0, 0);
    grid->addWidget(m_profile, 0, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("&Host Name"), m_host), 1, 0);
    grid->addWidget(m_host, 1, 1, 1, 2);
    // Kept as a member, like the password label, because anonymousToggled() greys it together with
    // its box.
    m_userLabel = label(QStringLiteral("&User Name "), m_user);
    grid->addWidget(m_userLabel, 2, 0);
    grid->addWidget(m_user, 2, 1);
    grid->addWidget(m_anonymous, 2, 2);
    m_passwordLabel = label(QStringLiteral("Pass&word"), m_password);
    grid->addWidget(m_passwordLabel, 3, 0);
    grid->addWidget(m_password, 3, 1);
    grid->addWidget(m_savePassword, 3, 2);

    auto *folders = new QGroupBox(QStringLiteral("Initial Directories"), this);
    auto *folderGrid = new QGridLayout(folders);
    folderGrid->addWidget(label(QStringLiteral("Host (Ser&ver)"), m_initRemote), 0, 0);
    folderGrid->addWidget(m_initRemote, 0, 1);
    folderGrid->addWidget(label(QStringLiteral("&Local machine"), m_initLocal), 1, 0);
    folderGrid->addWidget(m_initLocal, 1, 1);

    const auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default, so the focused one would take Enter. Switched
        // off here, Enter stays with OK, the explicit default.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *newButton = button("Command1", QStringLiteral("New Profile"));
    QPushButton *saveButton = button("Command2", QStringLiteral("Save Profile"));
    QPushButton *deleteButton = button("Command3", QStringLiteral("Delete Profile"));
    QPushButton *okButton = button("Command6", QStringLiteral("OK"));
    QPushButton *cancelButton = button("Command5", QStringLiteral("Cancel"));
    okButton->setDefault(true);

    auto *profileButtons = new QHBoxLayout;
    profileButtons->addWidget(newButton);
    profileButtons->addWidget(saveButton);
    profileButtons->addWidget(deleteButton);
    profileButtons->addStretch();
    auto *closeButtons = new QHBoxLayout;
    closeButtons->addStretch();
    closeButtons->addWidget(okButton);
    closeButtons->addWidget(cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(folders);
    layout->addWidget(label(QStringLiteral("&Notes"), m_notes));
    layout->addWidget(m_notes, 1);
    layout->addLayout(profileButtons);
    layout->addLayout(closeButtons);
    resize(460, 420);

    // activated comes only from a choice by the user, not from setCurrentIndex(), so filling the
    // list in code does not start a read by itself.
    connect(m_profile, &QComboBox::activated, this, [this] { startWork(profileChosen()); });
    connect(newButton, &QPushButton::clicked, this, [this] {
        if (!isWorking())
            newProfile();
    });
    connect(saveButton, &QPushButton::clicked, this, [this] { startWork(saveProfile()); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { startWork(deleteProfile()); });
    connect(m_anonymous, &QCheckBox::toggled, this, &FtpServerDialog::anonymousToggled);
    connect(okButton, &QPushButton::clicked, this, &FtpServerDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &FtpServerDialog::reject);

    // Comes last because the work fills the controls created above.
    startWork(readProfiles());
}

FtpServerDialog::~FtpServerDialog() = default;

// Takes over the task and starts it. While another is under way the new one is let go without
// having been started, so callers may create the task without asking isWorking() first.
void FtpServerDialog::startWork(Task<> work)
{
    if (isWorking())
        return;
    m_work = std::move(work);
    // The queued call also falls away by itself if the dialog is destroyed before the event loop
    // delivers it.
    m_work.start([this] {
        // After the work's frame has been let go.
        QMetaObject::invokeMethod(this, &FtpServerDialog::workEnded, Qt::QueuedConnection);
    });
}

void FtpServerDialog::workEnded()
{
    // Other work may have started between the queued call and its delivery. The noted result then
    // stays where it is, and the end of that work calls here again.
    if (!m_closeAfterWork || isWorking())
        return;
    const int result = *m_closeAfterWork;
    // Cleared before the replay, since accept() and done() may note a new result of their own.
    m_closeAfterWork.reset();
    // An accepted result goes through accept() and not straight to done(), because only accept()
    // copies the fields into the session.
    if (result == QDialog::Accepted)
        accept();
    else
        done(result);
}

void FtpServerDialog::reportUnreadPassword(const QString &problem)
{
    m_context.services.dialogs.message(
        QStringLiteral("The saved password of this profile could not be read from the keyring (") + problem
            + QStringLiteral("). Type it in the Password box."),
        MsgButtons::Ok, MsgIcon::Exclamation);
}

// Fills the list and the form from the file. It runs once from the constructor and again after a
// profile has been appended; m_profilesLoaded tells the two apart.
Task<> FtpServerDialog::readProfiles()
{
    m_newProfilePending = false;
    QString error;
    // After a failed load the list is empty, so the code below goes on with no names and no recent
    // record.
    if (!m_profiles.load(&error)) {
        m_context.services.dialogs.message(QStringLiteral("The server profiles could not be read (") + error
                                               + QStringLiteral(")."),
                                           MsgButtons::Ok, MsgIcon::Exclamation);
    }
    const QStringList names = m_profiles.names();
    m_profile->clear();
    m_profile->addItems(names);
    const int recent = m_profiles.recentIndex();
    if (recent < 0) {
        m_profile->setCurrentIndex(names.isEmpty() ? -1 : 0);
        // Must be set before profileChosen(), which returns at once as long as it is false.
        m_profilesLoaded = true;
        if (!names.isEmpty()) {
            Task<> chosen = profileChosen();
            co_await chosen;
        }
        co_return;
    }
    // The recent record fills the fields; the selection that follows loads
    // it again only at a reread, when the fields are already loaded.
    const bool reread = m_profilesLoaded;
    if (!reread) {
        // Lives in this coroutine's frame until the read has ended, as profile() writes to it
        // late.
        QString problem;
        Task<FtpProfile> read = m_profiles.profile(recent, &problem);
        fillFrom(co_await read);
        if (!problem.isEmpty())
            reportUnreadPassword(problem);
    }
    m_profile->setCurrentIndex(recent);
    m_profilesLoaded = true;
    if (reread) {
        Task<> chosen = profileChosen();
        co_await chosen;
    }
}

void FtpServerDialog::fillFrom(const FtpProfile &p)
{
    m_profile->setEditText(p.name);
    m_host->setText(p.host);
    m_user->setText(p.user);
    m_password->setText(p.password);
    m_savePassword->setChecked(p.savePassword);
    m_anonymous->setChecked(p.useAnonymous);
    // setChecked() emits toggled only when the state changes; the direct call brings the greying
    // in line in either case.
    anonymousToggled();
    m_initRemote->setText(p.initRemote);
    m_initLocal->setText(p.initLocal);
    m_notes->setPlainText(p.notes);
}

FtpProfile FtpServerDialog::fields() const
{
    FtpProfile p;
    // The text in the edit box, which may be a typed name that is not in the list.
    p.name = m_profile->currentText();
    p.host = m_host->text();
    p.user = m_user->text();
    // User and password are taken even when anonymous log-in is ticked, as greyed boxes keep their
    // text. A saved profile therefore still holds them.
    p.password = m_password->text();
    p.savePassword = m_savePassword->isChecked();
    p.useAnonymous = m_anonymous->isChecked();
    p.initRemote = m_initRemote->text();
    p.initLocal = m_initLocal->text();
    p.notes = m_notes->toPlainText();
    return p;
}

// Loads the record named in the profile box into the form. A name that is not found, or a file
// that could not be read, leaves the fields as they are.
Task<> FtpServerDialog::profileChosen()
{
    if (!m_profilesLoaded)
        co_return;
    m_profiles.load();
    const int index = m_profiles.find(m_profile->currentText());
    if (index < 0)
        co_return;
    QString problem;
    Task<FtpProfile> read = m_profiles.profile(index, &problem);
    const FtpProfile p = co_await read;
    const QString shownName = m_profile->currentText();
    fillFrom(p);
    // fillFrom() has put the record's own name in the box; this restores the chosen spelling. With
    // "Home" and "HOME" listed, choosing the second finds the first record, yet the box goes on
    // showing "HOME".
    m_profile->setEditText(shownName);
    if (!problem.isEmpty())
        reportUnreadPassword(problem);
}

void FtpServerDialog::newProfile()
{
    // Makes closeWith() offer to save. The mark stays until saveProfile() or readProfiles() clears
    // it.
    m_newProfilePending = true;
    fillFrom(FtpProfile{});
}

Task<> FtpServerDialog::saveProfile()
{
    m_newProfilePending = false;
    DialogService &dialogs = m_context.services.dialogs;
    m_profiles.load();
    // Taken before anything is awaited, so what is typed while the keyring answers does not get
    // into the record being written.
    const FtpProfile p = fields();
    // The index counts in the list just loaded. The running work turns the dialog's other buttons
    // away, so none of them reloads the list between this line and overwrite().
    const int existing = m_profiles.find(p.name);
    if (existing >= 0) {
        if (dialogs.message(QStringLiteral("The profile '") + p.name
                                + QStringLiteral("' already exists. Do you wish to overwrite it?"),
                            MsgButtons::YesNo)
            != MsgAnswer::Yes)
            co_return;
        Task<bool> overwrite = m_profiles.overwrite(existing, p);
        // The returned bool is not needed: reportProblems() reads the reasons from m_profiles.
        co_await overwrite;
        reportProblems();
        co_return;
    }
    Task<bool> append = m_profiles.append(p);
    co_await append;
    reportProblems();
    // The reread shows the new profile as the recent one; what was typed
    // into the password box stays there for this log-in even when the
    // keyring could not keep it.
    const QString typed = m_password->text();
    // Needed after an append only: the list has gained a name and the recent mark has moved. An
    // overwrite returns above with the list unchanged.
    Task<> reread = readProfiles();
    co_await reread;
    m_password->setText(typed);
}

Task<> FtpServerDialog::deleteProfile()
{
    DialogService &dialogs = m_context.services.dialogs;
    if (dialogs.message(QStringLiteral("Delete this profile permanently?"), MsgButtons::YesNo) != MsgAnswer::Yes)
        co_return;
    m_profiles.load();
    const QString name = m_profile->currentText();
    const int index = m_profiles.find(name);
    if (index < 0)
        co_return;
    Task<bool> remove = m_profiles.remove(index);
    co_await remove;
    reportProblems();
    // MatchFixedString ignores letter case unless told otherwise, as find() does, so both look for
    // the name by the same rule.
    const int listed = m_profile->findText(name, Qt::MatchFixedString);
    if (listed >= 0)
        m_profile->removeItem(listed);
    // Removing the current item makes the combo box select a neighbour and show its name. Clearing
    // the form afterwards keeps that name from standing above empty fields.
    fillFrom(FtpProfile{});
}

// Call it after each change and before the next one, while m_profiles still holds the outcome.
// Both boxes can appear for one change: one for the file, one for the passwords.
void FtpServerDialog::reportProblems()
{
    DialogService &dialogs = m_context.services.dialogs;
    if (!m_profiles.writeError().isEmpty())
        dialogs.message(QStringLiteral("The server profiles could not be saved (") + m_profiles.writeError()
                            + QStringLiteral(")."),
                        MsgButtons::Ok, MsgIcon::Exclamation);
    if (!m_profiles.passwordProblems().isEmpty())
        dialogs.message(m_profiles.passwordProblems().join(QStringLiteral("\n\n")), MsgButtons::Ok,
                        MsgIcon::Exclamation);
}

void FtpServerDialog::anonymousToggled()
{
    const bool named = !m_anonymous->isChecked();
    // The casts give the list a single element type, without which the loop could not deduce it.
    for (QWidget *w : {static_cast<QWidget *>(m_userLabel), static_cast<QWidget *>(m_passwordLabel),
                       static_cast<QWidget *>(m_user), static_cast<QWidget *>(m_password),
                       static_cast<QWidget *>(m_savePassword)})
        w->setEnabled(named);
}

// Copies the form into the session, then closes. The session is filled before closeWith() may ask
// about saving, so that answer does not alter the log-in. The local folder and the notes stay with
// the profile.
void FtpServerDialog::accept()
{
    // "OK" while a saved password is still being read takes it once it
    // has come.
    if (isWorking()) {
        m_closeAfterWork = QDialog::Accepted;
        return;
    }
    m_session.host = m_host->text();
    m_session.startDir = m_initRemote->text();
    if (m_anonymous->isChecked()) {
        m_session.user = QStringLiteral("anonymous");
        m_session.password = m_context.services.endpoints.endpoint(QStringLiteral("AnonymousFtpPassword"));
    } else {
        m_session.user = m_user->text();
        m_session.password = m_password->text();
    }
    // The last connection chosen, for the record; never the password.
    AppSettings &settings = m_context.services.appSettings;
    settings.SaveSetting(APPLICATION, SECTION, QStringLiteral("RemoteDir"), m_session.startDir);
    settings.SaveSetting(APPLICATION, SECTION, QStringLiteral("Host"), m_session.host);
    settings.SaveSetting(APPLICATION, SECTION, QStringLiteral("User"), m_session.user);
    settings.SaveSetting(APPLICATION, SECTION, QStringLiteral("Passive"),
                         m_session.passive ? QStringLiteral("True") : QStringLiteral("False"));
    settings.SaveSetting(APPLICATION, SECTION, QStringLiteral("Timeout"), QString::number(m_session.timeout));
    // The base class calls the virtual done(), so this still passes through the override below and
    // closeWith().
    QDialog::accept();
}

void FtpServerDialog::done(int result)
{
    // Tested before isWorking(), because closeWith() counts as work itself. Otherwise a second
    // close during its question would be noted and replayed after the dialog had closed.
    if (m_closing)
        return;
    // A close while the keyring is being asked waits for its answer.
    if (isWorking()) {
        m_closeAfterWork = result;
        return;
    }
    startWork(closeWith(result));
}

Task<> FtpServerDialog::closeWith(int result)
{
    m_closing = true;
    if (m_newProfilePending
        && m_context.services.dialogs.message(QStringLiteral("Do you wish to save the changes to this profile?"),
                                              MsgButtons::YesNo)
               == MsgAnswer::Yes) {
        Task<> save = saveProfile();
        co_await save;
    }
    // Named with its class on purpose: a virtual call would land in done() above, find m_closing
    // set and return without closing.
    QDialog::done(result);
    // Lets the same dialog object be shown and closed again.
    m_closing = false;
}
