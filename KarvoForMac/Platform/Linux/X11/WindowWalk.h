#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace karvo::linux_desktop {

// A window that carries a process id, found from a start window by walking towards the
// root: the focus may sit on a child window of the application's top-level window.
struct PidWindow {
    std::uint64_t window = 0;
    std::int64_t pid = 0;
};

struct WindowTreeReads {
    std::function<std::optional<std::uint64_t>(std::uint64_t)> parentOf; // none at the root or on failure
    std::function<std::optional<std::int64_t>(std::uint64_t)> pidOf;     // _NET_WM_PID
};

// At most `maxDepth` steps, so a broken tree cannot loop forever.
std::optional<PidWindow> findPidWindow(std::uint64_t start, std::uint64_t root, const WindowTreeReads& reads,
                                       int maxDepth = 64);

} // namespace karvo::linux_desktop
