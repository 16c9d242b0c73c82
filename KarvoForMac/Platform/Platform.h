#pragma once

#include "AccessibilityReads.h"
#include "Clipboard.h"
#include "Clock.h"
#include "Keyboard.h"

#include <memory>

namespace karvo {

// A backend: every facet of the desktop on one object. The engine takes the facets apart
// (see Desktop); each of its classes takes only those it uses.
class Platform : public AccessibilityReads, public Keyboard, public Clipboard, public Clock {};

// The facets the engine drives, each on whichever object implements it: all on one backend,
// or a facet of its own beside a backend's others (a test's virtual clock).
struct Desktop {
    // Implicit: a backend is a whole desktop.
    Desktop(Platform& platform)
        : accessibility(platform), keyboard(platform), clipboard(platform), clock(platform) {}
    Desktop(AccessibilityReads& accessibility, Keyboard& keyboard, Clipboard& clipboard, Clock& clock)
        : accessibility(accessibility), keyboard(keyboard), clipboard(clipboard), clock(clock) {}

    AccessibilityReads& accessibility;
    Keyboard& keyboard;
    Clipboard& clipboard;
    Clock& clock;
};

// The backend this build links: one source per platform defines it.
std::unique_ptr<Platform> makeNativePlatform();

} // namespace karvo
