#pragma once

// What a test sees of the stand-in: it builds the accessibility tree of the frontmost
// application, sets trust and the pasteboard, and afterwards reads the logs of what the
// backend asked for and posted. finish() ends the test's world and reports every retained
// object that was not released (and every release too many).

#include <ApplicationServices/ApplicationServices.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace karvo::standin {

// Attribute values; the world holds each until finish().
CFStringRef string(std::string_view utf8);
CFNumberRef integer(std::int64_t value);
CFNumberRef real(double value);
CFArrayRef array(const std::vector<CFTypeRef>& items);
CFBooleanRef boolean(bool value);

// Elements, held by the world.
AXUIElementRef element(std::string label);
// A value of nullptr makes reads succeed without a value.
void setAttribute(AXUIElementRef element, std::string_view attribute, CFTypeRef value);
// Reads of the attribute fail with `code`: the next `times` reads, or every read when negative.
void failAttribute(AXUIElementRef element, std::string_view attribute, AXError code, int times = -1);
// "AXChildren" of the parent and "AXParent" of each child.
void setChildren(AXUIElementRef parent, const std::vector<AXUIElementRef>& children);
// A text field answers "AXValue" with its text; select-all, paste and delete act on it.
void makeTextField(AXUIElementRef element, std::string text = {});
std::string text(AXUIElementRef element);

// The application that AXUIElementCreateApplication stands for with pid (each call gives a
// new reference, equal to this one by CFEqual).
AXUIElementRef application(pid_t pid, std::string label);
// The frontmost application, as NSWorkspace and the system-wide "AXFocusedApplication" see it.
void setFrontmost(std::optional<pid_t> pid);
// The application's "AXFocusedUIElement"; nullptr: no focus (the read fails).
void setFocus(AXUIElementRef application, AXUIElementRef focused);
AXUIElementRef focus(AXUIElementRef application);
// Tab moves the focus along this order; past the last element it leaves the page.
void setTabOrder(AXUIElementRef application, const std::vector<AXUIElementRef>& order);
bool enhancedUserInterface(AXUIElementRef application);
// "AXEnhancedUserInterface" as the application holds it; absent until someone sets it.
std::optional<bool> enhancedUserInterfaceValue(AXUIElementRef application);
void setEnhancedUserInterface(AXUIElementRef application, std::optional<bool> value);

// A hung application: every accessibility call on its elements (every element but the
// system-wide one) blocks for the messaging timeout that applies to the reference (its own,
// else the global one, else about 6 s), then fails with kAXErrorCannotComplete. Time runs
// 50 times faster than real time, so a 1 s timeout blocks for 20 ms.
void hangApplications(bool hung);
// The timeout, in seconds, that each blocked call waited.
std::vector<float> blockedCalls();
struct TimeoutSet {
    std::string element;
    float seconds = 0;
    friend bool operator==(const TimeoutSet&, const TimeoutSet&) = default;
};
std::vector<TimeoutSet> messagingTimeoutsSet();

void setTrusted(bool trusted);
struct TrustQuery {
    bool hadOptions = false;
    std::optional<bool> prompt; // the kAXTrustedCheckOptionPrompt entry, when a boolean
};
std::vector<TrustQuery> trustQueries();

struct AttributeRead {
    std::string element;
    std::string attribute;
    friend bool operator==(const AttributeRead&, const AttributeRead&) = default;
};
std::vector<AttributeRead> attributeReads();
struct AttributeWrite {
    std::string element;
    std::string attribute;
    std::string value;
    friend bool operator==(const AttributeWrite&, const AttributeWrite&) = default;
};
std::vector<AttributeWrite> attributeWrites();
std::vector<pid_t> applicationsCreated();

// Keyboard layouts: what each virtual key code types. Thai types no Latin letter; Command
// shortcuts then follow the ASCII-capable layout. "Dvorak – QWERTY ⌘" types Dvorak, but U.S.
// letters while Command is down.
enum class Layout { us, azerty, dvorak, dvorakQwertyCommand, thai };
void setKeyboardLayout(Layout current, Layout asciiCapable = Layout::us);
// Modifier keys the user physically holds. Events from a source with the combined or HID
// state carry them; events from a private source do not.
void holdModifiers(CGEventFlags flags);

struct KeyEvent {
    CGKeyCode code = 0;
    bool keyDown = false;
    CGEventFlags flags = 0;
    CGEventTapLocation tap = 0;
    CGEventSourceStateID sourceState = 0;
    // What the application received: the flags with any held modifiers, and the character
    // the key types for a shortcut in the layout then in use.
    CGEventFlags arrivedFlags = 0;
    std::string character;
    // A modifier key's event (kCGEventFlagsChanged); keyDown then says whether it went down.
    bool flagsChanged = false;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};
