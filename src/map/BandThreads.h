// The threads that paint a frame's bands: a fixed set that runs one job at a time on as many of them
// as it is asked for, beside the calling thread, and returns when all are done.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tl::map {

class BandThreads {
public:
    BandThreads() = default;
    ~BandThreads();
    BandThreads(const BandThreads&) = delete;
    BandThreads& operator=(const BandThreads&) = delete;

    // Runs `job` on the calling thread and on `helpers` threads of the set at once (the set grows to
    // that many on first need), and returns when every run has returned. Everything the caller wrote
    // before is seen by the helpers, and everything they wrote is seen by the caller after: the job is
    // handed over and awaited under one mutex, which is also what ThreadSanitizer can follow (it cannot
    // follow the futexes inside QThreadPool).
    void run(int helpers, const std::function<void()>& job);

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void()>* m_job = nullptr;
    int m_waiting = 0; // runs of the job not yet taken by a helper
    int m_running = 0; // runs of the job not yet finished
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace tl::map
