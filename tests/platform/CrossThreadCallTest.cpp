/*
 * Tests handing work to another thread and waiting for its result, through delivery, exceptions,
 * deadlines, a closed gate and a dropped queue. JobThread plays the receiving thread, and
 * callOnThread queues work on it through poster(); two tests drive PendingCall directly instead. A
 * test that needs its job to stay queued calls hold() before the call. Calling release() and then
 * drain() afterwards makes a run count of zero mean that the work was skipped, not that it was
 * late.
 */
#include "CrossThreadCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace karvo {
namespace {

using namespace std::chrono_literals;

// A thread with a queue of jobs, as the AT-SPI loop or the main thread have one: held, it
// runs nothing until released; stopped, it destroys what is still queued.
class JobThread {
public:
    JobThread() : thread_([this] { run(); }) {}
    ~JobThread() {
        // run() returns only once stopped_ is set, so joining without this would block for good. A
        // job already running is finished first.
        stop();
        thread_.join();
    }

    bool post(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return false;
        jobs_.push_back(std::move(job));
        // run() and drain() wait on the same condition variable, so waking just one thread could
        // pick the wrong one.
        changed_.notify_all();
        return true;
    }
    // Does not interrupt a job already running; it only keeps the next one from being taken.
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // Waits until every job posted so far has run (or was dropped).
    void drain() {
        std::unique_lock lock(mutex_);
        // Both conditions are needed: a job leaves the queue before it runs, so an empty queue can
        // still mean work in progress. While held with jobs queued, this blocks until release() or
        // stop().
        changed_.wait(lock, [&] { return jobs_.empty() && !busy_; });
    }
    void stop() {
        // Declared outside the locked block so that the dropped jobs are destroyed after the mutex
        // is free. Destroying a job can run code of its captures, such as waking a waiter.
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            dropped.swap(jobs_);
            changed_.notify_all();
        }
    }
    int failures() const { return failures_; }
    std::function<bool(std::function<void()>)> poster() {
        // Captures this, so the function must not be called after the JobThread is gone.
        return [this](std::function<void()> job) { return post(std::move(job)); };
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopped_ || (!held_ && !jobs_.empty()); });
            // Checked before the queue, so stopping wins over any jobs still waiting.
            if (stopped_)
                return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            // The job runs without the mutex, so it and other threads can post, hold or stop
            // meanwhile.
            lock.unlock();
            try {
                job();
            } catch (const std::exception&) {
                ++failures_;
            }
            // Destroys the job's captures while busy_ is still set, so they are gone by the time
            // drain() returns.
            job = nullptr;
            lock.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool held_ = false;
    bool busy_ = false;
    bool stopped_ = false;
    // Atomic because run() increments it without holding the mutex.
    std::atomic<int> failures_{0};
    // Declared last: members are initialised in this order, and run() starts using the others at
    // once.
    std::thread thread_;
};

