#pragma once

#include "GRef.h"

#include <functional>
#include <map>
#include <string>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEvent AtspiEvent;
typedef struct _AtspiEventListener AtspiEventListener;

namespace karvo::linux_desktop {

// The focused element of each application, followed through "object:state-changed:focused"
// events (they arrive 10-15 ms after a Tab; searching the page for the focus costs far more).
// Lives on the AT-SPI loop thread, which dispatches the events.
class FocusTracker {
public:
    // gained runs (on the loop thread) for every element that gains the focus.
    explicit FocusTracker(std::function<void()> gained);
    ~FocusTracker();

    FocusTracker(const FocusTracker&) = delete;
    FocusTracker& operator=(const FocusTracker&) = delete;

    // The last element of the application (by its bus name) that gained the focus and has
    // not lost it since; null when none is known. Borrowed.
    AtspiAccessible* focusIn(const std::string& busName) const;

    // Takes a focus found by searching, until the next event says otherwise.
    void remember(AtspiAccessible* focused);

private:
    static void onEvent(AtspiEvent* event, void* self);
    void update(AtspiAccessible* source, bool focused);

    std::function<void()> gained_;
    GRef<AtspiEventListener> listener_;
    std::map<std::string, GRef<AtspiAccessible>> focus_;
};

} // namespace karvo::linux_desktop
