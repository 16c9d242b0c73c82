/*
 * Keeps, per application bus name, the element focused now, the last element an event announced,
 * and a key-count stamp for a focus found without an event. A focus event updates these maps first
 * and runs the gained callback last, so the callback already reads the new state. Elements whose
 * bus name reads as empty are ignored.
 */
#include "FocusTracker.h"

#include "AtspiReads.h"
#include "CallbackGuard.h"

#include <atspi/atspi.h>

namespace karvo::linux_desktop {

FocusTracker::FocusTracker(std::function<void()> gained) : gained_(std::move(gained)) {
    listener_ =
        GRef<AtspiEventListener>::adopt(atspi_event_listener_new(&FocusTracker::onEvent, this, nullptr));
    atspi_event_listener_register(listener_.get(), "object:state-changed:focused", nullptr);
}

FocusTracker::~FocusTracker() {
    atspi_event_listener_deregister(listener_.get(), "object:state-changed:focused", nullptr);
}

void FocusTracker::onEvent(AtspiEvent* event, void* self) {
    auto* tracker = static_cast<FocusTracker*>(self);
    atCallbackBoundary("focus event", [&] {
        tracker->update(event->source, event->detail1 != 0);
        if (event->detail1 != 0)
            tracker->announced(event->source);
        if (event->detail1 != 0 && tracker->gained_)
            tracker->gained_();
    });
    // The callback owns the event. Freeing it outside the guarded body releases it even when that
    // body throws.
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void FocusTracker::update(AtspiAccessible* source, bool focused) {
    const std::string app = busNameOf(source);
    if (app.empty())
        return;
    auto it = focus_.find(app);
    // A loss counts only from the element held here: if B's gain arrives before A's loss, the late
    // loss leaves B in place.
    if (focused)
        focus_.insert_or_assign(app, GRef<AtspiAccessible>::retain(source));
    else if (it != focus_.end() && it->second.get() == source)
        focus_.erase(it);
}

void FocusTracker::remember(AtspiAccessible* focused) { update(focused, true); }

void FocusTracker::announced(AtspiAccessible* source) {
    const std::string app = busNameOf(source);
    if (app.empty())
        return;
    announced_.insert_or_assign(app, GRef<AtspiAccessible>::retain(source));
    // A real event outdates any mark left by a search.
    unannounced_.erase(app);
}

AtspiAccessible* FocusTracker::lastAnnounced(const std::string& busName) const {
    auto it = announced_.find(busName);
    return it == announced_.end() ? nullptr : it->second.get();
}

void FocusTracker::markUnannounced(AtspiAccessible* focused, std::uint64_t keys) {
    const std::string app = busNameOf(focused);
    if (!app.empty())
        unannounced_.insert_or_assign(app, keys);
}

bool FocusTracker::unannounced(const std::string& busName, std::uint64_t keys) const {
    auto it = unannounced_.find(busName);
    // Equality ties the mark to one moment: stamped at 7 keys, it holds while the count is 7 and
    // lapses at 8.
    return it != unannounced_.end() && it->second == keys;
}

AtspiAccessible* FocusTracker::focusIn(const std::string& busName) const {
    auto it = focus_.find(busName);
    return it == focus_.end() ? nullptr : it->second.get();
}

} // namespace karvo::linux_desktop
