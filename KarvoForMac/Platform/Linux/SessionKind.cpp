/*
 * A non-empty display name decides at once; otherwise the session type must be exactly "wayland".
 */
#include "SessionKind.h"

#include <string_view>

namespace karvo::linux_desktop {

bool isWaylandSession(const char* waylandDisplay, const char* sessionType) {
    if (waylandDisplay && *waylandDisplay)
        return true;
    return sessionType && std::string_view(sessionType) == "wayland";
}

} // namespace karvo::linux_desktop
