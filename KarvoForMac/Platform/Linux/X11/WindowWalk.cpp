/*
 * Climbs from a window through its parents to the first with a positive process id; gives nothing
 * at the root, window 0, a failed parent read or after maxDepth windows.
 */
#include "WindowWalk.h"

namespace karvo::linux_desktop {

std::optional<PidWindow> findPidWindow(std::uint64_t start, std::uint64_t root, const WindowTreeReads& reads,
                                       int maxDepth) {
    std::uint64_t window = start;
    for (int step = 0; step < maxDepth && window != 0 && window != root; ++step) {
        if (auto pid = reads.pidOf(window); pid && *pid > 0)
            return PidWindow{window, *pid};
        auto parent = reads.parentOf(window);
        if (!parent)
            return std::nullopt;
        window = *parent;
    }
    return std::nullopt;
}

} // namespace karvo::linux_desktop
