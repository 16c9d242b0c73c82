#include "DesktopRoute.h"

namespace karvo::linux_desktop {

bool frontWindowFromX(const RouteFacts& facts) { return !facts.waylandSession || facts.xWindowInFront; }

KeyRouteKind chooseKeyRoute(const RouteFacts& facts) {
    // Tested before the X check, because an X window in front would otherwise take the XTest
    // route, whose paste needs a clipboard we hold.
    if (facts.waylandSession && !facts.clipboard && facts.portal && !facts.virtualKeyboard)
        return KeyRouteKind::portal;
    if (frontWindowFromX(facts))
        return facts.xTest ? KeyRouteKind::x11 : KeyRouteKind::none;
    if (facts.virtualKeyboard)
        return KeyRouteKind::virtualKeyboard;
    if (facts.portal)
        return KeyRouteKind::portal;
    return KeyRouteKind::none;
}

} // namespace karvo::linux_desktop
