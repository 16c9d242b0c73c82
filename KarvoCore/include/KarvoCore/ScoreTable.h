#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace karvo {

// One score input: the row item number as its identifier writes it, and the heading column.
struct SheetCell {
    std::int64_t row = 0;
    std::int64_t column = 0;
    friend bool operator==(const SheetCell&, const SheetCell&) = default;
};

// Tags that keep the two catalogue searches apart: find(WindowTitle{...}), find(FieldID{...}).
struct WindowTitle {
    std::string_view text;
};
struct FieldID {
    std::string_view text;
};

// A score-table page: how its title reads, and the grammar of its inputs' and checkboxes' identifiers.
struct ScoreTable {
    std::string title;
    std::string repeater;
    std::string field;
    std::int64_t columns = 1;
    std::string checkbox;

    static const ScoreTable& characteristics();
    static const ScoreTable& reading();
    static const std::array<ScoreTable, 2>& all();

    static std::optional<ScoreTable> find(WindowTitle title);
    static std::optional<std::pair<ScoreTable, SheetCell>> find(FieldID field);

    std::optional<SheetCell> cell(std::string_view domIdentifier) const;
    std::string fieldID(SheetCell cell) const;
    std::string checkboxID(std::int64_t column) const;

    friend bool operator==(const ScoreTable&, const ScoreTable&) = default;
};

} // namespace karvo

template <>
struct std::hash<karvo::SheetCell> {
    std::size_t operator()(const karvo::SheetCell& c) const noexcept;
};
