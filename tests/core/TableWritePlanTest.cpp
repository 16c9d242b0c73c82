/*
 * Checks how makeTableWrites turns copied rows, ticked heading numbers and a start row into writes
 * addressed by row and column. One table covers refused input and the exact error reported,
 * another the resulting writes, and a last test the end of the int64 row range. Clearing keeps the
 * shape checks but drops the value check.
 */
#include "KarvoCore/TableWritePlan.h"
#include "KarvoCore/FillPlanError.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <stdexcept>

namespace karvo {

void PrintTo(const CellWrite& w, std::ostream* os) {
    *os << "(row " << w.cell.row << ", column " << w.cell.column << ", \"" << w.value << "\")";
}

namespace {

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

// Spells out the fields of the error that was thrown, so a failed comparison shows which of them
// differs.
std::string describe(const FillPlanError& e) {
    return std::string(e.what()) + " row " + std::to_string(e.row()) + " got " + std::to_string(e.got()) +
           " expected " + std::to_string(e.expected()) + " column " + std::to_string(e.column()) +
           " value \"" + e.value() + "\"";
}

// The cases also fix the order of the checks. Missing rows come before missing ticks, and row
// lengths are checked for the whole input before any value: {"9"}, {"1", "2"} with two headings
// reports the short first row, not the 9. Values are then checked row by row, left to right.
TEST(MakeTableWrites, Errors) {
    const struct {
        const char* name;
        Rows rows;
        // Order and repeats do not matter: {3, 1, 3} counts as two headings, so a row of three
        // cells is reported as got 3, expected 2.
        std::vector<std::int64_t> ticked;
        bool clear;
        // Rows are counted from 1 and the column of a bad value is its heading number. With
        // headings 2 and 4 ticked, the second cell of the second row is reported as row 2, column
        // 4, with its text untrimmed.
        FillPlanError expected;
    } cases[] = {
        {"no rows and nothing ticked", {}, {}, false, FillPlanError::noData()},
        {"no rows, clearing", {}, {1}, true, FillPlanError::noData()},
        {"nothing ticked", {{"1"}}, {}, false, FillPlanError::noTickedColumns()},
        {"second row too long",
         {{"1", "2"}, {"1", "2", "3"}},
         {1, 3},
         false,
         FillPlanError::columnCountMismatch(2, 3, 2)},
        {"second row too long, clearing",
         {{"1", "2"}, {"1", "2", "3"}},
         {1, 3},
         true,
         FillPlanError::columnCountMismatch(2, 3, 2)},
        {"repeats count once",
         {{"1", "2", "3"}},
         {3, 1, 3},
         false,
         FillPlanError::columnCountMismatch(1, 3, 2)},
        {"short row before a bad value",
         {{"9"}, {"1", "2"}},
         {1, 2},
         false,
         FillPlanError::columnCountMismatch(1, 1, 2)},
        {"row without cells", {{}}, {1}, true, FillPlanError::columnCountMismatch(1, 0, 1)},
        {"four", {{"4"}}, {1}, false, FillPlanError::invalidValue(1, 1, "4")},
        {"just over three", {{"1"}, {"3.01"}}, {2}, false, FillPlanError::invalidValue(2, 2, "3.01")},
        {"letter", {{"a"}}, {1}, false, FillPlanError::invalidValue(1, 1, "a")},
        {"comma", {{"2,5"}}, {1}, false, FillPlanError::invalidValue(1, 1, "2,5")},
        {"nan", {{"nan"}}, {1}, false, FillPlanError::invalidValue(1, 1, "nan")},
        {"inf", {{"inf"}}, {1}, false, FillPlanError::invalidValue(1, 1, "inf")},
        {"only spaces, reported untrimmed", {{"  "}}, {1}, false, FillPlanError::invalidValue(1, 1, "  ")},
        {"first bad value in row order",
         {{"1", "x"}, {"y", "1"}},
         {1, 2},
         false,
         FillPlanError::invalidValue(1, 2, "x")},
        {"heading number, not position",
         {{"1", "2"}, {"3", " 9 "}},
         {2, 4},
         false,
         FillPlanError::invalidValue(2, 4, " 9 ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Any other exception type escapes the handler below and fails the case too.
            makeTableWrites(c.rows, c.ticked, 1, c.clear);
            ADD_FAILURE() << "no error thrown";
        } catch (const FillPlanError& e) {
            EXPECT_EQ(e, c.expected) << describe(e);
        }
    }
}

// Cells are matched to the headings in ascending order, whatever order they were ticked in. With
// {4, 2} ticked and start row 3, the row {"1", "2"} writes "1" to (3, 2) and "2" to (3, 4), and
// the next row goes to row 4. Empty cells and cleared cells still produce a write, with an empty
// value.
TEST(MakeTableWrites, Plans) {
    const struct {
        const char* name;
        Rows rows;
        std::vector<std::int64_t> ticked;
        // Not limited to positive numbers: 0 and the smallest int64 are valid starts.
        std::int64_t startRow;
        bool clear;
        std::vector<CellWrite> expected;
    } cases[] = {
        {"ascending headings, empty cell empties its input",
         {{"1", "2"}, {"3", ""}},
         {4, 2},
         3,
         false,
         {{{3, 2}, "1"}, {{3, 4}, "2"}, {{4, 2}, "3"}, {{4, 4}, ""}}},
        {"six accepted values, spaces kept",
         {{"3", "3.0", "2.5", "0", "1e0", " 2 "}},
         {1, 2, 3, 4, 5, 6},
         1,
         false,
         {{{1, 1}, "3"}, {{1, 2}, "3.0"}, {{1, 3}, "2.5"}, {{1, 4}, "0"}, {{1, 5}, "1e0"}, {{1, 6}, " 2 "}}},
        {"negative value", {{"-1"}}, {1}, 0, false, {{{0, 1}, "-1"}}},
        {"consecutive rows from the start row",
         {{"1"}, {"2"}, {"3"}},
         {1},
         5,
         false,
         {{{5, 1}, "1"}, {{6, 1}, "2"}, {{7, 1}, "3"}}},
        {"clearing skips the value check",
         {{"a", "b"}, {"", "99"}},
         {1, 3},
         2,
         true,
         {{{2, 1}, ""}, {{2, 3}, ""}, {{3, 1}, ""}, {{3, 3}, ""}}},
        {"last row at the int64 limit",
         {{"1"}, {"2"}},
         {1},
         int64Max - 1,
         false,
         {{{int64Max - 1, 1}, "1"}, {{int64Max, 1}, "2"}}},
        {"negative start rows",
         {{"1"}, {"2"}},
         {1},
         int64Min,
         false,
         {{{int64Min, 1}, "1"}, {{int64Min + 1, 1}, "2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makeTableWrites(c.rows, c.ticked, c.startRow, c.clear), c.expected);
    }
}

// Rows past the largest int64 cannot be addressed; the plan is refused instead of wrapping onto others.
TEST(MakeTableWrites, RefusesRowsPastTheLargestRowNumber) {
    // The first row fits exactly at int64Max, and the second would need a number one higher.
    EXPECT_THROW(makeTableWrites({{"1"}, {"2"}}, {1}, int64Max, false), std::overflow_error);
    // Clearing is bound by the same limit. Two rows from int64Max - 1 still fit, as the table
    // above shows; the third does not.
    EXPECT_THROW(makeTableWrites({{"1"}, {"2"}, {"3"}}, {1}, int64Max - 1, true), std::overflow_error);
    // Planning errors still come first.
    EXPECT_THROW(makeTableWrites({{"9"}, {"2"}}, {1}, int64Max, false), FillPlanError);
}

} // namespace
} // namespace karvo
