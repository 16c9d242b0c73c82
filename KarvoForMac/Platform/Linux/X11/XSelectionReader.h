#pragma once

#include "Platform.h"

#include <chrono>
#include <cstddef>
#include <optional>

namespace karvo::linux_desktop {

// Reads the X CLIPBOARD selection on a display connection of its own, so any thread may call
// it without the GUI thread's event loop: every format the owner lists and is worth keeping
// (see isKeptClipboardFormat), each whole or left out. UTF8_STRING comes back as
// "text/plain;charset=utf-8", the name Qt offers it under again.
//
// Bounded: one deadline for the whole read (the text read first; other formats not read by
// then are left out), and a byte cap checked while the data arrives, chunk by chunk
// for an owner sending in increments.
struct SelectionRead {
    std::chrono::milliseconds deadline;
    std::size_t limitBytes;
    std::size_t mostFormats;
};

// Absent without a display, when the owner answers no list of formats or the text in time,
// or past limitBytes; an empty list when nobody owns the clipboard.
std::optional<ClipboardContents> readClipboardSelection(const SelectionRead& bounds);

// The window that owns the CLIPBOARD as the server has it now (0: none, or no display).
// Any thread.
unsigned long clipboardOwnerWindow();

// Whether a clipboard manager runs (someone owns CLIPBOARD_MANAGER). Any thread.
bool clipboardManagerRunning();

// Changes a property of ours on the root window, so that every client watching it (Qt does)
// sees the server's time now; returns once the server has sent the news.
void announceServerTime();

} // namespace karvo::linux_desktop
