#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What OpenWithShell keeps of its last failure.
struct ShellError
{
    qint32 number = 0;
    QString source;
    QString message;
};

// Opens files and URLs the way the desktop does. OpenWithShell keeps the
// original helper's contract: True when the request was accepted; on
// failure an error record chosen by the shell result code. The work is
// done by execute(), which returns such a code (above 32 is success);
// tests override it to record what would have been opened.
//
// A local file is always opened by the desktop's handler for its type,
// never run: a report on a share mounted with every execute bit set, or a
// page with a "#!" line, must show, not start. Only a tool shortcut the
// user put in the Toolkit folder starts a program (OpenShortcut).
class ShellService
{
public:
    ShellService();
    virtual ~ShellService() = default;

    // showMode and owner are accepted for the callers' sake; a window
    // system of today decides how a new window shows.
    bool OpenWithShell(const QString &target, int showMode, const QString &parameters,
                       const QString &workingFolder, const QString &verb, quintptr owner = 0);
    const ShellError &lastError() const { return m_lastError; }

    // A tool shortcut of the Toolkit folder: a .desktop launcher or a
    // program starts, any other file opens as OpenWithShell opens it.
    bool OpenShortcut(const QString &path);

    // Starts a program with an argument list and does not wait for it.
    virtual bool startDetached(const QString &program, const QStringList &arguments = {},
                               const QString &workingFolder = {});

    // How the "Print" verb prints a local file; the frame installs one over
    // Qt's print support. Without it the file goes to lp, when there is one.
    void setPrintHandler(std::function<bool(const QString &)> handler) { m_print = std::move(handler); }
    // The editor that the "Edit" verb starts (program and leading
    // arguments); empty opens the file through the desktop.
    void setEditorCommand(const QStringList &command) { m_editor = command; }
    // How a URL goes to the desktop; the program installs the desktop's
    // own (DesktopUrls, over Qt Gui). Without it no URL is opened.
    void setUrlOpener(std::function<bool(const QString &)> opener) { m_openUrl = std::move(opener); }
    QStringList editorCommand() const { return m_editor; }

    // The fixed error record for a failed shell result (0 to 32).
    static ShellError errorForResult(int shellResult);

protected:
    virtual int execute(const QString &target, const QString &parameters, const QString &workingFolder,
                        const QString &verb, int showCommand);
    virtual bool openUrl(const QString &url);

private:
    int openTarget(const QString &target, const QString &parameters, const QString &workingFolder);

    ShellError m_lastError;
    std::function<bool(const QString &)> m_print;
    std::function<bool(const QString &)> m_openUrl;
    QStringList m_editor;
};
