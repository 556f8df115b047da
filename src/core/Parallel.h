// The one way work runs beside the calling thread: parts spread over the processors this process may
// run on, a kept set of threads for work repeated many times a second, a task on a thread of its own,
// and the background read a window waits for when it goes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace tl::parallel {

// How many processors this process may run on (its affinity mask), at least 1.
int processorCount();

// Runs part(i) for every i in [0, parts), on up to processorCount() threads, the calling thread among
// them, and returns when all are done. An exception thrown by a part is rethrown here.
void run(int parts, const std::function<void(int)>& part);

// Threads kept from one run to the next, for work done many times a second (a map frame's bands), where
// starting threads at every run would cost more than the work gains. One run at a time: run() is called
// from one thread.
class Workers {
public:
    Workers();
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Runs `job` on the calling thread and on `helpers` threads of the set at once (the set grows to
    // that many on first need), and returns when every run has returned. Everything the caller wrote
    // before is seen by the helpers, and everything they wrote is seen by the caller after: the job is
    // handed over and awaited under one mutex, which is also what ThreadSanitizer can follow (it cannot
    // follow the futexes inside QThreadPool). An exception thrown by a run is rethrown here once all
    // have returned.
    void run(int helpers, const std::function<void()>& job);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Runs work(args...) on a thread of its own, at once (never deferred to the first wait, and never queued
// behind other tasks: a task may wait for another). The future gives its result or rethrows its exception;
// a future left unread waits for the task when it goes.
template <class Work, class... Args>
[[nodiscard]] std::future<std::invoke_result_t<std::decay_t<Work>, std::decay_t<Args>...>>
start(Work&& work, Args&&... args)
{
    return std::async(std::launch::async, std::forward<Work>(work), std::forward<Args>(args)...);
}

// Asks the kernel to back the whole huge pages within [p, p + bytes) with huge pages, before they are
// first written: a large buffer filled at every start then costs a page fault per 2 MiB instead of per
// 4 KiB, and the scattered reads of the rebuild miss the address cache far less. Small buffers, and
// systems without the advice, are left as they are.
void adviseHugePages(const void* p, std::size_t bytes);

// reserve(n) with the room advised as above.
template <class Buffer>
void reserveHuge(Buffer& buffer, std::size_t n)
{
    buffer.reserve(n);
    adviseHugePages(buffer.data(), n * sizeof(*buffer.data()));
}

// [begin, end) of part i when n items are cut into parts pieces of nearly equal size.
inline std::size_t partBegin(std::size_t n, int parts, int i)
{
    return n * static_cast<std::size_t>(i) / static_cast<std::size_t>(parts);
}

// Lowers the calling thread's scheduling priority by `steps` nice levels (at most to the lowest): where the
// processors are all busy, the system then runs the window's thread first. A thread cannot raise it
// again, so only a thread started for the work calls this.
void lowerThisThreadPriority(int steps);

// How far a background read stands below the window's thread: the thread then takes about a tenth of a
// processor it shares with the window, yet still gets on where others keep every processor busy.
inline constexpr int kBackgroundReadNice = 10;

// A read that runs beside a window's thread while the window lives: the window starts it, polls or takes
// its result, and on going asks it to stop and waits for it, so the read never outlives what it uses. The
// read hands values back to the window's thread itself (a queued call) when it has several to give. It
// runs below the window's thread in priority, so that a card or a list the user waits for is not kept
// waiting for a processor by it.
template <class Result>
class BackgroundRead {
public:
    BackgroundRead() = default;
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;
    ~BackgroundRead() { stop(); }

    // Starts work(), after the read before it has ended.
    template <class Work>
    void start(Work&& work)
    {
        wait();
        m_stop = false;
        m_result = parallel::start([work = std::forward<Work>(work)]() mutable {
            lowerThisThreadPriority(kBackgroundReadNice);
            return work();
        });
    }

    // True from start() until the result is taken.
    bool isStarted() const { return m_result.valid(); }
    // True when a started read has ended, with a result or a failure.
    bool isReady() const
    {
        return m_result.valid() && m_result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    // Waits for the read and gives its result; a failed read throws its exception here.
    Result take() { return m_result.get(); }
    void wait() const
    {
        if (m_result.valid())
            m_result.wait();
    }
    // Asks the read to end early (a long read polls stopRequested()) and waits for it.
    void stop()
    {
        m_stop = true;
        wait();
    }
    // The flag a long read polls; set by stop().
    const std::atomic<bool>* stopRequested() const { return &m_stop; }

private:
    std::atomic<bool> m_stop{false};
    std::future<Result> m_result;
};

} // namespace tl::parallel
