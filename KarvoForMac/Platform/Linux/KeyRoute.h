#pragma once

#include "Platform.h"

namespace karvo::linux_desktop {

// How this process's synthetic keys reach the window with the keyboard (XTest, a Wayland
// virtual keyboard, the desktop portal). Any thread.
class KeyRoute {
public:
    virtual ~KeyRoute() = default;

    // One press and release (with the shortcut modifier where the key needs it); returns
    // once the events are sent, ahead of any later request of ours to the display server.
    virtual void press(Key key) = 0;
    // Whether the user holds Shift, Control, Alt or Super; false where it cannot be told.
    virtual bool modifiersHeld() = 0;
};

} // namespace karvo::linux_desktop
