#pragma once

#include "Platform.h"

#include <cstdint>

namespace karvo {

// A pause timed from the moment it begins: work done meanwhile (a read, a clipboard write)
// counts towards it instead of being added to it, and it never ends sooner than asked.
class Pause {
public:
    Pause(Platform& desktop, std::uint32_t microseconds)
        : desktop_(desktop), end_(desktop.monotonicMicroseconds() + microseconds) {}

    // Lasts at least this long from now too.
    void atLeast(std::uint32_t microseconds);
    // Microseconds still to wait; 0 once over.
    std::uint32_t left();
    // Sleeps what is left.
    void waitOut();

private:
    Platform& desktop_;
    std::uint64_t end_;
};

} // namespace karvo
