#include "platform/wholefile.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace {

// Large enough that a report written line by line costs few system calls.
constexpr qsizetype BUFFER_SIZE = 256 * 1024;

// What one write() call hands the kernel. The page cache takes a write in
// blocks of memory as large as the write, and as aligned as its place in
// the file. Blocks of up to 32 KB come from the pages each CPU keeps at
// hand; larger ones from the free lists, where a virtual machine that
// gives its free memory back to the host must have it handed back and
// cleared first. There, a 512 MB download written in 64 KB pieces took
// 2.4 to 4.2 s, more than half of it clearing new page-cache blocks, and in
// 32 KB pieces 1.3 to 1.7 s; 256 KB pieces could take ten times as long as
// 64 KB ones. Aligned pieces keep the blocks whole: 64 KB pieces out of
// line with the file took 1.7 times as long as aligned ones.
constexpr qint64 WRITE_PIECE = 32 * 1024;

bool isSpaceError(int code)
{
    return code == ENOSPC || code == EDQUOT;
}

// A save killed half-way (the program ended by force, the machine off)
// leaves its temporary file where the file system has no unnamed ones:
// the target's name, a dot and six random letters and digits. One that
// nobody has written to for this long is such a leftover.
constexpr qint64 STALE_TEMPORARY_SECONDS = 120;

bool looksLikeTemporarySuffix(QStringView suffix)
{
    if (suffix.size() != 6)
        return false;
    bool lowerOnly = true;
    for (const QChar c : suffix) {
        if (c.unicode() > 0x7F || !c.isLetterOrNumber())
            return false;
        if (!c.isLower())
            lowerOnly = false;
    }
    // "backup" and its like are the user's names, not random ones.
    return !lowerOnly;
}

// The leftovers found in one folder: the folder is read once per process
// (a program that saves a thousand files into one folder would otherwise
// read it a thousand times), and each save looks only at the leftovers of
// its own target among them. A leftover too young to go stays listed and is
// looked at again by the next save of its target.
struct LeftoverCache
{
    QMutex mutex;
    QHash<QString, QStringList> byFolder;
};

LeftoverCache &leftoverCache()
{
    static LeftoverCache cache;
    return cache;
}

// The names in folder that end in a dot and six random letters and digits.
QStringList listLeftovers(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (length < 8 || entry->d_name[length - 7] != '.')
            continue;
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (name.size() < 8 || !looksLikeTemporarySuffix(QStringView(name).last(6)))
            continue;
        names.append(name);
    }
    ::closedir(dir);
    return names;
}

void removeStaleTemporaries(const QString &target)
{
    const QFileInfo info(target);
    const QString prefix = info.fileName() + u'.';
    const QString folder = info.absolutePath();
    LeftoverCache &cache = leftoverCache();
    const QMutexLocker lock(&cache.mutex);
    auto it = cache.byFolder.find(folder);
    if (it == cache.byFolder.end())
        it = cache.byFolder.insert(folder, listLeftovers(folder));
    QStringList &names = it.value();
    if (names.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype i = 0; i < names.size();) {
        const QString &name = names.at(i);
        // Matched as a wildcard of the folder's listing would be: without
        // regard to case.
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix, Qt::CaseInsensitive)) {
            ++i;
            continue;
        }
        const QFileInfo candidate(folder + u'/' + name);
        if (!candidate.exists() || candidate.isSymLink() || !candidate.isFile()) {
            names.removeAt(i);
            continue;
        }
        if (candidate.lastModified().toUTC().secsTo(now) >= STALE_TEMPORARY_SECONDS) {
            QFile::remove(candidate.absoluteFilePath());
            names.removeAt(i);
            continue;
        }
        ++i;
    }
}

