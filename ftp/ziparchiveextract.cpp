// The archive service, extraction: every entry is checked on the UI
// thread, then one reader takes the data out of the archive and workers
// inflate and write it.
#include "ftp/ziparchive.h"
#include "ftp/ziparchivesupport.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <zip.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QStorageInfo>

using namespace ZipSupport;

namespace {

void localDate(time_t when, int *day, int *month, int *year, int *hour, int *minute)
{
    std::tm parts{};
    localtime_r(&when, &parts);
    *day = parts.tm_mday;
    *month = parts.tm_mon + 1;
    *year = parts.tm_year + 1900;
    *hour = parts.tm_hour;
    *minute = parts.tm_min;
}


} // namespace

struct ZipArchive::UnzipJob
{
    struct File
    {
        zip_uint64_t index = 0;
        QString name;             // the entry's name, for messages
        QStringList folders;      // below the extraction folder
        QByteArray fileName;      // the last component
        qint64 size = 0;
        time_t mtime = 0;
        mode_t mode = 0;          // 0: the default for new files
        quint32 crc = 0;
        zip_uint64_t compressedSize = 0;
        int method = 0;
        bool dropped = false;     // a later entry of the same name replaced it
        bool replaces = false;    // a file of this name was on disk at the check
        // Filled by the workers.
        bool written = false;
        QString message;
    };

    // What a folder entry of the archive stores for its folder; 0: no mode.
    struct FolderAttributes
    {
        mode_t mode = 0;
        time_t mtime = 0;
    };

    QByteArray archivePath;
    QByteArray folder;
    ZipHandle archive;            // read by the extraction's reader only
    std::vector<File> files;
    std::vector<QStringList> folders;
    std::map<QStringList, FolderAttributes> folderAttributes;
    mode_t defaultMode = 0644;
    mode_t umask = 022;
    std::atomic<int> written = 0;
    std::atomic<int> result = Ok;
    QString folderMessages;

    // Keeps the gravest result.
    void raise(int code)
    {
        int seen = result;
        while (seen < code && !result.compare_exchange_weak(seen, code)) {
        }
    }
};

namespace {

// The components of an entry name, or an empty list and the reason when the
// name would leave the extraction folder.
QStringList safeComponents(const QString &name, QString *reason)
{
    if (name.contains(u'\\')) {
        *reason = QStringLiteral("a \"\\\" in the name");
        return {};
    }
    const bool drive = name.size() >= 2 && name[1] == u':'
                       && ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z'));
    if (name.startsWith(u'/') || drive) {
        *reason = QStringLiteral("an absolute path");
        return {};
    }
    QStringList parts;
    for (const QString &part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..") {
            *reason = QStringLiteral("a path outside the target folder");
            return {};
        }
        if (part != u".")
            parts << part;
    }
    if (parts.isEmpty())
        *reason = QStringLiteral("an empty name");
    return parts;
}

// Opens folder/parts, one component at a time, never through a link; with
// create, missing folders are made, and added to *created when given.
Fd openFolder(int root, const QStringList &parts, bool create, int *error,
              std::set<QStringList> *created = nullptr)
{
    Fd current(::dup(root));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray native = QFile::encodeName(parts[i]);
        int fd = ::openat(current.get(), native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdirat(current.get(), native.constData(), 0777) == 0) {
                if (created)
                    created->insert(parts.mid(0, i + 1));
            } else if (errno != EEXIST) {
                *error = errno;
                return {};
            }
            fd = ::openat(current.get(), native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            *error = errno;
            return {};
        }
        current.reset(fd);
    }
    return current;
}

// A folder below the extraction folder as the check found it on disk.
struct ProbedFolder
{
    int state = 0;      // 1 there, 0 missing (made at extraction), -1 a link or no folder on the way
    QByteArray path;    // when it is there
};

