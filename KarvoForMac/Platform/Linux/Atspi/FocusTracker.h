#pragma once

#include "GRef.h"

#include <cstdint>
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

    // The last element of the application an event said gained the focus, whether or not
    // it still has it; null when none. Borrowed.
    AtspiAccessible* lastAnnounced(const std::string& busName) const;
    // A focus found elsewhere than the last announced after a Tab no event answered:
    // Chromium holds its focus events back while its page is being left for another (a
    // form posted back), though the old page still takes keys until the new one arrives.
    // Holds until the application's next focus event; `keys` stamps it with the keys sent
    // so far.
    void markUnannounced(AtspiAccessible* focused, std::uint64_t keys);
    // Whether the application's focus was last moved unannounced, before any key after
    // those of `keys`.
    bool unannounced(const std::string& busName, std::uint64_t keys) const;

private:
    static void onEvent(AtspiEvent* event, void* self);
    void update(AtspiAccessible* source, bool focused);
    void announced(AtspiAccessible* source);

    std::function<void()> gained_;
    GRef<AtspiEventListener> listener_;
    std::map<std::string, GRef<AtspiAccessible>> focus_;
    std::map<std::string, GRef<AtspiAccessible>> announced_;
    std::map<std::string, std::uint64_t> unannounced_;
};

} // namespace karvo::linux_desktop
