#pragma once

#include "Platform.h"

#include <cstdint>

namespace karvo::linux_desktop {

// The keys we press, as Linux evdev key codes: a code names a physical key whatever the
// layout, and Escape, BackSpace, Tab and the modifiers sit on the same keys everywhere. A and
// V are the keys that give a and v on a US keyboard; browsers resolve Control shortcuts
// through the Latin layout, so they still select all and paste under Thai. The Wayland routes
// (our virtual keyboard's keymap, the desktop portal) press these; X takes them as fallbacks.
namespace evdev {
inline constexpr std::uint32_t escape = 1;
inline constexpr std::uint32_t backSpace = 14;
inline constexpr std::uint32_t tab = 15;
inline constexpr std::uint32_t leftControl = 29;
inline constexpr std::uint32_t a = 30;
inline constexpr std::uint32_t leftShift = 42;
inline constexpr std::uint32_t v = 47;
} // namespace evdev

// The X keycode of an evdev key: X servers on Linux number keys as the kernel does, plus 8
// (as XKB keymaps do everywhere).
constexpr std::uint32_t xKeycodeOf(std::uint32_t evdevCode) { return evdevCode + 8; }

struct EvdevStroke {
    std::uint32_t keycode = 0;
    bool control = false; // Control held around the key
};

EvdevStroke evdevStrokeFor(Key key);

} // namespace karvo::linux_desktop
