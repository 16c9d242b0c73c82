#pragma once

#include "EvdevKeys.h"
#include "Platform.h"

#include <optional>
#include <vector>

namespace karvo::linux_desktop {

// One engine key press as X keys: the key's keysym, the keycode to use when the active
// keymap has no key for that keysym, and whether Control is held around it.
struct XKeyStroke {
    unsigned long keysym = 0;
    unsigned int fallbackKeycode = 0;
    bool control = false;
};

// Control's keysym and usual keycode, for the shortcut modifier.
inline constexpr unsigned long controlKeysym = 0xffe3; // XK_Control_L
inline constexpr unsigned int controlFallbackKeycode = xKeycodeOf(evdev::leftControl);

// Whether a modifier state (X's mask bits) holds Shift, Control, Alt (Mod1) or Super (Mod4),
// which would combine with our keys. Caps Lock and Num Lock (Mod2) do not change them.
bool holdsTypingModifier(unsigned int modifierMask);

// On X the shortcut modifier is Control; the fallback keycode is the key's evdev code as X
// numbers it.
XKeyStroke xKeyStrokeFor(Key key);

// The keycode to press: the keymap's own when it has one, else the usual evdev code, so
// a layout without Latin letters (Thai only) still gets a and v.
unsigned int chooseKeycode(unsigned int keymapKeycode, unsigned int fallbackKeycode);

// A Thai-only layout has no "v". Chromium reads Control+V from the key's place (the usual
// evdev code), Firefox only from a "v" in one of the key's groups: so the usual key is given
// the letter as a second group, as a Latin layout behind Thai would. `columns` is the key's
// core mapping (XGetKeyboardMapping: group 1's two levels, group 2's, then higher levels);
// a key with one group repeats group 1 in group 2. Gives the columns with the letter (and
// its capital) as group 2, or none when the key already has a second group of its own.
std::optional<std::vector<unsigned long>> withLetterAsSecondGroup(std::vector<unsigned long> columns,
                                                                  unsigned long letter);

// The core keymap as XGetKeyboardMapping gives it: perKeycode keysyms a keycode from
// minKeycode on, 0 for none.
struct CoreKeymap {
    std::vector<unsigned long> keysyms;
    unsigned int minKeycode = 0;
    int perKeycode = 0;

    // Empty for a keycode outside the map.
    std::vector<unsigned long> columnsOf(unsigned int keycode) const;
    // A keycode that gives keysym unshifted or shifted in its first or second group, the usual
    // one first; none when the layout lacks it there.
    std::optional<unsigned int> keycodeGiving(unsigned long keysym, unsigned int usualKeycode) const;
};

// Whether two keys' columns give the same keysyms (the server pads with none).
bool sameColumns(std::vector<unsigned long> a, std::vector<unsigned long> b);

} // namespace karvo::linux_desktop
