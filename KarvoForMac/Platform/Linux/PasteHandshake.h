#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace karvo::linux_desktop {

// What the browser has read of one value we offer on the clipboard. Any thread.
class OfferReads {
public:
    // Run over and over while waiting, by a thread that serves the reads itself (and so
    // cannot sleep until one comes); without one the waiting thread sleeps until a read.
    using Pump = std::function<void()>;

    // A read of the value by someone pasting it.
    void markRead();
    // The paste key: reads before it no longer count as taking the value.
    void forgetTaken();
    // Until the value is read after forgetTaken(), or `deadline` passes.
    void awaitTaken(std::chrono::steady_clock::time_point deadline, const Pump& pump);
    // Until the reads have gone quiet, or at most half a second while they go on; at once
    // when there were none.
    void awaitQuiet(const Pump& pump);
    // The reader is known to be done: reads so far need no quiet after them (a later one does).
    void readsDone();

private:
    // The moment the browser is taken to be done with this offer; none when it never read it.
    std::optional<std::chrono::steady_clock::time_point> readsDoneAt();

    std::mutex mutex_;
    std::condition_variable takenChanged_;
    bool taken_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastRead_;
};

// A browser reads the clipboard some time after Ctrl+V, and may read a pasted value more
// than once; replacing or clearing the clipboard before then pastes the wrong value (or
// worse). So a paste waits for the read of what we offer, and an offer is replaced only once
// its reads have gone quiet. Offer is OfferReads or derives from it. Any thread.
template <typename Offer>
class PasteHandshake {
public:
    // Our last offer; none after a clear.
    std::shared_ptr<Offer> current() {
        std::lock_guard lock(mutex_);
        return current_;
    }

    // Until the browser is done with our last offer (its reads gone quiet).
    void awaitReadsDone(const OfferReads::Pump& pump) {
        if (const auto offer = current())
            offer->awaitQuiet(pump);
    }

    // What now holds the clipboard (none: empty); nothing is owed of it yet.
    void replace(std::shared_ptr<Offer> offer) {
        std::lock_guard lock(mutex_);
        current_ = std::move(offer);
        pasteOwed_ = false;
    }

    // The paste key: forget earlier reads of what we offer; the value is owed to the browser
    // until it reads it.
    void arm() {
        std::shared_ptr<Offer> offer;
        {
            std::lock_guard lock(mutex_);
            offer = current_;
            pasteOwed_ = offer != nullptr;
        }
        if (offer)
            offer->forgetTaken();
    }

    // The browser answered a key sent after the paste: it has read what it pastes, and
    // nothing is owed or waited for of our last offer.
    void answered() {
        std::shared_ptr<Offer> offer;
        {
            std::lock_guard lock(mutex_);
            pasteOwed_ = false;
            offer = current_;
        }
        if (offer)
            offer->readsDone();
    }

    // Waits until an owed value has been read, or `timeout` passes. Returns at once when
    // nothing is owed or it was read already.
    void settle(std::chrono::milliseconds timeout, const OfferReads::Pump& pump) {
        if (const auto offer = owedOffer())
            offer->awaitTaken(std::chrono::steady_clock::now() + timeout, pump);
    }

private:
    std::shared_ptr<Offer> owedOffer() {
        std::lock_guard lock(mutex_);
        if (!pasteOwed_)
            return nullptr;
        pasteOwed_ = false;
        return current_;
    }

    std::mutex mutex_;
    std::shared_ptr<Offer> current_;
    bool pasteOwed_ = false; // under mutex_
};

} // namespace karvo::linux_desktop
