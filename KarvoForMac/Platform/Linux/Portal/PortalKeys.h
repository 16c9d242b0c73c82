#pragma once

#include "EvdevKeys.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace karvo::linux_desktop::portal {

// How a value is typed through the desktop portal where it cannot be pasted; the engine's
// own keys go as evdev codes (EvdevKeys.h).
//
// A value goes as keysyms. Here a key code would be wrong: on a French (AZERTY) keyboard the
// digit row gives & é " ' ( without Shift, and on a Thai one it gives Thai letters; the keypad
// gives digits only while Num Lock is on, which we cannot read, and arrows and Delete
// otherwise. A keysym is resolved by the compositor in the current layout, Shift included
// (mutter presses Shift itself for a symbol on the second level), so "1" types a 1 on US and
// on French. A layout without Latin digits (Thai alone, or the Thai group of a us+th setup
// while it is the current one) has no key for the keysym: the compositor types nothing, and
// the read-back of the value stops the run at that field. Nothing wrong is typed either way.

// Whether value may be typed instead of pasted: a number in plain decimal notation as a score
// cell holds it (isPlainDecimal: "87.5", "-3", "+2", ".5", "5.", "1e3", "1E-2"). The empty
// value too: it is never typed (the field is emptied with BackSpace, as a cleared one).
// Anything else is refused, white space included: cells are kept exactly as copied, a
// trailing space would be entered as one, and the teacher can see and fix it in the sheet.
// Thai digits, commas, percent signs and marks such as "ขาด" have no key on every layout.
bool canTypeInsteadOfPaste(std::string_view value);

// The keysyms that type value, in order; absent when the rule refuses it.
std::optional<std::vector<std::uint32_t>> keysymsToType(std::string_view value);

} // namespace karvo::linux_desktop::portal
