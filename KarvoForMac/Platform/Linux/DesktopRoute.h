#pragma once

namespace karvo::linux_desktop {

// How a run's keys reach the window in front.
enum class KeyRouteKind {
    x11,             // XTest: an X11 session, or a browser under Xwayland
    virtualKeyboard, // the compositor's virtual keyboard (wlroots: sway and others)
    portal,          // the desktop portal's remote desktop (GNOME, KDE)
    none,            // nothing of ours reaches the window in front
};

// What the session offers, read when a run looks at the window in front.
struct RouteFacts {
    bool waylandSession = false;
    // The X server (Xwayland in a Wayland session) names one of its own windows as the one
    // holding the keyboard.
    bool xWindowInFront = false;
    bool xTest = false;
    bool virtualKeyboard = false;
    bool portal = false;
    // A clipboard this process may hold while another window has the keyboard (X's, or the
    // compositor's data-control). Without one a paste key pastes the teacher's own copy, so
    // values are typed through the portal instead, into X windows too.
    bool clipboard = true;
};

// The key route for the window in front: X11 for X windows (Xwayland too), else the
// compositor's virtual keyboard, else the portal. The virtual keyboard wins over the
// portal: it asks the user nothing. In a Wayland session without a clipboard we may hold,
// the portal (which types values) serves every window.
KeyRouteKind chooseKeyRoute(const RouteFacts& facts);

// Whether the window in front is read from X (_NET_ACTIVE_WINDOW) rather than from the
// accessibility tree's active frame (Wayland gives clients no such read).
bool frontWindowFromX(const RouteFacts& facts);

} // namespace karvo::linux_desktop
