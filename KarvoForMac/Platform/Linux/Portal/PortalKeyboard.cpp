#include "PortalKeyboard.h"

#include "PortalKeys.h"
#include "RemoteDesktopPortal.h"

namespace karvo::linux_desktop::portal {

// A press whose call failed may still have reached the compositor (a timed-out call often
// has), and a key left down auto-repeats into the page: every press is followed by its
// release, whatever the press call answered.
void PortalKeyboard::press(Key key) {
    const EvdevStroke stroke = evdevStrokeFor(key);
    const bool controlDown = !stroke.control || portal_.notifyKeycode(evdev::leftControl, true);
    // Without Control known to be down, "a" or "v" alone would type a letter.
    if (controlDown) {
        portal_.notifyKeycode(stroke.keycode, true);
        portal_.notifyKeycode(stroke.keycode, false);
    }
    // Control goes up whatever happened: a Control left down would turn the teacher's next
    // keys into shortcuts.
    if (stroke.control)
        portal_.notifyKeycode(evdev::leftControl, false);
}

void PortalKeyboard::typeKeysyms(const std::vector<std::uint32_t>& keysyms) {
    for (std::uint32_t keysym : keysyms) {
        const bool pressed = portal_.notifyKeysym(keysym, true);
        portal_.notifyKeysym(keysym, false);
        if (!pressed)
            return; // the rest would land after a character that may be missing
    }
}

} // namespace karvo::linux_desktop::portal
