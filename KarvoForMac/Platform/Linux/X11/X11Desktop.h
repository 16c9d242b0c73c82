#pragma once

#include "KeyMapping.h"
#include "KeyRoute.h"
#include "WindowWalk.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace karvo::linux_desktop {

// This process's own connection to the X server: the active window and synthetic keys
// (XTest). One mutex guards the connection, so any thread may call.
class X11Desktop final : public KeyRoute {
public:
    // None when no X display can be opened (no DISPLAY, a Wayland-only session).
    static std::unique_ptr<X11Desktop> open();
    ~X11Desktop() override;

    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    bool hasXTest() const { return hasXTest_; }

    // What holds the keyboard, as this X server sees it.
    struct Front {
        // The top-level window in front and its process: _NET_ACTIVE_WINDOW when a window
        // manager keeps it, else the input focus (or, when the focus follows the pointer,
        // the window under the pointer), walked up to the window carrying _NET_WM_PID.
        std::optional<PidWindow> window;
        // In a Wayland session the compositor, as X window manager, names no X window
        // active while a native Wayland window has the keyboard: our keys cannot reach it.
        bool waylandClient = false;
    };
    // A few X round trips (two on a desktop with a window manager); any thread.
    Front front();
    std::optional<PidWindow> frontWindow() { return front().window; }

    // Whether the user holds Shift, Control, Alt or Super (XKB's effective state).
    bool modifiersHeld() override;

    // _NET_WM_NAME (UTF-8), else WM_NAME.
    std::optional<std::string> windowName(std::uint64_t window);

    // Key down and up (Control around a shortcut), sent to the server before this returns.
    // A shortcut letter the layout lacks is added to its usual key (see
    // withLetterAsSecondGroup) until this object ends: undone sooner, the change could reach
    // a browser after the press it was made for.
    void press(Key key) override;

private:
    explicit X11Desktop(Display* display);
    // None when no window manager keeps _NET_ACTIVE_WINDOW; else the window it names (0: none).
    std::optional<std::uint64_t> activeWindowByManager();
    std::optional<std::uint64_t> focusWindow();
    // The keycode that gives keysym now; under mutex_.
    unsigned int keycodeFor(unsigned long keysym, unsigned int usualKeycode);
    void setKeyColumns(unsigned int keycode, const std::vector<unsigned long>& columns);
    // Puts back each key we changed that still reads as we left it; a key the user's layout
    // has replaced since stays theirs.
    void restoreKeyColumns();

    Display* display_;
    bool hasXTest_ = false;
    bool hasXkb_ = false;
    bool waylandSession_ = false;
    unsigned long supportingCheckAtom_ = 0;
    unsigned long activeWindowAtom_ = 0;
    unsigned long pidAtom_ = 0;
    struct ChangedKey {
        std::vector<unsigned long> before;
        std::vector<unsigned long> after;
    };
    std::map<unsigned int, ChangedKey> changedKeys_;
    std::mutex mutex_;
};

} // namespace karvo::linux_desktop
