#pragma once

#include "Platform.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace karvo {

class AutofillManager;

// What an engine shares with the workers of its fill runs. Runs are numbered; only the
// current run may touch the desktop, and each touch happens while holding the gate, so
// that retiring a run (a newer start, or shutdown) waits for a key press or pasteboard
// write in flight and no later one can happen.
class RunGate {
public:
    RunGate(Platform& platform, AutofillManager* engine) : platform(platform), engine(engine) {}

    Platform& platform;

    // Written on the main thread, read by workers between steps.
    std::atomic<std::uint64_t> currentRun{0}; // changed only while holding the gate
    std::atomic<bool> running{false};
    std::atomic<std::uint32_t> delayPerField{120000};

    // Worker side: blocks; the main thread holds the gate only briefly. A worker lets the
    // main thread go first when it is waiting, so a retiring run cannot starve it.
    std::unique_lock<std::mutex> lock();

    // Main-thread side: a worker may hold the gate inside a desktop call that itself waits
    // for the main thread (a backend hopping there), so keep serving queued calls while
    // waiting instead of blocking.
    std::unique_lock<std::mutex> lockServingEvents();

    // Held under the gate.
    AutofillManager* engine;                              // null once it is gone
    std::optional<std::optional<std::string>> unrestored; // the user's text while a run owes it back

    // Puts the user's text back, if a run still owes it. Caller holds the gate.
    void restoreClipboard();

private:
    std::mutex mutex_;
    std::atomic<int> mainThreadWaiting_{0};
};

} // namespace karvo