// What stands at folder/parts/name: 0 nothing, else the lstat mode; -1 when
// a folder on the way is a link or no folder. What was found for a folder
// is kept in *folders, so that the entries of one folder look at it once,
// not once each.
int probe(const QByteArray &folder, const QStringList &parts, const QByteArray &name,
          QHash<QStringList, ProbedFolder> *folders)
{
    auto known = folders->constFind(parts);
    if (known == folders->constEnd()) {
        ProbedFolder found{1, folder};
        for (const QString &part : parts) {
            found.path += '/' + QFile::encodeName(part);
            struct stat st{};
            if (::lstat(found.path.constData(), &st) != 0) {
                found.state = 0;
                break;
            }
            if (!S_ISDIR(st.st_mode)) {
                found.state = -1;
                break;
            }
        }
        known = folders->insert(parts, found);
    }
    if (known->state <= 0)
        return known->state; // a missing folder holds nothing yet
    struct stat st{};
    if (::lstat((known->path + '/' + name).constData(), &st) != 0)
        return 0;
    return int(st.st_mode);
}

time_t entryTime(zip_t *archive, zip_uint64_t index, time_t dosTime)
{
    zip_uint16_t length = 0;
    const zip_uint8_t *data = zip_file_extra_field_get_by_id(archive, index, EXTENDED_TIMESTAMP, 0, &length, ZIP_FL_CENTRAL);
    if (!data)
        data = zip_file_extra_field_get_by_id(archive, index, EXTENDED_TIMESTAMP, 0, &length, ZIP_FL_LOCAL);
    // The time is an unsigned 32-bit count of seconds since 1970: read as
    // signed, every date after January 2038 would come out as 1901 to 1970.
    if (data && length >= 5 && (data[0] & 1))
        return time_t(quint32(data[1]) | quint32(data[2]) << 8 | quint32(data[3]) << 16 | quint32(data[4]) << 24);
    return dosTime;
}

bool matchesAny(const QString &name, const QList<QRegularExpression> &patterns)
{
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const QRegularExpression &pattern) { return pattern.match(name).hasMatch(); });
}


} // namespace
// The check of every entry before anything is written: what the archive
// comes to (the files to extract, the folders to make), the listing, the
// overwrite questions and what was refused, with the gravest result.
struct ZipArchive::UnzipPlan
{
    UnzipPlan(ZipArchive &zip, UnzipJob &job, QString folder, bool promptOverwrite, bool overwriteAll,
              bool listOnly, bool recreateFolders)
        : zip(zip)
        , job(job)
        , archive(job.archive.get())
        , folder(std::move(folder))
        , promptOverwrite(promptOverwrite)
        , overwriteAll(overwriteAll)
        , listOnly(listOnly)
        , recreateFolders(recreateFolders)
    {
    }

    ZipArchive &zip;
    UnzipJob &job;
    zip_t *archive;
    const QString folder;
    const bool promptOverwrite;
    const bool overwriteAll;
    const bool listOnly;
    const bool recreateFolders;
    QList<QRegularExpression> includes;
    QList<QRegularExpression> excludes;

    quint64 compressedTotal = 0;
    qint64 needed = 0;
    bool replaceNone = false;
    int result = Ok;
    // Target path -> index into job.files; -1 for a target seen but not
    // extracted.
    QHash<QByteArray, qint64> taken;
    QStringList lastFolders; // shared by the entries of one folder
    QByteArray lastPrefix = "/";
    QHash<QByteArray, bool> decided;         // files on disk: overwrite them or not
    QHash<QStringList, ProbedFolder> probed; // folders looked at on disk
    std::set<QStringList> folders;
    // Folders that some entry of the archive lies in: a folder entry is made
    // for its own sake only when the archive holds nothing below it; else
    // only when something is extracted into it.
    std::set<QStringList> holdEntries;
    std::vector<QStringList> folderEntries;

