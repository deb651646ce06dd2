// The archive service, compression: the files are deflated on every core
// into spill files, then libzip writes them as prepared data.
#include "ftp/ziparchive.h"
#include "ftp/ziparchivesupport.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zip.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

using namespace ZipSupport;

namespace {

// A file whose first quarter megabyte deflates to more than this share of
// its size is stored: images and packed files gain nothing from deflate and
// cost the most time in it.
constexpr double STORE_RATIO = 0.99;
// Level 6 is also the level zlib picks by default, a middle way between speed and size.
constexpr int DEFLATE_LEVEL = 6;

// Returns a read-write file without a name in folder, so that its space is freed when the last
// descriptor closes, even if the program dies halfway. On failure the Fd is not valid and errno
// tells runZip why.
Fd spillFile(const QByteArray &folder)
{
    // O_TMPFILE needs support from the file system. Where it is lacking, the open fails and the
    // named file below takes its place.
    int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return Fd(fd);
    // mkostemp writes the real name over the X's, so this must be a buffer of its own, and unlink
    // can then use it.
    QByteArray pattern = folder + "/.tarnwick-zip-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(pattern.constData());
    return Fd(fd);
}


} // namespace

// What ZipFiles hands to runZip. ZipFiles fills the entries on its own thread, and the workers
// then fill the lower half of each Entry. The vector must not grow while they run, because they
// hold references into it.
struct ZipArchive::ZipJob
{
    struct Entry
    {
        QByteArray path; // local path, as the file system spells it
        QString name;    // entry name in the archive
        bool folder = false;
        bool throughLink = false; // path is a link: its target is read
        // From stat at first; prepareEntry replaces it with the number of bytes it really read.
        qint64 size = 0;
        time_t mtime = 0;
        mode_t mode = 0;
        zip_int64_t replaces = -1; // index of the entry it replaces (update)
        // Filled by the workers.
        bool stored = false;
        quint32 crc = 0;
        // Bytes the entry takes in the spill file and in the archive; equal to size when stored.
        qint64 dataSize = 0;
        // A descriptor borrowed from job.spills, which closes it. Entries prepared by the same
        // worker share it.
        int spill = -1;
        // Start of the data in the spill file. If a worker's first entry comes to 1000 bytes, its
        // second one starts at 1000.
        qint64 offset = 0;
        QString error;
    };

    QByteArray archivePath;
    bool keepExisting = false; // update or freshen: rewrite the old archive
    std::vector<Entry> entries;
    // One per worker. They must stay open until zip_close has returned, since libzip reads the
    // prepared data during that call.
    std::vector<Fd> spills;
    QStringList messages; // in order, printed after the work
    int result = Ok;
};

