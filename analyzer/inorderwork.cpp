#include "analyzer/inorderwork.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Threads kept for the work of every analysis of the process: a page is
// worked on in a dozen rounds (decoding, each section, the body), each too
// short to start its threads anew.
class Pool final
{
public:
    explicit Pool(int size)
    {
        for (int i = 0; i < size; ++i)
            m_threads.emplace_back([this] { serve(); });
    }

    ~Pool()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }

    void run(std::function<void()> job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    void serve()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};

Pool &pool()
{
    static Pool threads(InOrderWork::threads());
    return threads;
}

} // namespace

namespace InOrderWork {

int threads()
{
    // Asked once: the C library reads it from /sys every time.
    static const int size = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    return size;
}

bool forEachInOrder(qsizetype count, const std::function<void(qsizetype)> &work,
                    const std::function<bool(qsizetype)> &seen, const std::function<bool()> &waiting)
{
    if (count <= 0)
        return true;
    const int workers = int(std::min<qsizetype>(threads(), count));
    if (workers <= 1) {
        for (qsizetype i = 0; i < count; ++i) {
            work(i);
            if (seen && !seen(i))
                return false;
        }
        return true;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> done(size_t(count), 0);
    int running = workers;
    std::atomic<qsizetype> next = 0;
    std::atomic<bool> quit = false;
    const auto worker = [&] {
        for (qsizetype i = next++; i < count && !quit; i = next++) {
            work(i);
            {
                const std::lock_guard lock(mutex);
                done[size_t(i)] = 1;
            }
            changed.notify_all();
        }
        {
            const std::lock_guard lock(mutex);
            --running;
        }
        changed.notify_all();
    };
    for (int t = 0; t < workers; ++t)
        pool().run(worker);

    // While the piece it needs next is not done, the calling thread works
    // on one not yet begun: on a busy machine the pool's threads may get
    // no core for a while, and the pieces still get done.
    bool whole = true;
    for (qsizetype i = 0; i < count && whole; ++i) {
        std::unique_lock lock(mutex);
        while (!done[size_t(i)] && whole) {
            lock.unlock();
            const qsizetype j = quit ? count : next++;
            if (j < count) {
                work(j);
                lock.lock();
                done[size_t(j)] = 1;
                continue;
            }
            lock.lock();
            if (done[size_t(i)])
                break;
            if (changed.wait_for(lock, std::chrono::milliseconds(20)) == std::cv_status::timeout && waiting) {
                lock.unlock();
                whole = waiting();
                lock.lock();
            }
        }
        lock.unlock();
        if (whole && seen)
            whole = seen(i);
    }
    // The workers use what is on this stack: each has ended before it goes.
    quit = true;
    std::unique_lock lock(mutex);
    changed.wait(lock, [&running] { return running == 0; });
    return whole;
}

} // namespace InOrderWork
