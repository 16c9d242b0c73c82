/*
 * Puts limits on waiting for a browser. UnansweredTabs waits for a shared count to reach zero and
 * records when it gave up; FirstReadSettle polls on the first read of a process until the focus
 * has an id or time runs out.
 */
#include "BrowserTiming.h"

#include "AtspiReads.h"

namespace karvo::linux_desktop {

void UnansweredTabs::answered() {
    gaveUp_.store(false);
    int pending = count_.load();
    // A failed exchange reloads pending, so a reset by await cannot drive the count below zero.
    while (pending > 0 && !count_.compare_exchange_weak(pending, pending - 1)) {
    }
}

void UnansweredTabs::await(const std::function<void(std::uint32_t)>& sleep) {
    const auto deadline = std::chrono::steady_clock::now() + answerTimeout;
    while (count_.load() > 0 && std::chrono::steady_clock::now() < deadline)
        sleep(1000);
    if (count_.exchange(0) > 0)
        gaveUp_.store(true);
}

void FirstReadSettle::settle(std::int64_t pid, const std::function<bool()>& focusHasId,
                             const std::function<void(std::uint32_t)>& sleep) {
    {
        std::lock_guard lock(mutex_);
        // Only the call that inserts the pid goes on to wait, and it does so after releasing the
        // lock.
        if (!met_.insert(pid).second)
            return;
    }
    const auto deadline = std::chrono::steady_clock::now() + settleTime;
    while (std::chrono::steady_clock::now() < deadline) {
        if (focusHasId())
            return;
        sleep(50'000);
    }
}

void wakePageTree(AtspiAccessible* frame) {
    if (frame)
        attributeOf(frame, "id");
}

} // namespace karvo::linux_desktop
