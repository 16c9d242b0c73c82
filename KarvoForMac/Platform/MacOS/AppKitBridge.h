#pragma once

// The AppKit calls of the macOS backend (NSWorkspace, NSPasteboard), behind a plain C++ face so
// that the rest of the backend stays C++. Implemented in Objective-C++ on Apple machines.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace karvo::appkit {

// Whether the caller runs on the process's main thread.
bool onMainThread();

// The shared workspace's frontmost application, as a process id. Main thread only.
std::optional<pid_t> frontmostProcessID();

// The general pasteboard. Types are uniform type identifiers; text is UTF-8.
std::optional<std::string> pasteboardString(std::string_view type);
void clearPasteboard();
// False when the text could not be put on the pasteboard.
bool setPasteboardString(std::string_view text, std::string_view type);

} // namespace karvo::appkit
