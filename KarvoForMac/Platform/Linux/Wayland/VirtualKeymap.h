#pragma once

#include "Platform.h"

#include <cstdint>
#include <string_view>

namespace karvo::linux_desktop::wayland {

// The keymap our virtual keyboard hands the compositor, and how the engine's keys are
// pressed on it.
//
// Only the keys we press are in it, on their usual evdev codes, so a browser that reads a
// code the way a US keyboard has it (Escape on 1, BackSpace on 14) does the same as with
// ours. Shortcuts are resolved through this keymap while it is the seat's: Control+a and
// Control+v are Latin here whatever layout the user types with.
struct VirtualStroke {
    std::uint32_t evdevCode = 0;
    bool control = false;
};

namespace virtual_keys {
inline constexpr std::uint32_t escape = 1;
inline constexpr std::uint32_t backSpace = 14;
inline constexpr std::uint32_t tab = 15;
inline constexpr std::uint32_t leftControl = 29;
inline constexpr std::uint32_t a = 30;
inline constexpr std::uint32_t leftShift = 42;
inline constexpr std::uint32_t v = 47;
} // namespace virtual_keys

// xkb's real modifiers as our keymap maps them: Shift is modifier 0, Control modifier 2.
inline constexpr std::uint32_t shiftMask = 1u << 0;
inline constexpr std::uint32_t controlMask = 1u << 2;

VirtualStroke virtualStrokeFor(Key key);

// The keymap in xkb's text format, complete in itself (no includes to resolve).
std::string_view virtualKeymapText();

} // namespace karvo::linux_desktop::wayland
