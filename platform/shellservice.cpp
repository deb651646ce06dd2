/*
 * Turns a request to open, print or edit something into a call of the desktop, a printer or an
 * editor, and reports the result as a shell-style number. OpenWithShell() passes the request to
 * execute(), which sorts by verb and leaves plain opening to openTarget(); a result from 0 to 32
 * becomes the record in m_lastError through errorForResult(). OpenShortcut() may start a program
 * itself and otherwise falls back on OpenWithShell(). URLs leave through the opener given to
 * setUrlOpener(), so opening fails until one is installed.
 */
#include "platform/shellservice.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Result codes of the original shell call that the callers map to messages.
constexpr int SE_OK = 42;
// These codes must stay within 0 to 32, the range OpenWithShell() takes as failure, and each has a
// row in errorForResult().
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_NOASSOC = 31;

// Negative as a qint32; adding a small result code moves it towards zero, so the sum cannot
// overflow.
constexpr qint32 SHELL_ERROR_BASE = qint32(0x80040418u);

// Callers test this before hasOtherScheme(), which would also say yes to "https:".
bool isWebAddress(const QString &target)
{
    return target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
        || target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

// "x:..." with a scheme of two letters or more; "C:\..." is a Windows path
// written by an old profile, not a URL.
bool hasOtherScheme(const QString &target)
{
    // Below 2 covers no colon (-1), a leading colon (0) and a drive letter (1). "javascript:" has
    // its colon at 10 and counts as a scheme, while "/a/b:c" fails below at its slash.
    const qsizetype colon = target.indexOf(u':');
    if (colon < 2)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = target[i];
        if (!c.isLetterOrNumber() && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

} // namespace

ShellService::ShellService()
{
    const QString editor = qEnvironmentVariable("TARNWICK_EDITOR");
    // splitCommand() honours double quotes, so a program path with blanks can be given in quotes,
    // followed by its arguments. A later setEditorCommand() replaces this value.
    if (!editor.isEmpty())
        m_editor = QProcess::splitCommand(editor);
}

ShellError ShellService::errorForResult(int shellResult)
{
    struct Row
    {
        int result;
        qint32 number;
        const char *message;
    };
    static const Row rows[] = {
        {0, 7, "Out of memory"},
        {2, 53, "File not found"},
        {3, 76, "Path not found"},
        {5, 75, "Path/file access error"},
        {8, 7, "Out of memory"},
        {11, SHELL_ERROR_BASE + 11, "The executable file is invalid or corrupt"},
        {26, 75, "A sharing violation occurred."},
        {27, SHELL_ERROR_BASE + 27, "This file type does not have a valid file association."},
        {28, 286, "The file could not be opened due to time out.  Please try again in a moment."},
        {29, 285, "The file could not be opened because the DDE transaction failed.  Please try again in a moment."},
        {30, 285, "The file could not be opened because the target application is busy.  Please try again in a moment."},
        {31, SHELL_ERROR_BASE + 31, "No application is associated with this file type."},
        {32, 48, "The specified dynamic-link library was not found."},
    };
    // A result without a row keeps its number visible: 12 gives SHELL_ERROR_BASE + 12 and the
    // general message. Two results may share a number, as 0 and 8 do.
    ShellError error;
    error.source = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".GShell");
    for (const Row &row : rows) {
        if (row.result == shellResult) {
            error.number = row.number;
            error.message = QString::fromLatin1(row.message);
            return error;
        }
    }
    error.number = SHELL_ERROR_BASE + shellResult;
    error.message = QStringLiteral("An error occurred occurred whilst trying to open or print the selected file.");
    return error;
}

bool ShellService::OpenWithShell(const QString &target, int showMode, const QString &parameters,
                                 const QString &workingFolder, const QString &verb, quintptr owner)
{
    Q_UNUSED(owner)
    int showCommand = 1;
    // The caller's showMode counts only when parameters or a folder are given, and even then a
    // target with ".EXE" anywhere in it gets 0. The execute() here ignores the value; an override
    // receives it.
    if (!parameters.isEmpty() || !workingFolder.isEmpty())
        showCommand = target.toUpper().contains(QLatin1String(".EXE")) ? 0 : showMode;
    const int result = execute(target, parameters, workingFolder, verb, showCommand);
    if (result > 32 || result < 0)
        return true;
    // Set on failure only. A success leaves the previous record standing, so lastError() has a
    // meaning only after False.
    m_lastError = errorForResult(result);
    return false;
}

bool ShellService::startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    return QProcess::startDetached(program, arguments, workingFolder);
}

