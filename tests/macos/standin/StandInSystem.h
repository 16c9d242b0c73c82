#pragma once

// The stand-in's privacy permissions, secure input, VoiceOver and App Nap, as the keyboard and
// accessibility calls (StandInKeyEvents.cpp, StandInAccessibility.cpp) consult them. Every
// function expects the stand-in's lock to be held.

#include <string>
#include <vector>

namespace karvo::standin::detail {

// Input Monitoring: a listen-only tap on key events needs it.
bool listenAccessGranted();
// The accessibility trust as the test set it (StandInDesktop.cpp).
bool accessibilityTrusted();
// Posting events; unless a test set it apart, it follows the accessibility trust.
bool postAccessGranted(bool trusted);
// Secure keyboard entry: no tap hears a key meanwhile.
bool secureInputOn();
// Creating a tap fails for a reason of the system's own.
bool eventTapsFail();
bool voiceOverOn();

// Ends the test's world for this part; held activities are reported as problems.
void finishSystem();

} // namespace karvo::standin::detail
