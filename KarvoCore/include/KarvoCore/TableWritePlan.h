#pragma once

#include "KarvoCore/Rows.h"
#include "KarvoCore/ScoreTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace karvo {

struct CellWrite {
    SheetCell cell;
    std::string value; // empty: the input is emptied
    friend bool operator==(const CellWrite&, const CellWrite&) = default;
};

// The copied rows onto the ticked headings (distinct, ascending) and consecutive table rows from
// startRow. Throws FillPlanError, or std::overflow_error when the rows would run past the largest int64
// row number.
std::vector<CellWrite> makeTableWrites(const Rows& rows, const std::vector<std::int64_t>& ticked,
                                       std::int64_t startRow, bool clear);

} // namespace karvo
