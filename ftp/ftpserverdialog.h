#pragma once

#include <QDialog>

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
// session state. Every opening reads the file again.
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

    void accept() override;
    // Every way of closing (OK, Cancel, the close box, Escape) comes here.
    void done(int result) override;

private:
    void readProfiles();
    void fillFrom(const FtpProfile &profile);
    FtpProfile fields() const;
    void profileChosen();
    void newProfile();
    void saveProfile();
    void deleteProfile();
    void anonymousToggled();
    void reportProblems();

    ToolContext &m_context;
    FtpProfiles &m_profiles;
    FtpSessionState &m_session;
    bool m_profilesLoaded = false;
    bool m_newProfilePending = false;
    bool m_closing = false;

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
};
