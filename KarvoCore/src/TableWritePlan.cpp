#include "KarvoCore/TableWritePlan.h"

#include "KarvoCore/FillPlanError.h"
#include "KarvoCore/ScoreValue.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace karvo {
namespace {

std::vector<std::int64_t> targetColumns(std::vector<std::int64_t> ticked) {
    std::sort(ticked.begin(), ticked.end());
    ticked.erase(std::unique(ticked.begin(), ticked.end()), ticked.end());
    return ticked;
}

// No table row lies past the largest int64 (no identifier could name it), so a block that would run past
// it is refused before anything is typed rather than wrapped or clamped onto wrong rows. The driver
// reports exceptions other than FillPlanError as a system error.
void checkRowsFit(std::int64_t startRow, std::size_t rowCount) {
    // Unsigned arithmetic gives INT64_MAX - startRow exactly, for negative starts too.
    const std::uint64_t headroom = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) -
                                   static_cast<std::uint64_t>(startRow);
    if (rowCount - 1 > headroom)
        throw std::overflow_error("copied rows run past the largest table row number");
}

} // namespace

std::vector<CellWrite> makeTableWrites(const Rows& rows, const std::vector<std::int64_t>& ticked,
                                       std::int64_t startRow, bool clear) {
    if (rows.empty())
        throw FillPlanError::noData();
    const std::vector<std::int64_t> columns = targetColumns(ticked);
    if (columns.empty())
        throw FillPlanError::noTickedColumns();

    for (std::size_t k = 0; k < rows.size(); ++k)
        if (const Row row = rows[k]; row.size() != columns.size())
            throw FillPlanError::columnCountMismatch(static_cast<std::int64_t>(k + 1),
                                                     static_cast<std::int64_t>(row.size()),
                                                     static_cast<std::int64_t>(columns.size()));

    if (!clear)
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const Row row = rows[k];
            for (std::size_t i = 0; i < columns.size(); ++i)
                if (const std::string_view cell = row[i]; !cell.empty() && !isAcceptedScore(cell))
                    throw FillPlanError::invalidValue(static_cast<std::int64_t>(k + 1), columns[i],
                                                      std::string(cell));
        }

    checkRowsFit(startRow, rows.size());

    std::vector<CellWrite> writes;
    writes.reserve(rows.size() * columns.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row row = rows[k];
        for (std::size_t i = 0; i < columns.size(); ++i)
            writes.push_back({{startRow + static_cast<std::int64_t>(k), columns[i]},
                              clear ? std::string() : std::string(row[i])});
    }
    return writes;
}

} // namespace karvo
