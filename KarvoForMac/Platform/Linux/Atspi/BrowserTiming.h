#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

typedef struct _AtspiAccessible AtspiAccessible;

namespace karvo::linux_desktop {

// WORKAROUNDs for a browser that answers accessibility reads on its own schedule: each
// holds a read back until the browser's answer is current.

// Tabs posted whose focus change has not been seen yet. A busy browser answers a focus
// read with where the focus was before the last Tab; a search trusting that would press
// one Tab too many and pass its target.
class UnansweredTabs {
public:
    // A Tab's focus event comes 10-15 ms later on an idle machine; past this, the event
    // is taken as lost.
    static constexpr std::chrono::milliseconds answerTimeout{400};

    void sent() {
        gaveUp_.store(false);
        count_.fetch_add(1);
    }
    // A focus change arrived (any thread); never below none unanswered.
    void answered();
    int count() const { return count_.load(); }
    // Waits until every Tab sent has been answered, at most answerTimeout, then forgets the
    // rest. sleep pauses the caller for the given microseconds.
    void await(const std::function<void(std::uint32_t)>& sleep);
    // The last wait gave up on a Tab, and no focus change has come since.
    bool gaveUp() const { return gaveUp_.load(); }

private:
    std::atomic<int> count_{0};
    std::atomic<bool> gaveUp_{false};
};

// Chromium builds a page's tree on our first read of its window, and for a moment after
// that reports the document, not the input the teacher clicked, as focused. The first
// time a browser process is met, its focus is given a short while to reach an element
// with an id, so the focus wait that follows sees the clicked field.
class FirstReadSettle {
public:
    // About 90 ms measured on an idle machine, but over 600 ms on a fresh, busy one; the
    // wait ends as soon as the focus has an id, so the room costs only a field without one.
    static constexpr std::chrono::milliseconds settleTime{3000};

    // The first call for pid asks focusHasId every 50 ms until it says yes or settleTime
    // has passed; later calls for the same pid return at once. Any thread.
    void settle(std::int64_t pid, const std::function<bool()>& focusHasId,
                const std::function<void(std::uint32_t)>& sleep);

private:
    std::mutex mutex_;
    std::set<std::int64_t> met_;
};

// Chromium builds its page tree for AT-SPI only after one uncached read of its window's
// attributes; before that the page reads as empty. Loop thread only.
void wakePageTree(AtspiAccessible* frame);

} // namespace karvo::linux_desktop
