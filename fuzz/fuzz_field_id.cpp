#include "FuzzCheck.h"
#include "KarvoCore/FillPlan.h"

#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using karvo::ScoreTable;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // What find(field:) gives is what the first table that reads the identifier gives.
    const auto found = ScoreTable::find(karvo::FieldID{text});
    bool earlier = true;
    for (const ScoreTable& table : ScoreTable::all()) {
        const auto cell = table.cell(text);
        if (cell) {
            FUZZ_CHECK(cell->column >= 1 && cell->column <= table.columns);
            // Reading back the printed identifier gives the same cell.
            FUZZ_CHECK(table.cell(table.fieldID(*cell)) == cell);
        }
        if (found && table == found->first) {
            FUZZ_CHECK(earlier && cell == found->second);
            earlier = false;
        } else if (earlier) {
            FUZZ_CHECK(!cell);
        }
    }
    FUZZ_CHECK(found || earlier);
    (void)ScoreTable::find(karvo::WindowTitle{text});

    // The first bytes as a cell: printing then reading gives it back in both tables.
    if (size >= 2 * sizeof(std::int64_t)) {
        std::int64_t row = 0, column = 0;
        std::memcpy(&row, data, sizeof row);
        std::memcpy(&column, data + sizeof row, sizeof column);
        for (const ScoreTable& table : ScoreTable::all()) {
            const karvo::SheetCell cell{
                row, 1 + static_cast<std::int64_t>(static_cast<std::uint64_t>(column) %
                                                   static_cast<std::uint64_t>(table.columns))};
            const std::string id = table.fieldID(cell);
            FUZZ_CHECK(table.cell(id) == cell);
            const auto back = ScoreTable::find(karvo::FieldID{id});
            FUZZ_CHECK(back && back->first == table && back->second == cell);
            FUZZ_CHECK(table.checkboxID(column).starts_with(table.checkbox));
        }
    }
    return 0;
}