namespace {

// The data of one prepared entry, read back from its spill file and handed
// to libzip as already compressed (or stored) data with its CRC.
struct PreparedSource
{
    // Borrowed from the job's spills: freeing the source does not close it.
    int fd = -1;
    qint64 offset = 0;
    // Bytes as they lie in the spill file, while size counts them before compression.
    qint64 length = 0;
    qint64 size = 0;
    quint32 crc = 0;
    bool stored = false;
    time_t mtime = 0;
    qint64 position = 0;
    zip_error_t error{};
};

// The source that runZip registers for a file. Stat declares the sizes, CRC and method of data
// that is already in its final form, so libzip copies what the reads deliver instead of
// compressing it again.
zip_int64_t preparedCallback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *source = static_cast<PreparedSource *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Starting from the beginning at every open lets libzip go through the data more than
        // once.
        source->position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // Keeps the read inside this entry, as the next entry's data follows in the same file.
        // With a length of 1000 and a position of 900, a request for 8192 bytes gets 100; the one
        // after it gets 0, the end of the data.
        const qint64 n = std::min<qint64>(qint64(length), source->length - source->position);
        if (n <= 0)
            return 0;
        ssize_t got;
        // pread leaves the descriptor's own position alone, so sources that share a spill file
        // cannot disturb one another.
        do
            got = ::pread(source->fd, data, size_t(n), source->offset + source->position);
        while (got < 0 && errno == EINTR);
        // Zero bytes here mean that the spill file ends before the recorded length. That is
        // reported as an error, since returning 0 would pass for a normal end and cut the entry
        // short.
        if (got <= 0) {
            zip_error_set(&source->error, ZIP_ER_READ, got < 0 ? errno : 0);
            return -1;
        }
        source->position += got;
        return got;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        // libzip looks at a field only when its bit is set here.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC
                    | ZIP_STAT_MTIME;
        st->size = zip_uint64_t(source->size);
        st->comp_size = zip_uint64_t(source->length);
        st->comp_method = source->stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        st->crc = source->crc;
        st->mtime = source->mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    // The source owns its state from its creation on, so this is where it is deleted. The delete
    // in runZip is for a source that could not be created.
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Reads one file and writes what goes into the archive to the spill file:
// deflated data, or the bytes themselves when deflate does not pay.
void prepareEntry(ZipArchive::ZipJob::Entry &entry, int spill, qint64 &spillEnd,
                  std::vector<char> &in, std::vector<char> &out, const std::atomic<bool> &stop)
{
    // O_NOFOLLOW makes the open fail if a plain file has been swapped for a link since ZipFiles
    // looked at it.
    Fd file(::open(entry.path.constData(), O_RDONLY | O_CLOEXEC | (entry.throughLink ? 0 : O_NOFOLLOW)));
    struct stat st{};
    if (!file.valid() || ::fstat(file.get(), &st) != 0) {
        entry.error = QStringLiteral("could not open for reading: %1 (%2)")
                          .arg(QFile::decodeName(entry.path), errnoText(errno));
        return;
    }
    // Tested on the open descriptor, because the path may name something else by now than it did
    // during the scan.
    if (!S_ISREG(st.st_mode)) {
        entry.error = QStringLiteral("not a regular file: %1").arg(QFile::decodeName(entry.path));
        return;
    }
    entry.size = st.st_size;
    entry.spill = spill;
    entry.offset = spillEnd;

    // Appends to the spill file and moves spillEnd along with the file position. After a failed
    // write the two may differ, but runZip then gives up the whole archive because of entry.error.
    const auto writeOut = [&](const char *data, qsizetype length) {
        if (!writeAll(spill, data, length)) {
            entry.error = QStringLiteral("could not write the temporary data: %1").arg(errnoText(errno));
            return false;
        }
        spillEnd += length;
        return true;
    };

    // Negative window bits give raw deflate data without the zlib header and trailer, as the zip
    // format wants it. An empty file, or a deflateInit2 that fails, leaves deflating false and the
    // bytes are stored.
    z_stream zs{};
    bool deflating = entry.size > 0
                     && deflateInit2(&zs, DEFLATE_LEVEL, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    uLong crc = crc32(0, nullptr, 0);
    qint64 read = 0;
    bool checked = false;
    bool failed = false;
    for (;;) {
        // Looked at once per chunk, so a stop takes effect in the middle of a large file too.
        if (stop) {
            entry.error = QStringLiteral("stopped");
            failed = true;
            break;
        }
        const ssize_t n = readSome(file.get(), in.data(), qsizetype(in.size()));
        if (n < 0) {
            entry.error = QStringLiteral("read error on %1 (%2)").arg(QFile::decodeName(entry.path), errnoText(errno));
            failed = true;
            break;
        }
        // The CRC covers the file's own bytes, before compression, whichever way they are stored.
        crc = crc32(crc, reinterpret_cast<const Bytef *>(in.data()), uInt(n));
        read += n;
        if (!deflating) {
            if (n == 0)
                break;
            if (!writeOut(in.data(), n)) {
                failed = true;
                break;
            }
            continue;
        }
        zs.next_in = reinterpret_cast<Bytef *>(in.data());
        zs.avail_in = uInt(n);
        // Z_BLOCK after the first chunk puts out what deflate holds, so that
        // the sizes so far tell whether the file shrinks.
        const int flush = n == 0 ? Z_FINISH : (!checked && read >= CHUNK ? Z_BLOCK : Z_NO_FLUSH);
        int rc;
        // A full output buffer may mean that deflate holds more, so it is called again until room
        // is left over. At the end of the file the loop goes on until the stream is closed with
        // Z_STREAM_END.
        do {
            zs.next_out = reinterpret_cast<Bytef *>(out.data());
            zs.avail_out = uInt(out.size());
            rc = deflate(&zs, flush);
            const qsizetype produced = qsizetype(out.size()) - zs.avail_out;
            if (produced > 0 && !writeOut(out.data(), produced)) {
                failed = true;
                break;
            }
        } while (!failed && (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END)));
        if (failed)
            break;
        // The early verdict, given once. With 262144 bytes in, the limit is 259522: 260000 bytes
        // out means storing, while 200000 lets deflate go on.
        if (flush == Z_BLOCK) {
            checked = true;
            if (double(zs.total_out) > STORE_RATIO * double(zs.total_in))
                break; // store it: start again from the first byte below
        }
        if (n == 0)
            break;
    }
    // Whether the deflated data is kept. A file too short for the early verdict needs to shrink by
    // just one byte: 1000 to 995 is kept. A longer one must meet the ratio over its whole length
    // as well, as its later parts may pack worse than its start.
    const bool shrank = deflating && !failed && read == qint64(zs.total_in) && zs.total_out < zs.total_in
                        && (!checked || double(zs.total_out) <= STORE_RATIO * double(zs.total_in));
    // Comes before the return on failure so that zlib's memory is freed on that way out too.
    if (deflating)
        deflateEnd(&zs);
    if (failed)
        return;
    if (deflating && !shrank) {
        // Store: write the file's bytes in place of the deflated ones.
        spillEnd = entry.offset;
        // Both files go back: the input to its first byte, the spill to where this entry began. If
        // 100 bytes had deflated to 105, five stale bytes remain past the new end; the next entry
        // overwrites them or they lie outside every recorded range.
        if (::lseek(spill, spillEnd, SEEK_SET) < 0 || ::lseek(file.get(), 0, SEEK_SET) < 0) {
            entry.error = QStringLiteral("seek error (%1)").arg(errnoText(errno));
            return;
        }
        // The file is read a second time and may have changed, so CRC and count start afresh to
        // match the bytes now written.
        crc = crc32(0, nullptr, 0);
        read = 0;
        for (;;) {
            const ssize_t n = readSome(file.get(), in.data(), qsizetype(in.size()));
            if (n < 0) {
                entry.error = QStringLiteral("read error on %1 (%2)").arg(QFile::decodeName(entry.path), errnoText(errno));
                return;
            }
            if (n == 0)
                break;
            crc = crc32(crc, reinterpret_cast<const Bytef *>(in.data()), uInt(n));
            read += n;
            if (!writeOut(in.data(), n))
                return;
        }
        deflating = false;
    }
    entry.stored = !deflating;
    entry.size = read; // what was read is what the CRC covers
    entry.crc = quint32(crc);
    entry.dataSize = spillEnd - entry.offset;
}

// The entry name of a path: relative to root, or the path without its
// leading "/"; never with "." or ".." components.
QString entryNameOf(const QString &path, const QString &root, bool junk)
{
    if (junk)
        return QFileInfo(path).fileName();
    QString name = QDir::cleanPath(path);
    if (!root.isEmpty()) {
        // The slash keeps "/home/ab" from counting as below "/home/a". For the root "/" this
        // becomes "//", which matches nothing, and the split below drops the leading slash
        // instead.
        const QString base = QDir::cleanPath(root) + u'/';
        if (name.startsWith(base))
            name = name.mid(base.size());
    }
    QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    // Without a root, "../x/y" becomes "x/y".
    parts.removeIf([](const QString &part) { return part == u"." || part == u".."; });
    return parts.join(u'/');
}

} // namespace

