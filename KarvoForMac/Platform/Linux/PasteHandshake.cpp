#include "PasteHandshake.h"

#include <algorithm>

namespace karvo::linux_desktop {

namespace {

// Chromium reads a pasted value twice, 10-50 ms apart (once for the page's paste event,
// once to insert it); replacing the offer between the two reads pastes the new one.
constexpr std::chrono::milliseconds readsQuietAfter{100};
// Someone reading on and on (a clipboard manager or tool polling it) would otherwise hold
// the next offer back for ever, the teacher's own clipboard after a run among them.
constexpr std::chrono::milliseconds quietWaitLimit{500};

} // namespace

void OfferReads::markRead() {
    std::lock_guard lock(mutex_);
    taken_ = true;
    lastRead_ = std::chrono::steady_clock::now();
    takenChanged_.notify_all();
}

void OfferReads::forgetTaken() {
    std::lock_guard lock(mutex_);
    taken_ = false;
}

void OfferReads::awaitTaken(std::chrono::steady_clock::time_point deadline, const Pump& pump) {
    if (pump) {
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(mutex_);
                if (taken_)
                    return;
            }
            pump();
        }
        return;
    }
    std::unique_lock lock(mutex_);
    takenChanged_.wait_until(lock, deadline, [&] { return taken_; });
}

void OfferReads::readsDone() {
    std::lock_guard lock(mutex_);
    lastRead_.reset();
    takenChanged_.notify_all();
}

std::optional<std::chrono::steady_clock::time_point> OfferReads::readsDoneAt() {
    std::lock_guard lock(mutex_);
    if (!lastRead_)
        return std::nullopt;
    return *lastRead_ + readsQuietAfter;
}

void OfferReads::awaitQuiet(const Pump& pump) {
    // WORKAROUND: the browser's second read of a pasted value must not take what replaces it.
    // Each read moves the moment on, up to quietWaitLimit.
    const auto giveUpAt = std::chrono::steady_clock::now() + quietWaitLimit;
    while (auto doneAt = readsDoneAt()) {
        doneAt = std::min(*doneAt, giveUpAt);
        if (std::chrono::steady_clock::now() >= *doneAt)
            return;
        if (pump) {
            pump();
        } else {
            std::unique_lock lock(mutex_);
            takenChanged_.wait_until(lock, *doneAt);
        }
    }
}

} // namespace karvo::linux_desktop
