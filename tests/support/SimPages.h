#pragma once

#include "SimPage.h"

#include <cstdint>
#include <set>
#include <string>

// Pages shaped like the grade-recording site's, for the simulated desktop.
namespace karvo::test::pages {

struct ScoreTableShape {
    int rows = 4;                    // student rows, numbered from firstRow
    int firstRow = 2;                // the site's repeater numbers its rows from ctl02
    std::set<std::int64_t> ticked;   // heading checkboxes that read 1; the others read 0
    int focusablesBetweenInputs = 0; // buttons after each input but the row's last
    int focusablesBeforeEachRow = 1; // a link (the student's name) ahead of each row's inputs
};

// Title holds "คุณลักษณะอันพึงประสงค์"; CheckBox1..10 and the Q1..Q10 inputs.
SimPage characteristics(const ScoreTableShape& shape);
// Title holds "คิดวิเคราะห์"; Check1..5 and the L1..L5 inputs.
SimPage reading(const ScoreTableShape& shape);
// An ordinary form: `fields` inputs field1..fieldN, a link between every two.
SimPage form(int fields, int focusablesBetween = 0);

std::string characteristicsInput(int row, int column);
std::string readingInput(int row, int column);
std::string characteristicsCheckbox(int column);
std::string readingCheckbox(int column);

} // namespace karvo::test::pages
