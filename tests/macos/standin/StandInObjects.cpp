/*
 * Keeps a counted C++ object behind CoreFoundation-style references, so that a missing, surplus or
 * late release ends up as text in a report instead of undefined behaviour. Objects live in two
 * tables: the registry, which finishObjects empties, and the constants, which are immortal and
 * include the run loops. Calls resolve a reference through live() or liveAs() under the recursive
 * lock(), and a bad one is recorded as a problem. Objects start with one reference, retain() and
 * release() move the count, and a container gives up what it holds when its own count reaches
 * zero.
 */
#include "StandInObjects.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <thread>
#include <unordered_map>
#include <utility>

using namespace karvo::standin::detail;

namespace {

// What belongs to one test. Memory is owned by the unique_ptr, not by retainCount, so an object
// whose count is zero stays here until finishObjects clears the table.
struct Registry {
    std::unordered_map<const void*, std::unique_ptr<StandInObject>> objects;
    // Each entry stands for one reference that finishObjects will release, so a reference listed
    // twice is released twice.
    std::vector<CFTypeRef> worldHeld;
    std::vector<std::string> problems;
};

// A function-local static is built on first use, so it is ready however early a caller comes.
Registry& registry() {
    static Registry instance;
    return instance;
}

// Constants live for the whole process, like the platform's own.
struct Constants {
    std::unordered_map<const void*, std::unique_ptr<StandInObject>> objects;
    // Finds a constant string by its text. The pointers do not own; the strings themselves are in
    // objects above.
    std::map<std::string, StandInString*, std::less<>> strings;
};

// Must be a function-local static: the kCF constants further down register themselves during
// static initialisation, before main and possibly before other globals exist.
Constants& constants() {
    static Constants instance;
    return instance;
}

// Files an object among the constants. It takes no lock itself: its callers either run during
// static initialisation or hold lock() already.
template <typename T>
T* makeConstant(std::string label) {
    auto object = std::make_unique<T>();
    object->label = std::move(label);
    // An immortal object is skipped by retain and release, so its count stays at 1 and it can
    // never show up as a leak.
    object->immortal = true;
    T* raw = object.get();
    constants().objects.emplace(dynamic_cast<const void*>(raw), std::move(object));
    return raw;
}

StandInBoolean* makeBoolean(bool value) {
    auto* b = makeConstant<StandInBoolean>(value ? "kCFBooleanTrue" : "kCFBooleanFalse");
    b->value = value;
    return b;
}

// Counts the UTF-16 units of valid UTF-8 without decoding it. Continuation bytes (10xxxxxx) are
// skipped and each lead byte adds one unit, or two from 0xF0 up, where the character needs a
// surrogate pair. "é" (C3 A9) gives 1, and a four-byte emoji (F0 9F 98 80) gives 2.
std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (const unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) {
            units += c >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

// Gives back the references an object held, called by release at the moment the count reaches
// zero. The fields are left as they are, so a dead array still lists its items. Must stay in step
// with countHeld: a kind that holds references has to appear in both, except the run loop, which
// is immortal and so never gets here.
void releaseContents(StandInObject* object) {
    if (auto* array = dynamic_cast<StandInArray*>(object)) {
        for (CFTypeRef item : array->items) {
            release(item, "array item");
        }
    } else if (auto* dictionary = dynamic_cast<StandInDictionary*>(object)) {
        // Entries that were never retained must not be released, or the counts of somebody else's
        // references would drop.
        if (dictionary->retainsEntries) {
            for (auto& [key, value] : dictionary->entries) {
                release(key, "dictionary key");
                release(value, "dictionary value");
            }
        }
    } else if (auto* event = dynamic_cast<StandInEvent*>(object)) {
        if (event->source != nullptr) {
            release(event->source, "event source of an event");
        }
    } else if (auto* source = dynamic_cast<StandInInputSource*>(object)) {
        if (source->layoutData != nullptr) {
            release(source->layoutData, "layout data of an input source");
        }
    } else if (auto* loopSource = dynamic_cast<StandInRunLoopSource*>(object)) {
        release(loopSource->port, "port of a run loop source");
    }
}

// What one object holds of others, for the balance check.
void countHeld(StandInObject* object, std::unordered_map<const void*, long>& expected) {
    if (auto* array = dynamic_cast<StandInArray*>(object)) {
        for (CFTypeRef item : array->items) {
            ++expected[item];
        }
    } else if (auto* dictionary = dynamic_cast<StandInDictionary*>(object);
               dictionary != nullptr && dictionary->retainsEntries) {
        for (auto& [key, value] : dictionary->entries) {
            ++expected[key];
            ++expected[value];
        }
    } else if (auto* event = dynamic_cast<StandInEvent*>(object); event != nullptr && event->source) {
        ++expected[event->source];
    } else if (auto* source = dynamic_cast<StandInInputSource*>(object);
               source != nullptr && source->layoutData != nullptr) {
        ++expected[source->layoutData];
    } else if (auto* loopSource = dynamic_cast<StandInRunLoopSource*>(object)) {
        ++expected[loopSource->port];
    } else if (auto* loop = dynamic_cast<StandInRunLoop*>(object)) {
        for (CFRunLoopSourceRef item : loop->sources) {
            ++expected[item];
        }
    }
}

} // namespace

struct StandInDictionaryKeyCallBacks {
    bool retains;
};
struct StandInDictionaryValueCallBacks {
    bool retains;
};

namespace karvo::standin::detail {

std::recursive_mutex& lock() {
    static std::recursive_mutex mutex;
    return mutex;
}

// Takes ownership and files the object under the address of the complete object, the same form
// that toRef gives. The object arrives with retainCount 1, which becomes the caller's reference.
StandInObject* registerObject(std::unique_ptr<StandInObject> object) {
    std::lock_guard guard(lock());
    StandInObject* raw = object.get();
    registry().objects.emplace(dynamic_cast<const void*>(raw), std::move(object));
    return raw;
}

CFTypeRef toRef(StandInObject* object) {
    return object == nullptr ? nullptr : dynamic_cast<const void*>(object);
}

// Only records the text; the call that reported goes on and returns. The texts gather until
// finishObjects hands them out.
void problem(std::string text) {
    std::lock_guard guard(lock());
    registry().problems.push_back(std::move(text));
}

// The gate that references pass before they are used. The address is only looked up, not followed,
// until it is found in a table, so even a stray pointer yields a report.
StandInObject* live(CFTypeRef ref, const char* call) {
    std::lock_guard guard(lock());
    if (ref == nullptr) {
        problem(std::string(call) + ": NULL reference");
        return nullptr;
    }
    // Constants come first and skip the count check, since their count never changes.
    if (auto it = constants().objects.find(ref); it != constants().objects.end()) {
        return it->second.get();
    }
    auto it = registry().objects.find(ref);
    if (it == registry().objects.end()) {
        problem(std::string(call) + ": unknown reference");
        return nullptr;
    }
    // A count of zero marks an object that has been released for the last time but is still in the
    // table. This is what tells a late use from an unknown reference.
    if (it->second->retainCount <= 0) {
        problem(std::string(call) + ": " + it->second->label + " used after its last release");
        return nullptr;
    }
    return it->second.get();
}

void retain(CFTypeRef ref, const char* call) {
    std::lock_guard guard(lock());
    // An object at zero cannot be brought back: live() returns null for it, so the count stays at
    // zero and the attempt is reported.
    if (auto* object = live(ref, call); object != nullptr && !object->immortal) {
        ++object->retainCount;
    }
}

void release(CFTypeRef ref, const char* call) {
    std::lock_guard guard(lock());
    auto* object = live(ref, call);
    if (object == nullptr || object->immortal) {
        return;
    }
    // Kept in the registry at zero, so that a later use or release is caught, not undefined.
    if (--object->retainCount == 0) {
        releaseContents(object);
    }
}

// Adds no count: it takes over the reference the caller already has, for instance the one from
// create(). Releasing that reference as well would make the teardown release report a use after
// the last release.
void holdForWorld(CFTypeRef ref) {
    std::lock_guard guard(lock());
    registry().worldHeld.push_back(ref);
}

// Looks the tables up directly instead of through live(), so that naming a dead or unknown
// reference in a report does not record a further problem. Strings show their text in quotes,
// other objects their label.
std::string describe(CFTypeRef ref) {
    std::lock_guard guard(lock());
    if (ref == nullptr) {
        return "NULL";
    }
    StandInObject* object = nullptr;
    if (auto it = constants().objects.find(ref); it != constants().objects.end()) {
        object = it->second.get();
    } else if (auto it2 = registry().objects.find(ref); it2 != registry().objects.end()) {
        object = it2->second.get();
    }
    if (object == nullptr) {
        return "unknown";
    }
    if (auto* string = dynamic_cast<StandInString*>(object)) {
        return "\"" + string->utf8 + "\"";
    }
    return object->label;
}

// Accepts well-formed UTF-8 only; empty text is valid. The lead byte gives the number of
// continuation bytes and the first payload bits, and each continuation byte adds six more: E2 82
// AC starts as 0x2, becomes 0x82, then 0x20AC.
bool isValidUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte is at i + extra and must lie inside the text. A lone C3 at
        // the end has i + 1 equal to the size and is refused here, before the loop could read past
        // the end.
        if (i + extra >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point that needs each length, indexed by extra. It refuses overlong
        // forms: C0 80 decodes to 0, below 0x80. The other tests refuse ED A0 80, the surrogate
        // 0xD800, and F4 90 80 80, which is 0x110000.
        static constexpr std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Works out how many references each object ought to have, from the world's list and from what
// live objects and constants hold, and compares that with the real counts. If the world holds an
// array of one string and other code has retained that string once more, the string has 2 against
// an expected 1, and the answer is false.
bool onlyWorldHolds() {
    std::lock_guard guard(lock());
    std::unordered_map<const void*, long> expected;
    for (CFTypeRef ref : registry().worldHeld) {
        ++expected[ref];
    }
    for (auto& [address, object] : registry().objects) {
        // An object at zero still lists what it held but has already released it, so counting it
        // would expect references that are gone.
        if (object->retainCount > 0) {
            countHeld(object.get(), expected);
        }
    }
    for (auto& [address, object] : constants().objects) {
        countHeld(object.get(), expected);
    }
    for (auto& [address, object] : registry().objects) {
        const auto it = expected.find(address);
        // An object nobody is expected to hold must be at zero. Too few references fail as well as
        // too many.
        if (object->retainCount != (it == expected.end() ? 0 : it->second)) {
            return false;
        }
    }
    return true;
}

// Ends a test in a fixed order: release what the world holds, empty the run loops, then look for
// counts still above zero. Searching for leaks any earlier would report the world's own
// references.
std::vector<std::string> finishObjects() {
    std::lock_guard guard(lock());
    auto& reg = registry();
    for (CFTypeRef ref : std::exchange(reg.worldHeld, {})) {
        release(ref, "world teardown");
    }
    // A run loop source still added when the world ends was never taken down.
    for (auto& [address, object] : constants().objects) {
        if (auto* loop = dynamic_cast<StandInRunLoop*>(object.get())) {
            // The list is swapped out before its sources are released, so the loop no longer
            // refers to any of them while their counts drop.
            for (CFRunLoopSourceRef source : std::exchange(loop->sources, {})) {
                reg.problems.push_back("run loop source still added at the end: " + describe(source));
                release(source, "world teardown of a run loop");
            }
            // Run loops outlive the test. A leftover stop request or event would carry over into
            // the next one, and a pending event names a port that is about to be destroyed.
            loop->stopRequested = false;
            loop->pending.clear();
        }
    }
    std::vector<std::string> found = std::exchange(reg.problems, {});
    for (auto& [address, object] : reg.objects) {
        // A leaked container still holds its contents, so one missing release of an array is
        // reported for the array and for its items.
        if (object->retainCount > 0) {
            found.push_back("leaked: " + object->label + " (" + std::to_string(object->retainCount) +
                            " reference(s) never released)");
        }
    }
    // Releases during teardown may have reported too.
    for (auto& text : std::exchange(reg.problems, {})) {
        found.push_back(std::move(text));
    }
    // Only now are the objects destroyed. Until here a dead object kept its address occupied, so
    // no new object could be mistaken for it.
    reg.objects.clear();
    return found;
}

} // namespace karvo::standin::detail

// The CoreFoundation calls.

const CFAllocatorRef kCFAllocatorDefault = makeConstant<StandInAllocator>("kCFAllocatorDefault");
const CFBooleanRef kCFBooleanTrue = makeBoolean(true);
const CFBooleanRef kCFBooleanFalse = makeBoolean(false);
// CFDictionaryCreate recognises these two by address, not by content, so a copy of either does not
// count as the original.
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks{true};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks{true};

namespace {
// The values must differ from one another and from 0, which CFGetTypeID returns when it finds no
// object.
enum : CFTypeID {
    stringTypeID = 7,
    booleanTypeID = 21,
    numberTypeID = 22,
    arrayTypeID = 19,
    dictionaryTypeID = 18,
    allocatorTypeID = 2,
    eventSourceTypeID = 300,
    eventTypeID = 301,
    axElementTypeID = 400,
    axValueTypeID = 401,
    dataTypeID = 20,
    machPortTypeID = 29,
    runLoopTypeID = 43,
    runLoopSourceTypeID = 44,
    inputSourceTypeID = 500,
};
} // namespace

CFTypeRef CFRetain(CFTypeRef object) {
    retain(object, "CFRetain");
    return object;
}

void CFRelease(CFTypeRef object) { release(object, "CFRelease"); }

// Tries one type after another. The object types are final and none derives from another, so the
// order of the tests does not matter. A bad reference makes every cast fail and ends in 0.
CFTypeID CFGetTypeID(CFTypeRef ref) {
    std::lock_guard guard(lock());
    StandInObject* object = live(ref, "CFGetTypeID");
    if (dynamic_cast<StandInString*>(object)) {
        return stringTypeID;
    }
    if (dynamic_cast<StandInBoolean*>(object)) {
        return booleanTypeID;
    }
    if (dynamic_cast<StandInNumber*>(object)) {
        return numberTypeID;
    }
    if (dynamic_cast<StandInArray*>(object)) {
        return arrayTypeID;
    }
    if (dynamic_cast<StandInDictionary*>(object)) {
        return dictionaryTypeID;
    }
    if (dynamic_cast<StandInAllocator*>(object)) {
        return allocatorTypeID;
    }
    if (dynamic_cast<StandInEventSource*>(object)) {
        return eventSourceTypeID;
    }
    if (dynamic_cast<StandInEvent*>(object)) {
        return eventTypeID;
    }
    if (dynamic_cast<StandInAXElement*>(object)) {
        return axElementTypeID;
    }
    if (dynamic_cast<StandInAXValue*>(object)) {
        return axValueTypeID;
    }
    if (dynamic_cast<StandInData*>(object)) {
        return dataTypeID;
    }
    if (dynamic_cast<StandInMachPort*>(object)) {
        return machPortTypeID;
    }
    if (dynamic_cast<StandInRunLoop*>(object)) {
        return runLoopTypeID;
    }
    if (dynamic_cast<StandInRunLoopSource*>(object)) {
        return runLoopSourceTypeID;
    }
    if (dynamic_cast<StandInInputSource*>(object)) {
        return inputSourceTypeID;
    }
    return 0;
}

// Both references are resolved before anything is compared, so two bad ones give two reports, and
// two NULLs are not equal. Elements, strings and numbers are compared by what they stand for;
// other kinds, such as arrays, are equal only when they are the same object.
Boolean CFEqual(CFTypeRef first, CFTypeRef second) {
    std::lock_guard guard(lock());
    StandInObject* a = live(first, "CFEqual");
    StandInObject* b = live(second, "CFEqual");
    if (a == nullptr || b == nullptr) {
        return false;
    }
    if (a == b) {
        return true;
    }
    // Two references to one accessibility element are equal, though not the same reference.
    auto* elementA = dynamic_cast<StandInAXElement*>(a);
    auto* elementB = dynamic_cast<StandInAXElement*>(b);
    if (elementA != nullptr && elementB != nullptr) {
        return elementA->model() == elementB->model();
    }
    auto* stringA = dynamic_cast<StandInString*>(a);
    auto* stringB = dynamic_cast<StandInString*>(b);
    if (stringA != nullptr && stringB != nullptr) {
        return stringA->utf8 == stringB->utf8;
    }
    auto* numberA = dynamic_cast<StandInNumber*>(a);
    auto* numberB = dynamic_cast<StandInNumber*>(b);
    if (numberA != nullptr && numberB != nullptr) {
        return numberA->isReal == numberB->isReal && numberA->integer == numberB->integer &&
               numberA->real == numberB->real;
    }
    return false;
}

CFTypeID CFBooleanGetTypeID(void) { return booleanTypeID; }

Boolean CFBooleanGetValue(CFBooleanRef ref) {
    std::lock_guard guard(lock());
    auto* boolean = liveAs<StandInBoolean>(ref, "CFBooleanGetValue");
    return boolean != nullptr && boolean->value;
}

CFTypeID CFDataGetTypeID(void) { return dataTypeID; }

// The pointer leads into the object's own storage and carries no reference. It is good only while
// the data object exists and its bytes are left alone.
const UInt8* CFDataGetBytePtr(CFDataRef ref) {
    std::lock_guard guard(lock());
    auto* data = liveAs<StandInData>(ref, "CFDataGetBytePtr");
    return data == nullptr ? nullptr : data->bytes.data();
}

CFIndex CFDataGetLength(CFDataRef ref) {
    std::lock_guard guard(lock());
    auto* data = liveAs<StandInData>(ref, "CFDataGetLength");
    return data == nullptr ? 0 : static_cast<CFIndex>(data->bytes.size());
}

CFTypeID CFStringGetTypeID(void) { return stringTypeID; }
CFTypeID CFArrayGetTypeID(void) { return arrayTypeID; }
CFTypeID CFNumberGetTypeID(void) { return numberTypeID; }
CFTypeID AXUIElementGetTypeID(void) { return axElementTypeID; }

CFTypeID AXValueGetTypeID(void) { return axValueTypeID; }

AXValueRef AXValueCreate(AXValueType type, const void* valuePtr) {
    std::lock_guard guard(lock());
    // Refusing other types here is what lets AXValueGetValue write a CFRange without further
    // checks.
    if (type != kAXValueTypeCFRange || valuePtr == nullptr) {
        problem("AXValueCreate: the stand-in wraps only a CFRange");
        return nullptr;
    }
    auto* value = create<StandInAXValue>("AXValue range");
    value->type = type;
    value->range = *static_cast<const CFRange*>(valuePtr);
    return value;
}

AXValueType AXValueGetType(AXValueRef ref) {
    std::lock_guard guard(lock());
    auto* value = liveAs<StandInAXValue>(ref, "AXValueGetType");
    return value != nullptr ? value->type : kAXValueTypeIllegal;
}

Boolean AXValueGetValue(AXValueRef ref, AXValueType type, void* valuePtr) {
    std::lock_guard guard(lock());
    auto* value = liveAs<StandInAXValue>(ref, "AXValueGetValue");
    // A matching type is the only sign that valuePtr points to a CFRange. On a mismatch nothing is
    // written.
    if (value == nullptr || valuePtr == nullptr || value->type != type) {
        return false;
    }
    *static_cast<CFRange*>(valuePtr) = value->range;
    return true;
}

CFIndex CFStringGetLength(CFStringRef ref) {
    std::lock_guard guard(lock());
    auto* string = liveAs<StandInString>(ref, "CFStringGetLength");
    return string == nullptr ? 0 : static_cast<CFIndex>(utf16Length(string->utf8));
}

// The result leaves out the terminating NUL, which CFStringGetCString does require room for: for a
// single "€" the bound is 3 and the buffer must hold 4.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    if (encoding != kCFStringEncodingUTF8) {
        problem("CFStringGetMaximumSizeForEncoding: encoding other than UTF-8");
        return kCFNotFound;
    }
    // Up to three bytes per UTF-16 unit (a surrogate pair takes four for two units).
    return length * 3;
}

