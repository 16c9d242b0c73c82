#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace karvo {

// What an engine shares with the workers of its fill runs. Runs are numbered and only the
// current one may touch the desktop. The main thread retires a run by moving the number on;
// it never waits for a worker, except for one key press already in flight when the user's
// clipboard is about to be put back (see UserClipboard). Workers check the number before every call, and key
// presses check it under the gate's lock, so no key of a retired run follows its retirement.
class RunGate {
public:
    // --- main thread ---------------------------------------------------------------------
    // A new current run, running; the one before it is retired.
    std::uint64_t begin();
    // The current run is to go no further; it still ends on its own (its pause, its finish).
    void stop() { running_.store(false); }
    // No run is current any more; waits out a key press in flight.
    void retire();
    void setDelayPerField(std::uint32_t microseconds) { delayPerField_.store(microseconds); }

    // --- any thread ----------------------------------------------------------------------
    bool isCurrent(std::uint64_t run) const { return current_.load() == run; }
    // Not stopped, and not replaced by a newer run.
    bool isRunning(std::uint64_t run) const { return running_.load() && isCurrent(run); }
    std::uint32_t delayPerField() const { return delayPerField_.load(); }

    // Worker: presses under the gate's lock while `run` is current; false once retired.
    template <typename Press>
    bool pressWhileCurrent(std::uint64_t run, Press press) {
        std::lock_guard held(keyLock_);
        if (!isCurrent(run))
            return false;
        press();
        return true;
    }

private:
    std::mutex keyLock_;
    std::atomic<std::uint64_t> current_{0};
    std::atomic<bool> running_{false};
    std::atomic<std::uint32_t> delayPerField_{120000};
};

} // namespace karvo
