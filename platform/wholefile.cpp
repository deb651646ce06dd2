#include "platform/wholefile.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// Large enough that a report written line by line costs few system calls.
constexpr qsizetype BUFFER_SIZE = 256 * 1024;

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

void removeStaleTemporaries(const QString &target)
{
    const QFileInfo info(target);
    const QString prefix = info.fileName() + u'.';
    const QDir folder = info.absoluteDir();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList candidates =
        folder.entryInfoList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &candidate : candidates) {
        if (!looksLikeTemporarySuffix(QStringView(candidate.fileName()).sliced(prefix.size())))
            continue;
        if (candidate.lastModified().toUTC().secsTo(now) >= STALE_TEMPORARY_SECONDS)
            QFile::remove(candidate.absoluteFilePath());
    }
}

} // namespace

WholeFile::WholeFile(const QString &path)
    : m_file(path)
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

bool WholeFile::open()
{
    removeStaleTemporaries(m_file.fileName());
    m_error.clear();
    m_diskFull = false;
    m_buffer.clear();
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_error = m_file.errorString();
        return false;
    }
    m_open = true;
    m_buffer.reserve(BUFFER_SIZE);
    return true;
}

bool WholeFile::writeOut(const char *data, qint64 size)
{
    // A write that the disk cuts short returns the bytes it took and no
    // error: Qt sets one only when nothing at all was written. So the rest
    // is written again, and that write fails with its own reason (a full
    // disk gives ENOSPC), not with "Unknown error".
    while (size > 0) {
        errno = 0;
        const qint64 written = m_file.write(data, size);
        if (written <= 0) {
            const int code = errno;
            if (m_file.error() != QFileDevice::NoError)
                return fail(m_file.errorString(), m_file.error() == QFileDevice::ResourceError || isSpaceError(code));
            return fail(QString::fromLocal8Bit(std::strerror(code ? code : EIO)), isSpaceError(code));
        }
        data += written;
        size -= written;
    }
    return true;
}

bool WholeFile::flushBuffer()
{
    if (m_buffer.isEmpty())
        return true;
    if (!writeOut(m_buffer.constData(), m_buffer.size()))
        return false;
    m_buffer.clear();
    return true;
}

bool WholeFile::write(QByteArrayView bytes)
{
    if (!m_open)
        return false;
    if (m_buffer.size() + bytes.size() <= BUFFER_SIZE) {
        m_buffer.append(bytes);
        return true;
    }
    if (!flushBuffer())
        return false;
    if (bytes.size() >= BUFFER_SIZE)
        return writeOut(bytes.data(), bytes.size());
    m_buffer.append(bytes);
    return true;
}

bool WholeFile::commit()
{
    if (!m_open)
        return false;
    if (!flushBuffer())
        return false;
    // A file system may take the space only when the data goes to disk
    // (delayed allocation, network file systems): a sync error is a
    // failed write too.
    if (::fsync(m_file.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        const int code = errno;
        return fail(QString::fromLocal8Bit(std::strerror(code)), isSpaceError(code));
    }
    m_open = false;
    if (!m_file.commit()) {
        m_error = m_file.errorString();
        m_diskFull = m_file.error() == QFileDevice::ResourceError;
        return false;
    }
    return true;
}

void WholeFile::cancel()
{
    if (!m_open)
        return;
    m_open = false;
    m_buffer.clear();
    m_file.cancelWriting();
    m_file.commit(); // with writing cancelled this only removes the temporary file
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
