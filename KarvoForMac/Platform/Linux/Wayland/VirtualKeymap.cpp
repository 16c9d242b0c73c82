/*
 * Holds the virtual keyboard's keymap as one constant text: seven keys, the types that choose
 * their levels, and the rules tying Shift_L and Control_L to their modifiers.
 */
#include "VirtualKeymap.h"

namespace karvo::linux_desktop::wayland {

// A new key needs an entry in both xkb_keycodes and xkb_symbols. Escape is 1 in evdev and 9 here,
// BackSpace 14 and 22. Shift matters only where the type has a second level: it turns Tab into
// ISO_Left_Tab but leaves Escape as it is.
std::string_view virtualKeymapText() {
    // xkb key names carry evdev codes plus 8.
    static constexpr std::string_view text = R"(xkb_keymap {
xkb_keycodes "karvo" {
    minimum = 8;
    maximum = 255;
    <ESC> = 9;
    <BKSP> = 22;
    <TAB> = 23;
    <LCTL> = 37;
    <AC01> = 38;
    <LFSH> = 50;
    <AB04> = 55;
};
xkb_types "karvo" {
    type "ONE_LEVEL" {
        modifiers = none;
        level_name[Level1] = "Any";
    };
    type "TWO_LEVEL" {
        modifiers = Shift;
        map[Shift] = Level2;
        level_name[Level1] = "Base";
        level_name[Level2] = "Shift";
    };
    type "ALPHABETIC" {
        modifiers = Shift+Lock;
        map[Shift] = Level2;
        map[Lock] = Level2;
        level_name[Level1] = "Base";
        level_name[Level2] = "Caps";
    };
};
xkb_compatibility "karvo" {
    interpret Shift_L { action = SetMods(modifiers = Shift); };
    interpret Control_L { action = SetMods(modifiers = Control); };
};
xkb_symbols "karvo" {
    key <ESC> { type = "ONE_LEVEL", [ Escape ] };
    key <BKSP> { type = "ONE_LEVEL", [ BackSpace ] };
    key <TAB> { type = "TWO_LEVEL", [ Tab, ISO_Left_Tab ] };
    key <LCTL> { type = "ONE_LEVEL", [ Control_L ] };
    key <AC01> { type = "ALPHABETIC", [ a, A ] };
    key <LFSH> { type = "ONE_LEVEL", [ Shift_L ] };
    key <AB04> { type = "ALPHABETIC", [ v, V ] };
    modifier_map Shift { <LFSH> };
    modifier_map Control { <LCTL> };
};
};
)";
    // The text is static, so the view stays valid; its length leaves out the closing NUL.
    return text;
}

} // namespace karvo::linux_desktop::wayland