// Without an installed opener this returns false, which the callers in this class turn into
// SE_ERR_NOASSOC.
bool ShellService::openUrl(const QString &url)
{
    return m_openUrl && m_openUrl(url);
}

int ShellService::execute(const QString &target, const QString &parameters, const QString &workingFolder,
                          const QString &verb, int showCommand)
{
    Q_UNUSED(showCommand)
    QString path = target;
    // Done before the scheme checks, which would otherwise refuse "file:" as a foreign scheme.
    if (target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        path = QUrl(target).toLocalFile();

    const QString v = verb.toLower();
    if (v == QLatin1String("print")) {
        if (isWebAddress(path) || hasOtherScheme(path))
            return SE_ERR_NOASSOC;
        // For a missing file the folder decides the code: 2 when the folder exists, 3 when it does
        // not.
        if (!QFileInfo::exists(path))
            return QFileInfo(QFileInfo(path).absolutePath()).isDir() ? SE_ERR_FNF : SE_ERR_PNF;
        // An installed handler has the last word: when it fails, lp is not tried.
        if (m_print)
            return m_print(path) ? SE_OK : SE_ERR_NOASSOC;
        const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
        if (lp.isEmpty())
            return SE_ERR_NOASSOC;
        // Success means that lp was started, not that the page was printed, as startDetached()
        // does not wait.
        return startDetached(lp, {path}) ? SE_OK : SE_ERR_NOASSOC;
    }
    if (v == QLatin1String("edit")) {
        if (isWebAddress(path) || hasOtherScheme(path))
            return SE_ERR_NOASSOC;
        if (!QFileInfo::exists(path))
            return QFileInfo(QFileInfo(path).absolutePath()).isDir() ? SE_ERR_FNF : SE_ERR_PNF;
        // The path goes last, behind the leading arguments: the command "ed -w" starts ed with -w
        // and the path.
        if (!m_editor.isEmpty())
            return startDetached(m_editor.first(), m_editor.mid(1) << path) ? SE_OK : SE_ERR_NOASSOC;
        // Editing never runs the file: the desktop opens it with its viewer.
        return openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()) ? SE_OK : SE_ERR_NOASSOC;
    }
    // An empty verb and any verb other than print and edit end up here and open the target.
    return openTarget(path, parameters, workingFolder);
}

int ShellService::openTarget(const QString &target, const QString &parameters, const QString &workingFolder)
{
    if (isWebAddress(target))
        return openUrl(target) ? SE_OK : SE_ERR_NOASSOC;
    // Only web and mail addresses and the user's own files are handed to
    // the desktop: a page's "javascript:" or a stray "ftp:" is not.
    if (hasOtherScheme(target))
        return SE_ERR_NOASSOC;

    // A folder passes these checks too and is opened by the desktop like a file.
    const QFileInfo info(target);
    if (!info.exists())
        return QFileInfo(info.absolutePath()).isDir() ? SE_ERR_FNF : SE_ERR_PNF;
    if (!info.isReadable())
        return SE_ERR_ACCESSDENIED;
    Q_UNUSED(parameters)
    Q_UNUSED(workingFolder)
    return openUrl(QUrl::fromLocalFile(info.absoluteFilePath()).toString()) ? SE_OK : SE_ERR_NOASSOC;
}

bool ShellService::OpenShortcut(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile() && info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0) {
        // When gio is missing or does not start, the launcher file goes on to OpenWithShell()
        // below and is opened as a document.
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (!gio.isEmpty() && startDetached(gio, {QStringLiteral("launch"), info.absoluteFilePath()}))
            return true;
    } else if (info.isFile() && info.isExecutable()) {
        // The program starts in its own folder. If it cannot be started, the call ends with the
        // record for code 5 and does not try to open the file as a document.
        if (startDetached(info.absoluteFilePath(), {}, info.absolutePath()))
            return true;
        m_lastError = errorForResult(SE_ERR_ACCESSDENIED);
        return false;
    }
    return OpenWithShell(path, 1, QString(), QString(), QString());
}
