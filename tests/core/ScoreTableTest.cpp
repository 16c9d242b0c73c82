/*
 * Checks how ScoreTable translates between sheet cells and the identifiers of page fields. fieldID
 * prints a cell behind a marker that belongs to the table, cell reads it back for that one table,
 * and find picks the table from an identifier or a window title. The hash of SheetCell is tested
 * at the end.
 */
#include "KarvoCore/ScoreTable.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <unordered_set>

namespace karvo {

// Lets GoogleTest print a cell as "(row 3, column 5)" when a check fails. It is found by
// argument-dependent lookup, so it has to stand in karvo itself and not in the unnamed namespace.
void PrintTo(const SheetCell& c, std::ostream* os) {
    *os << "(row " << c.row << ", column " << c.column << ")";
}

namespace {

const ScoreTable& characteristics = ScoreTable::characteristics();
const ScoreTable& reading = ScoreTable::reading();
// Everything in an identifier before the row number, spelled out here so that the expected strings
// do not come from the code under test.
const std::string qMarker = "ctl00_PageContent_TblTranscriptsQTableControlRepeater_ctl";
const std::string lMarker = "ctl00_PageContent_TblTranscriptsLTableControlRepeater_ctl";

TEST(ScoreTable, Catalogue) {
    EXPECT_EQ(characteristics, (ScoreTable{"คุณลักษณะอันพึงประสงค์", "TblTranscriptsQTableControlRepeater", "Q",
                                           10, "ctl00_PageContent_CheckBox"}));
    EXPECT_EQ(reading, (ScoreTable{"คิดวิเคราะห์", "TblTranscriptsLTableControlRepeater", "L", 5,
                                   "ctl00_PageContent_Check"}));
    ASSERT_EQ(ScoreTable::all().size(), 2u);
    // The order is part of the contract: a title that names both tables goes to the first.
    EXPECT_EQ(ScoreTable::all()[0], characteristics);
    EXPECT_EQ(ScoreTable::all()[1], reading);
}

// Rows are padded with zeros to two characters and may be longer: 3 gives "03", 123 stays. In -3
// the sign takes up one of the two. Checkbox numbers are neither padded nor held to the table's
// width, so reading prints Check10 despite its five columns.
TEST(ScoreTable, PrintsIdentifiers) {
    EXPECT_EQ(characteristics.fieldID({3, 5}), qMarker + "03_Q5");
    EXPECT_EQ(reading.fieldID({12, 2}), lMarker + "12_L2");
    EXPECT_EQ(characteristics.fieldID({123, 10}), qMarker + "123_Q10");
    EXPECT_EQ(characteristics.fieldID({0, 1}), qMarker + "00_Q1");
    EXPECT_EQ(characteristics.fieldID({-3, 1}), qMarker + "-3_Q1");
    EXPECT_EQ(characteristics.checkboxID(5), "ctl00_PageContent_CheckBox5");
    EXPECT_EQ(reading.checkboxID(2), "ctl00_PageContent_Check2");
    EXPECT_EQ(reading.checkboxID(10), "ctl00_PageContent_Check10");
}

// Text before the table's key is ignored. What follows the marker reads as pieces between
// underscores with empty ones skipped, so "03__Q5" and "_03_Q5" pass while "03_Q5_x" has a piece
// too many. Numbers take one sign, leading zeros and ASCII digits, and the column must lie within
// 1 to 10. 18446744073709551617 is 2^64 + 1 and has to be refused, not wrapped round to column 1.
TEST(ScoreTable, ReadsIdentifiers) {
    constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
    constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::string id;
        std::optional<SheetCell> expected;
    } cases[] = {
        {qMarker + "03_Q5", SheetCell{3, 5}},
        {qMarker + "03_Q10", SheetCell{3, 10}},
        {qMarker + "03_Q11", std::nullopt},
        {qMarker + "03_Q0", std::nullopt},
        {qMarker + "03_Q05", SheetCell{3, 5}},
        {qMarker + "3_Q5", SheetCell{3, 5}},
        {qMarker + "00_Q1", SheetCell{0, 1}},
        {qMarker + "03_Q", std::nullopt},
        {qMarker + "03_X5", std::nullopt},
        {qMarker + "03_q5", std::nullopt},
        {qMarker + "03_Q5_x", std::nullopt},
        {qMarker + "03__Q5", SheetCell{3, 5}},
        {qMarker + "03_Q5_", SheetCell{3, 5}},
        {qMarker + "_03_Q5", SheetCell{3, 5}},
        {qMarker + "03", std::nullopt},
        {qMarker, std::nullopt},
        {qMarker + "ab_Q5", std::nullopt},
        {qMarker + "3a_Q5", std::nullopt},
        {qMarker + " 3_Q5", std::nullopt},
        {qMarker + "03_Q5 ", std::nullopt},
        {"TblTranscriptsQTableControlRepeater_ctl07_Q2", SheetCell{7, 2}},
        {"anything TblTranscriptsQTableControlRepeater_ctl07_Q2", SheetCell{7, 2}},
        {"ctl00_PageContent_TblTranscriptsqTableControlRepeater_ctl07_Q2", std::nullopt},
        {lMarker + "03_L2", std::nullopt},
        {"", std::nullopt},
        // Signs and the int64 range.
        {qMarker + "+4_Q+2", SheetCell{4, 2}},
        {qMarker + "-4_Q2", SheetCell{-4, 2}},
        {qMarker + "+-4_Q2", std::nullopt},
        {qMarker + "-_Q2", std::nullopt},
        {qMarker + "4_Q-2", std::nullopt},
        {qMarker + "9223372036854775807_Q1", SheetCell{int64Max, 1}},
        {qMarker + "-9223372036854775808_Q1", SheetCell{int64Min, 1}},
        {qMarker + "9223372036854775808_Q1", std::nullopt},
        {qMarker + "1_Q18446744073709551617", std::nullopt},
        {qMarker + "000000000000000000000000000012_Q1", SheetCell{12, 1}},
        {qMarker + "\u0663_Q1", std::nullopt}, // a non-ASCII digit
        // The first occurrence of the marker counts.
        {qMarker + "1_Q1" + qMarker + "2_Q2", std::nullopt},
    };
    // All cases are read by the ten-column table, so a well-formed identifier of the other table
    // gives nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(characteristics.cell(c.id), c.expected);
    }
}

