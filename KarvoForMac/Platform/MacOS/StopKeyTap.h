#pragma once

#include <ApplicationServices/ApplicationServices.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace karvo {

// Listens, without taking it, for Esc pressed anywhere: a listen-only event tap on the
// session, served by a run loop on its own thread from start() until stop(). The tap has its
// own thread so that a busy main thread never delays a stop.
//
// A listen-only key tap needs the Input Monitoring permission (not Accessibility): without it
// the system gives no tap, and shows its own request once. While any process holds secure
// keyboard entry (a password field, a terminal with it on) a tap hears no key at all.
class StopKeyTap {
public:
    // What start found: keys heard, or why Esc cannot be promised.
    enum class Hearing { keys, noListenAccess, secureInput, noTap };

    StopKeyTap() = default;
    StopKeyTap(const StopKeyTap&) = delete;
    StopKeyTap& operator=(const StopKeyTap&) = delete;
    ~StopKeyTap() { stop(); }

    // onStopKey runs on the tap's thread. Main thread. Under secure input the tap still
    // listens, for the moment it ends, but Esc is not promised.
    Hearing start(std::function<void()> onStopKey);
    void stop();

private:
    static CGEventRef received(CGEventTapProxy proxy, CGEventType type, CGEventRef event, void* self);
    void serve();
    void listen();

    std::function<void()> onStopKey_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    bool listening_ = false; // a tap was made and its source added
    bool stopping_ = false;
    CFRunLoopRef runLoop_ = nullptr; // the tap thread's, while it serves
    CFMachPortRef tap_ = nullptr;    // used by the callback on the tap thread only
};

} // namespace karvo
