#pragma once

// Our stand-in for the part of CoreFoundation that the macOS backend calls, written from the
// public reference documentation. Only the names the backend uses are declared; their
// behaviour is the in-memory model in tests/macos/standin.

#include <cstdint>

extern "C" {

typedef unsigned char Boolean;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef std::uint32_t CFStringEncoding;
typedef CFIndex CFNumberType;

typedef const void* CFTypeRef;
typedef const struct StandInAllocator* CFAllocatorRef;
typedef const struct StandInString* CFStringRef;
typedef const struct StandInArray* CFArrayRef;
typedef const struct StandInNumber* CFNumberRef;
typedef const struct StandInBoolean* CFBooleanRef;
typedef const struct StandInDictionary* CFDictionaryRef;

typedef struct StandInDictionaryKeyCallBacks CFDictionaryKeyCallBacks;
typedef struct StandInDictionaryValueCallBacks CFDictionaryValueCallBacks;

enum : CFStringEncoding { kCFStringEncodingUTF8 = 0x08000100 };
enum : CFNumberType { kCFNumberSInt64Type = 4 };
enum : CFIndex { kCFNotFound = -1 };

extern const CFAllocatorRef kCFAllocatorDefault;
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);

CFTypeID CFStringGetTypeID(void);
CFIndex CFStringGetLength(CFStringRef string);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);

CFTypeID CFArrayGetTypeID(void);
CFIndex CFArrayGetCount(CFArrayRef array);
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);

CFTypeID CFNumberGetTypeID(void);
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
                                   CFIndex count, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks);

// A constant string: never freed, retain and release do nothing (as for the platform's
// compile-time strings).
CFStringRef StandInConstantString(const char* utf8);
}

#define CFSTR(text) StandInConstantString("" text "")
