#pragma once

// The AppKit calls of the macOS backend (NSWorkspace, NSPasteboard), behind a plain C++ face so
// that the rest of the backend stays C++. Implemented in Objective-C++ on Apple machines.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace karvo::appkit {

// Whether the caller runs on the process's main thread.
bool onMainThread();

// The shared workspace's frontmost application, as a process id. Main thread only.
std::optional<pid_t> frontmostProcessID();

// Whether VoiceOver is running (NSWorkspace isVoiceOverEnabled). Main thread only.
bool voiceOverEnabled();

// A user-initiated activity (NSProcessInfo beginActivityWithOptions:reason:), which keeps App
// Nap off while held. Any thread; each one begun is ended exactly once.
struct Activity;
Activity* beginUserInitiatedActivity(std::string_view reason);
void endActivity(Activity* activity);

// The general pasteboard, main thread only (AppKit's pasteboard is not safe across threads).
// Types are uniform type identifiers; text is UTF-8.

// One pasteboard item: each of its types with its data.
using PasteboardItem = std::vector<std::pair<std::string, std::string>>;

// Waits for the owner to render the first item's type when it is only promised.
std::optional<std::string> pasteboardString(std::string_view type);

// A type an item offers. Promised: its owner has not rendered the data yet, and a read waits
// (on the main thread, with no way to cut it short) until it has.
struct PasteboardOffer {
    std::string type;
    bool promised = false;
};
// Each item's types, in the order offered, without reading any data; absent when the
// pasteboard cannot be asked. AppKit gives no size for a type before its data is read.
std::optional<std::vector<std::vector<PasteboardOffer>>> pasteboardOffers();
// One item's data of one type (a promised type rendered first); absent when the item or type
// has gone or the owner gave none.
std::optional<std::string> pasteboardData(std::size_t item, std::string_view type);
// Seconds since the system started (NSProcessInfo systemUptime); any thread.
double systemUptime();
void clearPasteboard();
// Clears the pasteboard and puts the items on it in a single write, so that no reader sees
// an item with part of its types. Gives the change count after it, or absent when the write
// failed (the plain-text type's data must be valid UTF-8).
std::optional<long> replacePasteboard(const std::vector<PasteboardItem>& items);
long pasteboardChangeCount();
// Whether any item offers the type; reads no data (a promised type is not rendered).
bool pasteboardHasType(std::string_view type);

} // namespace karvo::appkit
