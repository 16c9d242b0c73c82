#pragma once

#include <cstdint>

namespace karvo {

// Delays are slept as whole microseconds in an unsigned 32-bit count.
inline constexpr double maxDelaySeconds = 4294.967295;

// Clamps to [0, maxDelaySeconds]; NaN counts as 0.
double clampDelaySeconds(double seconds);

// Seconds to whole microseconds, truncating, after clamping.
std::uint32_t microsecondsFromSeconds(double seconds);

} // namespace karvo
