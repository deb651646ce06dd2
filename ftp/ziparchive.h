#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class DialogService;

// The archive service of the compress and extract commands, over libzip.
//
// ZipFiles builds an archive from a list of local paths: the files are
// deflated in parallel on every core into spill files, data that does not
// shrink is stored, and libzip then writes the prepared entries as they
// are into a temporary file that replaces the archive only when complete.
// UnzipFiles extracts into a folder: every entry is checked first (names
// that would leave the folder, links and special files are refused and
// reported, existing files are asked about, free space is checked), then
// the files are inflated in parallel (by fewer workers when they are
// small), each into an unnamed temporary file in its folder that gets its
// mode and date and only then its name, once it is complete and its CRC
// is right; an existing file is replaced by a rename at that point.
// A folder is made only for what is extracted into it (or for a folder
// entry that holds nothing); the folders it made get their stored
// permissions and dates last, once everything in them is written.
//
// Both calls run their work on other threads and wait in a local event
// loop, so the window stays live; stop() ends either from the UI thread.
class ZipArchive final
{
    Q_DISABLE_COPY_MOVE(ZipArchive)

public:
    // Answers of the overwrite question.
    static constexpr int ReplaceNo = 100;
    static constexpr int ReplaceYes = 102;
    static constexpr int ReplaceNone = 104;

    // Results, as the zip and unzip programs number them.
    static constexpr int Ok = 0;
    static constexpr int Warning = 1;       // some entries were refused, skipped or left out
    static constexpr int GeneralError = 2;  // an entry could not be read or written
    static constexpr int FormatError = 3;   // a damaged or truncated archive
    static constexpr int NothingToDo = 12;  // zip: no file to archive
    static constexpr int ZipWriteError = 15;
    static constexpr int ZipReadError = 18;
    static constexpr int NotFound = 9;      // unzip: no such archive
    static constexpr int DiskFull = 50;
    static constexpr int Stopped = 80;
    static constexpr int BadArchive = 81;   // sizes that do not add up

    explicit ZipArchive(DialogService &dialogs);
    ~ZipArchive();

    // Archives the files (and, with recurse, the folders) named by their
    // full paths. With junkFolderNames the entries get the bare file
    // names, otherwise their paths below rootFolder (or their whole path
    // without the leading "/"). update replaces entries only by newer
    // files and adds new ones; freshen only replaces existing entries.
    // A link is archived as what it points to, under the link's name. What
    // cannot be archived (a link whose target is gone, a pipe, a name no
    // longer there) is named in a "zip warning:" message, and an archive
    // of the rest returns Warning.
    int ZipFiles(const QStringList &names, const QString &archivePath, bool junkFolderNames,
                 bool recurse, bool update, bool freshen, const QString &rootFolder);

    // Extracts the archive into folder (or lists it with listOnly). Entries
    // matching a pattern of include (all when empty) and none of exclude
    // are taken. An existing file is overwritten with overwriteAll, asked
    // about with promptOverwrite, and left alone otherwise.
    int UnzipFiles(const QString &archivePath, const QString &folder, bool promptOverwrite,
                   bool overwriteAll, bool listOnly, bool recreateFolders,
                   const QStringList &include = {}, const QStringList &exclude = {});

    // The results of the last extraction: the files written, the listing
    // (a header and one 80-column line per entry, each ending in CR LF) and
    // the messages, run together as printed.
    int UnzipFileCount() const { return m_fileCount; }
    QString UnzipListing() const { return m_listing; }
    QString UnzipMessages() const { return m_messages; }
    void resetUnzipResults();

    // The callbacks through which the work reports; public so that their
    // texts can be checked one by one.
    void UnzipPrintCallback(const char *bytes, qsizetype length);
    int UnzipReplaceCallback(const char *name);
    void UnzipListCallback(quint64 uncompressedSize, quint64 compressedSize, int factor,
                           int month, int day, int year, int hour, int minute, char flag,
                           const char *name, const char *method, quint32 crc, bool encrypted);

    // The zip messages ("  adding: ..."); by default they are dropped.
    void setZipPrintCallback(std::function<void(const QString &)> callback)
    {
        m_zipPrint = std::move(callback);
    }
    // How many threads compress or extract; 0 = one per core.
    void setThreadCount(int count) { m_threads = count; }

    // Ends a running ZipFiles or UnzipFiles: no archive is written, no
    // further file is extracted.
    void stop() { m_stop = true; }
    bool isRunning() const { return m_running; }

    // The listing line of one entry: 80 columns on screen (a wide character
    // takes two).
    static QString listingLine(quint64 size, int day, int month, int year, int hour, int minute,
                               const QString &name);
    static QString listingHeader();

    // The work of one call; defined in the .cpp.
    struct ZipJob;
    struct UnzipJob;

private:

    int threadCount() const;
    void zipMessage(const QString &text);
    void unzipMessage(const QString &text);
    int runZip(ZipJob &job);
    int runUnzip(UnzipJob &job);
    // The steps of UnzipFiles: the archive opened, its entries checked
    // into a plan, the plan's sizes checked, the plan extracted.
    struct UnzipPlan;
    int openForUnzip(const QString &archivePath, const QString &folder, UnzipJob &job);
    int checkPlanFits(const UnzipPlan &plan, const QString &archivePath);
    int extractPlanned(UnzipJob &job);

    DialogService &m_dialogs;
    std::function<void(const QString &)> m_zipPrint;
    int m_threads = 0;
    std::atomic<bool> m_stop = false;
    bool m_running = false;

    int m_fileCount = 0;
    int m_listedCount = 0;
    QString m_listing;
    QString m_messages;
};
