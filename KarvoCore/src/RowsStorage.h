#pragma once

#include "OffsetList.h"

#include <string>
#include <string_view>

namespace karvo {

// Every cell's text back to back, without separators. Cell k spans [cellEnds[k-1], cellEnds[k]) of the
// text (from 0 for the first); row r holds the cells [rowEnds[r-1], rowEnds[r]) (from 0 for the first).
struct RowsStorage {
    std::string text;
    OffsetList cellEnds;
    OffsetList rowEnds;

    std::string_view cell(std::size_t k) const {
        const std::size_t begin = k == 0 ? 0 : cellEnds[k - 1];
        return std::string_view(text).substr(begin, cellEnds[k] - begin);
    }
    std::size_t rowBegin(std::size_t r) const { return r == 0 ? 0 : rowEnds[r - 1]; }
};

} // namespace karvo
