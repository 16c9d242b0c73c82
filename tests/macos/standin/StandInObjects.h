#pragma once

// The stand-in's objects behind the CoreFoundation-style references, and the registry that
// counts every retain and release. Shared by the stand-in's own units; the backend sees only
// the opaque references of the stand-in headers.

#include <ApplicationServices/ApplicationServices.h>
#include <Carbon/Carbon.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct StandInObject {
    virtual ~StandInObject() = default;
    std::string label; // names the object in balance reports
    long retainCount = 1;
    bool immortal = false;
};

struct StandInAllocator final : StandInObject {};
struct StandInString final : StandInObject {
    std::string utf8;
};
struct StandInNumber final : StandInObject {
    bool isReal = false;
    std::int64_t integer = 0;
    double real = 0;
};
struct StandInBoolean final : StandInObject {
    bool value = false;
};
// The stand-in wraps ranges only; any other AXValueType is refused at creation.
struct StandInAXValue final : StandInObject {
    AXValueType type = kAXValueTypeIllegal;
    CFRange range{0, 0};
};
struct StandInArray final : StandInObject {
    std::vector<CFTypeRef> items; // each retained by the array
};
struct StandInDictionary final : StandInObject {
    std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
    bool retainsEntries = false;
};
struct StandInData final : StandInObject {
    std::vector<UInt8> bytes;
};
struct StandInEventSource final : StandInObject {
    CGEventSourceStateID state = 0;
};
struct StandInEvent final : StandInObject {
    CGEventSourceRef source = nullptr; // retained by the event
    CGKeyCode code = 0;
    bool keyDown = false;
    CGEventFlags flags = 0;
    bool flagsChanged = false; // typed kCGEventFlagsChanged by CGEventSetType
};
// A keyboard layout input source; its layout data belongs to it.
struct StandInInputSource final : StandInObject {
    CFDataRef layoutData = nullptr; // released with the source
};
struct StandInRunLoopSource;
struct StandInMachPort final : StandInObject {
    CGEventTapCallBack callback = nullptr;
    void* userInfo = nullptr;
    CGEventMask mask = 0;
    CGEventTapLocation location = 0;
    CGEventTapOptions options = 0;
    bool enabled = false;
    bool valid = true;
};
struct StandInRunLoopSource final : StandInObject {
    CFMachPortRef port = nullptr; // retained by the source
};
// One per thread, like the platform's; lives for the process.
struct StandInRunLoop final : StandInObject {
    std::vector<CFRunLoopSourceRef> sources; // retained while added
    bool running = false;
    bool stopRequested = false; // only while running: a stop of an idle loop is lost
    struct Pending {
        CFMachPortRef port = nullptr;
        CGEventType type = 0;
        CGKeyCode code = 0;
    };
    std::vector<Pending> pending; // tap events waiting for this loop to run
};
struct StandInAXElement final : StandInObject {
    // A reference the API handed out for a modelled element (each AXUIElementCreateApplication
    // call and each element-valued read gives a new one); null for the modelled element itself.
    // CFEqual compares what two references stand for; the messaging timeout is per reference.
    StandInAXElement* target = nullptr;
    float timeout = 0; // seconds; 0: the global one
    bool systemWide = false;
    // Attribute values are held by the world, not by the element: a child's "AXParent" and its
    // parent's "AXChildren" would otherwise hold each other forever.
    std::map<std::string, CFTypeRef, std::less<>> attributes;
    struct Failure {
        AXError code = kAXErrorFailure;
        int remaining = -1; // reads left to fail; negative: every read
    };
    std::map<std::string, Failure, std::less<>> failures;
    // A text field: "AXValue" reads give its text, and keys typed into it change it.
    std::optional<std::string> text;
    bool selectedAll = false;
    // An application element.
    pid_t pid = 0;
    std::optional<bool> enhanced; // "AXEnhancedUserInterface"; absent until someone sets it
    StandInAXElement* focus = nullptr;
    std::vector<StandInAXElement*> tabOrder;

    StandInAXElement* model() { return target != nullptr ? target : this; }
};

namespace karvo::standin::detail {

// One lock for the whole stand-in: the engine calls in from its worker thread while the
// test thread sets up and inspects. Recursive, as releasing an array releases its items.
std::recursive_mutex& lock();
// Wakes threads waiting in CFRunLoopRunInMode (a stop, an event for a tap, a port gone).
std::condition_variable_any& runLoopWake();
// Hands a tap event to the run loop that holds the tap's source; lost when none does.
void queueOnLoopOf(StandInMachPort* port, const StandInRunLoop::Pending& pending);

StandInObject* registerObject(std::unique_ptr<StandInObject> object);
// Registers a new object with one reference, owned by the caller.
template <typename T>
T* create(std::string label) {
    auto object = std::make_unique<T>();
    object->label = std::move(label);
    return static_cast<T*>(registerObject(std::move(object)));
}
// The registered object behind a reference, or nullptr (recorded as a problem) when the
// reference is null, unknown or already released. `call` names the API for the report.
StandInObject* live(CFTypeRef ref, const char* call);
template <typename T>
T* liveAs(CFTypeRef ref, const char* call) {
    return dynamic_cast<T*>(live(ref, call));
}
CFTypeRef toRef(StandInObject* object);

void retain(CFTypeRef ref, const char* call);
void release(CFTypeRef ref, const char* call);
void problem(std::string text);

// Objects made for the test: the world holds their one reference until finish().
void holdForWorld(CFTypeRef ref);

std::string describe(CFTypeRef ref);
bool isValidUTF8(std::string_view text);

// True when every reference still counted is one the world or a world object holds: nothing
// the code under test obtained is still out.
bool onlyWorldHolds();

// The per-test registry is emptied here; returns every imbalance found.
std::vector<std::string> finishObjects();

} // namespace karvo::standin::detail
