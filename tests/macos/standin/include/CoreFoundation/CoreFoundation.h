/*
 * Declares, with C linkage, the types, constants and functions through which callers reach the
 * model. Object types are pointers to structs left incomplete here, so callers can pass references
 * around but not look inside them. All of them convert to CFTypeRef, which lets one retain and
 * release pair serve every type; going back takes a cast, and CFGetTypeID compared with a type's
 * own ID shows whether that cast is right.
 */
#pragma once

// Our stand-in for the part of CoreFoundation that the macOS backend calls, written from the
// public reference documentation. Only the names the backend uses are declared; their
// behaviour is the in-memory model in tests/macos/standin.

#include <cstdint>

extern "C" {

typedef unsigned char Boolean;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef double CFTimeInterval;
typedef std::uint32_t CFStringEncoding;
typedef CFIndex CFNumberType;
typedef std::int32_t CFRunLoopRunResult;
typedef std::uint8_t UInt8;

typedef const void* CFTypeRef;
typedef const struct StandInAllocator* CFAllocatorRef;
typedef const struct StandInString* CFStringRef;
typedef const struct StandInArray* CFArrayRef;
typedef const struct StandInNumber* CFNumberRef;
typedef const struct StandInBoolean* CFBooleanRef;
typedef const struct StandInDictionary* CFDictionaryRef;
typedef const struct StandInData* CFDataRef;
typedef struct StandInMachPort* CFMachPortRef;
typedef struct StandInRunLoop* CFRunLoopRef;
typedef struct StandInRunLoopSource* CFRunLoopSourceRef;

typedef struct {
    CFIndex location;
    CFIndex length;
} CFRange;

// Left incomplete, so callers can only pass the addresses of the constants declared below, not
// build callbacks of their own.
typedef struct StandInDictionaryKeyCallBacks CFDictionaryKeyCallBacks;
typedef struct StandInDictionaryValueCallBacks CFDictionaryValueCallBacks;

// Unnamed enums with a fixed underlying type: the constants convert to the integer typedefs
// without a cast.
enum : CFStringEncoding { kCFStringEncodingUTF8 = 0x08000100 };
enum : CFNumberType { kCFNumberSInt64Type = 4 };
enum : CFIndex { kCFNotFound = -1 };
enum : CFRunLoopRunResult {
    kCFRunLoopRunFinished = 1,
    kCFRunLoopRunStopped = 2,
    kCFRunLoopRunTimedOut = 3,
    kCFRunLoopRunHandledSource = 4,
};

extern const CFAllocatorRef kCFAllocatorDefault;
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;
extern const CFStringRef kCFRunLoopDefaultMode;
extern const CFStringRef kCFRunLoopCommonModes;

CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);
Boolean CFEqual(CFTypeRef first, CFTypeRef second);

CFTypeID CFStringGetTypeID(void);
CFIndex CFStringGetLength(CFStringRef string);
// Leaves out the terminating null. Three UTF-16 units can take 9 bytes in UTF-8, so
// CFStringGetCString needs a buffer of 10.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);

CFTypeID CFArrayGetTypeID(void);
CFIndex CFArrayGetCount(CFArrayRef array);
// The array keeps ownership: retain the value if it must outlive the array.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);

CFTypeID CFNumberGetTypeID(void);
// value must point to storage of the size that type names, 64 bits for kCFNumberSInt64Type.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);

CFTypeID CFBooleanGetTypeID(void);
Boolean CFBooleanGetValue(CFBooleanRef boolean);

CFTypeID CFDataGetTypeID(void);
// Points into the data object's own bytes, so it is valid only while that object lives.
const UInt8* CFDataGetBytePtr(CFDataRef data);
CFIndex CFDataGetLength(CFDataRef data);

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
                                   CFIndex count, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks);

// Run loops and the Mach ports that event taps are.
CFRunLoopRef CFRunLoopGetCurrent(void);
void CFRunLoopAddSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFStringRef mode);
void CFRunLoopRemoveSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFStringRef mode);
CFRunLoopRunResult CFRunLoopRunInMode(CFStringRef mode, CFTimeInterval seconds,
                                      Boolean returnAfterSourceHandled);
void CFRunLoopStop(CFRunLoopRef loop);
// The caller owns the source and releases it, apart from adding it to a loop or removing it.
CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef allocator, CFMachPortRef port, CFIndex order);
void CFMachPortInvalidate(CFMachPortRef port);

// A constant string: never freed, retain and release do nothing (as for the platform's
// compile-time strings).
CFStringRef StandInConstantString(const char* utf8);
}

// The empty literals on both sides join with text only if it is a literal itself, so passing a
// variable does not compile.
#define CFSTR(text) StandInConstantString("" text "")