Boolean CFStringGetCString(CFStringRef ref, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    std::lock_guard guard(lock());
    auto* string = liveAs<StandInString>(ref, "CFStringGetCString");
    if (string == nullptr || buffer == nullptr || encoding != kCFStringEncodingUTF8) {
        return false;
    }
    // The sign is tested first, as a negative size would turn into a huge one in the cast. "abc"
    // needs a size of 4; with 3 the call fails and leaves the buffer untouched, never a cut-off
    // string.
    if (bufferSize < 0 || static_cast<std::size_t>(bufferSize) < string->utf8.size() + 1) {
        return false;
    }
    std::copy(string->utf8.begin(), string->utf8.end(), buffer);
    buffer[string->utf8.size()] = '\0';
    return true;
}

CFIndex CFArrayGetCount(CFArrayRef ref) {
    std::lock_guard guard(lock());
    auto* array = liveAs<StandInArray>(ref, "CFArrayGetCount");
    return array == nullptr ? 0 : static_cast<CFIndex>(array->items.size());
}

// The reference is borrowed: no count is added, so it lasts only as long as the array or someone
// else holds the item. A caller that keeps it longer must retain it.
const void* CFArrayGetValueAtIndex(CFArrayRef ref, CFIndex index) {
    std::lock_guard guard(lock());
    auto* array = liveAs<StandInArray>(ref, "CFArrayGetValueAtIndex");
    if (array == nullptr || index < 0 || static_cast<std::size_t>(index) >= array->items.size()) {
        problem("CFArrayGetValueAtIndex: index out of range");
        return nullptr;
    }
    return array->items[static_cast<std::size_t>(index)];
}

