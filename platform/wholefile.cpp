#include "platform/wholefile.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// Large enough that a report written line by line costs few system calls.
constexpr qsizetype BUFFER_SIZE = 256 * 1024;

bool isSpaceError(int code)
{
    return code == ENOSPC || code == EDQUOT;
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

bool WholeFile::flushBuffer()
{
    if (m_buffer.isEmpty())
        return true;
    const qint64 written = m_file.write(m_buffer);
    if (written != m_buffer.size()) {
        const bool full = m_file.error() == QFileDevice::ResourceError;
        return fail(m_file.errorString(), full);
    }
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
    if (bytes.size() >= BUFFER_SIZE) {
        const qint64 written = m_file.write(bytes.data(), bytes.size());
        if (written != bytes.size())
            return fail(m_file.errorString(), m_file.error() == QFileDevice::ResourceError);
        return true;
    }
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
