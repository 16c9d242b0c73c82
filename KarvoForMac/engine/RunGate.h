#pragma once

#include "Platform.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace karvo {

// What an engine shares with the workers of its fill runs. Runs are numbered and only the
// current one may touch the desktop. The main thread retires a run by moving the number on;
// it never waits for a worker, except for one key press already in flight when the user's
// clipboard is about to be put back. Workers check the number before every call, and key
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

    // Every format of the clipboard larger than this keeps only its text.
    static constexpr std::size_t clipboardLimitBytes = 64u << 20;

    // The user's clipboard is owed back from the first accepted start until a restore. A
    // start while it is owed (a stopped run has not ended yet) takes the debt over: the
    // pasteboard may hold one of that run's values by now.
    void saveClipboard(Platform& platform);
    bool clipboardOwed() const { return runAlive_; }
    // A run is about to empty or write the pasteboard, or has written it (main thread, inside
    // the run's hop). A copy the teacher made since the run's last value becomes what is put back.
    void beforeClipboardChanged(Platform& platform);
    void noteClipboardWritten() { lastChange_ = ClipboardChange::written; }
    // Puts the user's clipboard back, every format, unless it is no longer what the runs
    // left there: a copy the teacher made meanwhile is kept. Untouched, it is left alone.
    void restoreClipboard(Platform& platform);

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

    bool teacherCopiedSince(Platform& platform) const;
    void keepUserClipboard(Platform& platform);

    // Main thread only.
    enum class ClipboardChange { none, cleared, written };
    bool runAlive_ = false;
    ClipboardChange lastChange_ = ClipboardChange::none;
    // Every format, or only the text when they are too large or cannot be read whole.
    std::optional<ClipboardContents> userContents_;
    std::optional<std::string> userText_; // none: the pasteboard held no text
};

} // namespace karvo
