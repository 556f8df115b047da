// Work beside the calling thread: the processor count follows the affinity mask (as a taskset sets it),
// parts spread over no more threads than that, failures come back to the caller, a kept set of threads
// runs its job on every helper asked for and waits for them, and a background read is stopped and waited
// for by its owner and runs below its owner's priority.
#include "core/Parallel.h"

#include <QTest>

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace tl;

namespace {

// The processors of the calling thread's mask, in order.
std::vector<int> allowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &set))
                cpus.push_back(c);
        }
    }
    return cpus;
}

bool restrictTo(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus)
        CPU_SET(c, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

} // namespace

class TestParallel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Run under a mask of n processors, the count is n and the parts use at most n threads; each part
    // runs once.
    void theMaskBoundsTheCountAndTheThreads_data()
    {
        QTest::addColumn<int>("processors");
        QTest::newRow("one processor") << 1;
        QTest::newRow("two processors, as taskset -c 0,1") << 2;
        QTest::newRow("three processors") << 3;
    }

    void theMaskBoundsTheCountAndTheThreads()
    {
        QFETCH(int, processors);
        const std::vector<int> all = allowedProcessors();
        if (int(all.size()) < processors)
            QSKIP("fewer processors are allowed here");
        QVERIFY(restrictTo({all.begin(), all.begin() + processors}));
        const int count = parallel::processorCount();
        std::mutex lock;
        std::set<std::thread::id> threads;
        std::vector<int> runs(64, 0);
        parallel::run(int(runs.size()), [&](int i) {
            ++runs[size_t(i)];
            // Long enough that an idle thread would take the next part if there were one.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::lock_guard<std::mutex> guard(lock);
            threads.insert(std::this_thread::get_id());
        });
        QVERIFY(restrictTo(all));
        QCOMPARE(count, processors);
        QVERIFY2(int(threads.size()) <= processors, qPrintable(QString::number(threads.size())));
        QCOMPARE(runs, std::vector<int>(64, 1));
    }

    // A part that throws does not stop the others; its exception reaches the caller once all are done.
    void aFailedPartIsRethrownAfterTheRest()
    {
        std::atomic<int> done{0};
        bool thrown = false;
        try {
            parallel::run(32, [&](int i) {
                if (i == 5)
                    throw std::runtime_error("part 5");
                ++done;
            });
        } catch (const std::runtime_error& e) {
            thrown = QByteArray(e.what()) == "part 5";
        }
        QVERIFY(thrown);
        QCOMPARE(done.load(), 31);
    }

    void workersRunEveryHelperAndWait_data()
    {
        QTest::addColumn<QList<int>>("helpers"); // of the runs, one after another on one set of threads
        QTest::newRow("the calling thread alone") << QList<int>{0, 0};
        QTest::newRow("one helper") << QList<int>{1, 1, 1};
        QTest::newRow("fifteen helpers, then fewer, then more") << QList<int>{15, 3, 0, 15, 7};
    }

    // Each run is the job on the calling thread and on that many helpers, and returns only when all of
    // them have: what they wrote (plain ints, not atomics) is all there when run() returns.
    void workersRunEveryHelperAndWait()
    {
        QFETCH(QList<int>, helpers);
        parallel::Workers threads;
        for (int round = 0; round < 50; ++round) {
            for (int n : helpers) {
                std::vector<int> slots(size_t(n) + 1, 0);
                std::atomic<int> next{0};
                const std::function<void()> job = [&] {
                    const int slot = next.fetch_add(1);
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    slots[size_t(slot)] = round + 1;
                };
                threads.run(n, job);
                QCOMPARE(next.load(), n + 1);
                QCOMPARE(std::count(slots.begin(), slots.end(), round + 1), qsizetype(n + 1));
            }
        }
    }

    // A run that throws, on the calling thread or on a helper, is rethrown only once every run has
    // returned (the helpers hold the job, which goes with the caller's frame), and the set serves the
    // next run as before.
    void aFailedWorkerRunIsRethrownAfterTheRest_data()
    {
        QTest::addColumn<bool>("callerFails"); // else one helper's run throws
        QTest::newRow("the calling thread's run") << true;
        QTest::newRow("a helper's run") << false;
    }

    void aFailedWorkerRunIsRethrownAfterTheRest()
    {
        QFETCH(bool, callerFails);
        parallel::Workers threads;
        constexpr int kHelpers = 4;
        std::atomic<int> runs{0}, done{0};
        std::atomic<bool> helperFailed{false};
        const std::thread::id caller = std::this_thread::get_id();
        const std::function<void()> job = [&] {
            ++runs;
            const bool onCaller = std::this_thread::get_id() == caller;
            if (callerFails ? onCaller : !onCaller && !helperFailed.exchange(true))
                throw std::runtime_error("run failed");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++done;
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, threads.run(kHelpers, job));
        QCOMPARE(runs.load(), kHelpers + 1);
        QCOMPARE(done.load(), kHelpers);

        done = 0;
        threads.run(kHelpers, [&] { ++done; });
        QCOMPARE(done.load(), kHelpers + 1);
    }

    // A task started runs at once on a thread of its own: one that waits for a task started after it
    // still ends, even on one processor, where a queue of one worker would wait for ever.
    void aTaskMayWaitForALaterOne()
    {
        const std::vector<int> all = allowedProcessors();
        QVERIFY(restrictTo({all.front()}));
        std::promise<int> later;
        auto first = parallel::start([value = later.get_future()]() mutable { return value.get() + 1; });
        auto second = parallel::start([&later](int v) { later.set_value(v); }, 41);
        second.get();
        const int value = first.get();
        QVERIFY(restrictTo(all));
        QCOMPARE(value, 42);
    }

    // The owner's stop() is seen by the read, which ends early; the result and a failure are taken by
    // the owner; a read still running when its owner goes is waited for.
    void aBackgroundReadIsStoppedAndWaitedFor()
    {
        parallel::BackgroundRead<int> read;
        QVERIFY(!read.isStarted());
        std::atomic<bool> began{false};
        read.start([&] {
            began = true;
            int rounds = 0;
            while (!read.stopRequested()->load()) {
                ++rounds;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return rounds;
        });
        QVERIFY(read.isStarted());
        QTRY_VERIFY(began.load());
        QVERIFY(!read.isReady());
        read.stop();
        QVERIFY(read.isReady());
        QVERIFY(read.take() >= 0);
        QVERIFY(!read.isStarted());

        read.start([]() -> int { throw std::runtime_error("unreadable"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, read.take());

        std::atomic<bool> finished{false};
        {
            parallel::BackgroundRead<void> owned;
            owned.start([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                finished = true;
            });
        }
        QVERIFY(finished.load());
    }

    // The read's thread stands kBackgroundReadNice levels below the thread that started it (or at the
    // lowest), and the starting thread keeps its own priority.
    void aBackgroundReadRunsBelowItsOwner()
    {
        const auto niceOfThisThread = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
        const int owner = niceOfThisThread();
        parallel::BackgroundRead<int> read;
        read.start(niceOfThisThread);
        QCOMPARE(read.take(), std::min(owner + parallel::kBackgroundReadNice, 19));
        QCOMPARE(niceOfThisThread(), owner);
        // A task of its own is left as it was started.
        QCOMPARE(parallel::start(niceOfThisThread).get(), owner);
    }
};

QTEST_GUILESS_MAIN(TestParallel)
#include "tst_parallel.moc"
