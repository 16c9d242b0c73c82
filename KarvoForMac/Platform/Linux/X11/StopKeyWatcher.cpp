/*
 * Calls back when Escape goes down anywhere on the X display. watch() builds a complete Session on
 * the caller's thread, then starts a thread in listen() that works on it. unwatch() takes both
 * back under the mutex, wakes the thread through the eventfd and joins it before the Session is
 * destroyed.
 */
#include "StopKeyWatcher.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace karvo::linux_desktop {

struct StopKeyWatcher::Session {
    Display* display = nullptr;
    int xiOpcode = 0;
    int wake = -1; // eventfd: written to end the listening
    std::function<void()> onStopKey;

    // Also cleans up after an early return in watch(): the null and -1 defaults mark what was
    // never opened.
    ~Session() {
        if (display)
            XCloseDisplay(display);
        if (wake >= 0)
            close(wake);
    }
};

StopKeyWatcher::StopKeyWatcher() = default;

StopKeyWatcher::~StopKeyWatcher() { unwatch(); }

bool StopKeyWatcher::watch(std::function<void()> onStopKey) {
    unwatch();
    auto session = std::make_unique<Session>();
    session->onStopKey = std::move(onStopKey);
    session->display = XOpenDisplay(nullptr);
    if (!session->display)
        return false;
    int event = 0, error = 0;
    if (!XQueryExtension(session->display, "XInputExtension", &session->xiOpcode, &event, &error))
        return false;
    int major = 2, minor = 0;
    if (XIQueryVersion(session->display, &major, &minor) != Success)
        return false;
    // Raw events come from the root window whoever has the focus, and do not take the key.
    unsigned char mask[XIMaskLen(XI_RawKeyPress)] = {};
    XISetMask(mask, XI_RawKeyPress);
    XIEventMask events{XIAllMasterDevices, sizeof mask, mask};
    XISelectEvents(session->display, DefaultRootWindow(session->display), &events, 1);
    // The server has handled the selection once this returns, so a press right after watch() is
    // already heard.
    XSync(session->display, False);
    session->wake = eventfd(0, EFD_CLOEXEC);
    if (session->wake < 0)
        return false;

    std::lock_guard lock(mutex_);
    session_ = std::move(session);
    thread_ = std::thread([this, session = session_.get()] { listen(*session); });
    return true;
}

void StopKeyWatcher::unwatch() {
    // Joined outside the lock; session lives to the end of this function, so listen()'s reference
    // outlasts the thread.
    std::unique_ptr<Session> session;
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        session = std::move(session_);
        thread = std::move(thread_);
    }
    if (!session)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(session->wake, &one, sizeof one);
    if (thread.joinable())
        thread.join();
}

void StopKeyWatcher::listen(Session& session) {
    Display* display = session.display;
    // Raw events carry keycodes, not keysyms; 0 means no key gives Escape, and then nothing
    // matches.
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {session.wake, POLLIN, 0}};
    for (;;) {
        // Drained before each poll: events Xlib has already read into its queue no longer make the
        // socket readable.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != session.xiOpcode ||
                !XGetEventData(display, cookie))
                continue;
            bool stopKey = false;
            if (cookie->evtype == XI_RawKeyPress) {
                const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
                stopKey = escape != 0 && raw->detail == escape;
            }
            // raw points into this data, so the verdict is kept in stopKey before freeing.
            XFreeEventData(display, cookie);
            if (stopKey && session.onStopKey)
                session.onStopKey();
        }
        // Cleared because a failed poll, interrupted by a signal for example, simply goes round
        // again.
        fds[0].revents = fds[1].revents = 0;
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0 || (fds[0].revents & (POLLHUP | POLLERR)) != 0)
            return;
    }
}

} // namespace karvo::linux_desktop
