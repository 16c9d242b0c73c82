#pragma once

#include "KeyRoute.h"

#include <memory>

struct zwp_virtual_keyboard_v1;

namespace karvo::linux_desktop::wayland {

class WaylandConnection;

// Keys through the compositor's virtual-keyboard protocol (wlroots compositors), on a
// keyboard of our own with our own keymap. One keyboard serves the whole application: a
// client started after the seat's last-used keyboard went away gets the keyboard focus
// without a keymap (Chromium crashes on that). Any thread.
class VirtualKeyboard final : public KeyRoute {
public:
    // None when the compositor offers no virtual keyboard or no seat, or refuses ours.
    static std::unique_ptr<VirtualKeyboard> create(std::shared_ptr<WaylandConnection> connection);
    ~VirtualKeyboard() override;

    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    // Down and up (Control around it where the key needs it); returns once the compositor
    // has handled the events.
    void press(Key key) override;
    // The compositor does not tell a client what the user holds.
    bool modifiersHeld() override { return false; }

private:
    VirtualKeyboard(std::shared_ptr<WaylandConnection> connection, zwp_virtual_keyboard_v1* keyboard);

    std::shared_ptr<WaylandConnection> connection_;
    zwp_virtual_keyboard_v1* keyboard_; // event thread
};

} // namespace karvo::linux_desktop::wayland