// The process's umask, read without setting it: umask() can only be read
// by setting it, and for that moment every file another thread makes would
// get the mode its maker asked for unmasked.
mode_t currentUmask()
{
    // A /proc file has no size: read to its end. Plain system calls: this
    // runs for every new file.
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[4096];
        size_t size = 0;
        while (size < sizeof text - 1) {
            const ssize_t got = ::read(fd, text + size, sizeof text - 1 - size);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            size += size_t(got);
        }
        ::close(fd);
        text[size] = 0;
        if (const char *at = std::strstr(text, "\nUmask:")) {
            const QByteArray value = QByteArray(at + 7, qsizetype(std::strcspn(at + 7, "\n"))).trimmed();
            bool ok = false;
            const uint mask = value.toUInt(&ok, 8);
            if (ok)
                return mode_t(mask & 0777);
        }
    }
    return 022;
}

// Whether /proc can name an unnamed file once it is done.
bool procNamesDescriptors()
{
    static const bool named = ::access("/proc/self/fd", F_OK) == 0;
    return named;
}

} // namespace

WholeFile::WholeFile(const QString &path)
    : m_path(path)
{
}

WholeFile::~WholeFile()
{
    cancel();
}

bool WholeFile::fail(const QString &why, bool diskFull)
{
    m_error = why;
    m_diskFull = diskFull;
    cancel();
    return false;
}

bool WholeFile::failErrno(int code)
{
    return fail(QString::fromLocal8Bit(std::strerror(code ? code : EIO)), isSpaceError(code));
}

bool WholeFile::open()
{
    cancel();
    removeStaleTemporaries(m_path);
    m_error.clear();
    m_diskFull = false;
    m_buffer.resize(0);

    QFileInfo existing(m_path);
    if (existing.isSymLink())
        existing = QFileInfo(existing.symLinkTarget());
    if (existing.exists() && !existing.isWritable()) {
        m_error = QStringLiteral("Existing file %1 is not writable").arg(m_path);
        return false;
    }
    if (existing.isDir()) {
        m_error = QStringLiteral("Filename refers to a directory");
        return false;
    }
    m_target = QFile::encodeName(existing.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(existing.absolutePath());

    // Only we may read it until it is in place; then it takes the mode the
    // file it replaces had, or that of a new file.
    // An unnamed file is named through /proc when it is done; without
    // /proc it could never be, so a named one is used from the start.
    m_written = 0;
    m_fd = procNamesDescriptors() ? ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
    m_unnamed = m_fd >= 0;
    if (!m_unnamed) {
        m_temporary = m_target + ".XXXXXX";
        m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
        if (m_fd < 0) {
            const int code = errno;
            m_temporary.clear();
            m_error = QString::fromLocal8Bit(std::strerror(code));
            m_diskFull = isSpaceError(code);
            return false;
        }
    }
    mode_t mode = 0;
    struct stat old;
    m_replacing = ::stat(m_target.constData(), &old) == 0;
    if (m_replacing) {
        mode = old.st_mode & 07777;
    } else {
        mode = 0666 & ~currentUmask();
    }
    if (::fchmod(m_fd, mode) != 0) {
        const int code = errno;
        discard();
        m_error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    }
    m_open = true;
    m_buffer.reserve(BUFFER_SIZE);
    return true;
}

bool WholeFile::writeOut(const char *data, qint64 size)
{
    // A write that the disk cuts short returns the bytes it took and no
    // error; the rest is written again, and that write fails with its own
    // reason (a full disk gives ENOSPC).
    const qint64 from = m_written;
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(qMin(size, WRITE_PIECE)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return failErrno(errno);
        }
        if (written == 0)
            return failErrno(ENOSPC);
        data += written;
        size -= written;
        m_written += written;
    }
    // The disk starts on what was just written (the call only queues it),
    // so that the sync at commit() finds little left to wait for. Whether
    // it could is not looked at: commit() syncs all the same.
    if (m_writeBehind && m_written > from)
        ::sync_file_range(m_fd, from, m_written - from, SYNC_FILE_RANGE_WRITE);
    return true;
}

bool WholeFile::flushBuffer()
{
    if (m_buffer.isEmpty())
        return true;
    if (!writeOut(m_buffer.constData(), m_buffer.size()))
        return false;
    m_buffer.resize(0); // keeps its room for the next piece
    return true;
}