// A latch the work waits on, so a test decides when slow work ends.
struct Latch {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool open = false;
    // Called from inside the work: it reports the start, then blocks until release(). The flags
    // are never reset, so a latch serves one use, and a release() that comes first lets enter()
    // pass straight through.
    void enter() {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    void awaitStarted() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// With no deadline, the wait ends only through a result, a throw, a closed gate or a dropped job.
const auto forever = CallWait{std::nullopt, CallCaptures::owned};

TEST(CrossThreadCall, DeliversTheResultFromTheOtherThread) {
    JobThread thread;
    auto gate = std::make_shared<CallGate>();
    std::thread::id ranOn;
    const auto value = callOnThread(thread.poster(), gate,
                                    [&ranOn] {
                                        ranOn = std::this_thread::get_id();
                                        return std::string("42");
                                    },
                                    {1min, CallCaptures::borrowed});
    EXPECT_EQ(value, std::optional<std::string>("42"));
    EXPECT_NE(ranOn, std::this_thread::get_id());

    int touched = 0;
    // Work that returns nothing still gives a result that tests true once it has run.
    EXPECT_TRUE(callOnThread(thread.poster(), gate, [&touched] { ++touched; },
                             {std::nullopt, CallCaptures::borrowed}));
    EXPECT_EQ(touched, 1);
}

TEST(CrossThreadCall, WorkThatThrowsGivesNothingAndTheThreadSeesTheException) {
    JobThread thread;
    auto gate = std::make_shared<CallGate>();
    // The deadline is far off, so a prompt empty result comes from the throw and not from time
    // running out.
    const auto value =
        callOnThread(thread.poster(), gate, []() -> int { throw std::runtime_error("read failed"); },
                     {10min, CallCaptures::owned});
    EXPECT_FALSE(value);
    // The waiter can wake before run() has caught and counted the exception, so the count is read
    // only after draining.
    thread.drain();
    EXPECT_EQ(thread.failures(), 1);
}

// The waiter gives up on a job still queued, and frees what the work would touch; the job
// runs later and must skip the work (AddressSanitizer reports it otherwise).
TEST(CrossThreadCall, AJobQueuedPastItsDeadlineNeverRunsItsWork) {
    JobThread thread;
    auto gate = std::make_shared<CallGate>();
    thread.hold();
    auto text = std::make_unique<std::string>("the waiter's own");
    std::string* borrowed = text.get();
    std::atomic<int> ran{0};
    const auto value = callOnThread(thread.poster(), gate,
                                    [borrowed, &ran] {
                                        ++ran;
                                        return borrowed->size();
                                    },
                                    {20ms, CallCaptures::borrowed});
    EXPECT_FALSE(value);
    // Freed before the job is let go, so work that ran after all would read freed memory.
    text.reset();
    thread.release();
    thread.drain();
    EXPECT_EQ(ran, 0);
}

// Work that has begun when the deadline passes. Owned: the waiter leaves and the result is
// dropped. Borrowed: the work uses the waiter's variables, so the waiter stays until it ends.
TEST(CrossThreadCall, SlowWorkAtTheDeadline) {
    auto gate = std::make_shared<CallGate>();
    using Call = PendingCall<int>;
    auto owned = std::make_shared<Call>(gate);
    // Starts the call on the test's own thread, which puts it in the running state without a
    // second thread.
    ASSERT_TRUE(owned->begin());
    EXPECT_FALSE(owned->wait(Call::Clock::now() + 10ms, CallCaptures::owned));
    owned->finish(7);
    // Has no deadline, so it returns only because the first wait already settled the call.
    EXPECT_FALSE(owned->wait(std::nullopt, CallCaptures::owned)) << "a result nobody waited for is dropped";

    auto borrowed = std::make_shared<Call>(gate);
    ASSERT_TRUE(borrowed->begin());
    std::thread slow([borrowed] {
        // The work lasts 50 ms against a deadline of 10 ms, so getting 7 back shows that the
        // waiter stayed past its deadline.
        std::this_thread::sleep_for(50ms);
        borrowed->finish(7);
    });
    EXPECT_EQ(borrowed->wait(Call::Clock::now() + 10ms, CallCaptures::borrowed), std::optional<int>(7));
    slow.join();
}

TEST(CrossThreadCall, ClosingTheGateWakesAWaiterAndKeepsItsJobFromRunning) {
    JobThread thread;
    auto gate = std::make_shared<CallGate>();
    thread.hold();
    std::atomic<int> ran{0};
    std::thread closer([gate] {
        // Gives the caller time to start waiting. If the gate closes earlier, the call still gives
        // nothing, so the outcome does not hang on timing.
        std::this_thread::sleep_for(20ms);
        gate->close();
    });
    const auto value = callOnThread(
        thread.poster(), gate, [&ran] { return ++ran; }, forever);
    closer.join();
    EXPECT_FALSE(value);
    thread.release();
    thread.drain();
    EXPECT_EQ(ran, 0);

    // The thread is no longer held, so a job that got through would run and raise the count before
    // drain() returns.
    EXPECT_FALSE(callOnThread(
        thread.poster(), gate, [&ran] { return ++ran; }, forever))
        << "a closed gate takes no more work";
    thread.drain();
    EXPECT_EQ(ran, 0);
}

TEST(CrossThreadCall, ClosingTheGateWhileBorrowedWorkRunsWaitsForItsEnd) {
    JobThread thread;
    auto gate = std::make_shared<CallGate>();
    auto latch = std::make_shared<Latch>();
    std::thread closer([gate, latch] {
        latch->awaitStarted();
        // Closes the gate while the work is blocked in the latch, which opens only afterwards.
        // close() must therefore return without waiting for the work; it is the caller of
        // callOnThread that stays until the end.
        gate->close();
        latch->release();
    });
    int written = 0;
    const auto value = callOnThread(thread.poster(), gate,
                                    [latch, &written] {
                                        latch->enter();
                                        written = 1;
                                    },
                                    {std::nullopt, CallCaptures::borrowed});
    closer.join();
    EXPECT_TRUE(value);
    EXPECT_EQ(written, 1);
}

TEST(CrossThreadCall, AQueueThatDropsTheJobWakesItsWaiter) {
    JobThread thread;
    auto gate = std::make_shared<CallGate>();
    thread.hold();
    std::thread stopper([&thread] {
        std::this_thread::sleep_for(20ms);
        // The thread is still held, so the job is destroyed without having run, and that alone
        // must wake the waiter. In the second call post() returns false.
        thread.stop();
    });
    EXPECT_FALSE(callOnThread(
        thread.poster(), gate, [] { return 1; }, forever));
    stopper.join();
    EXPECT_FALSE(callOnThread(
        thread.poster(), gate, [] { return 1; }, forever))
        << "a refused job gives nothing";
}

TEST(CrossThreadCall, AnEventDeliversToItsWaiterOnlyWhileItWaits) {
    auto gate = std::make_shared<CallGate>();
    auto answered = std::make_shared<PendingCall<bool>>(gate);
    // The answer may arrive before or after wait() begins, and the test expects true either way.
    std::thread event([answered] { answered->deliver(true); });
    EXPECT_EQ(answered->wait(std::nullopt, CallCaptures::owned), std::optional<bool>(true));
    event.join();

    auto late = std::make_shared<PendingCall<bool>>(gate);
    // Running out of time settles the call, so the deliver() below returns false.
    EXPECT_FALSE(late->wait(PendingCall<bool>::Clock::now() + 5ms, CallCaptures::owned));
    EXPECT_TRUE(late->settled());
    EXPECT_FALSE(late->deliver(true)) << "nobody waits for a late answer";
}

} // namespace
} // namespace karvo
