#pragma once

#include "ClipboardRoute.h"
#include "DesktopRoute.h"
#include "KeyRoute.h"
#include "WindowWalk.h"
#include "XClipboard.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace karvo::linux_desktop {

namespace portal {
class PortalKeyboard;
class RemoteDesktopPortal;
class TypedValueRoute;
} // namespace portal
namespace wayland {
class ToplevelFocus;
class WaylandConnection;
} // namespace wayland
class X11Desktop;

// Every route for keys and the clipboard that the session offers, built once, and the one a
// run takes, chosen from the window in front: XTest for X windows (an X11 session, or
// Xwayland), the compositor's virtual keyboard or the desktop portal for native Wayland
// windows. The clipboard is the session's: the X clipboard through Qt, the compositor's
// data-control on Wayland, or typed values through the portal where neither reaches.
class SessionRoutes {
public:
    SessionRoutes();
    ~SessionRoutes();

    SessionRoutes(const SessionRoutes&) = delete;
    SessionRoutes& operator=(const SessionRoutes&) = delete;

    bool waylandSession() const { return waylandSession_; }
    // Refusal::none when a route for keys exists in this session.
    Refusal keyRefusal() const;
    // Where the portal carries the keys, the desktop asks the teacher first (once a session,
    // or once for good where the portal keeps consent); the dialog never blocks this call.
    // Refusal::none when given or not needed.
    Refusal consent(bool prompt);

    // The window in front and the key route that reaches it. Reads X only: without an X
    // window (fromX false) the caller reads the accessibility tree's active frame.
    struct Front {
        KeyRouteKind route = KeyRouteKind::none;
        bool fromX = true;               // else from the accessibility tree's active frame
        std::optional<PidWindow> window; // the X window in front
    };
    Front readFront() const;
    // readFront, and keys() from now on go by its route.
    Front takeFront();
    // A window found in the accessibility tree, as the compositor confirms it where it lists
    // its windows (wlroots): the frame's state follows the keyboard only once the browser has
    // handled losing it, the compositor knows at once. Absent when it names no window.
    std::optional<PidWindow> confirmedByCompositor(std::optional<PidWindow> found);

    // Where keys go: the route of the window in front at the last look (the run guard looks
    // before every key). Null: none of ours reaches it. Any thread.
    KeyRoute* keys() const { return keys_; }
    ClipboardRoute& clipboard() const { return *clipboard_; }
    // Where values are typed instead of pasted, only those the typing rule lets through.
    Refusal textRefusal(const std::string& text) const;
    // The X display's own reads (window names); none without one.
    X11Desktop* x11() const { return x11_.get(); }

    // At quit: the teacher's copy, still ours, outlives us in the clipboard keeper.
    void handOverClipboard();

private:
    RouteFacts sessionFacts() const;
    void startPortal();
    KeyRoute* keysFor(KeyRouteKind route) const;

    const bool waylandSession_;
    std::unique_ptr<X11Desktop> x11_;
    // Our own connection to the compositor, for its virtual keyboard, data-control and window list.
    std::shared_ptr<wayland::WaylandConnection> wayland_;
    std::unique_ptr<KeyRoute> waylandKeys_;
    std::unique_ptr<wayland::ToplevelFocus>
        toplevels_; // which window has the keyboard, as the compositor says
    XClipboard xClipboard_;
    std::unique_ptr<ClipboardRoute> waylandClipboard_;
    // The desktop portal (GNOME, KDE): its session lives on the main thread; its keys go
    // from any thread. typedValues_ exists where no clipboard of ours can carry a value.
    std::unique_ptr<portal::RemoteDesktopPortal> portal_;
    std::unique_ptr<portal::PortalKeyboard> portalKeys_;
    std::unique_ptr<portal::TypedValueRoute> typedValues_;
    bool portalPresent_ = false;
    bool clipboardHeld_ = true;
    std::atomic<KeyRoute*> keys_{nullptr};
    ClipboardRoute* clipboard_ = &xClipboard_;
};

} // namespace karvo::linux_desktop
