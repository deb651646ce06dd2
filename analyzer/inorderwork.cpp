#include "analyzer/inorderwork.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace InOrderWork {

int threads()
{
    // Asked once: the C library reads it from /sys every time.
    static const int pool = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    return pool;
}

bool forEachInOrder(qsizetype count, const std::function<void(qsizetype)> &work,
                    const std::function<bool(qsizetype)> &seen, const std::function<bool()> &waiting)
{
    if (count <= 0)
        return true;
    const int pool = int(std::min<qsizetype>(threads(), count));
    if (pool <= 1) {
        for (qsizetype i = 0; i < count; ++i) {
            work(i);
            if (seen && !seen(i))
                return false;
        }
        return true;
    }

    std::mutex mutex;
    std::condition_variable doneOne;
    std::vector<char> done(size_t(count), 0);
    std::atomic<qsizetype> next = 0;
    std::atomic<bool> quit = false;
    const auto worker = [&] {
        for (qsizetype i = next++; i < count && !quit; i = next++) {
            work(i);
            {
                const std::lock_guard lock(mutex);
                done[size_t(i)] = 1;
            }
            doneOne.notify_all();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(size_t(pool));
    for (int t = 0; t < pool; ++t)
        workers.emplace_back(worker);

    bool whole = true;
    for (qsizetype i = 0; i < count && whole; ++i) {
        std::unique_lock lock(mutex);
        while (!done[size_t(i)] && whole) {
            if (doneOne.wait_for(lock, std::chrono::milliseconds(20)) == std::cv_status::timeout && waiting) {
                lock.unlock();
                whole = waiting();
                lock.lock();
            }
        }
        lock.unlock();
        if (whole && seen)
            whole = seen(i);
    }
    quit = true;
    for (std::thread &w : workers)
        w.join();
    return whole;
}

} // namespace InOrderWork
