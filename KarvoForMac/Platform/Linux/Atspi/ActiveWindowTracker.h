#pragma once

#include "GRef.h"

#include <cstdint>
#include <map>
#include <string>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEvent AtspiEvent;
typedef struct _AtspiEventListener AtspiEventListener;

namespace karvo::linux_desktop {

// The top-level window that holds the keyboard, as the accessibility tree tells it: the
// frame whose state is active. Wayland gives clients no other read of it. Followed through
// "window:activate"/"window:deactivate" events, so the usual read is one state check of
// the followed frame; every application is asked only when that frame lost the keyboard.
// Lives on the AT-SPI loop thread, which dispatches the events.
class ActiveWindowTracker {
public:
    struct Active {
        GRef<AtspiAccessible> frame; // null: no accessible window holds the keyboard
        std::int64_t pid = 0;
        std::uint64_t windowId = 0; // stands for the frame; never 0 for a frame
    };

    ActiveWindowTracker();
    ~ActiveWindowTracker();

    ActiveWindowTracker(const ActiveWindowTracker&) = delete;
    ActiveWindowTracker& operator=(const ActiveWindowTracker&) = delete;

    // The window in front now, its state read from its application.
    Active current();

private:
    static void onEvent(AtspiEvent* event, void* self);
    Active describe(GRef<AtspiAccessible> frame);

    GRef<AtspiEventListener> listener_;
    GRef<AtspiAccessible> followed_;
    std::map<std::string, std::int64_t> pids_; // bus name -> process
};

} // namespace karvo::linux_desktop
