/*
 * Checks the step list that makeSequentialPlan builds for filling fields one after another. Rows
 * are flattened in reading order and each cell ends in a tab, preceded by a paste when it has text
 * or by a clear when clearing. Input without rows throws instead of giving an empty plan.
 */
#include "KarvoCore/SequentialPlan.h"
#include "KarvoCore/FillPlanError.h"

#include <gtest/gtest.h>

#include <ostream>

namespace karvo {

// googletest finds PrintTo by argument-dependent lookup, so it stands in karvo and not in the
// unnamed namespace below.
void PrintTo(const FillStep& step, std::ostream* os) {
    switch (step.kind) {
    case FillStep::Kind::paste:
        *os << "paste(" << step.text << ")";
        return;
    case FillStep::Kind::clear:
        *os << "clear";
        return;
    case FillStep::Kind::tab:
        *os << "tab";
        return;
    }
}

namespace {

const FillStep tab = FillStep::tab();
const FillStep clear = FillStep::clear();
FillStep paste(const char* text) { return FillStep::paste(text); }

TEST(MakeSequentialPlan, NoRowsIsNoData) {
    for (bool clearing : {false, true}) {
        SCOPED_TRACE(clearing ? "clearing" : "filling");
        try {
            makeSequentialPlan({}, clearing);
            // Reached only when the call returns normally.
            ADD_FAILURE() << "no error thrown";
        } catch (const FillPlanError& e) {
            EXPECT_EQ(e, FillPlanError::noData());
        }
    }
}

// Row lengths need not match. With 3 + 1 cells, clearing gives 8 steps, a clear and a tab for each
// cell, even for the empty one.
TEST(MakeSequentialPlan, Plans) {
    struct Case {
        const char* name;
        Rows rows;
        bool clear;
        std::vector<FillStep> expected;
    };
    const std::vector<Case> cases = {
        {"empty cell only tabs over its field",
         {{"90", "", "85"}, {"70"}},
         false,
         {paste("90"), tab, tab, paste("85"), tab, paste("70"), tab}},
        {"clearing ignores the texts",
         {{"90", "", "85"}, {"70"}},
         true,
         {clear, tab, clear, tab, clear, tab, clear, tab}},
        {"row of empty cells gives only tabs", {{"", ""}}, false, {tab, tab}},
        {"a space is pasted as it is", {{" "}}, false, {paste(" "), tab}},
        {"ragged rows", {{"1", "2"}, {"3"}}, false, {paste("1"), tab, paste("2"), tab, paste("3"), tab}},
        {"row without cells adds nothing", {{}, {"1"}}, false, {paste("1"), tab}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makeSequentialPlan(c.rows, c.clear), c.expected);
    }
}

} // namespace
} // namespace karvo