bool WholeFile::write(QByteArrayView bytes)
{
    if (!m_open)
        return false;
    // The buffer goes out only when it is full, and what is written past
    // it goes out in whole pieces, the rest staying in the buffer: so every
    // write but the last at commit() starts and ends on a piece's edge,
    // and the page cache gets whole blocks of the piece's size.
    if (!m_buffer.isEmpty() || bytes.size() < BUFFER_SIZE) {
        const qsizetype taken = qMin(bytes.size(), BUFFER_SIZE - m_buffer.size());
        m_buffer.append(bytes.first(taken));
        bytes = bytes.sliced(taken);
        if (m_buffer.size() < BUFFER_SIZE)
            return true;
        if (!flushBuffer())
            return false;
    }
    const qsizetype whole = bytes.size() - bytes.size() % WRITE_PIECE;
    if (whole > 0 && !writeOut(bytes.data(), whole))
        return false;
    m_buffer.append(bytes.sliced(whole));
    return true;
}

char *WholeFile::room(qsizetype wanted, qsizetype *size)
{
    *size = 0;
    if (!m_open || wanted <= 0)
        return nullptr;
    if (m_buffer.size() == BUFFER_SIZE && !flushBuffer())
        return nullptr;
    m_filling = m_buffer.size();
    *size = qMin(wanted, BUFFER_SIZE - m_filling);
    m_buffer.resize(m_filling + *size);
    return m_buffer.data() + m_filling;
}

void WholeFile::filled(qsizetype size)
{
    if (m_open)
        m_buffer.resize(m_filling + qMax<qsizetype>(size, 0));
}

bool WholeFile::commit()
{
    if (!m_open)
        return false;
    if (!flushBuffer())
        return false;
    // A file that takes the place of another waits for the disk: a file
    // system may take the space only when the data goes to disk (delayed
    // allocation, network file systems), so a sync error is a failed write
    // too, and the rename comes only after the sync. A new file, where
    // setQuickNewFile() allows it, is put in place without the wait and
    // goes to the disk as any written file does: nothing of the user's is
    // at stake (see the header). So does a scratch file.
    struct stat now;
    const bool quick = m_scratch
        || (m_quickNewFile && !m_replacing && ::lstat(m_target.constData(), &now) != 0 && errno == ENOENT);
    if (!quick && ::fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        return failErrno(errno);
    if (m_unnamed) {
        // An unnamed file gets a name beside the target, then takes its place.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        for (int attempt = 0; attempt < 16 && m_temporary.isEmpty(); ++attempt) {
            QByteArray name = m_target + ".XXXXXX";
            char *letters = name.data() + name.size() - 6;
            static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
            quint32 seed = quint32(QDateTime::currentMSecsSinceEpoch()) ^ quint32(::getpid()) ^ quint32(attempt * 7919);
            for (int i = 0; i < 6; ++i) {
                seed = seed * 1103515245u + 12345u;
                letters[i] = ALPHABET[(seed >> 16) % (sizeof(ALPHABET) - 1)];
            }
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                m_temporary = name;
            else if (errno != EEXIST)
                return failErrno(errno);
        }
        if (m_temporary.isEmpty())
            return failErrno(EEXIST);
        m_unnamed = false;
    }
    if (quick) {
        // Unsynced, the close is where a network file system reports what
        // it could not write.
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR)
            return failErrno(errno);
    }
    // Renamed over an old file, a file system that allocates at write-out
    // (ext4) writes the new one out there and then, to keep the old
    // contents' promise; a scratch file makes no such promise, so the old
    // one goes first and the new one takes a free name.
    if (m_scratch)
        ::unlink(m_target.constData());
    if (::rename(m_temporary.constData(), m_target.constData()) != 0)
        return failErrno(errno);
    m_temporary.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_open = false;
    return true;
}

void WholeFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
    m_unnamed = false;
}

void WholeFile::cancel()
{
    m_open = false;
    m_buffer.resize(0);
    discard();
}

bool WholeFile::writeAll(const QString &path, QByteArrayView bytes, QString *error)
{
    WholeFile file(path);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}
