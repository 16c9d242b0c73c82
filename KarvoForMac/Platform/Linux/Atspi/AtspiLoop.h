#pragma once

#include "CrossThreadCall.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace karvo::linux_desktop {

// The one thread on which every libatspi call of this process runs. libatspi is not
// thread-safe and dispatches its events on the context it was given, so the thread
// owns a private GMainContext and runs its loop; work reaches it as idle sources.
class AtspiLoop : public std::enable_shared_from_this<AtspiLoop> {
public:
    // Starts the thread and initialises libatspi on it (connecting to the
    // accessibility bus happens there, so a hung bus never blocks the caller).
    static std::shared_ptr<AtspiLoop> start();
    ~AtspiLoop();

    AtspiLoop(const AtspiLoop&) = delete;
    AtspiLoop& operator=(const AtspiLoop&) = delete;

    // Runs work on the loop thread and waits for its result, at most `timeout`; absent when
    // the loop has stopped (waiters wake at once) or the time ran out (work not yet begun is
    // then skipped; work running goes on and its result is dropped, so it must own what it
    // touches). Runs inline when called on the loop thread.
    template <typename T>
    std::optional<T> call(std::function<T()> work, std::chrono::milliseconds timeout = defaultTimeout);

    // Runs work on the loop thread without waiting. Dropped when the loop has stopped.
    void post(std::function<void()> work);

    // Stops the loop and joins the thread. Pending work is dropped.
    void stop();

    bool running() const;
    bool onLoopThread() const { return std::this_thread::get_id() == threadId_; }
    // Whether libatspi connected to the accessibility bus; waits for the attempt, at most
    // initTimeout, when asked right after start.
    bool initialised() const;

    static constexpr std::chrono::milliseconds defaultTimeout{3000};
    static constexpr std::chrono::milliseconds initTimeout{2000};

private:
    AtspiLoop();
    void run();
    bool enqueue(std::function<void()> work);

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    std::thread::id threadId_;
    mutable std::mutex mutex_;
    mutable std::condition_variable ready_;
    bool started_ = false;
    bool stopped_ = false;
    bool initDone_ = false;
    bool initialised_ = false;
    std::shared_ptr<CallGate> calls_ = std::make_shared<CallGate>(); // closed by stop
};

template <typename T>
std::optional<T> AtspiLoop::call(std::function<T()> work, std::chrono::milliseconds timeout) {
    if (onLoopThread())
        return work();
    return callOnThread([this](std::function<void()> job) { return enqueue(std::move(job)); }, calls_,
                        std::move(work), {timeout, CallCaptures::owned});
}

} // namespace karvo::linux_desktop
