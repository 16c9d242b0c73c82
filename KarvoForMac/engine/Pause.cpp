#include "Pause.h"

#include <algorithm>

namespace karvo {

void Pause::atLeast(std::uint32_t microseconds) {
    end_ = std::max(end_, desktop_.monotonicMicroseconds() + microseconds);
}

std::uint32_t Pause::left() {
    const std::uint64_t now = desktop_.monotonicMicroseconds();
    return now >= end_ ? 0 : static_cast<std::uint32_t>(end_ - now);
}

void Pause::waitOut() {
    if (const std::uint32_t rest = left())
        desktop_.sleepMicroseconds(rest);
}

} // namespace karvo
