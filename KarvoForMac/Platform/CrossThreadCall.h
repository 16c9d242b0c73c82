#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace karvo {

// The owner's side of a thread that runs calls for others (an event loop, the main thread).
// Closing it at shutdown wakes every caller still waiting, and no job that has not begun runs
// its work afterwards.
class CallGate {
public:
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }
    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    template <typename>
    friend class PendingCall;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
};

// What a waiter does at its deadline, or when the gate closes, while the work is running.
enum class CallCaptures {
    owned,    // the work owns what it touches: the waiter leaves, the result is dropped
    borrowed, // the work touches the waiter's own variables: the waiter stays until it ends
};

// One call to another thread, shared by the job and its waiter: whichever lets go last frees
// it, so a job that runs after its waiter left touches nothing of the waiter's.
template <typename T>
class PendingCall {
public:
    using Clock = std::chrono::steady_clock;

    explicit PendingCall(std::shared_ptr<CallGate> gate) : gate_(std::move(gate)) {}
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    // The job, before its work: false when nobody waits any more (the waiter left, the gate
    // closed); the work must then not run.
    bool begin() {
        std::lock_guard lock(gate_->mutex_);
        if (stage_ != Stage::queued)
            return false;
        if (gate_->closed_) {
            stage_ = Stage::gone;
            return false;
        }
        stage_ = Stage::running;
        return true;
    }
    // The job, after its work: the result, none when the work failed.
    void finish(std::optional<T> value) {
        {
            std::lock_guard lock(gate_->mutex_);
            if (stage_ != Stage::running)
                return;
            value_ = std::move(value);
            stage_ = Stage::finished;
        }
        gate_->changed_.notify_all();
    }
    // The thread's queue let the job go without running it.
    void drop() {
        {
            std::lock_guard lock(gate_->mutex_);
            if (stage_ != Stage::queued)
                return;
            stage_ = Stage::gone;
        }
        gate_->changed_.notify_all();
    }
    // begin and finish in one, for a result that an event brings rather than a job. False when
    // nobody waits for it any more.
    bool deliver(T value) {
        if (!begin())
            return false;
        finish(std::move(value));
        return true;
    }

    // Without waiting: whether the result is in (or will never come).
    bool settled() const {
        std::lock_guard lock(gate_->mutex_);
        return stage_ == Stage::finished || stage_ == Stage::gone || gate_->closed_;
    }

    // The waiter: the result; none when the work failed, the job was dropped, or the deadline
    // passed or the gate closed first (with borrowed captures, only before the work began).
    // Without a deadline it waits until one of the others.
    std::optional<T> wait(std::optional<Clock::time_point> deadline, CallCaptures captures) {
        std::unique_lock lock(gate_->mutex_);
        for (;;) {
            if (stage_ == Stage::finished)
                return std::move(value_);
            if (stage_ == Stage::gone)
                return std::nullopt;
            if (gate_->closed_ || (deadline && Clock::now() >= *deadline)) {
                if (stage_ == Stage::running && captures == CallCaptures::borrowed) {
                    gate_->changed_.wait(lock, [&] { return stage_ == Stage::finished; });
                    return std::move(value_);
                }
                stage_ = Stage::gone;
                return std::nullopt;
            }
            if (deadline)
                gate_->changed_.wait_until(lock, *deadline);
            else
                gate_->changed_.wait(lock);
        }
    }

private:
    enum class Stage { queued, running, finished, gone };

    std::shared_ptr<CallGate> gate_;
    Stage stage_ = Stage::queued;
    std::optional<T> value_;
};

// What a call gives back: the work's result, or std::monostate for work without one.
template <typename Work>
using CallValue = std::conditional_t<std::is_void_v<std::invoke_result_t<Work&>>, std::monostate,
                                     std::invoke_result_t<Work&>>;

struct CallWait {
    std::optional<std::chrono::milliseconds> timeout; // none: no deadline
    CallCaptures captures = CallCaptures::owned;
};

// Runs work on another thread and waits for its result. `post` hands a job (a copyable
// std::function<void()>) to that thread's queue and says whether it took it; a queue that
// destroys the job unrun (a loop that stops, an object that goes with its events) wakes the
// waiter at once. None when the queue refused or dropped it, the work threw (the exception
// goes on to the job's caller, on that thread), or as PendingCall::wait says.
template <typename Post, typename Work>
std::optional<CallValue<Work>> callOnThread(Post&& post, std::shared_ptr<CallGate> gate, Work work,
                                            CallWait wait) {
    using Value = CallValue<Work>;
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    if (wait.timeout)
        deadline = Clock::now() + *wait.timeout;
    auto call = std::make_shared<PendingCall<Value>>(std::move(gate));
    // Shared by every copy of the job, so only the last copy's end counts as a drop.
    struct Hold {
        std::shared_ptr<PendingCall<Value>> call;
        ~Hold() {
            if (call)
                call->drop();
        }
    };
    auto hold = std::make_shared<Hold>();
    hold->call = call;
    std::function<void()> job = [hold, work = std::move(work)]() mutable {
        PendingCall<Value>& call = *hold->call;
        if (!call.begin())
            return;
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
                work();
                call.finish(Value{});
            } else {
                call.finish(work());
            }
        } catch (...) {
            call.finish(std::nullopt);
            throw;
        }
    };
    hold.reset();
    if (!post(std::move(job)))
        return std::nullopt;
    return call->wait(deadline, wait.captures);
}

} // namespace karvo
