/*
 * Translates engine keys into X keysyms and keycodes, and searches and edits copies of the core
 * keymap's columns. Nothing here talks to the X server: callers pass in the keymap and apply the
 * results themselves.
 */
#include "KeyMapping.h"

#include <algorithm>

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
    // Padding lets a key with only one or two columns pass the test below as having an empty
    // second group.
    if (columns.size() < 4)
        columns.resize(4, NoSymbol);
    const bool secondGroupFree = (columns[2] == NoSymbol && columns[3] == NoSymbol) ||
                                 (columns[2] == columns[0] && columns[3] == columns[1]);
    if (!secondGroupFree)
        return std::nullopt;
    columns[2] = letter;
    // Latin capitals lie 0x20 below their small letters, so v (0x76) gives V (0x56); any other
    // keysym fills both levels unchanged. Columns past the fourth are kept.
    columns[3] = letter >= XK_a && letter <= XK_z ? letter - (XK_a - XK_A) : letter;
    return columns;
}

std::vector<unsigned long> CoreKeymap::columnsOf(unsigned int keycode) const {
    if (perKeycode <= 0 || keycode < minKeycode)
        return {};
    const std::size_t per = static_cast<std::size_t>(perKeycode);
    // With minKeycode 8 and perKeycode 4, keycode 10 starts at index 8 and takes columns 8 to 11,
    // so the map must hold at least 12 keysyms.
    const std::size_t first = static_cast<std::size_t>(keycode - minKeycode) * per;
    if (first + per > keysyms.size())
        return {};
    return {keysyms.begin() + static_cast<std::ptrdiff_t>(first),
            keysyms.begin() + static_cast<std::ptrdiff_t>(first + per)};
}

std::optional<unsigned int> CoreKeymap::keycodeGiving(unsigned long keysym, unsigned int usualKeycode) const {
    const auto gives = [&](unsigned int keycode) {
        const auto columns = columnsOf(keycode);
        // Only the first four columns, two groups of two levels, are searched; a keysym found
        // solely at a higher level does not count.
        const std::size_t groupsAndLevels = std::min<std::size_t>(columns.size(), 4);
        return std::find(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(groupsAndLevels),
                         keysym) != columns.begin() + static_cast<std::ptrdiff_t>(groupsAndLevels);
    };
    if (gives(usualKeycode))
        return usualKeycode;
    // Guards the division below; otherwise the scan returns the lowest keycode that gives the
    // keysym.
    if (perKeycode <= 0)
        return std::nullopt;
    const auto count = static_cast<unsigned int>(keysyms.size() / static_cast<std::size_t>(perKeycode));
    for (unsigned int keycode = minKeycode; keycode < minKeycode + count; ++keycode)
        if (gives(keycode))
            return keycode;
    return std::nullopt;
}

// Works on its own copies and drops only trailing empty columns: {a, A, 0, 0} equals {a, A}, but
// {0, a} differs from {a} because position carries the group and level.
bool sameColumns(std::vector<unsigned long> a, std::vector<unsigned long> b) {
    const auto trim = [](std::vector<unsigned long>& columns) {
        while (!columns.empty() && columns.back() == NoSymbol)
            columns.pop_back();
    };
    trim(a);
    trim(b);
    return a == b;
}

} // namespace karvo::linux_desktop