Boolean CFNumberGetValue(CFNumberRef ref, CFNumberType type, void* value) {
    std::lock_guard guard(lock());
    auto* number = liveAs<StandInNumber>(ref, "CFNumberGetValue");
    if (number == nullptr || value == nullptr) {
        return false;
    }
    if (type != kCFNumberSInt64Type) {
        problem("CFNumberGetValue: number type other than kCFNumberSInt64Type");
        return false;
    }
    auto* out = static_cast<std::int64_t*>(value);
    if (!number->isReal) {
        *out = number->integer;
        return true;
    }
    // An approximate value is passed back; false tells that it is not exact.
    const double truncated = std::trunc(number->real);
    // The negated test also catches NaN, for which both comparisons are false. The bounds lie just
    // inside the range of int64, so the cast further down is always defined. 2.5 gives 2 and
    // false, 3.0 gives 3 and true, 1e19 gives INT64_MAX and false.
    if (!(truncated >= -9.2e18 && truncated <= 9.2e18)) {
        *out = truncated > 0 ? INT64_MAX : INT64_MIN;
        return false;
    }
    *out = static_cast<std::int64_t>(truncated);
    return truncated == number->real;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex count,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
    std::lock_guard guard(lock());
    auto* dictionary = create<StandInDictionary>("CFDictionary from CFDictionaryCreate");
    // Both sets of callbacks must be the CFType ones. With any others the dictionary is still
    // built and returned, but it neither retains nor later releases its entries.
    dictionary->retainsEntries =
        keyCallBacks == &kCFTypeDictionaryKeyCallBacks && valueCallBacks == &kCFTypeDictionaryValueCallBacks;
    if (!dictionary->retainsEntries) {
        problem("CFDictionaryCreate: without the CFType callbacks its entries are not retained");
    }
    for (CFIndex i = 0; i < count; ++i) {
        if (dictionary->retainsEntries) {
            retain(keys[i], "CFDictionaryCreate key");
            retain(values[i], "CFDictionaryCreate value");
        }
        dictionary->entries.emplace_back(keys[i], values[i]);
    }
    return dictionary;
}

