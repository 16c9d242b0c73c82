#include "StandInDesktop.h"

#include "StandInSystem.h"
#include "StandInWorld.h"

#include <chrono>
#include <mutex>

namespace karvo::standin::detail {

// A plain const would be private to this file; extern lets the others link to it. It is set during
// static initialization, which runs on the main thread.
extern const std::thread::id mainThread = std::this_thread::get_id();

Desktop& desktop() {
    static Desktop instance;
    return instance;
}

StandInAXElement* elementOf(AXUIElementRef ref, const char* call) {
    return liveAs<StandInAXElement>(ref, call);
}

StandInAXElement* modelOf(AXUIElementRef ref, const char* call) {
    auto* element = elementOf(ref, call);
    return element == nullptr ? nullptr : element->model();
}

std::string stringOf(CFStringRef ref, const char* call) {
    auto* string = liveAs<StandInString>(ref, call);
    return string == nullptr ? std::string() : string->utf8;
}

// Only reports: the calling function carries on after a call from the wrong thread.
void requireMainThread(const char* call) {
    if (std::this_thread::get_id() != mainThread) {
        problem(std::string(call) +
                " called off the main thread (the platform asserts the main queue there)");
    }
}

bool accessibilityTrusted() { return desktop().trusted; }

} // namespace karvo::standin::detail

using namespace karvo::standin::detail;

namespace karvo::standin {

CFStringRef string(std::string_view utf8) {
    std::lock_guard guard(lock());
    auto* s = create<StandInString>("CFString \"" + std::string(utf8) + "\"");
    s->utf8 = std::string(utf8);
    holdForWorld(s);
    return s;
}

CFNumberRef integer(std::int64_t value) {
    std::lock_guard guard(lock());
    auto* n = create<StandInNumber>("CFNumber " + std::to_string(value));
    n->integer = value;
    holdForWorld(n);
    return n;
}

CFNumberRef real(double value) {
    std::lock_guard guard(lock());
    auto* n = create<StandInNumber>("CFNumber " + std::to_string(value));
    n->isReal = true;
    n->real = value;
    holdForWorld(n);
    return n;
}

CFArrayRef array(const std::vector<CFTypeRef>& items) {
    std::lock_guard guard(lock());
    auto* a = create<StandInArray>("CFArray of " + std::to_string(items.size()));
    for (CFTypeRef item : items) {
        // The array takes a reference of its own on each item.
        retain(item, "array");
        a->items.push_back(item);
    }
    holdForWorld(a);
    return a;
}

CFBooleanRef boolean(bool value) { return value ? kCFBooleanTrue : kCFBooleanFalse; }

bool settle(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Tested before the deadline, so settle(0) still gives true when there is nothing to wait for.
    while (!onlyWorldHolds()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<std::string> finish() {
    std::lock_guard guard(lock());
    // Must come before the reset below, which replaces commandDown with the rest of the state.
    if (desktop().commandDown) {
        problem("Command pressed by a flagsChanged event was never released: the browser takes it as held");
    }
    finishSystem();
    desktop() = Desktop{};
    return finishObjects();
}

} // namespace karvo::standin

// The AppKit bridge's C++ face over the same world.

namespace karvo::appkit {

bool onMainThread() { return std::this_thread::get_id() == mainThread; }

} // namespace karvo::appkit
