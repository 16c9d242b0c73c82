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

void RunGate::saveClipboard(Platform& platform) {
    if (runAlive_)
        return;
    userText_ = platform.pasteboardString();
    runAlive_ = true;
}

void RunGate::restoreClipboard(Platform& platform) {
    if (!runAlive_)
        return;
    platform.clearPasteboard();
    if (userText_)
        platform.writePasteboardString(*userText_, PasteboardContent::userText);
    userText_.reset();
    runAlive_ = false;
}

} // namespace karvo
