#pragma once

#include "Platform.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace karvo::linux_desktop {

// The clipboard as one display server lets this process hold it (the X CLIPBOARD through
// Qt, a Wayland compositor's data-control). Any thread.
//
// A browser reads the clipboard some time after the paste key; replacing or clearing it
// before then pastes the wrong value. armPaste and settlePaste carry that handshake.
class ClipboardRoute {
public:
    // After the paste key the browser asks for the clipboard 20-70 ms later; never wait much longer.
    static constexpr std::chrono::milliseconds pasteTakenTimeout{500};

    virtual ~ClipboardRoute() = default;

    virtual std::optional<std::string> text() = 0;
    virtual void clear() = 0;
    virtual void write(const std::string& text, PasteboardContent kind) = 0;

    // Every format as bytes; absent past limitBytes or when it cannot be read whole.
    virtual std::optional<ClipboardContents> contents(std::size_t limitBytes) = 0;
    // Offers contents as the clipboard, every format as it was.
    virtual void restore(const ClipboardContents& contents) = 0;
    // Whether the clipboard still holds our last write (nobody copied since).
    virtual bool stillOurs() = 0;
    // Changes whenever the clipboard gets new content; none when this route cannot tell.
    virtual std::optional<std::uint64_t> generation() { return std::nullopt; }
    // Whether the clipboard's owner marked it as a password (not to be shown or kept).
    virtual bool concealed() { return false; }

    // The paste key: the value offered is owed to the browser until it reads it.
    virtual void armPaste() = 0;
    // Before the next key or clipboard change: waits until an owed value has been read,
    // or timeout passes. Returns at once when nothing is owed.
    virtual void settlePaste(std::chrono::milliseconds timeout) = 0;
    // A key sent after the paste was answered: the browser has read the value (see
    // Clipboard::pasteAnswered), so the next change need not wait on its reads.
    virtual void pasteAnswered() {}
};

} // namespace karvo::linux_desktop
