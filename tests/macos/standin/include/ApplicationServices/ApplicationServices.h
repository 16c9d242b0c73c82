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
    kAXErrorIllegalArgument = -25201,
    kAXErrorInvalidUIElement = -25202,
    kAXErrorCannotComplete = -25204,
    kAXErrorAttributeUnsupported = -25205,
    kAXErrorAPIDisabled = -25211,
    kAXErrorNoValue = -25212,
};

extern const CFStringRef kAXTrustedCheckOptionPrompt;

// Structures wrapped as CF objects ("AXSelectedTextRange" is a CFRange in one). The caller
// owns what AXValueCreate gives; AXValueGetValue copies out only when the type matches.
typedef const struct StandInAXValue* AXValueRef;
typedef std::uint32_t AXValueType;
enum : AXValueType {
    kAXValueTypeIllegal = 0,
    kAXValueTypeCGPoint = 1,
    kAXValueTypeCGSize = 2,
    kAXValueTypeCGRect = 3,
    kAXValueTypeCFRange = 4,
    kAXValueTypeAXError = 5,
};
CFTypeID AXValueGetTypeID(void);
AXValueRef AXValueCreate(AXValueType type, const void* valuePtr);
AXValueType AXValueGetType(AXValueRef value);
Boolean AXValueGetValue(AXValueRef value, AXValueType type, void* valuePtr);

Boolean AXIsProcessTrustedWithOptions(CFDictionaryRef options);
CFTypeID AXUIElementGetTypeID(void);
AXUIElementRef AXUIElementCreateSystemWide(void);
AXUIElementRef AXUIElementCreateApplication(pid_t pid);
AXError AXUIElementGetPid(AXUIElementRef element, pid_t* pid);
AXError AXUIElementSetMessagingTimeout(AXUIElementRef element, float timeoutInSeconds);
AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute, CFTypeRef* value);
AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute, CFTypeRef value);

// Keyboard events
typedef struct StandInEventSource* CGEventSourceRef;
typedef struct StandInEvent* CGEventRef;
typedef std::uint16_t CGKeyCode;
typedef std::uint64_t CGEventFlags;
typedef std::int32_t CGEventSourceStateID;
typedef std::uint32_t CGEventTapLocation;
typedef std::uint32_t CGEventTapPlacement;
typedef std::uint32_t CGEventTapOptions;
typedef std::uint32_t CGEventType;
typedef std::uint32_t CGEventField;
typedef std::uint64_t CGEventMask;
typedef struct StandInTapProxy* CGEventTapProxy;
typedef CGEventRef (*CGEventTapCallBack)(CGEventTapProxy proxy, CGEventType type, CGEventRef event,
                                         void* userInfo);

enum : CGEventSourceStateID {
    kCGEventSourceStatePrivate = -1,
    kCGEventSourceStateCombinedSessionState = 0,
    kCGEventSourceStateHIDSystemState = 1,
};
enum : CGEventTapLocation { kCGHIDEventTap = 0, kCGSessionEventTap = 1, kCGAnnotatedSessionEventTap = 2 };
enum : CGEventTapPlacement { kCGHeadInsertEventTap = 0, kCGTailAppendEventTap = 1 };
enum : CGEventTapOptions { kCGEventTapOptionDefault = 0, kCGEventTapOptionListenOnly = 1 };
enum : CGEventType {
    kCGEventKeyDown = 10,
    kCGEventKeyUp = 11,
    kCGEventFlagsChanged = 12,
    kCGEventTapDisabledByTimeout = 0xFFFFFFFE,
    kCGEventTapDisabledByUserInput = 0xFFFFFFFF,
};
enum : CGEventField { kCGKeyboardEventKeycode = 9 };
enum : CGEventFlags {
    kCGEventFlagMaskShift = 0x20000,
    kCGEventFlagMaskControl = 0x40000,
    kCGEventFlagMaskAlternate = 0x80000,
    kCGEventFlagMaskCommand = 0x100000,
};

#define CGEventMaskBit(eventType) ((CGEventMask)1 << (eventType))

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID state);
// A keyboard event of a modifier key is made as a key event and given this type.
void CGEventSetType(CGEventRef event, CGEventType type);
CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode key, bool keyDown);
void CGEventSetFlags(CGEventRef event, CGEventFlags flags);
std::int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field);
void CGEventPost(CGEventTapLocation tap, CGEventRef event);

CFMachPortRef CGEventTapCreate(CGEventTapLocation tap, CGEventTapPlacement place, CGEventTapOptions options,
                               CGEventMask eventsOfInterest, CGEventTapCallBack callback, void* userInfo);
void CGEventTapEnable(CFMachPortRef tap, bool enable);

// The privacy permissions behind event taps and posted events (macOS 10.15 and later): the
// preflight calls only answer; the request calls ask the user once, then only answer.
bool CGPreflightListenEventAccess(void);
bool CGRequestListenEventAccess(void);
bool CGPreflightPostEventAccess(void);
bool CGRequestPostEventAccess(void);
}
