/*
 * Gives each key its keysym, a fallback keycode and whether Control is held. The fallbacks are
 * evdev codes plus 8, such as 30 + 8 = 38 for A.
 */
#include "KeyMapping.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace karvo::linux_desktop {

XKeyStroke xKeyStrokeFor(Key key) {
    switch (key) {
    case Key::selectAll:
        return XKeyStroke{XK_a, 38, true};
    case Key::paste:
        return XKeyStroke{XK_v, 55, true};
    case Key::tab:
        return XKeyStroke{XK_Tab, 23, false};
    case Key::deleteBackward:
        break;
    }
    return XKeyStroke{XK_BackSpace, 22, false};
}

bool holdsTypingModifier(unsigned int modifierMask) {
    return (modifierMask & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask)) != 0;
}

// Keycode 0 means the keymap has no key for the keysym.
unsigned int chooseKeycode(unsigned int keymapKeycode, unsigned int fallbackKeycode) {
    return keymapKeycode != 0 ? keymapKeycode : fallbackKeycode;
}

} // namespace karvo::linux_desktop
