/*
 * Carries posted key events to a simulated browser and to event taps. CGEventPost logs an event,
 * works out the flags it arrives with, queues it for the listening taps and lets applyKey() change
 * the focused field or the focus. Taps hear nothing at that moment: their callbacks run only when
 * the thread that owns the run loop enters CFRunLoopRunInMode. All of it works on the shared
 * Desktop under lock(), which is let go only around a tap's callback and while the loop sleeps.
 */
#include "StandInDesktop.h"

#include "StandInSystem.h"
#include "StandInWorld.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>

using namespace karvo::standin::detail;

namespace {

// Removes one UTF-8 code point, not one byte: continuation bytes (10xxxxxx) are popped until the
// lead byte has gone too. For "é", stored as C3 A9, A9 is popped and the loop goes on, then C3 is
// popped and ends it.
void popLastCharacter(std::string& text) {
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((c & 0xC0) != 0x80) {
            break;
        }
    }
}

// Tap events go to the run loop that holds the tap's source.
void queueForTaps(CGEventType type, CGKeyCode code) {
    // Secure keyboard entry keeps every key from every tap.
    if ((type == kCGEventKeyDown || type == kCGEventKeyUp) && secureInputOn()) {
        return;
    }
    for (StandInMachPort* port : desktop().taps) {
        // The list holds ports without retaining them, so one may have been released since;
        // retainCount is therefore looked at first.
        if (port->retainCount <= 0 || !port->valid || !port->enabled ||
            (port->mask & CGEventMaskBit(type)) == 0) {
            continue;
        }
        queueOnLoopOf(port, {port, type, code});
    }
}

// What the frontmost browser does with a key press.
void applyKey(CGKeyCode code, bool keyDown, CGEventFlags flags) {
    auto& d = desktop();
    // Key-up events change nothing, so a press and its release act once.
    if (!keyDown || !d.frontmost) {
        return;
    }
    auto app = d.applications.find(*d.frontmost);
    if (app == d.applications.end()) {
        return;
    }
    StandInAXElement* application = app->second;
    StandInAXElement* field = application->focus;
    const bool command = (flags & kCGEventFlagMaskCommand) != 0;
    if (command) {
        // The layout decides the shortcut, not the key's position. Code 0 with Command is "a" in
        // the U.S. layout, logged as "⌘A", and selects all; in the French one it is "q", logged as
        // "⌘Q", and leaves the text alone. The log entry is made even when no text field has the
        // focus.
        const std::string character = utf8(shortcutCharacter(code, flags));
        d.shortcuts.push_back(
            "⌘" +
            (character.size() == 1
                 ? std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(character[0]))))
                 : character));
        if (field == nullptr || !field->text) {
            return;
        }
        if (character == "a") {
            field->selectedAll = true;
        } else if (character == "v") {
            // The pasteboard is read during the key-down post itself, so the text to paste must be
            // there by then. No caret is modelled: with "abc" in the field, pasting "x" gives "x"
            // after select-all and "abcx" otherwise.
            const auto pasted = pasteboardEntry(plainTextType);
            if (field->selectedAll) {
                field->text->clear();
            }
            *field->text += pasted.value_or("");
            field->selectedAll = false;
        }
        return;
    }
    // Tab with the order [A, B]: from A the focus goes to B, from B to nothing, and the next Tab
    // starts again at A. A focused element outside the order also leads to A.
    if (code == 48) {
        auto& order = application->tabOrder;
        auto at = std::find(order.begin(), order.end(), field);
        if (field == nullptr || at == order.end()) {
            application->focus = order.empty() ? nullptr : order.front();
        } else {
            ++at;
            application->focus = at == order.end() ? nullptr : *at;
        }
        return;
    }
    if (field == nullptr || !field->text) {
        return;
    }
    // Backspace is the one plain key that edits; other keys without Command leave the text as it
    // is.
    if (code == 51) {
        if (field->selectedAll) {
            field->text->clear();
        } else {
            popLastCharacter(*field->text);
        }
        field->selectedAll = false;
    }
}

} // namespace

namespace karvo::standin {

void holdModifiers(CGEventFlags flags) {
    std::lock_guard guard(lock());
    desktop().held = flags;
}

// Gives a copy made under the lock, so a test can walk through it while other threads keep
// posting.
std::vector<KeyEvent> postedEvents() {
    std::lock_guard guard(lock());
    return desktop().events;
}

int droppedEvents() {
    std::lock_guard guard(lock());
    return desktop().dropped;
}

std::vector<std::string> shortcutsTaken() {
    std::lock_guard guard(lock());
    return desktop().shortcuts;
}

void failEventSources(bool fail) {
    std::lock_guard guard(lock());
    desktop().failSources = fail;
}

void failKeyboardEvents(int count, int after) {
    std::lock_guard guard(lock());
    desktop().failEvents = count;
    desktop().failEventsAfter = after;
}

std::vector<TapCreated> tapsCreated() {
    std::lock_guard guard(lock());
    return desktop().tapsCreated;
}

int tapsListening() {
    std::lock_guard guard(lock());
    int count = 0;
    for (StandInMachPort* port : desktop().taps) {
        count += port->retainCount > 0 && port->valid && port->enabled ? 1 : 0;
    }
    return count;
}

// Reaches the taps only: the press is not listed in postedEvents() and does not act on the
// browser.
void pressKey(CGKeyCode code) {
    std::lock_guard guard(lock());
    queueForTaps(kCGEventKeyDown, code);
    queueForTaps(kCGEventKeyUp, code);
}

void timeOutTaps() {
    std::lock_guard guard(lock());
    for (StandInMachPort* port : desktop().taps) {
        if (port->retainCount > 0 && port->valid && port->enabled) {
            // The notice is queued directly because queueForTaps() would skip the port, which is
            // now disabled and need not have this type in its mask. The tap stays silent until
            // CGEventTapEnable turns it on again.
            port->enabled = false;
            queueOnLoopOf(port, {port, kCGEventTapDisabledByTimeout, 0});
        }
    }
}

} // namespace karvo::standin

