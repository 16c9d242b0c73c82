#pragma once

#include <cstdio>
#include <exception>
#include <utility>

namespace karvo::linux_desktop {

// For code that C calls back (GLib sources, AT-SPI event listeners, Wayland listeners): an
// exception may not unwind through C frames, where it ends the process. It stops here,
// logged by where it happened; the callback then does nothing more.
template <typename Body>
void atCallbackBoundary(const char* where, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "autofill-karvo: %s: %s\n", where, error.what());
    } catch (...) {
        std::fprintf(stderr, "autofill-karvo: %s: unknown exception\n", where);
    }
}

// A C listener function (a Wayland listener's member) whose body runs at the boundary:
// `guarded<onEvent>` in place of `onEvent`.
template <auto Callback>
struct Guarded;
template <typename... Args, void (*Callback)(Args...)>
struct Guarded<Callback> {
    static void call(Args... args) noexcept {
        atCallbackBoundary("event callback", [&] { Callback(args...); });
    }
};
template <auto Callback>
inline constexpr auto guarded = &Guarded<Callback>::call;

} // namespace karvo::linux_desktop
