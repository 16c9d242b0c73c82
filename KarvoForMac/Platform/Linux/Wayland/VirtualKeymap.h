#pragma once

#include "EvdevKeys.h"

#include <cstdint>
#include <string_view>

namespace karvo::linux_desktop::wayland {

// xkb's real modifiers as our keymap maps them: Shift is modifier 0, Control modifier 2.
inline constexpr std::uint32_t shiftMask = 1u << 0;
inline constexpr std::uint32_t controlMask = 1u << 2;

// The keymap our virtual keyboard hands the compositor, in xkb's text format, complete in
// itself (no includes to resolve).
//
// Only the keys we press are in it, on their usual evdev codes (EvdevKeys.h), so a browser
// that reads a code the way a US keyboard has it (Escape on 1, BackSpace on 14) does the same
// as with ours. Shortcuts are resolved through this keymap while it is the seat's: Control+a
// and Control+v are Latin here whatever layout the user types with.
std::string_view virtualKeymapText();

} // namespace karvo::linux_desktop::wayland