// Run loops: one per thread for the life of the process, as the platform's.

const CFStringRef kCFRunLoopDefaultMode = StandInConstantString("kCFRunLoopDefaultMode");
const CFStringRef kCFRunLoopCommonModes = StandInConstantString("kCFRunLoopCommonModes");

namespace karvo::standin::detail {

// The _any variant is needed because waiters hold the recursive mutex of lock(), which a plain
// condition_variable cannot wait on.
std::condition_variable_any& runLoopWake() {
    static std::condition_variable_any condition;
    return condition;
}

void queueOnLoopOf(StandInMachPort* port, const StandInRunLoop::Pending& pending) {
    std::lock_guard guard(lock());
    // Loops are immortal constants, so walking that table reaches the loop of every thread that
    // has asked for one.
    for (auto& [address, object] : constants().objects) {
        auto* loop = dynamic_cast<StandInRunLoop*>(object.get());
        if (loop == nullptr) {
            continue;
        }
        for (CFRunLoopSourceRef source : loop->sources) {
            // Needs no liveAs: a source in the list is retained by its loop and therefore alive.
            if (static_cast<const StandInRunLoopSource*>(source)->port == port) {
                loop->pending.push_back(pending);
                // All loops share one condition, so every waiter is woken; waking just one could
                // pick the thread of another loop.
                runLoopWake().notify_all();
                return;
            }
        }
    }
}

} // namespace karvo::standin::detail

