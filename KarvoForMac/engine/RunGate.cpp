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

} // namespace karvo
