/*
 * Supplies the checks that await polls, and the limits on waiting. A check answers yes, not yet,
 * or nothing when a read failed, which lets await tell a timeout from an unreadable page.
 */
#include "PagePacer.h"

#include <algorithm>

namespace karvo {

std::uint64_t PagePacer::waitLimit() const {
    // A slowest read of 50 ms gives 1 s, raised to 2 s; 200 ms gives 4 s; 500 ms gives 10 s, cut
    // to 8 s.
    return std::clamp<std::uint64_t>(slowestRead_ * slowReadsPerWait, waitMicroseconds, mostWaitMicroseconds);
}

std::optional<AXElement> PagePacer::focused() {
    if (!app_)
        return std::nullopt;
    return accessibility_.focusedElement(*app_);
}

PagePacer::Wait PagePacer::awaitSelected(const std::optional<AXElement>& input) {
    return await([&]() -> std::optional<bool> {
        const std::optional<AXElement> field = input ? input : focused();
        if (!field)
            return std::nullopt;
        const auto selection = accessibility_.textSelection(*field);
        if (!selection)
            return std::nullopt;
        return selection->wholeText();
    });
}

PagePacer::Wait PagePacer::awaitFocusLeft(const std::optional<AXElement>& from) {
    if (!from)
        return Wait::unreadable;
    return await([&]() -> std::optional<bool> {
        const auto now = focused();
        if (!now)
            return std::nullopt;
        const auto same = accessibility_.sameElement(*from, *now);
        if (!same)
            return std::nullopt;
        return !*same;
    });
}

void PagePacer::waitKeyFloor() {
    const std::uint64_t since = clock_.monotonicMicroseconds() - lastKeyAt_;
    // A key sent 1500 microseconds ago leaves 2500 to sleep.
    if (since < keyFloorMicroseconds)
        clock_.sleepMicroseconds(static_cast<std::uint32_t>(keyFloorMicroseconds - since));
}

} // namespace karvo
