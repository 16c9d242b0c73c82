/*
 * Builds rows, ticked columns, a start row and a clear flag from the fuzzer's bytes, passes them
 * to makeTableWrites and checks whichever way the call ends. Writes that come back are compared
 * with a sorted, duplicate-free column list worked out here; a FillPlanError or
 * std::overflow_error must fit the input that caused it. An exception of another type is not
 * caught and ends the run.
 */
#include "FuzzCheck.h"
#include "KarvoCore/FillPlanError.h"
#include "KarvoCore/TableWritePlan.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Mostly rows that fit the ticked headings and values near the edges of the check, so that the fuzzer
// gets past the shape check; now and then any width and any text.
karvo::Rows fuzzedRows(FuzzedDataProvider& in, std::size_t width) {
    static const char* const values[] = {"",  "3",    "3.0", "2.5",     " 1 ", "-inf",
                                         "4", "3.01", "nan", "0x1.8p1", "x",   "  "};
    karvo::RowsBuilder rows;
    for (std::size_t r = in.ConsumeIntegralInRange<std::size_t>(0, 16); r > 0; --r) {
        // Nine of the ten values give the full width; the tenth picks 0 to 14 cells, which may
        // still happen to match.
        const std::size_t cells =
            in.ConsumeIntegralInRange<int>(0, 9) > 0 ? width : in.ConsumeIntegralInRange<std::size_t>(0, 14);
        for (std::size_t c = 0; c < cells; ++c)
            rows.addCell(
                in.ConsumeBool()
                    ? std::string(values[in.ConsumeIntegralInRange<std::size_t>(0, std::size(values) - 1)])
                    : in.ConsumeRandomLengthString(16));
        rows.endRow();
    }
    return std::move(rows).build();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool clear = in.ConsumeBool();
    // The narrow range covers negative, zero and small rows. The full range reaches the end of the
    // row numbers: from the largest minus 1, two rows fit and three must be refused.
    const std::int64_t startRow = in.ConsumeBool() ? in.ConsumeIntegral<std::int64_t>()
                                                   : in.ConsumeIntegralInRange<std::int64_t>(-2, 40);
    std::vector<std::int64_t> ticked(in.ConsumeIntegralInRange<std::size_t>(0, 12));
    for (auto& column : ticked)
        column = in.ConsumeBool() ? in.ConsumeIntegral<std::int64_t>()
                                  : in.ConsumeIntegralInRange<std::int64_t>(0, 11);
    // unique drops only equal neighbours, so the sort has to come first: ticked {5, 2, 5} becomes
    // {2, 5}.
    std::vector<std::int64_t> columns = ticked;
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    const karvo::Rows rows = fuzzedRows(in, columns.size());

    try {
        const auto writes = karvo::makeTableWrites(rows, ticked, startRow, clear);
        FUZZ_CHECK(writes.size() == rows.size() * columns.size());
        for (std::size_t k = 0; k < rows.size(); ++k)
            for (std::size_t i = 0; i < columns.size(); ++i) {
                // Writes run row by row: with two columns, k = 1 and i = 1 give index 3.
                const karvo::CellWrite& w = writes[k * columns.size() + i];
                FUZZ_CHECK(w.cell.column == columns[i]);
                // Unsigned subtraction cannot overflow as a signed one could, but it also accepts
                // a row that wrapped round; the comparison after it rules that out.
                FUZZ_CHECK(static_cast<std::uint64_t>(w.cell.row) - static_cast<std::uint64_t>(startRow) ==
                           k);
                FUZZ_CHECK(w.cell.row >= startRow);
                FUZZ_CHECK(w.value == (clear ? std::string() : rows[k][i]));
            }
    } catch (const karvo::FillPlanError& e) {
        using Kind = karvo::FillPlanError::Kind;
        // With neither rows nor ticked columns, the missing rows are what gets reported.
        FUZZ_CHECK((e.kind() == Kind::noData) == rows.empty());
        FUZZ_CHECK((e.kind() == Kind::noTickedColumns) == (!rows.empty() && columns.empty()));
        if (e.kind() == Kind::columnCountMismatch) {
            FUZZ_CHECK(e.row() >= 1 && static_cast<std::size_t>(e.row()) <= rows.size());
            FUZZ_CHECK(static_cast<std::size_t>(e.got()) == rows[e.row() - 1].size());
            FUZZ_CHECK(static_cast<std::size_t>(e.expected()) == columns.size() && e.got() != e.expected());
        }
        // A value can be refused only when values are written, not when clearing. The error names
        // a sheet column, whose place in the sorted list is the cell index: in {2, 5}, column 5 is
        // cell 1.
        if (e.kind() == Kind::invalidValue) {
            FUZZ_CHECK(!clear && e.row() >= 1 && static_cast<std::size_t>(e.row()) <= rows.size());
            const auto at = std::find(columns.begin(), columns.end(), e.column());
            FUZZ_CHECK(at != columns.end());
            FUZZ_CHECK(rows[e.row() - 1][at - columns.begin()] == e.value() && !e.value().empty());
        }
    } catch (const std::overflow_error&) {
        // Only a block that would run past the largest row number is refused.
        FUZZ_CHECK(!rows.empty() &&
                   rows.size() - 1 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) -
                                         static_cast<std::uint64_t>(startRow));
    }
    return 0;
}
