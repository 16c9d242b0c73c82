#pragma once

#include "Platform.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace karvo::linux_desktop::portal {

// What the desktop portal is asked to press, in the two ways it takes keys.
//
// The engine's keys go as evdev key codes: a code names a physical key whatever the layout,
// and Control, Tab and BackSpace sit on the same keys everywhere. A and V are the keys that
// give a and v on a US keyboard; browsers resolve Ctrl+key shortcuts through the Latin
// layout, so they still select all and paste under Thai.
//
// A value typed in place of a paste goes as keysyms. Here a key code would be wrong: on a
// French (AZERTY) keyboard the digit row gives & é " ' ( without Shift, and on a Thai one it
// gives Thai letters; the keypad gives digits only while Num Lock is on, which we cannot read,
// and arrows and Delete otherwise. A keysym is resolved by the compositor in the current
// layout, Shift included (mutter presses Shift itself for a symbol on the second level), so
// "1" types a 1 on US and on French. A layout without Latin digits (Thai alone, or the Thai
// group of a us+th setup while it is the current one) has no key for the keysym: the
// compositor types nothing, and the read-back of the value stops the run at that field.
// Nothing wrong is typed either way.
struct EvdevStroke {
    std::uint32_t keycode = 0;
    bool control = false;
};

namespace evdev {
inline constexpr std::uint32_t backSpace = 14;
inline constexpr std::uint32_t tab = 15;
inline constexpr std::uint32_t leftControl = 29;
inline constexpr std::uint32_t a = 30;
inline constexpr std::uint32_t leftShift = 42;
inline constexpr std::uint32_t v = 47;
} // namespace evdev

EvdevStroke evdevStrokeFor(Key key);

// Whether value may be typed instead of pasted: a number as a score cell holds it, an
// optional sign, digits with at most one period, and an optional exponent (e or E, its own
// optional sign, digits). "87.5", "-3", "+2", ".5", "5.", "1e3", "1E-2". The empty value too:
// it is never typed (the field is emptied with BackSpace, as a cleared one). Anything else is
// refused, white space included: cells are kept exactly as copied, a trailing space would be
// entered as one, and the teacher can see and fix it in the sheet. Thai digits, commas,
// percent signs and marks such as "ขาด" have no key on every layout.
bool canTypeInsteadOfPaste(std::string_view value);

// The keysyms that type value, in order; absent when the rule refuses it.
std::optional<std::vector<std::uint32_t>> keysymsToType(std::string_view value);

} // namespace karvo::linux_desktop::portal
