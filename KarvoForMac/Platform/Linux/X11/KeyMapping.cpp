#include "KeyMapping.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace karvo::linux_desktop {

namespace {

unsigned long keysymOf(Key key) {
    switch (key) {
    case Key::selectAll:
        return XK_a;
    case Key::paste:
        return XK_v;
    case Key::tab:
        return XK_Tab;
    case Key::deleteBackward:
        break;
    }
    return XK_BackSpace;
}

} // namespace

XKeyStroke xKeyStrokeFor(Key key) {
    const EvdevStroke stroke = evdevStrokeFor(key);
    return XKeyStroke{keysymOf(key), xKeycodeOf(stroke.keycode), stroke.control};
}

bool holdsTypingModifier(unsigned int modifierMask) {
    return (modifierMask & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask)) != 0;
}

unsigned int chooseKeycode(unsigned int keymapKeycode, unsigned int fallbackKeycode) {
    return keymapKeycode != 0 ? keymapKeycode : fallbackKeycode;
}

std::optional<std::vector<unsigned long>> withLetterAsSecondGroup(std::vector<unsigned long> columns,
                                                                  unsigned long letter) {
    if (columns.size() < 4)
        columns.resize(4, NoSymbol);
    const bool secondGroupFree = (columns[2] == NoSymbol && columns[3] == NoSymbol) ||
                                 (columns[2] == columns[0] && columns[3] == columns[1]);
    if (!secondGroupFree)
        return std::nullopt;
    columns[2] = letter;
    columns[3] = letter >= XK_a && letter <= XK_z ? letter - (XK_a - XK_A) : letter;
    return columns;
}

} // namespace karvo::linux_desktop