    static QList<QRegularExpression> patterns(const QStringList &wildcards)
    {
        QList<QRegularExpression> out;
        for (const QString &pattern : wildcards)
            if (!pattern.isEmpty())
                out << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern));
        return out;
    }

    void refuse(const QString &text, int code = Warning)
    {
        zip.unzipMessage(text);
        result = std::max(result, code);
    }

    void scan()
    {
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        const qsizetype expected = qsizetype(std::max<zip_int64_t>(0, std::min<zip_int64_t>(count, 1 << 20)));
        taken.reserve(expected);
        job.files.reserve(size_t(expected));
        for (zip_int64_t i = 0; i < count; ++i)
            entry(i);
        // A folder entry is made only when nothing of the archive lies in it.
        if (!listOnly)
            for (const QStringList &parts : folderEntries)
                if (!holdEntries.count(parts))
                    folders.insert(parts);
    }

    // One entry: listed, then taken into the plan or refused.
    void entry(zip_int64_t i)
    {
        const auto index = zip_uint64_t(i);
        zip_stat_t st;
        // A name without the UTF-8 flag is CP437, unless it is valid UTF-8
        // with bytes beyond ASCII: that is how zip programs on Unix write
        // names, and a real CP437 name is almost never valid UTF-8.
        if (zip_stat_index(archive, index, ZIP_FL_ENC_GUESS, &st) != 0) {
            refuse(QStringLiteral("error: cannot read entry %1 (%2)\n").arg(i).arg(QString::fromUtf8(zip_strerror(archive))),
                   FormatError);
            return;
        }
        const QString name = QString::fromUtf8(st.name);
        compressedTotal += st.comp_size;
        const time_t mtime = entryTime(archive, index, st.mtime);
        int day, month, year, hour, minute;
        localDate(mtime, &day, &month, &year, &hour, &minute);
        if ((!includes.isEmpty() && !matchesAny(name, includes)) || matchesAny(name, excludes))
            return;
        const bool encrypted = st.encryption_method != ZIP_EM_NONE;
        const int factor = st.size > 0 ? int(100 - qint64(st.comp_size * 100 / st.size)) : 0;
        zip.UnzipListCallback(st.size, st.comp_size, factor, month, day, year, hour, minute, ' ', st.name,
                              st.comp_method == ZIP_CM_STORE ? "Stored" : "Defl:N", st.crc, encrypted);
        if (listOnly)
            return;

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, index, 0, &system, &attributes);
        const mode_t unixMode = system == ZIP_OPSYS_UNIX ? mode_t(attributes >> 16) : 0;
        const bool isFolder = name.endsWith(u'/') || S_ISDIR(unixMode)
                              || (system == ZIP_OPSYS_DOS && (attributes & 0x10));
        QString reason;
        QStringList parts = safeComponents(name, &reason);
        if (parts.isEmpty()) {
            refuse(QStringLiteral("   refused: %1 (%2)\n").arg(name, reason));
            return;
        }
        for (qsizetype depth = 1; depth < parts.size(); ++depth)
            holdEntries.insert(parts.mid(0, depth));
        if (!isFolder && (unixMode & S_IFMT) != 0 && !S_ISREG(unixMode)) {
            const QString kind =
                S_ISLNK(unixMode) ? QStringLiteral("a symbolic link") : QStringLiteral("not a regular file");
            refuse(QStringLiteral("   refused: %1 (%2)\n").arg(name, kind));
            return;
        }
        if (isFolder) {
            if (recreateFolders) {
                folderEntries.push_back(parts);
                job.folderAttributes[parts] = {mode_t(unixMode & 0777), mtime};
            }
            return;
        }
        if (encrypted) {
            refuse(QStringLiteral("   skipping: %1 (encrypted, no password given)\n").arg(name));
            return;
        }
        if (!zip_compression_method_supported(st.comp_method, 0)) {
            refuse(QStringLiteral("   skipping: %1 (compression method %2 not supported)\n").arg(name).arg(st.comp_method));
            return;
        }
        UnzipJob::File file;
        file.index = index;
        file.name = name;
        file.fileName = QFile::encodeName(parts.takeLast());
        if (recreateFolders && parts != lastFolders) {
            lastFolders = parts;
            lastPrefix = QFile::encodeName(parts.join(u'/')) + '/';
        }
        file.folders = recreateFolders ? lastFolders : QStringList();
        file.size = qint64(st.size);
        file.mtime = mtime;
        file.mode = (unixMode & 0777) ? (unixMode & 0666) : 0;
        file.crc = st.crc;
        file.compressedSize = st.comp_size;
        file.method = st.comp_method;
        planFile(std::move(file));
    }

    // A file entry against what is on disk and what came before it.
    void planFile(UnzipJob::File file)
    {
        const QString &name = file.name;
        const QByteArray target = (recreateFolders ? lastPrefix : QByteArray("/")) + file.fileName;
        const int present = probe(job.folder, file.folders, file.fileName, &probed);
        if (present < 0) {
            refuse(QStringLiteral("   refused: %1 (a folder on its path is a link or a file)\n").arg(name));
            return;
        }
        if (present != 0 && S_ISDIR(mode_t(present))) {
            refuse(QStringLiteral("error: cannot create %1 (a folder of that name exists)\n").arg(name));
            return;
        }
        // A name that appears twice: the later entry takes the place of the
        // earlier one, as extracting them in order would leave it; the
        // question is only for a file that was on disk before.
        auto known = taken.find(target);
        const qint64 earlier = known == taken.end() ? -1 : *known;
        if (known != taken.end()) {
            const QString shown = (file.folders + QStringList{QFile::decodeName(file.fileName)}).join(u'/');
            refuse(QStringLiteral("warning: %1 appears twice in the archive; the earlier entry is passed over\n").arg(shown));
        } else {
            known = taken.insert(target, -1);
        }
        if (present != 0) {
            if (!mayReplace(target))
                return;
            file.replaces = true;
        }
        if (earlier >= 0) {
            job.files[size_t(earlier)].dropped = true;
            needed -= job.files[size_t(earlier)].size;
        }
        if (!file.folders.isEmpty())
            folders.insert(file.folders);
        needed += file.size;
        *known = qint64(job.files.size());
        job.files.push_back(std::move(file));
    }

    // A file on disk of the target's name: replaced or not, asked once.
    bool mayReplace(const QByteArray &target)
    {
        auto answer = decided.constFind(target);
        if (answer == decided.constEnd()) {
            bool replace = overwriteAll;
            if (!replace && promptOverwrite && !replaceNone) {
                const QByteArray shown = QFile::encodeName(QDir::cleanPath(folder + u'/' + QFile::decodeName(target)));
                const int code = zip.UnzipReplaceCallback(shown.constData());
                replace = code == ReplaceYes;
                replaceNone = code == ReplaceNone;
            }
            answer = decided.insert(target, replace);
        }
        return *answer;
    }
};

