#include "KeyMapping.h"

#include "Platform.h"

#include <X11/keysym.h>

namespace karvo::linux_desktop {

std::optional<XKeyStroke> xKeyStrokeFor(std::uint16_t code, std::uint64_t flags) {
    const bool control = (flags & keys::commandMask) != 0;
    switch (code) {
    case keys::selectAll:
        return XKeyStroke{XK_a, 38, control};
    case keys::paste:
        return XKeyStroke{XK_v, 55, control};
    case keys::tab:
        return XKeyStroke{XK_Tab, 23, control};
    case keys::deleteBackward:
        return XKeyStroke{XK_BackSpace, 22, control};
    default:
        return std::nullopt;
    }
}

unsigned int chooseKeycode(unsigned int keymapKeycode, unsigned int fallbackKeycode) {
    return keymapKeycode != 0 ? keymapKeycode : fallbackKeycode;
}

} // namespace karvo::linux_desktop