// Walks the named paths into a list of entries, then lets runZip do the work. Messages are
// gathered in the job and printed at the end, in order. A refusal outranks an empty list, and
// Warning takes the place of Ok alone, not of an error.
int ZipArchive::ZipFiles(const QStringList &names, const QString &archivePath, bool junkFolderNames,
                         bool recurse, bool update, bool freshen, const QString &rootFolder)
{
    if (m_running)
        return ZipWriteError;
    m_running = true;
    // Cleared at the start, so a stop asked for before this point has no effect on this run.
    m_stop = false;
    ZipJob job;
    job.archivePath = QFile::encodeName(QFileInfo(archivePath).absoluteFilePath());
    // When there is no archive yet, update and freshen make no difference and a new one is
    // written.
    job.keepExisting = (update || freshen) && QFileInfo::exists(archivePath);
    const QString archiveCanonical = QFileInfo(archivePath).canonicalFilePath();

    // The entries of the old archive that update and freshen compare with.
    QHash<QString, std::pair<zip_int64_t, time_t>> existing;
    if (job.keepExisting) {
        int error = 0;
        // Closed again at the end of this block, before runZip opens the archive for writing. The
        // indexes noted here are used there to replace entries.
        ZipHandle old(zip_open(job.archivePath.constData(), ZIP_RDONLY, &error));
        if (!old) {
            zipMessage(QStringLiteral("zip error: %1 is not a zip file\n").arg(archivePath));
            m_running = false;
            return FormatError;
        }
        const zip_int64_t count = zip_get_num_entries(old.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            if (zip_stat_index(old.get(), zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_NAME))
                existing.insert(QString::fromUtf8(st.name), {i, st.mtime});
        }
    }

    std::set<QString> taken;
    bool refused = false;
    // Something named was not archived: the archive is not the whole of
    // what was asked for, and the result says so.
    bool leftOut = false;
    // The folders being recursed into, to tell a link that leads back into
    // one of them (which would never end).
    std::vector<std::pair<dev_t, ino_t>> openFolders;
    // Adds one path and, when recursing, what lies below it. path is the place on disk and name
    // the place in the archive; they grow side by side. A lambda cannot name itself, so it is
    // passed in as self.
    const auto addPath = [&](const auto &self, const QString &path, const QString &name) -> void {
        const QByteArray native = QFile::encodeName(path);
        struct stat st{};
        // lstat comes first to tell a link from its target; for a link, the stat below then
        // overwrites st with the target's data.
        if (::lstat(native.constData(), &st) != 0) {
            job.messages << QStringLiteral("zip warning: name not matched: %1\n").arg(path);
            leftOut = true;
            return;
        }
        // A link is archived as what it points to, under its own name.
        const bool throughLink = S_ISLNK(st.st_mode);
        if (throughLink && ::stat(native.constData(), &st) != 0) {
            job.messages << QStringLiteral("zip warning: %1 is a link whose target cannot be read (%2), not added\n")
                                .arg(path, errnoText(errno));
            leftOut = true;
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            // Device and inode identify a folder whatever path led to it. The list holds just the
            // chain from the named folder down to here, so a folder reached twice side by side is
            // not mistaken for a loop.
            const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
            if (std::find(openFolders.begin(), openFolders.end(), id) != openFolders.end()) {
                job.messages << QStringLiteral("zip warning: %1 leads back into a folder being archived, not followed\n").arg(path);
                leftOut = true;
                return;
            }
            if (!junkFolderNames && !name.isEmpty() && taken.insert(name + u'/').second) {
                ZipJob::Entry entry;
                entry.path = native;
                entry.name = name + u'/';
                entry.folder = true;
                entry.mtime = st.st_mtime;
                entry.mode = st.st_mode;
                job.entries.push_back(entry);
            }
            if (!recurse)
                return;
            // Hidden and System bring in dot files and things such as sockets, which then get
            // their warning below instead of going missing silently.
            const QStringList children = QDir(path).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            openFolders.push_back(id);
            for (const QString &child : children) {
                const QString childName = junkFolderNames ? child : (name.isEmpty() ? child : name + u'/' + child);
                self(self, path + u'/' + child, childName);
            }
            openFolders.pop_back();
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            job.messages << QStringLiteral("zip warning: %1 is not a regular file, not added\n").arg(path);
            leftOut = true;
            return;
        }
        // Compared in canonical form, as the archive may be reached through a link or another
        // spelling. The canonical path is empty while the archive does not exist, and then no file
        // can be it.
        if (!archiveCanonical.isEmpty() && QFileInfo(path).canonicalFilePath() == archiveCanonical) {
            if (job.keepExisting)
                return; // the archive itself, as zip passes over it
            job.messages << QStringLiteral("zip error: the archive %1 is one of the files to archive\n").arg(path);
            // The walk goes on, so that further problems are reported in the same run.
            refused = true;
            return;
        }
        if (name.isEmpty())
            return;
        // The first file keeps the name. Without folder names, a/x.txt and b/x.txt are both x.txt,
        // and the second is left out.
        if (!taken.insert(name).second) {
            job.messages << QStringLiteral("zip warning: second file named %1 not added: %2\n").arg(name, path);
            leftOut = true;
            return;
        }
        ZipJob::Entry entry;
        entry.path = native;
        entry.throughLink = throughLink;
        entry.name = name;
        entry.size = st.st_size;
        entry.mtime = st.st_mtime;
        entry.mode = st.st_mode;
        if (job.keepExisting) {
            const auto old = existing.constFind(name);
            if (old != existing.constEnd()) {
                if (st.st_mtime <= old->second)
                    return; // not newer: the old entry stays
                entry.replaces = old->first;
            } else if (freshen) {
                return;
            }
        }
        job.entries.push_back(entry);
    };
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        // An absolute name is taken as it stands; a relative one is looked up below rootFolder
        // when that is given.
        const QString path = QDir::isAbsolutePath(name) || rootFolder.isEmpty()
                                 ? QDir::cleanPath(name)
                                 : QDir::cleanPath(rootFolder + u'/' + name);
        addPath(addPath, path, entryNameOf(path, rootFolder, junkFolderNames));
    }

    int result = Ok;
    if (refused) {
        result = ZipWriteError;
    } else if (job.entries.empty()) {
        // An update that finds every file up to date ends here as well.
        job.messages << QStringLiteral("zip error: Nothing to do! (%1)\n").arg(archivePath);
        result = NothingToDo;
    } else {
        job.result = runZip(job); // on the caller's worker, as an extraction
        result = job.result;
        if (result == Ok && leftOut)
            result = Warning;
    }
    for (const QString &message : std::as_const(job.messages))
        zipMessage(message);
    m_running = false;
    return result;
}

