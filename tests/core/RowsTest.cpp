/*
 * Exercises Rows as a container: reading rows and cells, equality, RowsBuilder, copies that share
 * their text, and the memory it takes. The last test turns to OffsetList alone, with offsets too
 * large to reach through real text.
 */
#include "KarvoCore/Rows.h"

#include "OffsetList.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace karvo {
namespace {

// Copies each cell into a string of its own, walking the iterators, so that iteration is checked
// apart from indexing and from the equality of Rows.
std::vector<std::vector<std::string>> cellsOf(const Rows& rows) {
    std::vector<std::vector<std::string>> cells;
    for (const Row row : rows) {
        auto& out = cells.emplace_back();
        for (std::string_view cell : row)
            out.emplace_back(cell);
    }
    return cells;
}

using Cells = std::vector<std::vector<std::string>>;

TEST(Rows, ViewsRowsAndCellsInOrder) {
    // A row without cells and a row of two empty cells are different things, and both must
    // survive.
    const Rows rows{{"90", "", "85"}, {}, {"", ""}, {"ก้อง"}};
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].size(), 3u);
    EXPECT_EQ(rows[0][2], "85");
    EXPECT_EQ(rows[0][1], "");
    EXPECT_TRUE(rows[1].empty());
    EXPECT_EQ(rows[2].size(), 2u);
    EXPECT_EQ(rows.back()[0], "ก้อง");
    EXPECT_EQ(cellsOf(rows), (Cells{{"90", "", "85"}, {}, {"", ""}, {"ก้อง"}}));
    // A row's iterators outlive the row view they came from.
    auto cell = rows[0].begin();
    ++cell;
    ++cell;
    EXPECT_EQ(*cell, "85");
}

TEST(Rows, EqualWhenCellsAndRowsAreEqual) {
    EXPECT_EQ(Rows(), Rows{});
    EXPECT_EQ((Rows{{"1", "2"}, {"3"}}), parseRows("1\t2\n3"));
    // The same text cut differently is not the same rows.
    EXPECT_NE((Rows{{"1", "2"}, {"3"}}), (Rows{{"1"}, {"2", "3"}}));
    // Equality covers the cuts as well as the characters: an extra row without cells or a trailing
    // empty cell makes a difference.
    EXPECT_NE((Rows{{"12"}}), (Rows{{"1", "2"}}));
    EXPECT_NE((Rows{{"1"}}), (Rows{{"1"}, {}}));
    EXPECT_NE((Rows{{}}), Rows());
    EXPECT_EQ(parseRows("a\tb")[0], (Rows{{"a", "b"}}[0]));
    EXPECT_NE(parseRows("a\tb")[0], (Rows{{"a", "b", ""}}[0]));
}

// endRow with no cells added still records a row; build then closes the row holding "1" and ""
// although endRow was not called for it.
TEST(Rows, BuilderClosesAnOpenLastRow) {
    RowsBuilder builder;
    builder.endRow();
    builder.addCell("1");
    builder.addCell("");
    EXPECT_EQ(std::move(builder).build(), (Rows{{}, {"1", ""}}));
}

// The cells stay valid in every copy, also after the original and the text are gone, and on another
// thread.
TEST(Rows, CopiesShareTheirTextAndOutliveTheOriginal) {
    Rows copy;
    {
        std::string text = "90\t85\n70";
        const Rows rows = parseRows(text);
        copy = rows;
        // Overwrites the source text, so rows that merely pointed into it would show x characters.
        text.assign(text.size(), 'x');
        EXPECT_EQ(rows.memoryBytes(), copy.memoryBytes());
    }
    std::string seen;
    std::thread([rows = std::move(copy), &seen] {
        // Row 1 gives "70" and row 0 gives "85", hence "7085".
        seen = std::string(rows[1][0]) + std::string(rows[0][1]);
    }).join();
    EXPECT_EQ(seen, "7085");
}

TEST(Rows, HoldTheirCellTextOnceWithAnOffsetForEachCellAndRow) {
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "90\t85\t70\n";
    const Rows rows = parseRows(text);
    ASSERT_EQ(rows.size(), 10000u);
    EXPECT_EQ(rows[9999][2], "70");
    // Each row may take 22 bytes: 6 of digits, 4 for each of three cells and 4 for the row.
    // Keeping the separators and using eight-byte offsets would not fit.
    EXPECT_LE(rows.memoryBytes(), std::size_t(10000) * (6 + 3 * 4 + 4));
}

// The values straddle 2^32, where an offset cut to 32 bits would go wrong: gib4 + 5 would read
// back as 5. Equal neighbours and jumps over more than one multiple of 4 GiB are included.
TEST(OffsetList, KeepsOffsetsPastFourGibibytesExact) {
    constexpr std::uint64_t gib4 = std::uint64_t{1} << 32;
    const std::vector<std::uint64_t> values = {
        0, 7, gib4 - 1, gib4, gib4 + 5, 3 * gib4 + 1, 3 * gib4 + 1, 5 * gib4};
    OffsetList list;
    for (std::uint64_t v : values)
        list.push_back(v);
    ASSERT_EQ(list.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i], values[i]);
    }
}

} // namespace
} // namespace karvo
