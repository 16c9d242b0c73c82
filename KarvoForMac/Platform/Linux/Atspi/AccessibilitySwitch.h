#pragma once

#include <optional>

namespace karvo::linux_desktop {

// The session's accessibility switch (org.a11y.Status IsEnabled on the session bus's
// org.a11y.Bus). Browsers expose their page trees only when it was on as they started.
// Every call waits at most one second. Any thread.
class AccessibilitySwitch {
public:
    // None when the bus service does not answer.
    static std::optional<bool> isEnabled();
    // Sets the switch and reads it back; true when it now reads on.
    static bool switchOn();
    // The accessibility bus's address is known to the session (the bus runs or can start).
    static bool busAnswers();
};

} // namespace karvo::linux_desktop
