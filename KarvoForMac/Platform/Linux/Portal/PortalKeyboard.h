#pragma once

#include "KeyRoute.h"

#include <cstdint>
#include <vector>

namespace karvo::linux_desktop::portal {

class RemoteDesktopPortal;

// The engine's keys through a ready RemoteDesktop portal session, as evdev key codes
// (see PortalKeys.h). Any thread. Keys sent while no session is ready are dropped; the
// platform refuses a run before that (it asks for consent when the run starts).
class PortalKeyboard final : public KeyRoute {
public:
    explicit PortalKeyboard(RemoteDesktopPortal& portal) : portal_(portal) {}

    void press(Key key) override;
    // Our keys are not the user's, and the portal does not tell what the user holds.
    bool modifiersHeld() override { return false; }

    // Types keysyms in order, each pressed and released; the compositor picks the key and
    // the Shift level in the current layout.
    void typeKeysyms(const std::vector<std::uint32_t>& keysyms);

private:
    RemoteDesktopPortal& portal_;
};

} // namespace karvo::linux_desktop::portal
