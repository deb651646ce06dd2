#pragma once

#include "ftp/batchfiles.h"

#include <QObject>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QListWidget;
class QTabWidget;
struct ToolContext;

// The FTP control Ftp2 as far as the frame uses it at shut-down: its state
// (2 = connected and logged in) and its abort. Until the FTP client exists
// nothing ever logs in, so the state is never 2.
class FtpControlStandIn final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FtpControlStandIn)

public:
    static constexpr int LoggedIn = 2;

    explicit FtpControlStandIn(QObject *parent = nullptr);

    int State() const { return 0; }
    void Abort() {}
};

// The FTP tab as far as the frame uses it, until the FTP client itself is
// built: the local pane (drive list Drive1, folder list Dir1, file list
// File1), the box Check2 "Show 'path' as tooltips", the sub-tabs SSTab3 and
// the FTP control Ftp2. The tab says that the tool is not available yet.
class FtpTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FtpTab)

public:
    explicit FtpTab(ToolContext &context, QWidget *parent = nullptr);

    FtpControlStandIn &ftpControl() { return *m_ftp; }
    // The program's one batch upload queue; the Generator adds to it.
    BatchFiles &batchFiles() { return m_batchFiles; }

    // The current folder of the drive chosen in Drive1.
    QString selectedDriveFolder() const;
    // Dir1's path; setting it shows that folder's subfolders in Dir1 and
    // its files in File1, and its path as Dir1's tool tip when Check2 is
    // ticked.
    QString dirPath() const { return m_path; }
    void setDirPath(const QString &path);

private:
    void dirActivated();

    ToolContext &m_context;
    FtpControlStandIn *m_ftp = nullptr;
    BatchFiles m_batchFiles;
    QString m_path;
    QTabWidget *m_subTabs = nullptr;
    QComboBox *m_drives = nullptr;
    QListWidget *m_dirs = nullptr;
    QListWidget *m_files = nullptr;
    QCheckBox *m_pathTips = nullptr;
};
