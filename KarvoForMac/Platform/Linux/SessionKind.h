#pragma once

namespace karvo::linux_desktop {

// Whether this process runs in a Wayland session (and reaches X only through XWayland),
// from WAYLAND_DISPLAY and XDG_SESSION_TYPE; either may be null.
bool isWaylandSession(const char* waylandDisplay, const char* sessionType);

} // namespace karvo::linux_desktop