int ZipArchive::UnzipFiles(const QString &archivePath, const QString &folder, bool promptOverwrite,
                           bool overwriteAll, bool listOnly, bool recreateFolders,
                           const QStringList &include, const QStringList &exclude)
{
    if (m_running)
        return Warning;
    m_running = true;
    m_stop = false;
    const auto finish = [this](int result) {
        m_running = false;
        return result;
    };

    // The reader of the extraction goes on with the archive's handle: a
    // second one would read the whole central directory again.
    UnzipJob job;
    if (const int opened = openForUnzip(archivePath, folder, job); opened != Ok)
        return finish(opened);

    UnzipPlan plan(*this, job, folder, promptOverwrite, overwriteAll, listOnly, recreateFolders);
    plan.includes = UnzipPlan::patterns(include);
    plan.excludes = UnzipPlan::patterns(exclude);
    plan.scan();
    if (listOnly) {
        m_fileCount = m_listedCount;
        return finish(plan.result);
    }
    if (const int fits = checkPlanFits(plan, archivePath); fits != Ok)
        return finish(fits);
    job.folders.assign(plan.folders.begin(), plan.folders.end());
    job.result = plan.result;
    return finish(extractPlanned(job));
}

int ZipArchive::openForUnzip(const QString &archivePath, const QString &folder, UnzipJob &job)
{
    job.archivePath = QFile::encodeName(archivePath);
    job.folder = QFile::encodeName(QDir::cleanPath(folder));
    if (!QFileInfo(archivePath).isFile()) {
        unzipMessage(QStringLiteral("unzip: cannot find or open %1.\n").arg(archivePath));
        return NotFound;
    }
    int error = 0;
    job.archive.reset(zip_open(job.archivePath.constData(), ZIP_RDONLY, &error));
    if (!job.archive) {
        unzipMessage(QStringLiteral("unzip: %1 is not a valid zip archive or is damaged (%2).\n")
                         .arg(archivePath, zipErrorText(error)));
        return FormatError;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    job.defaultMode = 0666 & ~mask;
    job.umask = mask;
    return Ok;
}

// Sizes that cannot be true stop the archive before anything is written:
// entries sharing their data (the overlapping kind of zip bomb) claim more
// compressed bytes than the archive holds. So does a folder without room.
int ZipArchive::checkPlanFits(const UnzipPlan &plan, const QString &archivePath)
{
    const qint64 archiveSize = QFileInfo(archivePath).size();
    if (plan.compressedTotal > quint64(archiveSize)) {
        unzipMessage(QStringLiteral("error: %1: the sizes of its entries do not add up (%2 bytes claimed in %3); nothing extracted.\n")
                         .arg(archivePath).arg(plan.compressedTotal).arg(archiveSize));
        return FormatError;
    }
    const QStorageInfo storage(plan.folder);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && plan.needed > storage.bytesAvailable()) {
        unzipMessage(QStringLiteral("error: not enough free space in %1: %2 bytes needed, %3 available; nothing extracted.\n")
                         .arg(plan.folder).arg(plan.needed).arg(storage.bytesAvailable()));
        return DiskFull;
    }
    return Ok;
}