// The keyboard-event calls.

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID state) {
    std::lock_guard guard(lock());
    if (desktop().failSources) {
        return nullptr;
    }
    auto* source = create<StandInEventSource>("CGEventSource");
    source->state = state;
    return source;
}

CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode key, bool keyDown) {
    std::lock_guard guard(lock());
    // Making a keyboard event reads the keyboard layout once per process, which the platform
    // asserts on the main thread.
    if (std::this_thread::get_id() == mainThread) {
        desktop().keyboardEventMadeOnMainThread = true;
    } else if (!desktop().keyboardEventMadeOnMainThread) {
        problem("CGEventCreateKeyboardEvent: the first keyboard event was made off the main thread");
    }
    // After failKeyboardEvents(2, 1) the first call takes failEventsAfter from 1 to 0 and
    // succeeds, the second and third return nullptr, and the fourth succeeds again.
    if (desktop().failEventsAfter > 0) {
        --desktop().failEventsAfter;
    } else if (desktop().failEvents > 0) {
        --desktop().failEvents;
        return nullptr;
    }
    // A null source is allowed, but one that is no longer live makes the creation fail.
    if (source != nullptr && live(source, "CGEventCreateKeyboardEvent source") == nullptr) {
        return nullptr;
    }
    auto* event = create<StandInEvent>("CGEvent key " + std::to_string(key) + (keyDown ? " down" : " up"));
    // The event keeps its own reference, so the caller may release the source before posting.
    if (source != nullptr) {
        retain(source, "CGEventCreateKeyboardEvent");
    }
    event->source = source;
    event->code = key;
    event->keyDown = keyDown;
    return event;
}

void CGEventSetType(CGEventRef ref, CGEventType type) {
    std::lock_guard guard(lock());
    if (auto* event = liveAs<StandInEvent>(ref, "CGEventSetType")) {
        // Turning a key event into flagsChanged leaves keyDown as it was given at creation; that
        // is how the log knows whether the modifier went down or up.
        event->flagsChanged = type == kCGEventFlagsChanged;
        if (type == kCGEventKeyDown || type == kCGEventKeyUp) {
            event->keyDown = type == kCGEventKeyDown;
        }
    }
}

void CGEventSetFlags(CGEventRef ref, CGEventFlags flags) {
    std::lock_guard guard(lock());
    if (auto* event = liveAs<StandInEvent>(ref, "CGEventSetFlags")) {
        event->flags = flags;
    }
}

std::int64_t CGEventGetIntegerValueField(CGEventRef ref, CGEventField field) {
    std::lock_guard guard(lock());
    auto* event = liveAs<StandInEvent>(ref, "CGEventGetIntegerValueField");
    // Other fields and dead events also give 0, which is a real key code too ("a" in the U.S.
    // layout).
    return event != nullptr && field == kCGKeyboardEventKeycode ? event->code : 0;
}

void CGEventPost(CGEventTapLocation tap, CGEventRef ref) {
    std::lock_guard guard(lock());
    auto& d = desktop();
    auto* event = liveAs<StandInEvent>(ref, "CGEventPost");
    if (event == nullptr) {
        return;
    }
    // Without post access the system drops synthetic events without a word.
    if (!postAccessGranted(d.trusted)) {
        ++d.dropped;
        return;
    }
    // An event without a source counts as combined session state, so held modifiers join it. If
    // the user holds Shift and Command is posted, it arrives as Command and Shift; from a private
    // source it arrives as Command alone.
    CGEventSourceStateID state = kCGEventSourceStateCombinedSessionState;
    if (event->source != nullptr) {
        if (auto* source = liveAs<StandInEventSource>(event->source, "CGEventPost source")) {
            state = source->state;
        }
    }
    // Only a private source's state table leaves out the keys the user holds.
    const CGEventFlags arrived = event->flags | (state == kCGEventSourceStatePrivate ? 0 : d.held);
    // Modifier events stop here: they update commandDown and the log, but reach neither taps nor
    // applyKey().
    if (event->flagsChanged) {
        d.events.push_back({event->code, event->keyDown, event->flags, tap, state, arrived, {}, true});
        // The Command keys (left 55, right 54): the application's idea of whether it is held.
        if (event->code == 55 || event->code == 54) {
            // Taken from the arrived flags, so a posted release does not clear it while the user
            // holds Command and the source is not private.
            d.commandDown = (arrived & kCGEventFlagMaskCommand) != 0;
        }
        return;
    }
    d.events.push_back({event->code, event->keyDown, event->flags, tap, state, arrived,
                        utf8(shortcutCharacter(event->code, arrived))});
    // Events posted at another location are logged and go no further.
    if (tap == kCGHIDEventTap || tap == kCGSessionEventTap) {
        queueForTaps(event->keyDown ? kCGEventKeyDown : kCGEventKeyUp, event->code);
        applyKey(event->code, event->keyDown, arrived);
    }
}