CFRunLoopRef CFRunLoopGetCurrent(void) {
    std::lock_guard guard(lock());
    static std::map<std::thread::id, StandInRunLoop*> loops;
    // The first call on a thread creates a null entry and fills it; later calls return the same
    // loop.
    auto& loop = loops[std::this_thread::get_id()];
    if (loop == nullptr) {
        loop = makeConstant<StandInRunLoop>("CFRunLoop of a thread");
    }
    return loop;
}

void CFRunLoopAddSource(CFRunLoopRef ref, CFRunLoopSourceRef source, CFStringRef mode) {
    std::lock_guard guard(lock());
    auto* loop = liveAs<StandInRunLoop>(ref, "CFRunLoopAddSource");
    // The mode only has to be a live string. Which one it is gets no record, so a source is added
    // for the loop as a whole.
    auto* modeName = liveAs<StandInString>(mode, "CFRunLoopAddSource mode");
    if (loop == nullptr || liveAs<StandInRunLoopSource>(source, "CFRunLoopAddSource source") == nullptr ||
        modeName == nullptr) {
        return;
    }
    // Adding a source twice keeps one entry and one retain, which matches the single release in
    // CFRunLoopRemoveSource.
    if (std::find(loop->sources.begin(), loop->sources.end(), source) == loop->sources.end()) {
        retain(source, "CFRunLoopAddSource");
        loop->sources.push_back(source);
    }
}