TEST(ScoreTable, FindsTableOfAField) {
    EXPECT_EQ(ScoreTable::find(FieldID{lMarker + "03_L2"}), std::pair(reading, SheetCell{3, 2}));
    EXPECT_EQ(ScoreTable::find(FieldID{qMarker + "03_Q7"}), std::pair(characteristics, SheetCell{3, 7}));
    // Column 6 is past the five of this table, and the other table does not know the marker, so
    // nothing is found.
    EXPECT_EQ(ScoreTable::find(FieldID{lMarker + "03_L6"}), std::nullopt);
    EXPECT_EQ(ScoreTable::find(FieldID{"ctl00_PageContent_Other_ctl03_Q1"}), std::nullopt);
    EXPECT_EQ(ScoreTable::find(FieldID{""}), std::nullopt);
}

TEST(ScoreTable, FindsTableOfAWindowTitle) {
    EXPECT_EQ(ScoreTable::find(WindowTitle{"บันทึกคุณลักษณะอันพึงประสงค์ - Google Chrome"}), characteristics);
    EXPECT_EQ(ScoreTable::find(WindowTitle{"การอ่าน คิดวิเคราะห์ และเขียน"}), reading);
    // Here the name of the second table comes first in the title, which shows that table order
    // decides, not position in the text.
    EXPECT_EQ(ScoreTable::find(WindowTitle{"คิดวิเคราะห์ / คุณลักษณะอันพึงประสงค์"}), characteristics);
    EXPECT_EQ(ScoreTable::find(WindowTitle{"หน้าหลัก"}), std::nullopt);
    EXPECT_EQ(ScoreTable::find(WindowTitle{""}), std::nullopt);
}

TEST(ScoreTable, CellReadsBackEveryPrintedIdentifier) {
    constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
    constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
    // The rows sit where the printed form changes: 9 to 10 at the padding, 99 to 100 beyond it,
    // negative numbers, and both ends of int64. With 10 and 5 columns that makes 11 * 15 = 165
    // cells.
    const std::int64_t rows[] = {0, 1, 9, 10, 99, 100, 12345, int64Max, -1, -10, int64Min};
    for (const ScoreTable& table : ScoreTable::all())
        for (std::int64_t row : rows)
            for (std::int64_t column = 1; column <= table.columns; ++column) {
                const SheetCell cell{row, column};
                SCOPED_TRACE(table.fieldID(cell));
                EXPECT_EQ(table.cell(table.fieldID(cell)), cell);
                // Also shows that an earlier table does not claim the identifier first.
                EXPECT_EQ(ScoreTable::find(FieldID{table.fieldID(cell)}), std::pair(table, cell));
            }
}

TEST(SheetCell, HashesRowThenColumn) {
    const std::hash<SheetCell> hash;
    EXPECT_EQ(hash({3, 5}), hash({3, 5}));
    // A plain sum or exclusive or of row and column would give both cells the same hash.
    EXPECT_NE(hash({1, 2}), hash({2, 1}));
    std::unordered_set<SheetCell> cells;
    for (std::int64_t row = 0; row < 50; ++row)
        for (std::int64_t column = 1; column <= 10; ++column)
            cells.insert({row, column});
    // This cell is already in the set, so the size stays at 50 * 10 = 500.
    cells.insert({3, 5});
    EXPECT_EQ(cells.size(), 500u);
    EXPECT_TRUE(cells.contains({49, 10}));
    EXPECT_FALSE(cells.contains({50, 1}));
}

} // namespace
} // namespace karvo
