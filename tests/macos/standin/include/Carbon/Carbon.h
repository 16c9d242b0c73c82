#pragma once

// Our stand-in for the keyboard-layout part of Carbon (Text Input Sources and Unicode key
// translation) that the macOS backend calls, written from the public reference documentation.

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>

extern "C" {

typedef std::int32_t OSStatus;
typedef std::uint32_t OptionBits;
typedef std::uint16_t UniChar;
typedef unsigned long UniCharCount;
typedef struct StandInInputSource* TISInputSourceRef;
typedef struct StandInKeyboardLayout UCKeyboardLayout;

enum : OSStatus { noErr = 0, paramErr = -50 };
enum : std::uint16_t {
    kUCKeyActionDown = 0,
    kUCKeyActionUp = 1,
    kUCKeyActionAutoKey = 2,
    kUCKeyActionDisplay = 3
};
enum : OptionBits { kUCKeyTranslateNoDeadKeysMask = 1 };
// Modifier bits as the EventRecord has them; UCKeyTranslate takes them shifted right by 8.
enum : std::uint32_t { cmdKey = 1 << 8, shiftKey = 1 << 9, optionKey = 1 << 11, controlKey = 1 << 12 };

extern const CFStringRef kTISPropertyUnicodeKeyLayoutData;

// Both return a reference the caller releases. Main thread only.
TISInputSourceRef TISCopyCurrentKeyboardLayoutInputSource(void);
TISInputSourceRef TISCopyCurrentASCIICapableKeyboardLayoutInputSource(void);
// The source keeps the property: the caller does not release it (the Get rule).
void* TISGetInputSourceProperty(TISInputSourceRef source, CFStringRef propertyKey);

UInt8 LMGetKbdType(void);

// Whether any process has secure keyboard entry on (a password field, a terminal's option):
// no event tap receives key events meanwhile.
Boolean IsSecureEventInputEnabled(void);

OSStatus UCKeyTranslate(const UCKeyboardLayout* keyLayoutPtr, std::uint16_t virtualKeyCode,
                        std::uint16_t keyAction, std::uint32_t modifierKeyState, std::uint32_t keyboardType,
                        OptionBits keyTranslateOptions, std::uint32_t* deadKeyState,
                        UniCharCount maxStringLength, UniCharCount* actualStringLength,
                        UniChar unicodeString[]);
}
