// A desktop that can enter only some values (it types them instead of pasting): a run with
// any other value fails before its first key.
#include "EngineFixture.h"
#include "FillMessages.h"

namespace karvo::test {
namespace {

bool onlyDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class TextRefusal : public EngineFixture {};

TEST_F(TextRefusal, OneValueThatCannotBeEnteredStopsTheRunBeforeAnyKey) {
    struct Case {
        PageMode mode;
        std::string copied;
        std::int64_t row, cell;
        std::string value;
    };
    const Case cases[] = {
        {PageMode::scoreTable, "3\t2\t1\n2\tขาด\t0\n", 2, 2, "ขาด"},
        {PageMode::sequential, "90\t\t85\n70 \t1\n", 2, 1, "70 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copied);
        if (c.mode == PageMode::scoreTable) {
            desktop(pages::characteristics({.rows = 4, .ticked = {1, 2, 5}}));
            focus(pages::characteristicsInput(3, 1));
        } else {
            desktop(pages::form(5));
            focus("field1");
        }
        sim().setEnterable(onlyDigits);
        sim().setPasteboard("teacher");

        run(c.copied, c.mode);

        EXPECT_EQ(message(), messages::textCannotBeEntered(c.row, c.cell, c.value).toStdString());
        EXPECT_EQ(engine().statusKind(), StatusKind::failed);
        EXPECT_TRUE(sim().keys().empty());
        EXPECT_EQ(sim().pasteboard(), "teacher");
        EXPECT_EQ(sim().enhancedSwitches(), 0) << "refused before the page is touched";
        TearDown();
    }
}

TEST_F(TextRefusal, ValuesItCanEnterAndClearsRunAsEverywhere) {
    desktop(pages::form(3));
    sim().setEnterable(onlyDigits);
    focus("field1");
    run("90\t85", PageMode::sequential);
    EXPECT_EQ(message(), "เสร็จสิ้น");
    EXPECT_EQ(value("field1"), "90");
    EXPECT_EQ(value("field2"), "85");

    // A clear types nothing, so no value stands in its way.
    focus("field1");
    run("ขาด\tสมชาย", PageMode::sequential, /*clear=*/true);
    EXPECT_EQ(message(), "ล้างข้อมูลเสร็จสิ้น");
    EXPECT_EQ(value("field1"), "");
    EXPECT_EQ(value("field2"), "");
}

} // namespace
} // namespace karvo::test
