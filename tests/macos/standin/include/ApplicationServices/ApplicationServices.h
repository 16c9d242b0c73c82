#pragma once

// Our stand-in for the accessibility and keyboard-event part of ApplicationServices that the
// macOS backend calls, written from the public reference documentation. Only the names the
// backend uses are declared.

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>
#include <sys/types.h>

extern "C" {

// Accessibility
typedef const struct StandInAXElement* AXUIElementRef;
typedef std::int32_t AXError;
enum : AXError {
    kAXErrorSuccess = 0,
    kAXErrorFailure = -25200,
    kAXErrorCannotComplete = -25204,
    kAXErrorAttributeUnsupported = -25205,
    kAXErrorAPIDisabled = -25211,
    kAXErrorNoValue = -25212,
};

extern const CFStringRef kAXTrustedCheckOptionPrompt;

Boolean AXIsProcessTrustedWithOptions(CFDictionaryRef options);
CFTypeID AXUIElementGetTypeID(void);
AXUIElementRef AXUIElementCreateApplication(pid_t pid);
AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute, CFTypeRef* value);
AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute, CFTypeRef value);

// Keyboard events
typedef struct StandInEventSource* CGEventSourceRef;
typedef struct StandInEvent* CGEventRef;
typedef std::uint16_t CGKeyCode;
typedef std::uint64_t CGEventFlags;
typedef std::int32_t CGEventSourceStateID;
typedef std::uint32_t CGEventTapLocation;

enum : CGEventSourceStateID { kCGEventSourceStateCombinedSessionState = 0 };
enum : CGEventTapLocation { kCGHIDEventTap = 0 };
enum : CGEventFlags { kCGEventFlagMaskCommand = 0x100000 };

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID state);
CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode key, bool keyDown);
void CGEventSetFlags(CGEventRef event, CGEventFlags flags);
void CGEventPost(CGEventTapLocation tap, CGEventRef event);
}
