#include "StopKeyTap.h"

#include "CFRef.h"

#include <Carbon/Carbon.h>

namespace karvo {
namespace {

constexpr CGKeyCode escapeKey = 53;
// A stop that comes just before the run loop starts is lost; the loop looks again this often.
constexpr CFTimeInterval pollSeconds = 0.25;

} // namespace

StopKeyTap::Hearing StopKeyTap::start(std::function<void()> onStopKey) {
    stop();
    // Asked before a tap is tried: the request shows the system's prompt once, and a tap made
    // without the permission would only be NULL.
    if (!CGPreflightListenEventAccess()) {
        CGRequestListenEventAccess();
        return Hearing::noListenAccess;
    }
    onStopKey_ = std::move(onStopKey);
    {
        std::lock_guard guard(mutex_);
        started_ = false;
        stopping_ = false;
        listening_ = false;
    }
    thread_ = std::thread([this] { serve(); });
    // Listening from the moment start returns: an Esc pressed right after counts.
    bool listening = false;
    {
        std::unique_lock guard(mutex_);
        ready_.wait(guard, [this] { return started_; });
        listening = listening_;
    }
    if (!listening) {
        stop();
        return Hearing::noTap;
    }
    return IsSecureEventInputEnabled() ? Hearing::secureInput : Hearing::keys;
}

void StopKeyTap::stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
        if (runLoop_ != nullptr) {
            CFRunLoopStop(runLoop_);
        }
    }
    thread_.join();
    onStopKey_ = nullptr;
}

void StopKeyTap::serve() {
    try {
        listen();
    } catch (...) {
        // Nothing may leave a thread; start must still hear back.
        std::lock_guard guard(mutex_);
        started_ = true;
        runLoop_ = nullptr;
        ready_.notify_all();
    }
}

void StopKeyTap::listen() {
    auto tap = CFRef<CFMachPortRef>::adopt(
        CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly,
                         CGEventMaskBit(kCGEventKeyDown), &received, this));
    CFRef<CFRunLoopSourceRef> source;
    if (tap) {
        source = CFRef<CFRunLoopSourceRef>::adopt(
            CFMachPortCreateRunLoopSource(kCFAllocatorDefault, tap.get(), 0));
    }
    {
        std::lock_guard guard(mutex_);
        started_ = true;
        listening_ = static_cast<bool>(source);
        if (source) {
            tap_ = tap.get();
            runLoop_ = CFRunLoopGetCurrent();
            CFRunLoopAddSource(runLoop_, source.get(), kCFRunLoopCommonModes);
            CGEventTapEnable(tap_, true);
        }
    }
    ready_.notify_all();
    if (!source) {
        return;
    }
    while (true) {
        {
            std::lock_guard guard(mutex_);
            if (stopping_) {
                runLoop_ = nullptr;
                break;
            }
        }
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, pollSeconds, false);
    }
    CGEventTapEnable(tap.get(), false);
    CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source.get(), kCFRunLoopCommonModes);
    CFMachPortInvalidate(tap.get());
    tap_ = nullptr;
}

CGEventRef StopKeyTap::received(CGEventTapProxy, CGEventType type, CGEventRef event, void* self) {
    // Called from CoreGraphics, which knows nothing of C++ exceptions.
    try {
        auto* tap = static_cast<StopKeyTap*>(self);
        if (type == kCGEventTapDisabledByTimeout || type == kCGEventTapDisabledByUserInput) {
            // The system switches a tap off after a slow callback or on secure input; ours only
            // listens, so take it up again.
            CGEventTapEnable(tap->tap_, true);
            return event;
        }
        if (type == kCGEventKeyDown &&
            CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode) == escapeKey && tap->onStopKey_) {
            tap->onStopKey_();
        }
    } catch (...) {
        // A stop that could not be handed on is lost; the stop button remains.
    }
    return event;
}

} // namespace karvo
