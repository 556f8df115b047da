/*
 * Keeps a growing set of threads asleep on one condition variable; run() publishes a job and its
 * counts under the mutex, does one run itself, then sleeps until the last helper brings m_running
 * down to zero.
 */
#include "BandThreads.h"

namespace tl::map {

BandThreads::~BandThreads()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void BandThreads::run(int helpers, const std::function<void()>& job)
{
    if (helpers > 0) {
        const std::lock_guard lock(m_mutex);
        while (static_cast<int>(m_threads.size()) < helpers)
            m_threads.emplace_back([this] { loop(); });
        m_job = &job;
        m_waiting = helpers;
        m_running = helpers;
    }
    if (helpers > 0)
        m_wake.notify_all();
    job();
    if (helpers <= 0)
        return;
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_running == 0; });
    m_job = nullptr;
}

void BandThreads::loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_waiting > 0; });
        if (m_stop)
            return;
        // The counts tally runs, not threads: a helper that finishes early may take a second run
        // before a slower one wakes.
        --m_waiting;
        const std::function<void()>& job = *m_job;
        lock.unlock();
        job();
        lock.lock();
        if (--m_running == 0)
            m_done.notify_all();
    }
}

} // namespace tl::map
