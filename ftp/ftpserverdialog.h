#pragma once

#include "platform/task.h"

#include <QDialog>

#include <optional>

class FtpProfiles;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct FtpProfile;
struct FtpSessionState;
struct ToolContext;

// "FTP Server Details": picks, edits and keeps the server profiles of
// trk-ftp.dat before a log-in; "OK" hands the chosen connection to the
// session state. Every opening reads the file again. What reaches the
// keyring is awaited without a loop of its own; meanwhile the dialog's
// other buttons do nothing, and a close waits until it has ended.
//
// Controls carry their fixed names: Combo1 (profile), Text1 (host), Text2
// (user), Text3 (password), Check2 ("Save Password"), Check1 ("or use
// Anonymous Login"), Text4 (remote initial folder), Text5 (local initial
// folder), Text6 (notes), Command1 ("New Profile"), Command2 ("Save
// Profile"), Command3 ("Delete Profile"), Command6 ("OK"), Command5
// ("Cancel").
class FtpServerDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FtpServerDialog)

public:
    FtpServerDialog(ToolContext &context, FtpProfiles &profiles, FtpSessionState &session,
                    QWidget *parent = nullptr);
    ~FtpServerDialog() override;

    bool newProfilePending() const { return m_newProfilePending; }
    // A keyring call of the dialog is still under way.
    bool isWorking() const { return m_work.isStarted() && !m_work.isDone(); }

    void accept() override;
    // Every way of closing (OK, Cancel, the close box, Escape) comes here.
    void done(int result) override;

private:
    // Runs one piece of work at a time; a click meanwhile is dropped.
    void startWork(Task<> work);
    void workEnded();
    Task<> readProfiles();
    void fillFrom(const FtpProfile &profile);
    FtpProfile fields() const;
    Task<> profileChosen();
    void newProfile();
    Task<> saveProfile();
    Task<> deleteProfile();
    Task<> closeWith(int result);
    void anonymousToggled();
    void reportProblems();
    void reportUnreadPassword(const QString &problem);

    ToolContext &m_context;
    FtpProfiles &m_profiles;
    FtpSessionState &m_session;
    bool m_profilesLoaded = false;
    bool m_newProfilePending = false;
    bool m_closing = false;
    // A close asked for while work ran: done once the work has ended.
    std::optional<int> m_closeAfterWork;

    QComboBox *m_profile = nullptr;
    QLineEdit *m_host = nullptr;
    QLabel *m_userLabel = nullptr;
    QLineEdit *m_user = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_savePassword = nullptr;
    QCheckBox *m_anonymous = nullptr;
    QLineEdit *m_initRemote = nullptr;
    QLineEdit *m_initLocal = nullptr;
    QPlainTextEdit *m_notes = nullptr;

    // Last: it ends before what it uses.
    Task<> m_work;
};
