#pragma once

#include "AccessibilityReads.h"
#include "Clock.h"
#include "Pacing.h"

#include <cstdint>
#include <optional>

namespace karvo {

// Paces a run by the page: after a key, a wait that ends as soon as a read shows the page
// has taken it (bounded), in place of a fixed pause. Reads are polled on the desktop's clock.
class PagePacer {
public:
    // How long a confirmation is waited for; a page whose reads come slowly gets up to
    // mostWaitMicroseconds, a multiple of its slowest read.
    static constexpr std::uint32_t waitMicroseconds = 2'000'000;
    static constexpr std::uint32_t mostWaitMicroseconds = 8'000'000;
    static constexpr std::uint32_t slowReadsPerWait = 20;
    // Between two reads; never more often than a read takes.
    static constexpr std::uint32_t pollMicroseconds = 2000;
    // At least this between two keys, so the page's scripts for one key run before the next.
    static constexpr std::uint32_t keyFloorMicroseconds = 4000;

    enum class Wait {
        confirmed,
        unreadable, // no read answered: the page cannot say; the fixed pause stands in
        timedOut,   // the page answered, and never what was waited for
    };

    // `app`: the application whose page the run fills; none reads nothing.
    PagePacer(AccessibilityReads& accessibility, Clock& clock, std::optional<AXElement> app, Pacing pacing)
        : accessibility_(accessibility), clock_(clock), app_(std::move(app)),
          paced_(pacing == Pacing::pageConfirmed) {}

    bool paced() const { return paced_; }

    // Polls `confirmed` (an optional<bool>: absent when its read failed) until it says true,
    // or the wait is over.
    template <typename Check>
    Wait await(Check confirmed);

    // Select all taken: the whole text of `input` (when known, else of the focused element)
    // selected. An empty input counts as selected.
    Wait awaitSelected(const std::optional<AXElement>& input);
    // The element with the focus now; none when it cannot be read.
    std::optional<AXElement> focused();
    // Tab taken: the focus read on an element other than `from`. Unreadable when `from` is
    // not known.
    Wait awaitFocusLeft(const std::optional<AXElement>& from);

    // A key went out now; waitKeyFloor then holds the next one to the floor.
    void keyPressed() { lastKeyAt_ = clock_.monotonicMicroseconds(); }
    void waitKeyFloor();

private:
    std::uint64_t waitLimit() const;

    AccessibilityReads& accessibility_;
    Clock& clock_;
    std::optional<AXElement> app_;
    bool paced_;
    std::uint64_t slowestRead_ = 0;
    std::uint64_t lastKeyAt_ = 0;
};

template <typename Check>
PagePacer::Wait PagePacer::await(Check confirmed) {
    const std::uint64_t start = clock_.monotonicMicroseconds();
    // The count bounds the loop where sleeps return at once (a retired run's).
    constexpr std::uint32_t mostPolls = mostWaitMicroseconds / pollMicroseconds;
    bool answered = false;
    for (std::uint32_t poll = 0; poll <= mostPolls; ++poll) {
        const std::uint64_t readStart = clock_.monotonicMicroseconds();
        const std::optional<bool> answer = confirmed();
        const std::uint64_t took = clock_.monotonicMicroseconds() - readStart;
        if (took > slowestRead_)
            slowestRead_ = took;
        if (answer && *answer)
            return Wait::confirmed;
        answered = answered || answer.has_value();
        const std::uint64_t waited = clock_.monotonicMicroseconds() - start;
        const std::uint64_t limit = waitLimit();
        if (waited >= limit)
            break;
        const std::uint64_t next = took > pollMicroseconds ? took : pollMicroseconds;
        clock_.sleepMicroseconds(static_cast<std::uint32_t>(next < limit - waited ? next : limit - waited));
    }
    return answered ? Wait::timedOut : Wait::unreadable;
}

} // namespace karvo