// Writes what the plan holds, aside from the caller's thread, and gathers
// the messages of the files and folders.
int ZipArchive::extractPlanned(UnzipJob &job)
{
    // On the caller's thread: the program runs archive jobs on a worker of
    // their own (ZipSupport::Worker), so nothing waits on the window's.
    runUnzip(job);
    m_messages += job.folderMessages;
    for (const UnzipJob::File &file : job.files)
        if (!file.message.isEmpty())
            unzipMessage(file.message);
    m_fileCount = job.written;
    if (m_stop && job.result == Ok)
        job.result = Stopped;
    return job.result;
}

namespace {

// Compressed data of one entry on its way from the reader to a worker.
struct Parcel
{
    size_t file = 0;
    std::vector<char> data;
};

// The reader's hand-over to the workers, bounded by the bytes it holds.
class ParcelQueue final
{
public:
    void push(Parcel parcel, const std::atomic<bool> &stop)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_bytes < LIMIT || m_queue.empty() || stop; });
        m_bytes += parcel.data.size();
        m_queue.push_back(std::move(parcel));
        m_ready.notify_one();
    }
    bool pop(Parcel &parcel)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_queue.empty() || m_closed; });
        if (m_queue.empty())
            return false;
        parcel = std::move(m_queue.front());
        m_queue.pop_front();
        m_bytes -= parcel.data.size();
        m_room.notify_one();
        return true;
    }
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_ready.notify_all();
    }
    void wake()
    {
        std::lock_guard lock(m_mutex);
        m_room.notify_all();
    }

private:
    static constexpr size_t LIMIT = 64 * 1024 * 1024;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<Parcel> m_queue;
    size_t m_bytes = 0;
    bool m_closed = false;
};

// Entries above this size are inflated by the reader itself, streaming.
constexpr zip_uint64_t PARCEL_LIMIT = 8 * 1024 * 1024;

// Where the workers write: the folder of the last file, kept open, and
// whether new files in it take exactly the mode they are opened with.
struct Place
{
    QStringList parts;
    Fd folder;
    bool exactModes = false;
    std::mt19937 random;
    std::vector<char> buffer = std::vector<char>(CHUNK);
};

// Links an unnamed file (open as fd) into dir under name; false with errno
// set when that fails (EEXIST: the name is taken).
bool linkUnnamed(int fd, int dir, const char *name)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, path, dir, name, AT_SYMLINK_FOLLOW) == 0;
}

