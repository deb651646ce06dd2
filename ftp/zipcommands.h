#pragma once

#include "ftp/ziparchive.h"
#include "platform/task.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DialogService;
class ToolShutdown;

// What the compress and extract commands need of the FTP tab (the tab
// gives its session and panes through it).
class ZipCommandHost
{
public:
    virtual ~ZipCommandHost() = default;

    // The FTP control is logged in (State 2).
    virtual bool loggedIn() const = 0;
    // True, after telling the user, when an FTP operation is running.
    virtual bool refuseWhileBusy() = 0;
    // A drag that began in the remote list is in progress.
    virtual bool remoteDragActive() const = 0;
    // Dir1's path, and File1's selected entries in list order.
    virtual QString localFolder() const = 0;
    virtual QStringList selectedLocalFiles() const = 0;
    // Selects exactly the named entries of File1.
    virtual void selectLocalFiles(const QStringList &names) = 0;
    virtual void refreshLocalFiles() = 0;
    // The selected rows of the remote list, and a row's name.
    virtual QList<int> selectedRemoteRows() const = 0;
    virtual QString remoteName(int row) const = 0;
    // Downloads the row into the local folder under its name; true when the
    // file arrived whole.
    virtual Task<bool> retrieve(int row) = 0;
    // The upload button: every selected local file into the remote folder.
    virtual Task<> uploadSelected() = 0;
    // The window is brought up to date before the work starts.
    virtual void repaintWindow() = 0;
};

// What the compress button Command42 runs: compressing the selected local
// files into an archive in the local folder (and uploading it), and
// downloading and extracting a remote archive dropped on it. No widget of
// its own: the button (ZipButton) starts it, Form3's choice is asked
// through askChoice, every other question through the dialog service; a
// command ends with finished(), unless stop() ended it.
class ZipCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZipCommands)

public:
    // The choice of Form3.
    enum class Choice { None, CompressAndUpload, CompressOnly };

    static constexpr int MaxFiles = 100;

    ZipCommands(ZipCommandHost &host, DialogService &dialogs, ToolShutdown *shutdown = nullptr,
                QObject *parent = nullptr);
    ~ZipCommands() override;

    // Start the command; it runs until it ends by itself or by stop().
    void Command42_Click();
    // A drop on the button, whatever was dropped: the command runs once the
    // drop has returned, with the drag's origin as it was at the drop.
    void Command42_OLEDragDrop();
    Task<> UnzipRemoteZip();
    Task<> DoUnzip(QString archivePath);


    // Form3, asked before anything runs (the button shows it modally over
    // the main window; tests answer it themselves). Unset: Cancel.
    std::function<Choice()> askChoice;

    // The choice flags of the running command; both false between commands.
    bool compressAndUpload() const { return m_compressAndUpload; }
    bool compressOnly() const { return m_compressOnly; }

    bool isRunning() const { return m_running; }
    // Ends the running command at once (the program is closing).
    void stop();
    ZipArchive &archive() { return m_zip; }

Q_SIGNALS:
    // A command ended by itself.
    void finished();

private:
    void start(bool remoteDrop);
    Task<> run(bool remoteDrop);
    // The compress pass: the archive's path, or empty when the command ends.
    Task<QString> compressPass();
    Task<> uploadArchive(QString archivePath);
    bool stopped() const;

    ZipCommandHost &m_host;
    DialogService &m_dialogs;
    ToolShutdown *m_shutdown = nullptr;
    ZipArchive m_zip;
    bool m_compressAndUpload = false;
    bool m_compressOnly = false;
    bool m_running = false;
    // The command's own modal boxes open now (Form3, the name, a question
    // asked before anything runs).
    int m_syncBoxes = 0;
    // The running command; last: it ends before what it uses.
    Task<> m_run;
};
