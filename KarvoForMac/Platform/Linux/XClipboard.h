#pragma once

#include "Platform.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace karvo::linux_desktop {

// The X CLIPBOARD through Qt's clipboard, which lives on the GUI thread: calls from
// other threads hop there and wait. Without a QGuiApplication there is no clipboard
// (reads are absent, writes do nothing).
//
// A browser reads the clipboard some time after Ctrl+V; replacing or clearing it before
// then pastes the wrong value (or worse). So every offer we make records when its data
// is asked for, and a paste waits for that. A browser may read a pasted value more than
// once, so the offer is replaced only once its reads have gone quiet.
class XClipboard {
public:
    XClipboard();
    ~XClipboard();

    std::optional<std::string> text();
    void clear();
    void write(const std::string& text, PasteboardContent kind);

    // Around the paste key: forget earlier reads of what we offer, then wait until it is
    // read again or `timeout` passes. No wait when the clipboard is not ours.
    void armPaste();
    void waitUntilTaken(std::chrono::milliseconds timeout);

    struct Offer;

private:
    void awaitReadsDone();

    std::mutex mutex_;
    std::shared_ptr<Offer> current_;
};

} // namespace karvo::linux_desktop
