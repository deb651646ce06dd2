#pragma once

#include <QDialog>

enum class RegRoot : quint32;
class QLabel;
class QPlainTextEdit;
class QPushButton;
struct Services;

// The About box frmAbout: the program's title, version and description
// beside its logo, the terms of use, and a button that starts a
// system-information program. Which program that is, is a setting: the
// value "SysInfoProgram" of the settings key, a full path or a program
// name found on the search path; without one the box says that no system
// information is available.
class AboutBox final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutBox)

public:
    static inline const QString SysInfoValue = QStringLiteral("SysInfoProgram");
    // A value must fit a buffer of this many bytes, its terminating zero
    // included.
    static constexpr int ValueBufferBytes = 1024;

    explicit AboutBox(Services &services, QWidget *parent = nullptr);

    void StartSysInfo();
    // True when the value was read; value is empty otherwise.
    bool GetKeyValue(RegRoot root, const QString &keyPath, const QString &valueName, QString &value) const;

    static QString agreementText();

private:
    Services &m_services;
    QLabel *m_picture = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_description = nullptr;
    QPlainTextEdit *m_agreement = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_sysInfo = nullptr;
};
