/*
 * Spreads work over threads in two ways. run() hands out numbered parts from a shared counter to
 * threads that live for one call, while Workers keeps its helpers asleep between calls and has
 * them run one job several times at once. In both, the calling thread works too, waits for the
 * others and then rethrows one caught exception. The remaining functions count processors, lower a
 * thread's priority and advise the kernel on memory.
 */
#include "core/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstdint>

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tl::parallel {

int processorCount()
{
    // hardware_concurrency() counts the machine's processors, not the ones a taskset leaves us.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    // hardware_concurrency() may return 0 when it cannot tell, and run() needs at least one
    // thread.
    return std::max(1u, std::thread::hardware_concurrency());
}

void lowerThisThreadPriority(int steps)
{
    // On Linux the nice value belongs to each thread, named by its thread id.
    const pid_t thread = gettid();
    // -1 is a valid nice value as well as the error result, so only errno tells them apart.
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (errno == 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(thread), std::min(now + std::max(steps, 0), 19));
}

void adviseHugePages(const void* p, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    // Rounds inward to whole 2 MiB pages, so neighbouring memory gets no advice: 3 MiB starting at
    // address 1 MiB leave the one page from 2 to 4 MiB.
    const auto from = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

void run(int parts, const std::function<void(int)>& part)
{
    if (parts <= 0)
        return;
    const int threads = std::min(parts, processorCount());
    if (threads == 1) {
        for (int i = 0; i < parts; ++i)
            part(i);
        return;
    }
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        // Each index goes to one thread. With 3 parts and 2 threads, 0 to 2 are run and the draws
        // 3 and 4 end the two loops.
        for (int i; (i = next.fetch_add(1)) < parts;) {
            // An exception that left a thread's function would end the program; caught here, it
            // also lets the remaining parts run.
            try {
                part(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(threads - 1));
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

struct Workers::State {
    // Takes the job, runs it and counts it done, until the set goes.
    void loop();

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    // Borrowed from the caller of Workers::run(), which waits until running is 0 before it lets go
    // of the job.
    const std::function<void()>* job = nullptr;
    int waiting = 0; // runs of the job not yet taken by a helper
    int running = 0; // runs of the job not yet finished
    bool stop = false;
    std::exception_ptr failure; // the first a helper's run threw
    std::vector<std::thread> threads;
};

Workers::Workers() : m_state(std::make_unique<State>()) {}

Workers::~Workers()
{
    State& s = *m_state;
    {
        const std::lock_guard lock(s.mutex);
        s.stop = true;
    }
    s.wake.notify_all();
    for (std::thread& t : s.threads)
        t.join();
}

// Runs the job helpers + 1 times, once on the calling thread, and starts threads only when earlier
// calls left too few. Calls must not overlap, as they would share one job pointer and one set of
// counters.
void Workers::run(int helpers, const std::function<void()>& job)
{
    if (helpers <= 0) {
        job();
        return;
    }
    State& s = *m_state;
    {
        const std::lock_guard lock(s.mutex);
        while (static_cast<int>(s.threads.size()) < helpers)
            s.threads.emplace_back([&s] { s.loop(); });
        s.job = &job;
        s.waiting = helpers;
        s.running = helpers;
    }
    s.wake.notify_all();
    std::exception_ptr failure;
    try {
        job();
    } catch (...) {
        failure = std::current_exception();
    }
    // The helpers are waited for even when the calling thread's run failed: they hold the job.
    std::unique_lock lock(s.mutex);
    s.done.wait(lock, [&s] { return s.running == 0; });
    s.job = nullptr;
    // The calling thread's own exception wins over a helper's; the stored one is cleared either
    // way, so the next call starts without it.
    if (!failure)
        failure = std::exchange(s.failure, nullptr);
    s.failure = nullptr;
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

void Workers::State::loop()
{
    std::unique_lock lock(mutex);
    for (;;) {
        // The condition is tested before sleeping, so a helper that gets here after notify_all()
        // still finds its run.
        wake.wait(lock, [this] { return stop || waiting > 0; });
        if (stop)
            return;
        // A fast helper may take a second run of the same job, so runs and threads need not match
        // one to one.
        --waiting;
        const std::function<void()>& run = *job;
        lock.unlock();
        std::exception_ptr thrown;
        try {
            run();
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        if (thrown && !failure)
            failure = std::move(thrown);
        if (--running == 0)
            done.notify_all();
    }
}

} // namespace tl::parallel
