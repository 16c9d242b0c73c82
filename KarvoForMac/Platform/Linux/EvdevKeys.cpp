/*
 * Maps each key to its evdev code and Control flag; a value outside the enum yields keycode 0
 * without Control.
 */
#include "EvdevKeys.h"

namespace karvo::linux_desktop {

EvdevStroke evdevStrokeFor(Key key) {
    switch (key) {
    case Key::selectAll:
        return {evdev::a, true};
    case Key::paste:
        return {evdev::v, true};
    case Key::tab:
        return {evdev::tab, false};
    case Key::deleteBackward:
        return {evdev::backSpace, false};
    }
    return {};
}

} // namespace karvo::linux_desktop