// Prepares the data of all files first and opens the archive for writing after that, so a stop or
// a read error up to then leaves an old archive as it was.
int ZipArchive::runZip(ZipJob &job)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(job.archivePath)).absolutePath());
    // No more threads than entries: three files on eight cores get three workers and three spill
    // files.
    const int workers = std::max(1, std::min<int>(threadCount(), int(job.entries.size())));
    job.spills.resize(size_t(workers));
    for (Fd &spill : job.spills) {
        spill = spillFile(folder);
        if (!spill.valid()) {
            job.messages << QStringLiteral("zip error: could not create temporary file in %1 (%2)\n")
                                .arg(QFile::decodeName(folder), errnoText(errno));
            return ZipWriteError;
        }
    }

    // Hands out the entries: each index goes to one worker, which alone writes to that entry, so
    // the entries need no lock.
    std::atomic<size_t> next = 0;
    onThreads(workers, [&](int worker) {
        std::vector<char> in(CHUNK), out(CHUNK);
        const int spill = job.spills[size_t(worker)].get();
        // Belongs to one worker, like its spill file, so appending needs no lock either.
        qint64 spillEnd = 0;
        for (size_t i; (i = next++) < job.entries.size();) {
            ZipJob::Entry &entry = job.entries[i];
            if (!entry.folder && !m_stop)
                prepareEntry(entry, spill, spillEnd, in, out, m_stop);
        }
    });
    // Tested before the errors, because entries cut off by a stop carry an error of their own.
    if (m_stop)
        return Stopped;
    for (const ZipJob::Entry &entry : job.entries) {
        if (!entry.error.isEmpty()) {
            job.messages << QStringLiteral("zip error: %1\n").arg(entry.error);
            return ZipReadError;
        }
    }

    int error = 0;
    ZipHandle archive(zip_open(job.archivePath.constData(), job.keepExisting ? ZIP_CREATE : ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        job.messages << QStringLiteral("zip error: could not open %1 (%2)\n")
                            .arg(QFile::decodeName(job.archivePath), QString::fromUtf8(zip_error_strerror(&ze)));
        zip_error_fini(&ze);
        return ZipWriteError;
    }
    // libzip asks this during zip_close; a value other than 0 makes the call fail with
    // ZIP_ER_CANCELLED.
    zip_register_cancel_callback_with_state(
        archive.get(), [](zip_t *, void *stop) { return int(*static_cast<std::atomic<bool> *>(stop)); },
        nullptr, &m_stop);

    // Goes by the order of the scan, whichever worker finished first.
    for (const ZipJob::Entry &entry : job.entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index;
        if (entry.folder) {
            index = zip_dir_add(archive.get(), name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            auto *prepared = new PreparedSource;
            prepared->fd = job.spills.empty() ? -1 : entry.spill;
            prepared->offset = entry.offset;
            prepared->length = entry.dataSize;
            prepared->size = entry.size;
            prepared->crc = entry.crc;
            prepared->stored = entry.stored;
            prepared->mtime = entry.mtime;
            zip_error_init(&prepared->error);
            zip_error_t ze;
            zip_error_init(&ze);
            zip_source_t *source = zip_source_function_create(preparedCallback, prepared, &ze);
            zip_error_fini(&ze);
            if (!source) {
                delete prepared;
                return ZipWriteError;
            }
            // Replacing keeps the old entry's index, so the calls below reach the same entry.
            if (entry.replaces >= 0) {
                index = zip_file_replace(archive.get(), zip_uint64_t(entry.replaces), source, 0) == 0
                            ? entry.replaces : -1;
            } else {
                index = zip_file_add(archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            }
            if (index < 0) {
                // libzip takes over the source only when adding succeeds; after a failure it is
                // still ours to free.
                zip_source_free(source);
            } else {
                // Must name the method that the source reports in its stat, or libzip would
                // convert the data.
                zip_set_file_compression(archive.get(), zip_uint64_t(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
                // The share saved, in whole percent: 1000 bytes deflated to 250 give 100 - 25 =
                // 75. The test for size avoids a division by zero.
                job.messages << (entry.stored ? QStringLiteral("  adding: %1 (stored 0%)\n").arg(entry.name)
                                              : QStringLiteral("  adding: %1 (deflated %2%)\n")
                                                    .arg(entry.name)
                                                    .arg(entry.size > 0 ? 100 - entry.dataSize * 100 / entry.size : 0));
            }
        }
        if (index < 0) {
            job.messages << QStringLiteral("zip error: could not add %1 (%2)\n")
                                .arg(entry.name, QString::fromUtf8(zip_strerror(archive.get())));
            return ZipWriteError;
        }
        const auto at = zip_uint64_t(index);
        // Unix modes sit in the upper 16 bits of the attributes; the extraction shifts them back
        // down by 16.
        zip_file_set_external_attributes(archive.get(), at, 0, ZIP_OPSYS_UNIX, zip_uint32_t(entry.mode) << 16);
        zip_file_set_mtime(archive.get(), at, entry.mtime, 0);
        // The exact modification time beside the two-second DOS one. The
        // field holds an unsigned 32-bit count from 1970: a time it cannot
        // hold (before 1970) keeps the DOS time alone rather than one that
        // reads back as a date after 2038.
        if (entry.mtime >= 0 && entry.mtime <= time_t(0xffffffffu)) {
            const auto seconds = quint32(entry.mtime);
            // The leading 1 says that a modification time follows, lowest byte first: 0x01020304
            // is written as 4, 3, 2, 1. entryTime puts it together again in the same order.
            const zip_uint8_t stamp[5] = {1, zip_uint8_t(seconds), zip_uint8_t(seconds >> 8),
                                          zip_uint8_t(seconds >> 16), zip_uint8_t(seconds >> 24)};
            zip_file_extra_field_set(archive.get(), at, EXTENDED_TIMESTAMP, ZIP_EXTRA_FIELD_NEW, stamp,
                                     sizeof stamp, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
        }
    }

    // libzip writes into a temporary file beside the archive and renames it
    // over the archive only when everything is written.
    if (zip_close(archive.get()) != 0) {
        const bool stopped = zip_error_code_zip(zip_get_error(archive.get())) == ZIP_ER_CANCELLED;
        job.messages << QStringLiteral("zip error: could not write %1 (%2)\n")
                            .arg(QFile::decodeName(job.archivePath), QString::fromUtf8(zip_strerror(archive.get())));
        return stopped ? Stopped : ZipWriteError;
    }
    // A successful zip_close has already freed the archive, so the handle must let go of it. After
    // a failed one the handle still owns it.
    archive.release();
    return Ok;
}

