/*
 * Follows which window the compositor marks as activated and answers queries about it. Setting up
 * binds the manager on the event thread and waits one round trip, which brings in the windows
 * already open. Each window gets a number of its own; state events note its flag, and the done
 * event that follows publishes the number in active_ under the mutex. A query makes its own round
 * trip before it reads active_.
 */
#include "ToplevelFocus.h"

#include "CallbackGuard.h"
#include "WaylandConnection.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>

namespace karvo::linux_desktop::wayland {
namespace {

constexpr auto setUpTimeout = std::chrono::seconds(2);
// The handle listener below has handlers up to parent, an event that came with version 3. Raise
// this only together with the listener.
constexpr std::uint32_t highestVersion = 3;

} // namespace

ToplevelFocus::ToplevelFocus(std::shared_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)) {}

std::unique_ptr<ToplevelFocus> ToplevelFocus::create(std::shared_ptr<WaylandConnection> connection) {
    if (!connection)
        return nullptr;
    std::unique_ptr<ToplevelFocus> focus(new ToplevelFocus(connection));
    ToplevelFocus* self = focus.get();
    const WaylandConnection::Globals& globals = connection->globals();
    // Names are noted as the registry announces them; 0 means this one never was.
    if (globals.toplevelManagerName == 0)
        return nullptr;
    static constexpr zwlr_foreign_toplevel_manager_v1_listener managerListener{.toplevel = guarded<toplevel>,
                                                                               .finished = finished};
    bool bound = false;
    // The windows open now and their state arrive before the round trip ends.
    const bool answered = connection->callAndSync(
        [self, &globals, &bound] {
            self->manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(self->connection_->bind(
                globals.toplevelManagerName, zwlr_foreign_toplevel_manager_v1_interface,
                std::min(globals.toplevelManagerVersion, highestVersion)));
            if (self->manager_) {
                // Added in the same piece of work as the bind, so no event can be dispatched
                // before the listener is there.
                zwlr_foreign_toplevel_manager_v1_add_listener(self->manager_, &managerListener, self);
                bound = true;
            }
        },
        setUpTimeout);
    // Returning here destroys focus, whose destructor releases the manager if it was bound.
    if (!answered || !bound)
        return nullptr;
    return focus;
}

ToplevelFocus::~ToplevelFocus() {
    // The handles and the map belong to the event thread, so they are released there, the handles
    // before their manager.
    connection_->call([this] {
        for (auto& [handle, toplevel] : toplevels_)
            zwlr_foreign_toplevel_handle_v1_destroy(handle);
        toplevels_.clear();
        if (manager_) {
            zwlr_foreign_toplevel_manager_v1_stop(manager_);
            zwlr_foreign_toplevel_manager_v1_destroy(manager_);
        }
    });
}

void ToplevelFocus::toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                             zwlr_foreign_toplevel_handle_v1* handle) {
    static constexpr zwlr_foreign_toplevel_handle_v1_listener handleListener{
        .title = [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
        .app_id = [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
        .output_enter = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        .output_leave = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        .state = guarded<state>,
        .done = guarded<done>,
        .closed = guarded<closed>,
        .parent = [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
    };
    auto* self = static_cast<ToplevelFocus*>(data);
    // Callers get a number, not the handle's address, which a later window could reuse. Counting
    // starts at 1 because 0 stands for no window.
    self->toplevels_.emplace(handle, Toplevel{self->nextNumber_++, false});
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, self);
}

void ToplevelFocus::state(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
    auto* self = static_cast<ToplevelFocus*>(data);
    auto found = self->toplevels_.find(handle);
    if (found == self->toplevels_.end())
        return;
    bool activated = false;
    // The array's size is in bytes: 8 bytes hold two states. Each event carries the window's full
    // set, so a set without ACTIVATED clears the flag.
    const auto* values = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
        activated = activated || values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    found->second.activated = activated;
}

void ToplevelFocus::done(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<ToplevelFocus*>(data);
    auto found = self->toplevels_.find(handle);
    if (found == self->toplevels_.end())
        return;
    std::lock_guard lock(self->mutex_);
    // The two windows of a focus change may report in either order. Moving from 1 to 2, if 2 is
    // done first, active_ becomes 2 and 1's done leaves it alone; if 1 is first, active_ passes
    // through 0.
    if (found->second.activated)
        self->active_ = found->second.number;
    else if (self->active_ == found->second.number)
        self->active_ = 0;
}

void ToplevelFocus::closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<ToplevelFocus*>(data);
    auto found = self->toplevels_.find(handle);
    if (found == self->toplevels_.end())
        return;
    {
        // A window can close while it is still the active one; its number must not outlive it.
        std::lock_guard lock(self->mutex_);
        if (self->active_ == found->second.number)
            self->active_ = 0;
    }
    self->toplevels_.erase(found);
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
}

// An unanswered round trip gives nullopt rather than the last known number, which may be out of
// date.
std::optional<std::uint64_t> ToplevelFocus::activeWindow(std::chrono::milliseconds timeout) {
    // Every state change the compositor sent before our round trip has been applied after it.
    if (!connection_->callAndSync([] {}, timeout))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    return active_;
}

} // namespace karvo::linux_desktop::wayland