// Writes one file: bytes come from produce (a count, 0 at the end, -1 on
// error with the reason in *failure). The data goes into an unnamed file in
// the target's folder, which gets its mode and date and only then a name:
// a new file appears complete or not at all, and an existing one is
// replaced (through a temporary name and a rename) only when the new one is
// complete and its CRC is right. Where unnamed files are not to be had, a
// named temporary file beside the target takes their place.
bool writeEntry(ZipArchive::UnzipJob &job, ZipArchive::UnzipJob::File &file, Place &place, bool unnamedFiles,
                std::atomic<bool> &stop, const std::function<qint64(char *, qint64, QString *)> &produce)
{
    const int dir = place.folder.get();
    const mode_t mode = file.mode ? file.mode : job.defaultMode;
    QByteArray temp;
    Fd out;
    if (unnamedFiles)
        out.reset(::openat(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode));
    const bool unnamed = out.valid();
    for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt) {
        temp = ".tarnwick-" + QByteArray::number(place.random(), 16) + ".part";
        out.reset(::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid() && errno != EEXIST)
            break;
    }
    if (!out.valid()) {
        file.message = QStringLiteral("error: cannot create %1 (%2)\n").arg(file.name, errnoText(errno));
        job.raise(errno == ENOSPC ? ZipArchive::DiskFull : ZipArchive::GeneralError);
        return false;
    }
    std::vector<char> &buffer = place.buffer;
    qint64 total = 0;
    QString failure;
    int failureCode = ZipArchive::GeneralError;
    for (;;) {
        if (stop) {
            failure = QStringLiteral("stopped");
            failureCode = ZipArchive::Stopped;
            break;
        }
        const qint64 n = produce(buffer.data(), qint64(buffer.size()), &failure);
        if (n < 0)
            break;
        if (n == 0)
            break;
        total += n;
        if (total > file.size) {
            failure = QStringLiteral("its data is larger than its declared size; extraction stopped");
            failureCode = ZipArchive::FormatError;
            stop = true; // a zip bomb: nothing more from this archive
            break;
        }
        if (!writeAll(out.get(), buffer.data(), n)) {
            const int writeError = errno;
            failure = errnoText(writeError);
            if (writeError == ENOSPC) {
                failureCode = ZipArchive::DiskFull;
                stop = true;
            }
            break;
        }
    }
    if (failure.isEmpty() && total != file.size)
        failure = QStringLiteral("its data is shorter than its declared size");
    if (failure.isEmpty()) {
        // The mode given to open is cut by the umask (or shaped by a default
        // ACL of the folder); only then does it need setting again.
        if ((!unnamed || !place.exactModes || (mode & job.umask) != 0) && ::fchmod(out.get(), mode) != 0)
            failure = errnoText(errno);
        const timespec times[2] = {{file.mtime, 0}, {file.mtime, 0}};
        ::futimens(out.get(), times);
    }
    bool named = false; // the file has its own name already
    if (failure.isEmpty() && unnamed) {
        named = !file.replaces && linkUnnamed(out.get(), dir, file.fileName.constData());
        // A file of that name is there (it was, or it has come since the
        // check): the new one takes a temporary name and replaces it.
        if (!named && (file.replaces || errno == EEXIST)) {
            for (int attempt = 0; attempt < 100; ++attempt) {
                temp = ".tarnwick-" + QByteArray::number(place.random(), 16) + ".part";
                if (linkUnnamed(out.get(), dir, temp.constData()))
                    break;
                temp.clear();
                if (errno != EEXIST)
                    break;
            }
        }
        if (!named && temp.isEmpty()) {
            const int linkError = errno;
            failure = errnoText(linkError);
            if (linkError == ENOSPC) { // the folder could not grow for the name
                failureCode = ZipArchive::DiskFull;
                stop = true;
            }
        }
    }
    if (failure.isEmpty() && ::close(out.release()) != 0)
        failure = errnoText(errno);
    out.reset();
    if (failure.isEmpty() && !named && ::renameat(dir, temp.constData(), dir, file.fileName.constData()) != 0)
        failure = errnoText(errno);
    if (!failure.isEmpty()) {
        if (named)
            ::unlinkat(dir, file.fileName.constData(), 0); // new, and not complete on disk
        else if (!temp.isEmpty())
            ::unlinkat(dir, temp.constData(), 0);
        file.message = QStringLiteral("error: %1: %2\n").arg(file.name, failure);
        job.raise(failureCode);
        return false;
    }
    file.written = true;
    ++job.written;
    return true;
}

// Gives the folders this extraction made the permissions and dates their
// entries store. It comes last and goes deepest first: every file written
// into a folder changes its date, and a folder stored without write or
// search permission could not receive its files.
void restoreFolders(ZipArchive::UnzipJob &job, int root, const std::set<QStringList> &created)
{
    for (auto folder = created.rbegin(); folder != created.rend(); ++folder) {
        const auto stored = job.folderAttributes.find(*folder);
        if (stored == job.folderAttributes.end())
            continue;
        int error = 0;
        const Fd fd = openFolder(root, *folder, false, &error);
        if (fd.valid() && stored->second.mode != 0 && ::fchmod(fd.get(), stored->second.mode) != 0)
            error = errno;
        const timespec times[2] = {{stored->second.mtime, 0}, {stored->second.mtime, 0}};
        if (fd.valid() && ::futimens(fd.get(), times) != 0 && error == 0)
            error = errno;
        if (error != 0) {
            job.folderMessages += QStringLiteral("warning: cannot set the permissions and date of the folder %1 (%2)\n")
                                      .arg(folder->join(u'/'), errnoText(error));
            job.raise(ZipArchive::Warning);
        }
    }
}

} // namespace

