#include "RunGate.h"

namespace karvo {

std::uint64_t RunGate::begin() {
    // The number moves first: an old worker never sees "running" with its own number.
    const std::uint64_t run = current_.load() + 1;
    current_.store(run);
    running_.store(true);
    return run;
}

void RunGate::retire() {
    running_.store(false);
    current_.store(current_.load() + 1);
    std::lock_guard inFlight(keyLock_);
}

void RunGate::keepUserClipboard(Platform& platform) {
    userContents_ = platform.clipboardContents(clipboardLimitBytes);
    userText_ = userContents_ ? std::nullopt : platform.pasteboardString();
}

void RunGate::saveClipboard(Platform& platform) {
    if (runAlive_)
        return;
    keepUserClipboard(platform);
    lastChange_ = ClipboardChange::none;
    runAlive_ = true;
}

void RunGate::beforeClipboardChanged(Platform& platform) {
    if (runAlive_ && teacherCopiedSince(platform))
        keepUserClipboard(platform);
    lastChange_ = ClipboardChange::cleared;
}

bool RunGate::teacherCopiedSince(Platform& platform) const {
    switch (lastChange_) {
    case ClipboardChange::none:
        return false;
    case ClipboardChange::written:
        return !platform.clipboardStillOurs();
    case ClipboardChange::cleared:
        // Emptied by a run and not written since: whatever is there now was copied since.
        if (platform.pasteboardString())
            return true;
        const auto now = platform.clipboardContents(clipboardLimitBytes);
        return !now || !now->empty();
    }
    return false;
}

void RunGate::restoreClipboard(Platform& platform) {
    if (!runAlive_)
        return;
    if (lastChange_ != ClipboardChange::none && !teacherCopiedSince(platform)) {
        if (userContents_) {
            platform.restoreClipboardContents(*userContents_);
        } else {
            platform.clearPasteboard();
            if (userText_)
                platform.writePasteboardString(*userText_, PasteboardContent::userText);
        }
    }
    userContents_.reset();
    userText_.reset();
    lastChange_ = ClipboardChange::none;
    runAlive_ = false;
}

} // namespace karvo
