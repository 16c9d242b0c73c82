#include "Delay.h"

#include <cmath>

namespace karvo {

double clampDelaySeconds(double seconds) {
    if (!(seconds > 0)) // also NaN
        return 0;
    return seconds > maxDelaySeconds ? maxDelaySeconds : seconds;
}

std::uint32_t microsecondsFromSeconds(double seconds) {
    // Scaled in double, as the slider values are: 0.12 s must give 120000, not 119999.
    const double us = std::trunc(clampDelaySeconds(seconds) * 1000000.0);
    if (us >= 4294967295.0)
        return 4294967295u;
    return static_cast<std::uint32_t>(us);
}

} // namespace karvo
