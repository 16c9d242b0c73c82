#pragma once

// The stand-in's one desktop, shared by the units that stand in for each API family:
// StandInAccessibility.cpp (AXUIElement), StandInKeyEvents.cpp (CGEvent sources, posting
// and taps), StandInPasteboard.cpp (the AppKit bridge's pasteboard) and
// StandInKeyboardLayout.cpp (TIS and UCKeyTranslate). Every function expects the stand-in's
// lock to be held.

#include "AppKitBridge.h"
#include "StandInDesktop.h"
#include "StandInObjects.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace karvo::standin::detail {

inline constexpr std::string_view plainTextType = "public.utf8-plain-text";
inline constexpr std::string_view transientType = "org.nspasteboard.TransientType";
inline constexpr std::string_view concealedType = "org.nspasteboard.ConcealedType";

// The thread that runs static initialisation is the process's main thread.
extern const std::thread::id mainThread;

// An item on the pasteboard, with whether its text has been on show without the value markers.
struct BoardItem {
    karvo::appkit::PasteboardItem types;
    bool textShownUnmarked = false;
    std::map<std::string, double, std::less<>> promised; // type: its owner's render time
};

struct Desktop {
    bool trusted = false;
    Layout layout = Layout::us;
    Layout asciiCapable = Layout::us;
    CGEventFlags held = 0;
    bool hung = false;
    float globalTimeout = 0; // 0: the default
    std::vector<float> blockedCalls;
    std::vector<karvo::standin::TimeoutSet> timeoutsSet;
    int dropped = 0;
    std::vector<std::string> shortcuts;
    bool keyboardEventMadeOnMainThread = false;
    std::vector<std::pair<StandInData*, StandInInputSource*>> layoutData;
    std::vector<StandInMachPort*> taps;
    std::vector<karvo::standin::TapCreated> tapsCreated;
    std::vector<karvo::standin::TrustQuery> trustQueries;
    std::optional<pid_t> frontmost;
    std::map<pid_t, StandInAXElement*> applications;
    std::vector<pid_t> applicationsCreated;
    std::vector<karvo::standin::AttributeRead> reads;
    std::vector<karvo::standin::AttributeWrite> writes;
    std::vector<karvo::standin::KeyEvent> events;
    bool failSources = false;
    int failEvents = 0;
    int failEventsAfter = 0;
    std::vector<BoardItem> pasteboard;
    long changeCount = 0;
    std::vector<std::string> pasteboardLog;
    std::vector<std::string> pasteboardDataReads;
    std::optional<std::vector<karvo::appkit::PasteboardItem>> copiedDuringRender;
    double uptime = 1000.0; // NSProcessInfo systemUptime, seconds
    std::vector<std::thread::id> frontmostThreads;
    bool commandDown = false; // as the frontmost application knows it from flagsChanged events
};

Desktop& desktop();

StandInAXElement* elementOf(AXUIElementRef ref, const char* call);
StandInAXElement* modelOf(AXUIElementRef ref, const char* call);
std::string stringOf(CFStringRef ref, const char* call);
void requireMainThread(const char* call);

// The first item's data of a type, as a test reads it back (StandInPasteboard.cpp).
std::optional<std::string> pasteboardEntry(std::string_view type);

// StandInKeyboardLayout.cpp
std::string utf8(char16_t c);
// The character a key types as the frontmost application reads a shortcut: with Command on
// a layout without Latin letters, the ASCII-capable layout's.
char16_t shortcutCharacter(CGKeyCode code, CGEventFlags flags);

} // namespace karvo::standin::detail
