#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace karvo {

// The time a fill run waits on: its pauses, and the clock they are measured on. Tests put a
// virtual clock here, so a run takes no time.
class Clock {
public:
    virtual ~Clock() = default;

    // Failure: none; a sleep a signal cuts short may end early.
    virtual void sleepMicroseconds(std::uint32_t microseconds) = 0;
    // The same sleep, ended early once `wake` is asked to stop (the engine going away).
    // Failure: the whole length (a backend that cannot wake a sleeper sleeps it out).
    virtual void sleepMicrosecondsUntilWoken(std::uint32_t microseconds, std::stop_token wake) {
        if (!wake.stop_requested())
            sleepMicroseconds(microseconds);
    }
    // The clock sleepMicroseconds waits on, in microseconds from an arbitrary start; it never
    // goes back. A pause timed on it lets work done meanwhile count towards the pause.
    // Failure: none.
    virtual std::uint64_t monotonicMicroseconds() {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    }

protected:
    // A sleep on the steady clock that a stop request on `wake` ends at once.
    static void steadySleepUntilWoken(std::uint32_t microseconds, std::stop_token wake) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock held(mutex);
        never.wait_for(held, wake, std::chrono::microseconds(microseconds), [] { return false; });
    }
};

} // namespace karvo
