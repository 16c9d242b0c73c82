#include "MacKeyboard.h"

#include "AXAttributes.h"
#include "MacAccessibilityReads.h"

#include <utility>

namespace karvo {

using namespace ax;

namespace {

struct KeyCode {
    CGKeyCode code;
    CGEventFlags flags;
};

// Tab and Delete are the same key on every layout; the shortcut letters are not.
KeyCode keyCodeFor(Key key, const ShortcutKeys::Codes& shortcuts) {
    switch (key) {
    case Key::selectAll:
        return {shortcuts.selectAll, kCGEventFlagMaskCommand};
    case Key::paste:
        return {shortcuts.paste, kCGEventFlagMaskCommand};
    case Key::tab:
        return {48, 0};
    case Key::deleteBackward:
        break;
    }
    return {51, 0};
}

// The left Command key: pressed and released around a shortcut as a key of its own, so that
// the browser's idea of the held modifiers ends where ours does.
constexpr CGKeyCode commandKey = 55;

// Set on the up event too, or a Command shortcut can read as a bare key on release.
CFRef<CGEventRef> keyEvent(CGEventSourceRef source, CGKeyCode code, bool keyDown, CGEventFlags flags) {
    auto event = CFRef<CGEventRef>::adopt(CGEventCreateKeyboardEvent(source, code, keyDown));
    if (event) {
        CGEventSetFlags(event.get(), flags);
    }
    return event;
}

// A modifier key goes as a flags-changed event carrying the flags after it.
CFRef<CGEventRef> modifierEvent(CGEventSourceRef source, CGKeyCode code, bool keyDown, CGEventFlags flags) {
    auto event = keyEvent(source, code, keyDown, flags);
    if (event) {
        CGEventSetType(event.get(), kCGEventFlagsChanged);
    }
    return event;
}

} // namespace

MacKeyboard::MacKeyboard(MacAccessibilityReads& accessibility)
    : accessibility_(accessibility),
      systemWide_(CFRef<AXUIElementRef>::adopt(AXUIElementCreateSystemWide())) {}

MacKeyboard::~MacKeyboard() { holdRunActivity(false); }

TrustAnswer MacKeyboard::checkTrust(bool prompt) {
    const void* keys[] = {kAXTrustedCheckOptionPrompt};
    const void* values[] = {prompt ? kCFBooleanTrue : kCFBooleanFalse};
    auto options = CFRef<CFDictionaryRef>::adopt(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1,
                                                                    &kCFTypeDictionaryKeyCallBacks,
                                                                    &kCFTypeDictionaryValueCallBacks));
    // Without options the check still answers, only without the system's request.
    const bool trusted = AXIsProcessTrustedWithOptions(options.get()) != 0;
    if (!trusted) {
        // A second refusal in one process: the teacher has likely switched the permission
        // on already, for an earlier build that no longer matches this one.
        const Refusal refusal = refusedBefore_ ? Refusal::trustNotRecognised : Refusal::notTrusted;
        refusedBefore_ = true;
        return {false, refusal};
    }
    // Trusted to read is not yet allowed to post: without it every key is dropped silently.
    if (!CGPreflightPostEventAccess()) {
        if (prompt) {
            CGRequestPostEventAccess();
        }
        return {false, Refusal::noPostEventAccess};
    }
    // Called on the main thread before every run: the moment to read what may have changed
    // since the last one.
    prepareForRun();
    return {true, Refusal::none};
}

// The system-wide focused application rather than NSWorkspace: callable from the worker,
// and it names the application that receives keys.
std::optional<FrontWindow> MacKeyboard::frontWindow() {
    const auto focused =
        copyAttribute(systemWide_.get(), CFSTR("AXFocusedApplication"), AXUIElementGetTypeID());
    if (!focused) {
        return std::nullopt;
    }
    auto app = applicationElement(CFRef<AXUIElementRef>::retain(static_cast<AXUIElementRef>(focused.get())));
    pid_t pid = 0;
    if (AXUIElementGetPid(app.get(), &pid) != kAXErrorSuccess || pid <= 0) {
        return std::nullopt;
    }
    auto window = elementAttribute(app.get(), CFSTR("AXFocusedWindow"));
    if (!window) {
        return std::nullopt;
    }
    FrontWindow front;
    front.pid = pid;
    front.window = std::move(*window);
    return front;
}

// Each read gives a new reference; CFEqual tells whether two name one window.
bool MacKeyboard::sameWindow(const FrontWindow& a, const FrontWindow& b) {
    AXUIElementRef first = unwrap(a.window);
    AXUIElementRef second = unwrap(b.window);
    return a.pid == b.pid && first != nullptr && second != nullptr && CFEqual(first, second);
}

void MacKeyboard::postKey(Key key) {
    const auto [code, flags] = keyCodeFor(key, shortcutKeys_.codes());
    // A private state table: the combined session state would add the modifiers the user
    // holds, and a held Command turns Tab into Command-Tab.
    auto source = CFRef<CGEventSourceRef>::adopt(CGEventSourceCreate(kCGEventSourceStatePrivate));
    if (!source) {
        return;
    }
    if (flags == 0) {
        for (const bool keyDown : {true, false}) {
            if (auto event = keyEvent(source.get(), code, keyDown, 0)) {
                CGEventPost(kCGHIDEventTap, event.get());
            }
        }
        return;
    }
    // Command down, the letter down and up, Command up. Made before any is posted: a
    // shortcut missing its Command release would leave the browser taking Command as held.
    CFRef<CGEventRef> events[] = {
        modifierEvent(source.get(), commandKey, true, flags), keyEvent(source.get(), code, true, flags),
        keyEvent(source.get(), code, false, flags), modifierEvent(source.get(), commandKey, false, 0)};
    for (const auto& event : events) {
        if (!event) {
            return;
        }
    }
    for (const auto& event : events) {
        CGEventPost(kCGHIDEventTap, event.get());
    }
}

// Our keys come from a private event source, whose state table holds no key the user
// presses: a held Command or Shift does not reach them, so nothing needs waiting for.
bool MacKeyboard::modifiersHeld() { return false; }

bool MacKeyboard::watchStopKey(std::function<void()> onStopKey) {
    return stopKeyTap_.start(std::move(onStopKey)) == StopKeyTap::Hearing::keys;
}

void MacKeyboard::unwatchStopKey() { stopKeyTap_.stop(); }

// A run drives another application while ours is covered: App Nap would slow its pauses
// and its hops to the main thread.
void MacKeyboard::holdRunActivity(bool held) {
    if (held && activity_ == nullptr) {
        activity_ = appkit::beginUserInitiatedActivity("กำลังกรอกคะแนน");
    } else if (!held && activity_ != nullptr) {
        appkit::endActivity(std::exchange(activity_, nullptr));
    }
}

void MacKeyboard::prepareForRun() {
    // Set again each time: it fails while the process is not trusted, and the system-wide
    // element's timeout is the one every element without its own uses.
    AXUIElementSetMessagingTimeout(systemWide_.get(), messagingTimeoutSeconds);
    if (!appkit::onMainThread()) {
        return;
    }
    shortcutKeys_.refresh();
    accessibility_.voiceOverRunning();
    // WORKAROUND: the first keyboard event of a process reads the keyboard layout, which
    // recent macOS asserts on the main thread; the run's keys are made on its worker.
    auto warmUp = CFRef<CGEventRef>::adopt(CGEventCreateKeyboardEvent(nullptr, 0, true));
}

} // namespace karvo
