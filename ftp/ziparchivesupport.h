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
#include <QString>
#include <QThread>

#include <chrono>
#include <functional>
#include <future>

#include "platform/dialogservice.h"
#include "platform/task.h"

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

inline bool onUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// co_await Worker(work, stop): runs work on a thread of its own; the
// awaiting coroutine resumes on the UI thread when it has ended, and
// nothing waits on the UI thread meanwhile. A coroutine ended from outside
// calls stop and waits for the work to see it.
class Worker final
{
public:
    Worker(std::function<void()> work, std::function<void()> stop)
        : m_work(std::move(work))
        , m_stop(stop)
    {
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;
    ~Worker()
    {
        if (m_thread.joinable()) {
            m_stop();
            m_thread.join();
        }
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state = std::make_shared<TaskDetail::WaitState>();
        m_state->handle = handle;
        m_thread = std::thread([work = m_work, weak = std::weak_ptr<TaskDetail::WaitState>(m_state)] {
            work();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak] {
                    if (const auto state = weak.lock())
                        state->resume();
                },
                Qt::QueuedConnection);
        });
    }
    void await_resume()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::function<void()> m_work;
    std::function<void()> m_stop;
    std::shared_ptr<TaskDetail::WaitState> m_state;
    std::thread m_thread;
};

// A question asked while the archive job runs. On the UI thread it is the
// ordinary box; from a Worker the box opens on the UI thread without a
// loop of its own and the worker waits for the answer (Cancel when the job
// is stopped meanwhile, which closes the box).
inline MsgAnswer ask(DialogService &dialogs, const QString &text, MsgButtons buttons, MsgIcon icon,
                     const QString &title, const std::atomic<bool> &stop)
{
    if (onUiThread() || !QCoreApplication::instance())
        return dialogs.message(text, buttons, icon, title);
    struct Pending
    {
        std::promise<MsgAnswer> answer;
        Task<MsgAnswer> box;
    };
    auto pending = std::make_shared<Pending>();
    std::future<MsgAnswer> answer = pending->answer.get_future();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&dialogs, pending, text, buttons, icon, title] {
            pending->box = dialogs.ask(text, buttons, icon, title);
            Pending *p = pending.get();
            p->box.start([p] { p->answer.set_value(p->box.result()); });
        },
        Qt::QueuedConnection);
    for (;;) {
        if (answer.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready)
            break;
        if (stop) {
            // The box closes on the UI thread, where it lives.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [pending] { pending->box.reset(); }, Qt::QueuedConnection);
            return MsgAnswer::Cancel;
        }
    }
    const MsgAnswer result = answer.get();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [pending] { pending->box.reset(); }, Qt::QueuedConnection);
    return result;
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
