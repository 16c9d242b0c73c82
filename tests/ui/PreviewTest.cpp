/*
 * Checks the clipboard preview from its data up to its widget. Text is parsed into rows and packed
 * into a PreviewTable, whose cells and memory use are tested alone; the same kind of table is then
 * given to a DataPreview to test the empty state, column widths, height and scrolling. The large
 * cases use 100000 rows to show that the work follows the visible part.
 */
#include "DataPreview.h"
#include "PreviewRowsArea.h"
#include "PreviewTable.h"
#include "Theme.h"

#include <KarvoCore/FillPlan.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>

#include <string>

namespace karvo {
namespace {

std::shared_ptr<const PreviewTable> tableOf(const std::string& text) {
    return std::make_shared<const PreviewTable>(parseRows(text));
}

// Ends each row with a newline, the last included; the default row is 8 characters, so 9 bytes a
// row.
std::string manyRows(int rows, const char* row = "90\t85\t70") {
    std::string text;
    for (int i = 0; i < rows; ++i)
        (text += row) += '\n';
    return text;
}

TEST(PreviewTable, KeepsRaggedRowsAndEmptyCellsInPlace) {
    // The third row starts with two tabs, so its text must stay in column 2 behind two empty
    // cells.
    const PreviewTable table(parseRows("1\t2\n3\n\t\tก้อง\n"));
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.columnCount(), 3);
    EXPECT_EQ(table.cellCount(0), 2);
    EXPECT_EQ(table.cellCount(1), 1); // ends early, no padding cells
    EXPECT_EQ(table.cell(0, 1), QStringLiteral("2"));
    EXPECT_EQ(table.cell(1, 0), QStringLiteral("3"));
    EXPECT_EQ(table.cell(2, 0), QString());
    EXPECT_EQ(table.cell(2, 2), QStringLiteral("ก้อง"));
    EXPECT_EQ(table.cell(1, 1), QString()); // past the row's end
    EXPECT_EQ(table.cell(3, 0), QString()); // past the last row
    EXPECT_EQ(table.cellCount(-1), 0);
}

TEST(PreviewTable, HoldsLittleMoreThanTheTextForManyRows) {
    const std::string text = manyRows(100000);
    const PreviewTable table(parseRows(text));
    EXPECT_EQ(table.rowCount(), 100000);
    EXPECT_EQ(table.cell(99999, 2), QStringLiteral("70"));
    // 6 bytes of text and 3 offsets a row, and one offset for the row itself.
    EXPECT_LE(table.memoryBytes(), std::size_t(100000) * (6 + 4 * 4));
}

class DataPreviewTest : public testing::Test {
protected:
    DataPreviewTest() {
        preview.setFont(monospacedFont(TextStyle::body));
        // With 268 across, one row leaves 236 for cells beside a number column of 24.
        preview.setFixedWidth(268);
    }
    DataPreview preview;
};

TEST_F(DataPreviewTest, ShowsTheEmptyStateForTextWithoutRows) {
    for (const char* text : {"", "   ", "\n", "\t"}) {
        SCOPED_TRACE(testing::Message() << '"' << text << '"');
        preview.setTable(tableOf(text));
        EXPECT_TRUE(preview.isEmptyShown());
        EXPECT_TRUE(preview.rowsArea()->isHidden());
        const auto labels = preview.findChildren<QLabel*>();
        // The same preview is reused for each text, so a count of one also shows that labels don't
        // pile up.
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front()->text(), QStringLiteral("ยังไม่มีข้อมูล"));
    }
}

TEST_F(DataPreviewTest, OneValueGivesOneColumnAcrossTheWidth) {
    preview.setTable(tableOf("90"));
    EXPECT_FALSE(preview.isEmptyShown());
    EXPECT_EQ(preview.numberWidth(), 24);
    EXPECT_EQ(preview.cellWidth(), 236);
    EXPECT_EQ(preview.table().cell(0, 0), QStringLiteral("90"));
}

TEST_F(DataPreviewTest, RowsAreaStopsGrowingAt84AndScrolls) {
    preview.setTable(tableOf(manyRows(2)));
    preview.show();
    PreviewRowsArea* rows = preview.rowsArea();
    const int two = rows->sizeHint().height();
    // Two line heights plus 10 of fixed space, still under the cap of 84.
    EXPECT_EQ(two, 4 + 2 * rows->lineHeight() + 2 + 4);
    EXPECT_LT(two, 84);

    preview.setTable(tableOf(manyRows(20)));
    EXPECT_EQ(rows->sizeHint().height(), 84);
}

TEST_F(DataPreviewTest, OnlyRowsInViewAreLaidOutEvenForAHundredThousand) {
    preview.setTable(tableOf(manyRows(100000)));
    preview.show();
    // visibleRows() depends on the area's real height, so the preview first takes its preferred
    // size.
    preview.resize(preview.sizeHint());
    PreviewRowsArea* rows = preview.rowsArea();
    ASSERT_EQ(rows->height(), 84);
    EXPECT_EQ(preview.numberWidth(), 74);

    auto [first, last] = rows->visibleRows();
    EXPECT_EQ(first, 0);
    // Allows one row more than fit whole: with a line height of 16, 84 / 16 is 5, so at most 6
    // rows.
    EXPECT_LE(last - first + 1, 84 / rows->lineHeight() + 1);

    rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
    std::tie(first, last) = rows->visibleRows();
    EXPECT_EQ(last, 99999);
    // Rows count from 0, so at most nine, 99991 to 99999, may be in view.
    EXPECT_GT(first, 99990);
    // Painting at the far end draws only those lines.
    EXPECT_FALSE(rows->grab().isNull());
}

} // namespace
} // namespace karvo
