/*
 * Keeps a pause as an end time on the monotonic clock and sleeps only what remains.
 */
#include "Pause.h"

#include <algorithm>

namespace karvo {

void Pause::atLeast(std::uint32_t microseconds) {
    end_ = std::max(end_, clock_.monotonicMicroseconds() + microseconds);
}

std::uint32_t Pause::left() {
    const std::uint64_t now = clock_.monotonicMicroseconds();
    // Past the end, the unsigned subtraction would wrap to a huge wait.
    return now >= end_ ? 0 : static_cast<std::uint32_t>(end_ - now);
}

void Pause::waitOut() { waitOutBut(0); }

void Pause::waitOutBut(std::uint32_t lead) {
    const std::uint32_t rest = left();
    if (rest > lead)
        clock_.sleepMicroseconds(rest - lead);
}

} // namespace karvo
