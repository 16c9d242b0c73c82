#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

struct wl_array;
struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

namespace karvo::linux_desktop::wayland {

class WaylandConnection;

// The window holding the keyboard as the compositor itself tells it: wlroots' list of every
// client's windows, each with its state ("activated" for the one with the keyboard).
//
// The accessibility tree's active frame changes only once the browser has handled losing
// the keyboard, some milliseconds after the compositor moved it: keys sent meanwhile reach
// the other window. The compositor's own answer, confirmed by a round trip, has no such lag.
// Any thread; the protocol objects live on the connection's event thread.
class ToplevelFocus {
public:
    // None when the compositor offers no such list.
    static std::unique_ptr<ToplevelFocus> create(std::shared_ptr<WaylandConnection> connection);
    ~ToplevelFocus();

    ToplevelFocus(const ToplevelFocus&) = delete;
    ToplevelFocus& operator=(const ToplevelFocus&) = delete;

    // A number standing for the window that holds the keyboard now, as of one round trip
    // (0: none does); none when the compositor did not answer in time.
    std::optional<std::uint64_t> activeWindow(std::chrono::milliseconds timeout = std::chrono::seconds(1));

private:
    explicit ToplevelFocus(std::shared_ptr<WaylandConnection> connection);

    struct Toplevel {
        std::uint64_t number = 0;
        bool activated = false; // as of the last state event, applied at done
    };

    static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                         zwlr_foreign_toplevel_handle_v1* handle);
    static void finished(void*, zwlr_foreign_toplevel_manager_v1*) {}
    static void state(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states);
    static void done(void* data, zwlr_foreign_toplevel_handle_v1* handle);
    static void closed(void* data, zwlr_foreign_toplevel_handle_v1* handle);

    std::shared_ptr<WaylandConnection> connection_;
    // Event thread only.
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels_;
    std::uint64_t nextNumber_ = 1;

    std::mutex mutex_;
    std::uint64_t active_ = 0; // under mutex_
};

} // namespace karvo::linux_desktop::wayland
