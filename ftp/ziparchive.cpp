// The archive service: compression and extraction on worker threads, the
// listing, the overwrite question and the messages. It is longer than our
// usual file because the two halves share the worker plumbing, the spill
// files and the result codes.
#include "ftp/ziparchive.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zip.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStorageInfo>

#include "platform/dialogservice.h"

namespace {

constexpr qsizetype CHUNK = 256 * 1024;
// A file whose first quarter megabyte deflates to more than this share of
// its size is stored: images and packed files gain nothing from deflate and
// cost the most time in it.
constexpr double STORE_RATIO = 0.99;
constexpr int DEFLATE_LEVEL = 6;
constexpr zip_uint16_t EXTENDED_TIMESTAMP = 0x5455;
constexpr int NAME_BYTES = 256;

struct ZipCloser
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct FileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

class Fd final
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd &operator=(Fd &&other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~Fd() { reset(); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

bool writeAll(int fd, const char *data, qsizetype length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, size_t(length));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= n;
    }
    return true;
}

ssize_t readSome(int fd, char *data, qsizetype length)
{
    for (;;) {
        const ssize_t n = ::read(fd, data, size_t(length));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Runs work on a thread of its own while the calling (UI) thread waits in a
// local event loop, so the window repaints and a Stop or a close is seen.
// When the loop is ended from outside (the program quits), the work is told
// to stop and is waited for.
template<typename Work>
void runAside(std::atomic<bool> &stop, Work &&work)
{
    if (!QCoreApplication::instance()) {
        work();
        return;
    }
    QEventLoop loop;
    std::atomic<bool> done = false;
    std::thread thread([&] {
        work();
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    if (!done)
        stop = true;
    thread.join();
}

// Runs body(worker) on count threads and waits for all of them.
template<typename Body>
void onThreads(int count, Body &&body)
{
    std::vector<std::thread> threads;
    for (int i = 1; i < count; ++i)
        threads.emplace_back(body, i);
    body(0);
    for (std::thread &thread : threads)
        thread.join();
}

// An unnamed file in folder for the deflated data of one worker; it lives
// in the archive's own folder so that its space is the archive's.
Fd spillFile(const QByteArray &folder)
{
    int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return Fd(fd);
    QByteArray pattern = folder + "/.tarnwick-zip-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(pattern.constData());
    return Fd(fd);
}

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

void put(QString &line, int column, const QString &text)
{
    line.replace(column - 1, text.size(), text);
}

QString lastDigits(qint64 value, int width, QChar pad)
{
    return QString::number(value).rightJustified(width, pad).right(width);
}

} // namespace

// ---------------------------------------------------------------------------
// Compression

struct ZipArchive::ZipJob
{
    struct Entry
    {
        QByteArray path; // local path, as the file system spells it
        QString name;    // entry name in the archive
        bool folder = false;
        qint64 size = 0;
        time_t mtime = 0;
        mode_t mode = 0;
        zip_int64_t replaces = -1; // index of the entry it replaces (update)
        // Filled by the workers.
        bool stored = false;
        quint32 crc = 0;
        qint64 dataSize = 0;
        int spill = -1;
        qint64 offset = 0;
        QString error;
    };

    QByteArray archivePath;
    bool keepExisting = false; // update or freshen: rewrite the old archive
    std::vector<Entry> entries;
    std::vector<Fd> spills;
    QStringList messages; // in order, printed after the work
    int result = Ok;
};

namespace {

// The data of one prepared entry, read back from its spill file and handed
// to libzip as already compressed (or stored) data with its CRC.
struct PreparedSource
{
    int fd = -1;
    qint64 offset = 0;
    qint64 length = 0;
    qint64 size = 0;
    quint32 crc = 0;
    bool stored = false;
    time_t mtime = 0;
    qint64 position = 0;
    zip_error_t error{};
};

zip_int64_t preparedCallback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *source = static_cast<PreparedSource *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const qint64 n = std::min<qint64>(qint64(length), source->length - source->position);
        if (n <= 0)
            return 0;
        ssize_t got;
        do
            got = ::pread(source->fd, data, size_t(n), source->offset + source->position);
        while (got < 0 && errno == EINTR);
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
    Fd file(::open(entry.path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (!file.valid() || ::fstat(file.get(), &st) != 0) {
        entry.error = QStringLiteral("could not open for reading: %1 (%2)")
                          .arg(QFile::decodeName(entry.path), errnoText(errno));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        entry.error = QStringLiteral("not a regular file: %1").arg(QFile::decodeName(entry.path));
        return;
    }
    entry.size = st.st_size;
    entry.spill = spill;
    entry.offset = spillEnd;

    const auto writeOut = [&](const char *data, qsizetype length) {
        if (!writeAll(spill, data, length)) {
            entry.error = QStringLiteral("could not write the temporary data: %1").arg(errnoText(errno));
            return false;
        }
        spillEnd += length;
        return true;
    };

    z_stream zs{};
    bool deflating = entry.size > 0
                     && deflateInit2(&zs, DEFLATE_LEVEL, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    uLong crc = crc32(0, nullptr, 0);
    qint64 read = 0;
    bool checked = false;
    bool failed = false;
    for (;;) {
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
        if (flush == Z_BLOCK) {
            checked = true;
            if (double(zs.total_out) > STORE_RATIO * double(zs.total_in))
                break; // store it: start again from the first byte below
        }
        if (n == 0)
            break;
    }
    const bool shrank = deflating && !failed && read == qint64(zs.total_in) && zs.total_out < zs.total_in
                        && (!checked || double(zs.total_out) <= STORE_RATIO * double(zs.total_in));
    if (deflating)
        deflateEnd(&zs);
    if (failed)
        return;
    if (deflating && !shrank) {
        // Store: write the file's bytes in place of the deflated ones.
        spillEnd = entry.offset;
        if (::lseek(spill, spillEnd, SEEK_SET) < 0 || ::lseek(file.get(), 0, SEEK_SET) < 0) {
            entry.error = QStringLiteral("seek error (%1)").arg(errnoText(errno));
            return;
        }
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
        const QString base = QDir::cleanPath(root) + u'/';
        if (name.startsWith(base))
            name = name.mid(base.size());
    }
    QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    parts.removeIf([](const QString &part) { return part == u"." || part == u".."; });
    return parts.join(u'/');
}

} // namespace

ZipArchive::ZipArchive(DialogService &dialogs) : m_dialogs(dialogs) {}

ZipArchive::~ZipArchive() = default;

int ZipArchive::threadCount() const
{
    if (m_threads > 0)
        return m_threads;
    return std::max(1u, std::thread::hardware_concurrency());
}

void ZipArchive::zipMessage(const QString &text)
{
    if (m_zipPrint)
        m_zipPrint(text);
}

int ZipArchive::ZipFiles(const QStringList &names, const QString &archivePath, bool junkFolderNames,
                         bool recurse, bool update, bool freshen, const QString &rootFolder)
{
    if (m_running)
        return ZipWriteError;
    m_running = true;
    m_stop = false;
    ZipJob job;
    job.archivePath = QFile::encodeName(QFileInfo(archivePath).absoluteFilePath());
    job.keepExisting = (update || freshen) && QFileInfo::exists(archivePath);
    const QString archiveCanonical = QFileInfo(archivePath).canonicalFilePath();

    // The entries of the old archive that update and freshen compare with.
    QHash<QString, std::pair<zip_int64_t, time_t>> existing;
    if (job.keepExisting) {
        int error = 0;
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
    const auto addPath = [&](const auto &self, const QString &path, const QString &name) -> void {
        const QByteArray native = QFile::encodeName(path);
        struct stat st{};
        if (::lstat(native.constData(), &st) != 0) {
            job.messages << QStringLiteral("zip warning: name not matched: %1\n").arg(path);
            return;
        }
        if (S_ISLNK(st.st_mode)) {
            job.messages << QStringLiteral("zip warning: %1 is a link, not followed\n").arg(path);
            return;
        }
        if (S_ISDIR(st.st_mode)) {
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
            const QStringList children = QDir(path).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString &child : children) {
                const QString childName = junkFolderNames ? child : (name.isEmpty() ? child : name + u'/' + child);
                self(self, path + u'/' + child, childName);
            }
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            job.messages << QStringLiteral("zip warning: %1 is not a regular file, not added\n").arg(path);
            return;
        }
        if (!archiveCanonical.isEmpty() && QFileInfo(path).canonicalFilePath() == archiveCanonical) {
            if (job.keepExisting)
                return; // the archive itself, as zip passes over it
            job.messages << QStringLiteral("zip error: the archive %1 is one of the files to archive\n").arg(path);
            refused = true;
            return;
        }
        if (name.isEmpty())
            return;
        if (!taken.insert(name).second) {
            job.messages << QStringLiteral("zip warning: second file named %1 not added: %2\n").arg(name, path);
            return;
        }
        ZipJob::Entry entry;
        entry.path = native;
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
        const QString path = QDir::isAbsolutePath(name) || rootFolder.isEmpty()
                                 ? QDir::cleanPath(name)
                                 : QDir::cleanPath(rootFolder + u'/' + name);
        addPath(addPath, path, entryNameOf(path, rootFolder, junkFolderNames));
    }

    int result = Ok;
    if (refused) {
        result = ZipWriteError;
    } else if (job.entries.empty()) {
        job.messages << QStringLiteral("zip error: Nothing to do! (%1)\n").arg(archivePath);
        result = NothingToDo;
    } else {
        runAside(m_stop, [&] { job.result = runZip(job); });
        result = job.result;
    }
    for (const QString &message : std::as_const(job.messages))
        zipMessage(message);
    m_running = false;
    return result;
}

int ZipArchive::runZip(ZipJob &job)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(job.archivePath)).absolutePath());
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

    std::atomic<size_t> next = 0;
    onThreads(workers, [&](int worker) {
        std::vector<char> in(CHUNK), out(CHUNK);
        const int spill = job.spills[size_t(worker)].get();
        qint64 spillEnd = 0;
        for (size_t i; (i = next++) < job.entries.size();) {
            ZipJob::Entry &entry = job.entries[i];
            if (!entry.folder && !m_stop)
                prepareEntry(entry, spill, spillEnd, in, out, m_stop);
        }
    });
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
    zip_register_cancel_callback_with_state(
        archive.get(), [](zip_t *, void *stop) { return int(*static_cast<std::atomic<bool> *>(stop)); },
        nullptr, &m_stop);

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
            if (entry.replaces >= 0) {
                index = zip_file_replace(archive.get(), zip_uint64_t(entry.replaces), source, 0) == 0
                            ? entry.replaces : -1;
            } else {
                index = zip_file_add(archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            }
            if (index < 0) {
                zip_source_free(source);
            } else {
                zip_set_file_compression(archive.get(), zip_uint64_t(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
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
        zip_file_set_external_attributes(archive.get(), at, 0, ZIP_OPSYS_UNIX, zip_uint32_t(entry.mode) << 16);
        zip_file_set_mtime(archive.get(), at, entry.mtime, 0);
        // The exact modification time beside the two-second DOS one.
        const quint32 seconds = quint32(entry.mtime);
        const zip_uint8_t stamp[5] = {1, zip_uint8_t(seconds), zip_uint8_t(seconds >> 8),
                                      zip_uint8_t(seconds >> 16), zip_uint8_t(seconds >> 24)};
        zip_file_extra_field_set(archive.get(), at, EXTENDED_TIMESTAMP, ZIP_EXTRA_FIELD_NEW, stamp,
                                 sizeof stamp, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
    }

    // libzip writes into a temporary file beside the archive and renames it
    // over the archive only when everything is written.
    if (zip_close(archive.get()) != 0) {
        const bool stopped = zip_error_code_zip(zip_get_error(archive.get())) == ZIP_ER_CANCELLED;
        job.messages << QStringLiteral("zip error: could not write %1 (%2)\n")
                            .arg(QFile::decodeName(job.archivePath), QString::fromUtf8(zip_strerror(archive.get())));
        return stopped ? Stopped : ZipWriteError;
    }
    archive.release();
    return Ok;
}

// ---------------------------------------------------------------------------
// Extraction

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
        // Filled by the workers.
        bool written = false;
        QString message;
    };

    QByteArray archivePath;
    QByteArray folder;
    std::vector<File> files;
    std::vector<QStringList> folders;
    mode_t defaultMode = 0644;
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
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name.contains(u'\\')) {
        *reason = QStringLiteral("a \"\\\" in the name");
        return {};
    }
    if (name.startsWith(u'/') || drive.match(name).hasMatch()) {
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
// create, missing folders are made.
Fd openFolder(int root, const QStringList &parts, bool create, int *error)
{
    Fd current(::dup(root));
    for (const QString &part : parts) {
        const QByteArray native = QFile::encodeName(part);
        int fd = ::openat(current.get(), native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdirat(current.get(), native.constData(), 0777) != 0 && errno != EEXIST) {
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

// What stands at folder/parts/name: 0 nothing, else the lstat mode; -1 when
// a folder on the way is a link or no folder.
int probe(const QByteArray &folder, const QStringList &parts, const QByteArray &name)
{
    QByteArray path = folder;
    for (const QString &part : parts) {
        path += '/' + QFile::encodeName(part);
        struct stat st{};
        if (::lstat(path.constData(), &st) != 0)
            return 0; // missing: made at extraction
        if (!S_ISDIR(st.st_mode))
            return -1;
    }
    struct stat st{};
    if (::lstat((path + '/' + name).constData(), &st) != 0)
        return 0;
    return int(st.st_mode);
}

time_t entryTime(zip_t *archive, zip_uint64_t index, time_t dosTime)
{
    zip_uint16_t length = 0;
    const zip_uint8_t *data = zip_file_extra_field_get_by_id(archive, index, EXTENDED_TIMESTAMP, 0, &length, ZIP_FL_CENTRAL);
    if (!data)
        data = zip_file_extra_field_get_by_id(archive, index, EXTENDED_TIMESTAMP, 0, &length, ZIP_FL_LOCAL);
    if (data && length >= 5 && (data[0] & 1))
        return time_t(qint32(quint32(data[1]) | quint32(data[2]) << 8 | quint32(data[3]) << 16 | quint32(data[4]) << 24));
    return dosTime;
}

bool matchesAny(const QString &name, const QList<QRegularExpression> &patterns)
{
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const QRegularExpression &pattern) { return pattern.match(name).hasMatch(); });
}

QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

} // namespace

void ZipArchive::resetUnzipResults()
{
    m_fileCount = 0;
    m_listedCount = 0;
    m_listing.clear();
    m_messages.clear();
}

void ZipArchive::unzipMessage(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    UnzipPrintCallback(bytes.constData(), bytes.size());
}

void ZipArchive::UnzipPrintCallback(const char *bytes, qsizetype length)
{
    if (!bytes || length <= 0)
        return;
    const auto end = static_cast<const char *>(std::memchr(bytes, 0, size_t(length)));
    m_messages += QString::fromUtf8(bytes, end ? end - bytes : length);
}

int ZipArchive::UnzipReplaceCallback(const char *name)
{
    const QString text = QString::fromUtf8(name, qsizetype(strnlen(name, NAME_BYTES)));
    switch (m_dialogs.message(QStringLiteral("Overwrite ") + text + u'?', MsgButtons::YesNoCancel,
                              MsgIcon::None, QStringLiteral("Tarnwick - File already exists"))) {
    case MsgAnswer::Yes:
        return ReplaceYes;
    case MsgAnswer::No:
        return ReplaceNo;
    default:
        return ReplaceNone;
    }
}

void ZipArchive::UnzipListCallback(quint64 uncompressedSize, quint64, int, int month, int day, int year,
                                   int hour, int minute, char, const char *name, const char *, quint32, bool)
{
    if (m_listedCount == 0)
        m_listing = listingHeader() + QStringLiteral("\r\n");
    const QString text = name ? QString::fromUtf8(name, qsizetype(strnlen(name, NAME_BYTES))) : QString();
    m_listing += listingLine(uncompressedSize, day, month, year, hour, minute, text) + QStringLiteral("\r\n");
    ++m_listedCount;
}

QString ZipArchive::listingHeader()
{
    QString line(80, u' ');
    put(line, 1, QStringLiteral("Filename:"));
    put(line, 53, QStringLiteral("Size"));
    put(line, 62, QStringLiteral("Date"));
    put(line, 71, QStringLiteral("Time"));
    return line;
}

QString ZipArchive::listingLine(quint64 size, int day, int month, int year, int hour, int minute,
                                const QString &name)
{
    QString line(80, u' ');
    put(line, 1, name.left(50));
    const QString sizeText = QString::number(size).right(7);
    put(line, 58 - int(sizeText.size()), sizeText);
    put(line, 60, lastDigits(day, 2, u' ') + u'/');
    put(line, 63, lastDigits(month, 2, u'0') + u'/');
    put(line, 66, lastDigits(year % 100, 2, u'0'));
    put(line, 70, lastDigits(hour, 2, u' ') + u':');
    put(line, 73, lastDigits(minute, 2, u'0'));
    return line;
}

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

    UnzipJob job;
    job.archivePath = QFile::encodeName(archivePath);
    job.folder = QFile::encodeName(QDir::cleanPath(folder));
    if (!QFileInfo(archivePath).isFile()) {
        unzipMessage(QStringLiteral("unzip: cannot find or open %1.\n").arg(archivePath));
        return finish(NotFound);
    }
    int error = 0;
    ZipHandle archive(zip_open(job.archivePath.constData(), ZIP_RDONLY, &error));
    if (!archive) {
        unzipMessage(QStringLiteral("unzip: %1 is not a valid zip archive or is damaged (%2).\n")
                         .arg(archivePath, zipErrorText(error)));
        return finish(FormatError);
    }

    QList<QRegularExpression> includes, excludes;
    for (const QString &pattern : include)
        if (!pattern.isEmpty())
            includes << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern));
    for (const QString &pattern : exclude)
        if (!pattern.isEmpty())
            excludes << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern));

    const mode_t mask = ::umask(0);
    ::umask(mask);
    job.defaultMode = 0666 & ~mask;

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    const qint64 archiveSize = QFileInfo(archivePath).size();
    quint64 compressedTotal = 0;
    qint64 needed = 0;
    bool replaceNone = false;
    int result = Ok;
    QHash<QByteArray, size_t> planned; // target path -> index into job.files
    std::set<QStringList> folders;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        zip_stat_t st;
        // A name without the UTF-8 flag is CP437, unless it is valid UTF-8
        // with bytes beyond ASCII: that is how zip programs on Unix write
        // names, and a real CP437 name is almost never valid UTF-8.
        if (zip_stat_index(archive.get(), index, ZIP_FL_ENC_GUESS, &st) != 0) {
            unzipMessage(QStringLiteral("error: cannot read entry %1 (%2)\n").arg(i).arg(QString::fromUtf8(zip_strerror(archive.get()))));
            result = FormatError;
            continue;
        }
        const QString name = QString::fromUtf8(st.name);
        compressedTotal += st.comp_size;
        const time_t mtime = entryTime(archive.get(), index, st.mtime);
        int day, month, year, hour, minute;
        localDate(mtime, &day, &month, &year, &hour, &minute);
        if ((!includes.isEmpty() && !matchesAny(name, includes)) || matchesAny(name, excludes))
            continue;
        const bool encrypted = st.encryption_method != ZIP_EM_NONE;
        const int factor = st.size > 0 ? int(100 - qint64(st.comp_size * 100 / st.size)) : 0;
        UnzipListCallback(st.size, st.comp_size, factor, month, day, year, hour, minute, ' ',
                          st.name, st.comp_method == ZIP_CM_STORE ? "Stored" : "Defl:N", st.crc, encrypted);
        if (listOnly)
            continue;

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes);
        const mode_t unixMode = system == ZIP_OPSYS_UNIX ? mode_t(attributes >> 16) : 0;
        const bool isFolder = name.endsWith(u'/') || S_ISDIR(unixMode)
                              || (system == ZIP_OPSYS_DOS && (attributes & 0x10));
        QString reason;
        QStringList parts = safeComponents(name, &reason);
        if (parts.isEmpty()) {
            unzipMessage(QStringLiteral("   refused: %1 (%2)\n").arg(name, reason));
            result = std::max(result, Warning);
            continue;
        }
        if (!isFolder && (unixMode & S_IFMT) != 0 && !S_ISREG(unixMode)) {
            unzipMessage(QStringLiteral("   refused: %1 (%2)\n")
                             .arg(name, S_ISLNK(unixMode) ? QStringLiteral("a symbolic link")
                                                           : QStringLiteral("not a regular file")));
            result = std::max(result, Warning);
            continue;
        }
        if (isFolder) {
            if (recreateFolders)
                folders.insert(parts);
            continue;
        }
        if (encrypted) {
            unzipMessage(QStringLiteral("   skipping: %1 (encrypted, no password given)\n").arg(name));
            result = std::max(result, Warning);
            continue;
        }
        if (!zip_compression_method_supported(st.comp_method, 0)) {
            unzipMessage(QStringLiteral("   skipping: %1 (compression method %2 not supported)\n").arg(name).arg(st.comp_method));
            result = std::max(result, Warning);
            continue;
        }
        UnzipJob::File file;
        file.index = index;
        file.name = name;
        file.fileName = QFile::encodeName(parts.takeLast());
        file.folders = recreateFolders ? parts : QStringList();
        file.size = qint64(st.size);
        file.mtime = mtime;
        file.mode = (unixMode & 0777) ? (unixMode & 0666) : 0;
        file.crc = st.crc;
        file.compressedSize = st.comp_size;
        file.method = st.comp_method;
        const QByteArray target = QFile::encodeName(file.folders.join(u'/')) + '/' + file.fileName;