CFMachPortRef CGEventTapCreate(CGEventTapLocation location, CGEventTapPlacement placement,
                               CGEventTapOptions options, CGEventMask eventsOfInterest,
                               CGEventTapCallBack callback, void* userInfo) {
    std::lock_guard guard(lock());
    auto& d = desktop();
    // Logged before the checks, so refused attempts are listed too.
    d.tapsCreated.push_back({location, placement, options, eventsOfInterest});
    // A listen-only tap on keys needs Input Monitoring; a tap that may change events needs the
    // permission to post them. The HID location is root's.
    const CGEventMask keys = CGEventMaskBit(kCGEventKeyDown) | CGEventMaskBit(kCGEventKeyUp);
    // The mask matters only for listen-only taps: one that asks for neither key-down nor key-up
    // passes without Input Monitoring, while any other option needs post access whatever its mask.
    const bool allowed = options == kCGEventTapOptionListenOnly
                             ? (eventsOfInterest & keys) == 0 || listenAccessGranted()
                             : postAccessGranted(d.trusted);
    if (!allowed || eventTapsFail() || callback == nullptr || location == kCGHIDEventTap) {
        return nullptr;
    }
    auto* port = create<StandInMachPort>("event tap");
    port->callback = callback;
    port->userInfo = userInfo;
    port->mask = eventsOfInterest;
    port->location = location;
    port->options = options;
    port->enabled = true;
    d.taps.push_back(port);
    return port;
}

void CGEventTapEnable(CFMachPortRef ref, bool enable) {
    std::lock_guard guard(lock());
    if (auto* port = liveAs<StandInMachPort>(ref, "CGEventTapEnable"); port != nullptr && port->valid) {
        port->enabled = enable;
    }
}

CFRunLoopRunResult CFRunLoopRunInMode(CFStringRef mode, CFTimeInterval seconds,
                                      Boolean returnAfterSourceHandled) {
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    std::unique_lock held(lock());
    if (live(mode, "CFRunLoopRunInMode mode") == nullptr) {
        return kCFRunLoopRunFinished;
    }
    // A negative duration is treated as zero.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds < 0 ? 0 : seconds));
    loop->running = true;
    auto result = kCFRunLoopRunTimedOut;
    while (true) {
        // A stop request wins over queued events, which stay in pending for a later run.
        if (loop->stopRequested) {
            result = kCFRunLoopRunStopped;
            break;
        }
        if (loop->sources.empty()) {
            result = kCFRunLoopRunFinished;
            break;
        }
        if (!loop->pending.empty()) {
            // Copied and erased before the callback, because the queue can change while the lock
            // is released.
            const auto pending = loop->pending.front();
            loop->pending.erase(loop->pending.begin());
            auto* port = pending.port;
            // Only life and validity are tested, not enabled: the notice that a tap was disabled
            // has to get through to that disabled tap.
            if (port->retainCount <= 0 || !port->valid) {
                continue;
            }
            CGEventRef event = nullptr;
            if (pending.type == kCGEventKeyDown || pending.type == kCGEventKeyUp) {
                event = create<StandInEvent>("tapped key " + std::to_string(pending.code));
                event->code = pending.code;
                event->keyDown = pending.type == kCGEventKeyDown;
            } else {
                event = create<StandInEvent>("tap notice");
            }
            // Read while the lock is held, since the port may be released or changed once it is
            // let go.
            const auto callback = port->callback;
            void* userInfo = port->userInfo;
            // The callback runs without the stand-in's lock, as the platform calls it.
            held.unlock();
            callback(nullptr, pending.type, event, userInfo);
            held.lock();
            // The loop owns the event, so a callback that wants to keep it has to retain it.
            release(event, "tap event after its callback");
            if (returnAfterSourceHandled) {
                result = kCFRunLoopRunHandledSource;
                break;
            }
            continue;
        }
        // Sleeping gives up the lock so that other threads can queue events. A wake, even a
        // spurious one, goes back to the top and tests everything again. With zero seconds, what
        // is already queued is delivered first and then this wait times out at once.
        if (runLoopWake().wait_until(held, deadline) == std::cv_status::timeout) {
            result = kCFRunLoopRunTimedOut;
            break;
        }
    }
    loop->running = false;
    // Cleared however the run ended, so a request does not carry over into the next run.
    loop->stopRequested = false;
    return result;
}
