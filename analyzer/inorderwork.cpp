#include "analyzer/inorderwork.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int ARENA_ROOM = 4 * 1024 * 1024;
constexpr int MAPPED_APART = 4 * 1024 * 1024;

// Threads kept for the work of every analysis of the process: a page is
// worked on in a dozen rounds (decoding, each section, the body), each too
// short to start its threads anew.
//
// The pool lives as long as the process: its threads wait for work until
// the process ends, which ends them, so the end of a program is not held
// up by waking and joining them. The first thread starts the others, so
// the first round does not wait for all of them to be made; the caller
// works on pieces itself meanwhile.
class Pool final
{
public:
    explicit Pool(int size)
    {
        // Before the threads make their arenas.
        InOrderWork::setUpMemory();
        std::thread([this, size] {
            // A thread the system will not give is done without: a round
            // whose pieces no thread takes has them done by its caller.
            try {
                for (int i = 1; i < size; ++i)
                    std::thread([this] { serve(); }).detach();
            } catch (const std::system_error &) {
            }
            serve();
        }).detach();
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
    [[noreturn]] void serve()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
};

Pool &pool()
{
    // Made once and never destroyed (see above).
    static Pool &threads = *new Pool(InOrderWork::threads());
    return threads;
}

} // namespace

namespace InOrderWork {

void setUpMemory()
{
    static const bool done = [] {
        // Each thread of the pool gets a malloc arena of its own, which
        // the C library grows a page at a time, each step an mprotect()
        // that holds up the page faults of every other thread (some 300
        // steps for a 1 MB page). With a top pad an arena starts with room
        // for a few megabytes of address space, touched only as it is
        // used. It holds for the process: the main heap keeps that much
        // room at its top too.
        mallopt(M_TOP_PAD, ARENA_ROOM);
        // Setting the pad also fixes the threshold above which a block is
        // mapped apart, fresh from the system, and unmapped when freed, at
        // its default of 128 KB (the library no longer raises it as it
        // sees such blocks freed). Then the page's bytes, a block of the
        // page's size, came fresh and went back at once, and every block
        // the analysis made after was faulted in anew; a page of 1 MB cost
        // 250 page faults more. Blocks of a few megabytes now come from the
        // heap, whose freed memory the next blocks use again; larger ones
        // are still given back as soon as they are freed.
        mallopt(M_MMAP_THRESHOLD, MAPPED_APART);
        return true;
    }();
    Q_UNUSED(done);
}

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

    // What the round's threads share. A thread of the pool may come to its
    // job only after the round has ended: it finds `quit` and leaves, the
    // round kept alive for it, so the caller waits only for the pieces
    // begun, not for every thread to have had its turn.
    struct Round
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<char> done;
        qsizetype count = 0;
        qsizetype next = 0;     // the first piece not yet begun
        qsizetype finished = 0; // pieces done
        int working = 0;        // threads of the pool inside work()
        bool quit = false;
        const std::function<void(qsizetype)> *work = nullptr;

        // The next piece to begin, or -1.
        qsizetype take()
        {
            if (quit || next >= count)
                return -1;
            return next++;
        }
    };
    const auto round = std::make_shared<Round>();
    round->done.assign(size_t(count), 0);
    round->count = count;
    round->work = &work;
    for (int t = 0; t < workers; ++t) {
        pool().run([round] {
            for (;;) {
                qsizetype i;
                {
                    const std::lock_guard lock(round->mutex);
                    i = round->take();
                    if (i < 0)
                        return;
                    ++round->working;
                }
                (*round->work)(i);
                {
                    const std::lock_guard lock(round->mutex);
                    round->done[size_t(i)] = 1;
                    ++round->finished;
                    --round->working;
                }
                round->changed.notify_all();
            }
        });
    }

    // While the piece it needs next is not done, the calling thread works
    // on one not yet begun when it has nothing to see through, or when no
    // piece has been done for a while: on a busy machine the pool's
    // threads may get no core for a while, and the pieces still get done.
    // Otherwise it waits, so that it sees each piece through as soon as it
    // is done instead of being busy with one of its own then.
    using Clock = std::chrono::steady_clock;
    constexpr auto HELD_UP = std::chrono::milliseconds(2);
    constexpr auto WAITING_EVERY = std::chrono::milliseconds(20);
    auto waited = Clock::now();
    bool whole = true;
    std::unique_lock lock(round->mutex);
    for (qsizetype i = 0; i < count && whole; ++i) {
        while (!round->done[size_t(i)] && whole) {
            bool help = !seen;
            if (!help) {
                const qsizetype before = round->finished;
                round->changed.wait_for(lock, HELD_UP, [&] { return round->done[size_t(i)] != 0; });
                if (round->done[size_t(i)])
                    break;
                help = round->finished == before;
            }
            if (help) {
                const qsizetype j = round->take();
                if (j >= 0) {
                    lock.unlock();
                    work(j);
                    lock.lock();
                    round->done[size_t(j)] = 1;
                    ++round->finished;
                    continue;
                }
                // Nothing left to begin: the rest is being worked on.
                round->changed.wait_for(lock, WAITING_EVERY, [&] { return round->done[size_t(i)] != 0; });
            }
            if (waiting && Clock::now() - waited >= WAITING_EVERY) {
                lock.unlock();
                whole = waiting();
                lock.lock();
                waited = Clock::now();
            }
        }
        if (whole && seen) {
            lock.unlock();
            whole = seen(i);
            lock.lock();
        }
    }
    // The pieces begun use what is on the caller's stack: each has ended
    // before it returns.
    round->quit = true;
    round->changed.wait(lock, [&] { return round->working == 0; });
    return whole;
}

} // namespace InOrderWork