namespace {

// One extraction's threads: a reader that takes the entries' data out of
// the archive in order (libzip is not to be shared between threads, and a
// second handle would read the whole central directory again), and
// workers that inflate, check the CRC and write.
struct Extraction
{
    Extraction(ZipArchive::UnzipJob &job, int root, const std::set<QStringList> &failedFolders,
               std::atomic<bool> &stop)
        : job(job)
        , root(root)
        , failedFolders(failedFolders)
        , stop(stop)
        , archive(job.archive.get())
    {
    }

    ZipArchive::UnzipJob &job;
    const int root;
    const std::set<QStringList> &failedFolders;
    std::atomic<bool> &stop;
    zip_t *const archive;
    // Files are written unnamed and linked into their folder through
    // /proc/self/fd when they are complete.
    const bool unnamedFiles = ::access("/proc/self/fd", X_OK) == 0;
    ParcelQueue queue;

    // The file's folder, kept open for the files after it; -1 when it
    // cannot be opened (the file has its message then).
    int folderOf(Place &place, ZipArchive::UnzipJob::File &file)
    {
        if (!place.folder.valid() || place.parts != file.folders) {
            int openError = 0;
            place.folder = openFolder(root, file.folders, false, &openError);
            place.parts = file.folders;
            if (!place.folder.valid()) {
                file.message = QStringLiteral("error: cannot open the folder of %1 (%2)\n").arg(file.name, errnoText(openError));
                job.raise(ZipArchive::Warning);
            } else {
                // A default ACL decides the modes of new files in place of
                // the umask.
                place.exactModes = ::fgetxattr(place.folder.get(), "system.posix_acl_default", nullptr, 0) < 0;
            }
        }
        return place.folder.get();
    }

    // The reader: small entries go to the workers as parcels of compressed
    // data, the others it inflates and writes itself, streaming.
    void read(Place &place)
    {
        for (size_t i = 0; i < job.files.size() && !stop; ++i) {
            ZipArchive::UnzipJob::File &file = job.files[i];
            if (file.dropped || failedFolders.count(file.folders))
                continue;
            const bool raw = file.compressedSize <= PARCEL_LIMIT
                             && (file.method == ZIP_CM_STORE || file.method == ZIP_CM_DEFLATE);
            std::unique_ptr<zip_file_t, FileCloser> entry(
                zip_fopen_index(archive, file.index, raw ? ZIP_FL_COMPRESSED : 0));
            if (!entry) {
                file.message = QStringLiteral("error: %1: %2\n").arg(file.name, QString::fromUtf8(zip_strerror(archive)));
                job.raise(ZipArchive::GeneralError);
                continue;
            }
            if (raw)
                sendParcel(i, file, entry.get());
            else
                writeStreamed(place, file, entry.get());
        }
        queue.close();
    }

    void writeStreamed(Place &place, ZipArchive::UnzipJob::File &file, zip_file_t *entry)
    {
        if (folderOf(place, file) < 0)
            return;
        writeEntry(job, file, place, unnamedFiles, stop, [&](char *data, qint64 room, QString *failure) {
            const zip_int64_t n = zip_fread(entry, data, zip_uint64_t(room));
            if (n < 0)
                *failure = QString::fromUtf8(zip_file_strerror(entry));
            return qint64(n);
        });
    }

    void sendParcel(size_t index, ZipArchive::UnzipJob::File &file, zip_file_t *entry)
    {
        Parcel parcel{index, std::vector<char>(size_t(file.compressedSize))};
        qint64 got = 0;
        while (got < qint64(parcel.data.size())) {
            const zip_int64_t n = zip_fread(entry, parcel.data.data() + got, parcel.data.size() - size_t(got));
            if (n <= 0)
                break;
            got += n;
        }
        if (got != qint64(parcel.data.size())) {
            file.message = QStringLiteral("error: %1: the archive ends inside its data\n").arg(file.name);
            job.raise(ZipArchive::FormatError);
            return;
        }
        queue.push(std::move(parcel), stop);
    }