        const int present = probe(job.folder, file.folders, file.fileName);
        const auto earlier = planned.constFind(target);
        if (present < 0) {
            unzipMessage(QStringLiteral("   refused: %1 (a folder on its path is a link or a file)\n").arg(name));
            result = std::max(result, Warning);
            continue;
        }
        if (present != 0 && S_ISDIR(mode_t(present))) {
            unzipMessage(QStringLiteral("error: cannot create %1 (a folder of that name exists)\n").arg(name));
            result = std::max(result, Warning);
            continue;
        }
        if (present != 0 || earlier != planned.constEnd()) {
            bool replace = overwriteAll;
            if (!replace && promptOverwrite && !replaceNone) {
                const QByteArray shown = QFile::encodeName(QDir::cleanPath(folder + u'/' + QFile::decodeName(target)));
                const int answer = UnzipReplaceCallback(shown.constData());
                replace = answer == ReplaceYes;
                replaceNone = answer == ReplaceNone;
            }
            if (!replace)
                continue;
            if (earlier != planned.constEnd()) {
                job.files[*earlier].dropped = true;
                needed -= job.files[*earlier].size;
            }
        }
        if (!file.folders.isEmpty())
            folders.insert(file.folders);
        needed += file.size;
        planned.insert(target, job.files.size());
        job.files.push_back(std::move(file));
    }
    if (listOnly) {
        m_fileCount = m_listedCount;
        return finish(result);
    }

    // Sizes that cannot be true stop the archive before anything is
    // written: entries sharing their data (the overlapping kind of zip
    // bomb) claim more compressed bytes than the archive holds.
    if (compressedTotal > quint64(archiveSize)) {
        unzipMessage(QStringLiteral("error: %1: the sizes of its entries do not add up (%2 bytes claimed in %3); nothing extracted.\n")
                         .arg(archivePath).arg(compressedTotal).arg(archiveSize));
        return finish(FormatError);
    }
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && needed > storage.bytesAvailable()) {
        unzipMessage(QStringLiteral("error: not enough free space in %1: %2 bytes needed, %3 available; nothing extracted.\n")
                         .arg(folder).arg(needed).arg(storage.bytesAvailable()));
        return finish(DiskFull);
    }
    archive.reset();
    job.folders.assign(folders.begin(), folders.end());
    job.result = result;
    runAside(m_stop, [&] { runUnzip(job); });

    m_messages += job.folderMessages;
    for (const UnzipJob::File &file : job.files)
        if (!file.message.isEmpty())
            unzipMessage(file.message);
    m_fileCount = job.written;
    if (m_stop && job.result == Ok)
        job.result = Stopped;
    return finish(job.result);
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

