/*
 * Looks up an offset's high bits by binary search in the ascending list of changes.
 */
#include "OffsetList.h"

#include <algorithm>
#include <iterator>

namespace karvo {

std::uint64_t OffsetList::highAt(std::size_t i) const {
    const auto after = std::upper_bound(highs_.begin(), highs_.end(), i,
                                        [](std::size_t index, const HighBits& h) { return index < h.from; });
    // With no change at or before i, the high bits are still 0.
    return after == highs_.begin() ? 0 : std::prev(after)->bits;
}

} // namespace karvo