    // A worker: inflates and writes the parcels until the reader is done.
    void inflateParcels(Place &place)
    {
        z_stream zs{};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
            return;
        Parcel parcel;
        while (queue.pop(parcel)) {
            ZipArchive::UnzipJob::File &file = job.files[parcel.file];
            if (folderOf(place, file) < 0 || stop)
                continue;
            writeParcel(place, file, parcel, zs);
            if (stop)
                queue.wake();
        }
        inflateEnd(&zs);
    }

    void writeParcel(Place &place, ZipArchive::UnzipJob::File &file, Parcel &parcel, z_stream &zs)
    {
        uLong crc = crc32(0, nullptr, 0);
        qint64 offset = 0;
        bool ended = false;
        inflateReset(&zs);
        zs.next_in = reinterpret_cast<Bytef *>(parcel.data.data());
        zs.avail_in = uInt(parcel.data.size());
        writeEntry(job, file, place, unnamedFiles, stop, [&](char *data, qint64 room, QString *failure) -> qint64 {
            qint64 n = 0;
            if (file.method == ZIP_CM_STORE) {
                n = std::min<qint64>(room, qint64(parcel.data.size()) - offset);
                if (n > 0) // an empty stored entry has no data to copy from
                    std::memcpy(data, parcel.data.data() + offset, size_t(n));
                offset += n;
            } else if (!ended) {
                zs.next_out = reinterpret_cast<Bytef *>(data);
                zs.avail_out = uInt(room);
                const int rc = inflate(&zs, Z_NO_FLUSH);
                n = room - zs.avail_out;
                if (rc == Z_STREAM_END) {
                    ended = true;
                } else if (rc != Z_OK || (n == 0 && zs.avail_in == 0)) {
                    *failure = rc == Z_OK || rc == Z_BUF_ERROR ? QStringLiteral("its data ends early")
                                                               : QStringLiteral("its data is damaged");
                    return -1;
                }
            }
            crc = crc32(crc, reinterpret_cast<const Bytef *>(data), uInt(n));
            if (n == 0 && crc != file.crc) {
                *failure = QStringLiteral("CRC error");
                return -1;
            }
            return n;
        });
    }
};

// Small files are mostly work for the file system, and new names in one
// folder are made one at a time whatever the number of threads: beyond a
// few workers they only queue for the folder (and burn CPU doing it).
// Larger files add inflating, which every core can share.
int workerCount(const ZipArchive::UnzipJob &job, int threads)
{
    qint64 bytes = 0;
    for (const ZipArchive::UnzipJob::File &file : job.files)
        bytes += file.size;
    const qint64 averageSize = job.files.empty() ? 0 : bytes / qint64(job.files.size());
    const qint64 useful = 4 + averageSize / (8 * 1024);
    return int(std::clamp<qint64>(std::min<qint64>(useful, qint64(job.files.size())), 1, threads));
}

} // namespace

int ZipArchive::runUnzip(UnzipJob &job)
{
    Fd root(::open(job.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
        job.folderMessages += QStringLiteral("error: cannot open the folder %1 (%2)\n").arg(QFile::decodeName(job.folder), errnoText(errno));
        job.raise(GeneralError);
        return job.result;
    }
    // Folders first, one after another: the files below them are then
    // written by all workers at once.
    std::set<QStringList> failedFolders;
    std::set<QStringList> created;
    for (const QStringList &parts : job.folders) {
        int error = 0;
        if (!openFolder(root.get(), parts, true, &error, &created).valid()) {
            job.folderMessages += QStringLiteral("error: cannot create the folder %1 (%2)\n").arg(parts.join(u'/'), errnoText(error));
            failedFolders.insert(parts);
            job.raise(Warning);
        }
    }

    Extraction extraction(job, root.get(), failedFolders, m_stop);
    std::random_device seed;
    onThreads(workerCount(job, threadCount()) + 1, [&](int worker) {
        Place place{{}, {}, false, std::mt19937(seed()), std::vector<char>(CHUNK)};
        if (worker == 0)
            extraction.read(place);
        else
            extraction.inflateParcels(place);
    });
    restoreFolders(job, root.get(), created);
    return job.result;
}

