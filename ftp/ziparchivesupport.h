#pragma once

// Plumbing shared by the two halves of the archive service: file
// descriptors and libzip handles that close themselves, whole writes,
// running work beside a waiting UI thread, and the result texts.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include <zip.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

namespace ZipSupport {

// Read and write in pieces of this size.
constexpr qsizetype CHUNK = 256 * 1024;
// Extra field with the exact modification time (seconds since 1970).
constexpr zip_uint16_t EXTENDED_TIMESTAMP = 0x5455;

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

inline bool writeAll(int fd, const char *data, qsizetype length)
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

inline ssize_t readSome(int fd, char *data, qsizetype length)
{
    for (;;) {
        const ssize_t n = ::read(fd, data, size_t(length));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

inline QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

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

inline QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

} // namespace ZipSupport
