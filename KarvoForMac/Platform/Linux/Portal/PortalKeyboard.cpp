#include "PortalKeyboard.h"

#include "PortalKeys.h"
#include "RemoteDesktopPortal.h"

namespace karvo::linux_desktop::portal {

void PortalKeyboard::press(Key key) {
    const EvdevStroke stroke = evdevStrokeFor(key);
    if (stroke.control && !portal_.notifyKeycode(evdev::leftControl, true))
        return;
    if (portal_.notifyKeycode(stroke.keycode, true))
        portal_.notifyKeycode(stroke.keycode, false);
    // Control goes up whatever happened to the key: a Control left down would turn the
    // teacher's next keys into shortcuts.
    if (stroke.control)
        portal_.notifyKeycode(evdev::leftControl, false);
}

void PortalKeyboard::typeKeysyms(const std::vector<std::uint32_t>& keysyms) {
    for (std::uint32_t keysym : keysyms) {
        if (!portal_.notifyKeysym(keysym, true))
            return;
        portal_.notifyKeysym(keysym, false);
    }
}

} // namespace karvo::linux_desktop::portal
