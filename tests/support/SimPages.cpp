/*
 * Builds ready-made pages for tests: two score tables that differ in title, column count and id
 * scheme, and a plain form. Both tables come from one builder, which takes the id functions as
 * pointers and the layout from a shape. The order in which elements are added is the order Tab
 * visits them.
 */
#include "SimPages.h"

#include "ScoreInputIds.h"

namespace karvo::test::pages {
namespace {

SimPage scoreTable(std::string title, int columns, std::string (*checkbox)(int),
                   std::string (*input)(int, int), const ScoreTableShape& shape) {
    SimPage page(std::move(title));
    const auto header = page.add(page.webArea(), SimPage::Role::group);
    page.addLink(header); // the site's menu
    // Columns count from 1, in the ticked set as in the ids.
    for (int column = 1; column <= columns; ++column)
        page.addCheckbox(header, checkbox(column), shape.ticked.count(column) ? 1 : 0);
    const auto table = page.add(page.webArea(), SimPage::Role::group);
    for (int row = shape.firstRow; row < shape.firstRow + shape.rows; ++row) {
        const auto line = page.add(table, SimPage::Role::group);
        for (int i = 0; i < shape.focusablesBeforeEachRow; ++i)
            page.addLink(line);
        for (int column = 1; column <= columns; ++column) {
            page.addInput(line, input(row, column));
            // Fillers go only between inputs, not after the last: 5 columns with 2 fillers make 13
            // elements, and 3 Tabs lead from one input to the next.
            if (column < columns) {
                for (int i = 0; i < shape.focusablesBetweenInputs; ++i)
                    page.addButton(line);
            }
        }
    }
    page.addButton(page.webArea()); // save
    return page;
}

} // namespace

// These id functions are passed to scoreTable by pointer, so their signatures must match its
// parameters.
std::string characteristicsInput(int row, int column) { return characteristicsInputId(row, column); }
std::string readingInput(int row, int column) { return readingInputId(row, column); }
std::string characteristicsCheckbox(int column) {
    return "ctl00_PageContent_CheckBox" + std::to_string(column);
}
std::string readingCheckbox(int column) { return "ctl00_PageContent_Check" + std::to_string(column); }

SimPage characteristics(const ScoreTableShape& shape) {
    return scoreTable("บันทึกผลการประเมินคุณลักษณะอันพึงประสงค์ - Chromium", 10, characteristicsCheckbox,
                      characteristicsInput, shape);
}

SimPage reading(const ScoreTableShape& shape) {
    return scoreTable("บันทึกผลการประเมินการอ่าน คิดวิเคราะห์ และเขียน - Chromium", 5, readingCheckbox, readingInput,
                      shape);
}

// Fields are named from field1 up. With 3 fields and 2 links between, the body holds 7 elements,
// and Tab from field3 wraps to the address bar.
SimPage form(int fields, int focusablesBetween) {
    SimPage page("แบบฟอร์มคะแนน - Chromium");
    const auto body = page.add(page.webArea(), SimPage::Role::group);
    for (int field = 1; field <= fields; ++field) {
        page.addInput(body, "field" + std::to_string(field));
        if (field < fields) {
            for (int i = 0; i < focusablesBetween; ++i)
                page.addLink(body);
        }
    }
    return page;
}

} // namespace karvo::test::pages
