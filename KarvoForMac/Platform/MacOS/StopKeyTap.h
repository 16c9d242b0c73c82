#pragma once

#include <ApplicationServices/ApplicationServices.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace karvo {

// Listens, without taking it, for Esc pressed anywhere: a listen-only event tap on the
// session, served by a run loop on its own thread from start() until stop().
class StopKeyTap {
public:
    StopKeyTap() = default;
    StopKeyTap(const StopKeyTap&) = delete;
    StopKeyTap& operator=(const StopKeyTap&) = delete;
    ~StopKeyTap() { stop(); }

    // onStopKey runs on the tap's thread. Without the accessibility permission no tap can be
    // made, and nothing is heard.
    void start(std::function<void()> onStopKey);
    void stop();

private:
    static CGEventRef received(CGEventTapProxy proxy, CGEventType type, CGEventRef event, void* self);
    void serve();

    std::function<void()> onStopKey_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    bool stopping_ = false;
    CFRunLoopRef runLoop_ = nullptr; // the tap thread's, while it serves
    CFMachPortRef tap_ = nullptr;    // used by the callback on the tap thread only
};

} // namespace karvo
