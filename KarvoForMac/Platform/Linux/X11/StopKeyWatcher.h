#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace karvo::linux_desktop {

// Esc pressed anywhere on the X display, heard through XInput2 raw key events on the root
// window: listened to, never grabbed, so the key still reaches the window in front. Only
// while watching does it hold its own X connection and thread; the callback runs there.
class StopKeyWatcher {
public:
    StopKeyWatcher();
    ~StopKeyWatcher();

    StopKeyWatcher(const StopKeyWatcher&) = delete;
    StopKeyWatcher& operator=(const StopKeyWatcher&) = delete;

    // Starts listening (again, with this callback, when already watching). False when the
    // display or XInput 2 is not there; nothing is then heard.
    bool watch(std::function<void()> onStopKey);
    // Stops listening and joins the thread; no callback runs after it returns.
    void unwatch();

private:
    struct Session;
    void listen(Session& session);

    std::mutex mutex_;
    std::unique_ptr<Session> session_;
    std::thread thread_;
};

} // namespace karvo::linux_desktop
