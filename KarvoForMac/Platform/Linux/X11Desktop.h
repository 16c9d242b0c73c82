#pragma once

#include "KeyMapping.h"
#include "WindowWalk.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

typedef struct _XDisplay Display;

namespace karvo::linux_desktop {

// This process's own connection to the X server: the active window and synthetic keys.
// One mutex guards the connection, so any thread may call.
class X11Desktop {
public:
    // None when no X display can be opened (no DISPLAY, a Wayland-only session).
    static std::unique_ptr<X11Desktop> open();
    ~X11Desktop();

    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    bool hasXTest() const { return hasXTest_; }

    // The top-level window in front and its process: _NET_ACTIVE_WINDOW when a window
    // manager keeps it, else the input focus (or, when the focus follows the pointer, the
    // window under the pointer), walked up to the window carrying _NET_WM_PID.
    std::optional<PidWindow> frontWindow();

    // _NET_WM_NAME (UTF-8), else WM_NAME.
    std::optional<std::string> windowName(std::uint64_t window);

    // Key down and up (Control around it when asked), then waits until the server has them.
    void press(const XKeyStroke& stroke);

private:
    explicit X11Desktop(Display* display);
    std::optional<std::uint64_t> activeWindowByManager();
    std::optional<std::uint64_t> focusWindow();

    Display* display_;
    bool hasXTest_ = false;
    std::mutex mutex_;
};

} // namespace karvo::linux_desktop