void CFRunLoopRemoveSource(CFRunLoopRef ref, CFRunLoopSourceRef source, CFStringRef mode) {
    std::lock_guard guard(lock());
    auto* loop = liveAs<StandInRunLoop>(ref, "CFRunLoopRemoveSource");
    if (loop == nullptr || liveAs<StandInString>(mode, "CFRunLoopRemoveSource mode") == nullptr) {
        return;
    }
    auto at = std::find(loop->sources.begin(), loop->sources.end(), source);
    if (at != loop->sources.end()) {
        // Erased before the release, which may be the last one and take the source to zero; the
        // loop must not list it by then.
        loop->sources.erase(at);
        release(source, "CFRunLoopRemoveSource");
    }
}

void CFRunLoopStop(CFRunLoopRef ref) {
    std::lock_guard guard(lock());
    if (auto* loop = liveAs<StandInRunLoop>(ref, "CFRunLoopStop"); loop != nullptr && loop->running) {
        loop->stopRequested = true;
        runLoopWake().notify_all();
    }
}

// The caller owns the new source, and the source holds its own reference to the port. The port's
// count can therefore reach zero only after the source has been released, whichever the caller
// lets go of first.
CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef, CFMachPortRef port, CFIndex) {
    std::lock_guard guard(lock());
    auto* machPort = liveAs<StandInMachPort>(port, "CFMachPortCreateRunLoopSource");
    if (machPort == nullptr || !machPort->valid) {
        return nullptr;
    }
    auto* source = create<StandInRunLoopSource>("CFRunLoopSource of " + machPort->label);
    retain(port, "CFMachPortCreateRunLoopSource");
    source->port = port;
    return source;
}

