#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace karvo {

// Clipboard text as rows of cells, exactly as copied (never trimmed). Text is UTF-8.
using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

Rows parseRows(std::string_view text);

struct FillStep {
    enum class Kind { paste, clear, tab };
    Kind kind = Kind::tab;
    std::string text; // paste only

    static FillStep paste(std::string text) { return {Kind::paste, std::move(text)}; }
    static FillStep clear() { return {Kind::clear, {}}; }
    static FillStep tab() { return {Kind::tab, {}}; }
    friend bool operator==(const FillStep&, const FillStep&) = default;
};

class FillPlanError : public std::exception {
public:
    enum class Kind { columnCountMismatch, invalidValue, noData, noTickedColumns };

    static FillPlanError columnCountMismatch(std::int64_t row, std::int64_t got, std::int64_t expected);
    static FillPlanError invalidValue(std::int64_t row, std::int64_t column, std::string value);
    static FillPlanError noData();
    static FillPlanError noTickedColumns();

    Kind kind() const { return kind_; }
    std::int64_t row() const { return row_; }
    std::int64_t got() const { return got_; }
    std::int64_t expected() const { return expected_; }
    std::int64_t column() const { return column_; }
    const std::string& value() const { return value_; }

    const char* what() const noexcept override;
    friend bool operator==(const FillPlanError& a, const FillPlanError& b);

private:
    explicit FillPlanError(Kind kind) : kind_(kind) {}
    Kind kind_;
    std::int64_t row_ = 0, got_ = 0, expected_ = 0, column_ = 0;
    std::string value_;
};

// Throws FillPlanError::noData for no rows.
std::vector<FillStep> makeSequentialPlan(const Rows& rows, bool clear);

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

struct CellWrite {
    SheetCell cell;
    std::string value; // empty: the input is emptied
    friend bool operator==(const CellWrite&, const CellWrite&) = default;
};

// Throws FillPlanError, or std::overflow_error when the rows would run past the largest int64 row number.
std::vector<CellWrite> makeTableWrites(const Rows& rows, const std::vector<std::int64_t>& ticked,
                                       std::int64_t startRow, bool clear);

} // namespace karvo

template <>
struct std::hash<karvo::SheetCell> {
    std::size_t operator()(const karvo::SheetCell& c) const noexcept;
};
