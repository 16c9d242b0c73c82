/*
 * Finds the active top-level frame and gives it with its process and a number standing for it.
 * Window events update a remembered frame, which current() checks against the frame's live state,
 * searching the applications when the check fails. Process ids are cached per bus name, so a known
 * application costs no further lookup.
 */
#include "ActiveWindowTracker.h"

#include "AtspiReads.h"
#include "AtspiTree.h"
#include "CallbackGuard.h"

#include <atspi/atspi.h>

#include <cstring>
#include <functional>

namespace karvo::linux_desktop {
namespace {

constexpr const char* activated = "window:activate";
constexpr const char* deactivated = "window:deactivate";

std::string pathOf(AtspiAccessible* object) { return object->parent.path ? object->parent.path : ""; }

// An object path is unique only within one bus connection, so distinct handles must match on both
// bus name and path.
bool sameObject(AtspiAccessible* a, AtspiAccessible* b) {
    return a && b && (a == b || (busNameOf(a) == busNameOf(b) && pathOf(a) == pathOf(b)));
}

bool holdsKeyboard(AtspiAccessible* frame) {
    // States that cannot be read count as not holding the keyboard, which makes current() search
    // again.
    const auto states = statesOf(frame);
    return states && hasState(*states, ATSPI_STATE_ACTIVE) && !hasState(*states, ATSPI_STATE_DEFUNCT);
}

Accessible searchActiveFrame() {
    Accessible desktop = Accessible::adopt(atspi_get_desktop(0));
    if (!desktop)
        return {};
    for (Accessible& app : childrenOf(desktop.get()).value_or(std::vector<Accessible>{}))
        if (Accessible frame = activeFrameOf(app.get()))
            return frame;
    return {};
}

} // namespace

ActiveWindowTracker::ActiveWindowTracker() {
    listener_ = GRef<AtspiEventListener>::adopt(
        atspi_event_listener_new(&ActiveWindowTracker::onEvent, this, nullptr));
    atspi_event_listener_register(listener_.get(), activated, nullptr);
    atspi_event_listener_register(listener_.get(), deactivated, nullptr);
}

// The listener carries a raw this, so both registrations must end before the tracker goes.
ActiveWindowTracker::~ActiveWindowTracker() {
    atspi_event_listener_deregister(listener_.get(), activated, nullptr);
    atspi_event_listener_deregister(listener_.get(), deactivated, nullptr);
}

void ActiveWindowTracker::onEvent(AtspiEvent* event, void* self) {
    auto* tracker = static_cast<ActiveWindowTracker*>(self);
    atCallbackBoundary("window event", [&] {
        if (event->source && event->type) {
            // The event's source is retained because the event is freed below.
            if (std::strcmp(event->type, activated) == 0)
                tracker->followed_ = GRef<AtspiAccessible>::retain(event->source);
            else if (sameObject(tracker->followed_.get(), event->source))
                tracker->followed_ = {};
        }
    });
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

ActiveWindowTracker::Active ActiveWindowTracker::current() {
    // The events only spare the search: the followed frame's own state decides.
    if (!followed_ || !holdsKeyboard(followed_.get()))
        followed_ = searchActiveFrame();
    return describe(followed_);
}

ActiveWindowTracker::Active ActiveWindowTracker::describe(GRef<AtspiAccessible> frame) {
    Active active;
    if (!frame)
        return active;
    const std::string bus = busNameOf(frame.get());
    auto pid = pids_.find(bus);
    if (pid == pids_.end()) {
        // A bus name is never given to another connection, so its process stays the same.
        const auto read = processIdOf(frame.get());
        // A failed read is not cached, so the next call tries again; until then the answer has no
        // frame.
        if (!read)
            return active;
        pid = pids_.emplace(bus, *read).first;
    }
    active.pid = pid->second;
    // Setting the low bit keeps the number from being 0: a hash of 0 becomes 1, and 6 becomes 7.
    active.windowId = std::hash<std::string>{}(bus + pathOf(frame.get())) | 1u;
    active.frame = std::move(frame);
    return active;
}

} // namespace karvo::linux_desktop