// Leaves the caller's reference to the port in place, so a CFRelease is still due. A second call
// finds valid false and does nothing.
void CFMachPortInvalidate(CFMachPortRef port) {
    std::lock_guard guard(lock());
    auto* machPort = liveAs<StandInMachPort>(port, "CFMachPortInvalidate");
    if (machPort == nullptr || !machPort->valid) {
        return;
    }
    machPort->valid = false;
    machPort->enabled = false;
    // Its run loop sources are invalidated with it, which takes them off every run loop.
    for (auto& [address, object] : constants().objects) {
        auto* loop = dynamic_cast<StandInRunLoop*>(object.get());
        if (loop == nullptr) {
            continue;
        }
        auto& sources = loop->sources;
        for (auto it = sources.begin(); it != sources.end();) {
            auto* source = liveAs<StandInRunLoopSource>(*it, "CFMachPortInvalidate source");
            if (source != nullptr && source->port == port) {
                // Copied before the erase, which makes the iterator unusable; the release still
                // needs the reference.
                CFRunLoopSourceRef removed = *it;
                it = sources.erase(it);
                release(removed, "CFMachPortInvalidate");
            } else {
                ++it;
            }
        }
    }
    runLoopWake().notify_all();
}

// Returns the same object for the same text each time, so such constants can be compared by
// pointer. They are immortal, and a release of one has no effect.
CFStringRef StandInConstantString(const char* utf8) {
    std::lock_guard guard(lock());
    auto& strings = constants().strings;
    if (auto it = strings.find(std::string_view(utf8)); it != strings.end()) {
        return it->second;
    }
    auto* string = makeConstant<StandInString>(std::string("constant \"") + utf8 + "\"");
    string->utf8 = utf8;
    strings.emplace(string->utf8, string);
    return string;
}