// Writes one file: bytes come from produce (a count, 0 at the end, -1 on
// error with the reason in *failure) into a temporary file beside the
// target, which replaces the target only when it is complete.
bool writeEntry(ZipArchive::UnzipJob &job, ZipArchive::UnzipJob::File &file, int dir, std::mt19937 &random,
                std::vector<char> &buffer, std::atomic<bool> &stop,
                const std::function<qint64(char *, qint64, QString *)> &produce)
{
    QByteArray temp;
    Fd out;
    for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt) {
        temp = ".tarnwick-" + QByteArray::number(random(), 16) + ".part";
        out.reset(::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid() && errno != EEXIST)
            break;
    }
    if (!out.valid()) {
        file.message = QStringLiteral("error: cannot create %1 (%2)\n").arg(file.name, errnoText(errno));
        job.raise(errno == ENOSPC ? ZipArchive::DiskFull : ZipArchive::GeneralError);
        return false;
    }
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
        if (::fchmod(out.get(), file.mode ? file.mode : job.defaultMode) != 0)
            failure = errnoText(errno);
        const timespec times[2] = {{file.mtime, 0}, {file.mtime, 0}};
        ::futimens(out.get(), times);
    }
    if (failure.isEmpty() && ::close(out.release()) != 0)
        failure = errnoText(errno);
    out.reset();
    if (failure.isEmpty() && ::renameat(dir, temp.constData(), dir, file.fileName.constData()) != 0)
        failure = errnoText(errno);
    if (!failure.isEmpty()) {
        ::unlinkat(dir, temp.constData(), 0);
        file.message = QStringLiteral("error: %1: %2\n").arg(file.name, failure);
        job.raise(failureCode);
        return false;
    }
    file.written = true;
    ++job.written;
    return true;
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
    for (const QStringList &parts : job.folders) {
        int error = 0;
        if (!openFolder(root.get(), parts, true, &error).valid()) {
            job.folderMessages += QStringLiteral("error: cannot create the folder %1 (%2)\n").arg(parts.join(u'/'), errnoText(error));
            failedFolders.insert(parts);
            job.raise(Warning);
        }
    }
    int error = 0;
    ZipHandle archive(zip_open(job.archivePath.constData(), ZIP_RDONLY, &error));
    if (!archive) {
        job.folderMessages += QStringLiteral("error: cannot open %1 again (%2)\n").arg(QFile::decodeName(job.archivePath), zipErrorText(error));
        job.raise(FormatError);
        return job.result;
    }

    // Per thread: the folder of the last file, kept open.
    struct Place
    {
        QStringList parts;
        Fd folder;
        std::mt19937 random;
        std::vector<char> buffer = std::vector<char>(CHUNK);
    };
    std::random_device seed;
    const auto folderOf = [&](Place &place, UnzipJob::File &file) {
        if (!place.folder.valid() || place.parts != file.folders) {
            int openError = 0;
            place.folder = openFolder(root.get(), file.folders, false, &openError);
            place.parts = file.folders;
            if (!place.folder.valid()) {
                file.message = QStringLiteral("error: cannot open the folder of %1 (%2)\n").arg(file.name, errnoText(openError));
                job.raise(Warning);
            }
        }
        return place.folder.get();
    };

    // One reader takes the entries' data out of the archive in order (libzip
    // is not to be shared between threads, and a second handle would read
    // the whole central directory again); the workers inflate, check the
    // CRC and write.
    ParcelQueue queue;
    const int workers = std::max(1, std::min<int>(threadCount(), int(job.files.size())));
    onThreads(workers + 1, [&](int worker) {
        Place place{{}, {}, std::mt19937(seed()), std::vector<char>(CHUNK)};
        if (worker == 0) {
            for (size_t i = 0; i < job.files.size() && !m_stop; ++i) {
                UnzipJob::File &file = job.files[i];
                if (file.dropped || failedFolders.count(file.folders))
                    continue;
                const bool raw = file.compressedSize <= PARCEL_LIMIT
                                 && (file.method == ZIP_CM_STORE || file.method == ZIP_CM_DEFLATE);
                std::unique_ptr<zip_file_t, FileCloser> entry(
                    zip_fopen_index(archive.get(), file.index, raw ? ZIP_FL_COMPRESSED : 0));
                if (!entry) {
                    file.message = QStringLiteral("error: %1: %2\n").arg(file.name, QString::fromUtf8(zip_strerror(archive.get())));
                    job.raise(GeneralError);
                    continue;
                }
                if (!raw) {
                    const int dir = folderOf(place, file);
                    if (dir < 0)
                        continue;
                    writeEntry(job, file, dir, place.random, place.buffer, m_stop, [&](char *data, qint64 room, QString *failure) {
                        const zip_int64_t n = zip_fread(entry.get(), data, zip_uint64_t(room));
                        if (n < 0)
                            *failure = QString::fromUtf8(zip_file_strerror(entry.get()));
                        return qint64(n);
                    });
                    continue;
                }
                Parcel parcel{i, std::vector<char>(size_t(file.compressedSize))};
                qint64 got = 0;
                while (got < qint64(parcel.data.size())) {
                    const zip_int64_t n = zip_fread(entry.get(), parcel.data.data() + got, parcel.data.size() - size_t(got));
                    if (n <= 0)
                        break;
                    got += n;
                }
                if (got != qint64(parcel.data.size())) {
                    file.message = QStringLiteral("error: %1: the archive ends inside its data\n").arg(file.name);
                    job.raise(FormatError);
                    continue;
                }
                queue.push(std::move(parcel), m_stop);
            }
            queue.close();
            return;
        }
        z_stream zs{};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
            return;
        Parcel parcel;
        while (queue.pop(parcel)) {
            UnzipJob::File &file = job.files[parcel.file];
            const int dir = folderOf(place, file);
            if (dir < 0 || m_stop)
                continue;
            uLong crc = crc32(0, nullptr, 0);
            qint64 offset = 0;
            bool ended = false;
            inflateReset(&zs);
            zs.next_in = reinterpret_cast<Bytef *>(parcel.data.data());
            zs.avail_in = uInt(parcel.data.size());
            writeEntry(job, file, dir, place.random, place.buffer, m_stop, [&](char *data, qint64 room, QString *failure) -> qint64 {
                qint64 n = 0;
                if (file.method == ZIP_CM_STORE) {
                    n = std::min<qint64>(room, qint64(parcel.data.size()) - offset);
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
            if (m_stop)
                queue.wake();
        }
        inflateEnd(&zs);
    });
    return job.result;
}