// Events delivered; while untrusted, posted events are dropped and not listed.
std::vector<KeyEvent> postedEvents();
int droppedEvents();
// Command shortcuts the frontmost application acted on, as "⌘" and the character ("⌘Q" quits).
std::vector<std::string> shortcutsTaken();
void failEventSources(bool fail);
// The next `count` keyboard events cannot be created, after `after` that can.
void failKeyboardEvents(int count, int after = 0);

// One pasteboard item: each of its types with its data (as the AppKit bridge gives it).
using PasteboardItem = std::vector<std::pair<std::string, std::string>>;

// The general pasteboard, as items of (type, data); every call of the backend on it must come
// from the main thread. Changes count as NSPasteboard's changeCount does, and a value (text
// marked concealed) on show without both markers at any change is reported by finish().
// As if the user (another application) had copied text, or several items.
void setPasteboardText(std::string text);
void setPasteboardItems(std::vector<PasteboardItem> items);
// NSPasteboard's setString:forType: as this process would call it: on the first item.
void setStringOnFirstItem(std::string_view text, std::string_view type);
std::optional<std::string> pasteboardValue(std::string_view type); // the first item's
std::vector<PasteboardItem> pasteboardItems();
std::vector<std::string> pasteboardTypes(); // of every item, each once, in the order written
// "clear" and "write [TYPE=DATA, ...] ..." entries, in call order.
std::vector<std::string> pasteboardLog();
// The item's type as its owner only promised it (Numbers' or Excel's images): the first read
// waits renderSeconds on the stand-in's clock, then the data is there.
void promisePasteboardType(std::size_t item, std::string_view type, double renderSeconds);
// Another application copies these while the next promised type is rendered.
void copyDuringNextRender(std::vector<PasteboardItem> items);
// Types whose data the backend read (dataForType:), in call order.
std::vector<std::string> pasteboardDataReads();
// The stand-in's clock (NSProcessInfo systemUptime): it moves only while an owner renders.
double systemUptimeNow();

std::vector<std::thread::id> frontmostQueryThreads();

// Event taps.
struct TapCreated {
    CGEventTapLocation location = 0;
    CGEventTapPlacement placement = 0;
    CGEventTapOptions options = 0;
    CGEventMask mask = 0;
    friend bool operator==(const TapCreated&, const TapCreated&) = default;
};
std::vector<TapCreated> tapsCreated();
// Taps enabled now, whose port is still valid.
int tapsListening();
// The user presses and releases a key: every enabled tap that asked for it receives it.
void pressKey(CGKeyCode code);
// The system disables every tap (as after a slow callback) and tells it so.
void timeOutTaps();

// Privacy permissions and what else the system decides (StandInSystem.cpp).
// Input Monitoring: without it a listen-only key tap is NULL (and the system asks, once).
void setListenEventAccess(bool granted);
// Whether posted events are let through; none (the default) follows the accessibility trust,
// as the one Accessibility switch grants both, but the two are asked and answered apart.
void setPostEventAccess(std::optional<bool> granted);
struct AccessRequests {
    int listen = 0; // CGRequestListenEventAccess calls
    int listenPrompts = 0;
    int post = 0; // CGRequestPostEventAccess calls
    int postPrompts = 0;
};
AccessRequests accessRequests();
// Secure keyboard entry held by some process: taps are made, but hear no key.
void setSecureEventInput(bool on);
// CGEventTapCreate gives NULL for a reason of its own.
void failEventTaps(bool fail);
// VoiceOver running: a browser told "AXEnhancedUserInterface" false switches its accessibility
// off under it, which the stand-in reports as a problem.
void setVoiceOver(bool on);
// Our application covered or hidden: without a user-initiated activity, App Nap coalesces its
// timers (and lowers its priority).
void setApplicationHidden(bool hidden);
bool timersCoalesced();
std::vector<std::string> activitiesHeld(); // their reasons

// Waits, up to the timeout, until the code under test holds no reference any more (a worker
// thread may still be letting go of its elements after its run has finished).
bool settle(int timeoutMs = 5000);

// Ends the world of one test: releases what the world holds, empties every log and setting,
// and gives each imbalance found (leaks, releases too many, uses after release).
std::vector<std::string> finish();

} // namespace karvo::standin
