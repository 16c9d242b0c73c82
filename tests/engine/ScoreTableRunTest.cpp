// Fill runs on the two score-table pages, end to end on the simulated desktop.
#include "EngineFixture.h"
#include "FillMessages.h"

namespace karvo::test {
namespace {

using pages::characteristicsInput;
using pages::readingInput;

// Expected after each replaced value, before the next Tab or the end of the run. A run that
// reaches its last cell therefore logs this pause twice in a row: once for the write and once for
// the closing pause ahead of the clipboard's return.
const Log afterWrite{"pause 120000"};

class ScoreTableRun : public EngineFixture {};

// Follows one run from copied text to page: two lines of three values go to the ticked headings 1,
// 2 and 5, starting at the focused input in row 3. It checks the exact key log, the page, the
// messages, the clipboard and the threads used.
TEST_F(ScoreTableRun, RoadOfTheOverviewFillsSixCellsAndPutsTheClipboardBack) {
    // The line break after the second row must not count as a third, empty row. The same text is
    // on the clipboard and handed to the run, so its return at the end can be checked against it.
    const std::string copied = "3\t2\t1\r\n2\t3\t0\r\n";
    desktop(pages::characteristics({.rows = 4, .ticked = {1, 2, 5}}));
    sim().setPasteboard(copied);
    focus(characteristicsInput(3, 1));

    run(copied, PageMode::automatic);

    // Tab counts follow the page's focus order. From heading 2 to 5 takes 3 Tabs, through 3 and 4.
    // From heading 5 to heading 1 of the next row takes 7: five inputs, the name, then the target.
    EXPECT_EQ(sim().log(), Log{"pause 0"} + replaceWith("3") + afterWrite + // row 3, heading 1
                               tabs(1) + replaceWith("2") + afterWrite +    // heading 2
                               tabs(3) + replaceWith("1") + afterWrite +    // heading 5
                               tabs(7) + replaceWith("2") + afterWrite +    // Q6..Q10, name, row 4
                               tabs(1) + replaceWith("3") + afterWrite +    //
                               tabs(3) + replaceWith("0") + afterWrite + Log{"pause 120000"} +
                               restoreOf(copied));
    // Page rows are numbered from 2, so the four rows are 2 to 5. Checking all 40 inputs also
    // catches a value that lands under an unticked heading or in a neighbouring row.
    for (int row = 2; row <= 5; ++row) {
        for (int column = 1; column <= 10; ++column) {
            std::string expected;
            if (row == 3 && column == 1)
                expected = "3";
            if (row == 3 && column == 2)
                expected = "2";
            if (row == 3 && column == 5)
                expected = "1";
            if (row == 4 && column == 1)
                expected = "2";
            if (row == 4 && column == 2)
                expected = "3";
            if (row == 4 && column == 5)
                expected = "0";
            EXPECT_EQ(value(characteristicsInput(row, column)), expected) << row << "," << column;
        }
    }
    // A progress text is replaced by the closing message when the run ends, so it is looked up
    // among the messages shown during the run.
    EXPECT_TRUE(showedAs(StatusKind::progress, QStringLiteral("กำลังกรอกหัวข้อ 1, 2, 5...")));
    EXPECT_EQ(message(), "เสร็จสิ้น");
    EXPECT_EQ(engine().statusKind(), StatusKind::finished);
    EXPECT_FALSE(engine().isRunning());
    EXPECT_EQ(sim().pasteboard(), copied);
    EXPECT_EQ(sim().pasteboardKind(), PasteboardContent::userText);
    // One switch serves the whole run, although six cells are written.
    EXPECT_EQ(sim().enhancedSwitches(), 1);
    // The worker has to hop to the main thread for the frontmost application and for the
    // clipboard, so neither count may leave zero.
    EXPECT_EQ(sim().frontmostReadsOffMainThread(), 0);
    EXPECT_EQ(sim().pasteboardCallsOffMainThread(), 0);
    // Progress counts the writes, and returns to 0/0 when the run ends.
    ASSERT_FALSE(progress_.empty());
    // Six is two rows times three ticked headings, known before the first write.
    EXPECT_EQ(progress_.front(), std::make_pair(0, 6));
    // The last entry is the reset to 0/0, so the full count stands just before it.
    EXPECT_EQ(progress_[progress_.size() - 2], std::make_pair(6, 6));
    EXPECT_EQ(progress_.back(), std::make_pair(0, 0));
}

// The mapping goes by ticked headings, not by neighbouring inputs: the first value of a line goes
// to heading 2 and the second to heading 4, past the unticked heading 3 and the extra focusable
// elements.
TEST_F(ScoreTableRun, ReadingTableInScoreTableModeSkipsUntickedColumnsAndOtherFocusables) {
    desktop(pages::reading({.rows = 3, .ticked = {2, 4}, .focusablesBetweenInputs = 1}));
    sim().setPasteboard("user");
    focus(readingInput(2, 2));

    // The Tab at the end of the second line makes a second, empty value. The line thus has two
    // values for two ticked headings and is not refused as too short.
    run("1\t2.5\n-1\t", PageMode::scoreTable);

    EXPECT_EQ(message(), "เสร็จสิ้น");
    EXPECT_EQ(value(readingInput(2, 2)), "1");
    EXPECT_EQ(value(readingInput(2, 4)), "2.5");
    EXPECT_EQ(value(readingInput(3, 2)), "-1");
    EXPECT_EQ(value(readingInput(3, 4)), "");
    EXPECT_EQ(value(readingInput(2, 3)), "");
    EXPECT_TRUE(showed(QStringLiteral("กำลังกรอกหัวข้อ 2, 4...")));
    // The empty copied cell empties its input with Delete.
    const Log keys = sim().keys();
    // The empty value is the last of the four cells, and putting the clipboard back presses no
    // key, so Delete closes the list.
    EXPECT_EQ(keys.back(), "Delete");
    EXPECT_EQ(sim().pasteboard(), "user");
}

// In a clear run the copied text only gives the shape, here one row of three cells. Its values are
// not checked as scores, so "x", "y" and "z" pass where a fill would refuse them.
TEST_F(ScoreTableRun, ClearRunDeletesEveryTargetAndSaysSo) {
    desktop(pages::characteristics({.rows = 3, .ticked = {1, 2, 5}}));
    // Heading 3 is filled as well, though it is not ticked, to show that the run leaves it alone.
    for (int column : {1, 2, 3, 5})
        sim().withPage([&](SimPage& page) { page.setValue(characteristicsInput(2, column), "3"); });
    sim().setPasteboard("x\ty\tz");
    focus(characteristicsInput(2, 1));

    run("x\ty\tz", PageMode::automatic, /*clear=*/true);

    // The log ends with the closing pause and no clipboard entries: deleting puts no value on the
    // clipboard, so there is nothing to restore.
    EXPECT_EQ(sim().log(), Log{"pause 0"} + replaceWith("") + afterWrite + tabs(1) + replaceWith("") +
                               afterWrite + tabs(3) + replaceWith("") + afterWrite + Log{"pause 120000"});
    EXPECT_EQ(value(characteristicsInput(2, 1)), "");
    EXPECT_EQ(value(characteristicsInput(2, 2)), "");
    EXPECT_EQ(value(characteristicsInput(2, 3)), "3"); // not ticked
    EXPECT_EQ(value(characteristicsInput(2, 5)), "");
    EXPECT_TRUE(showed(QStringLiteral("กำลังล้างหัวข้อ 1, 2, 5...")));
    EXPECT_EQ(message(), "ล้างข้อมูลเสร็จสิ้น");
}

// The search for a target gives up after fifteen Tabs instead of typing into whatever has the
// focus. Values written before that stay on the page.
TEST_F(ScoreTableRun, TargetBeyondFifteenTabsStopsWithTheEarlierWritesMade) {
    auto page = pages::characteristics({.rows = 4, .ticked = {5}});
    // Row ctl04 sits behind many more focusable elements than the others.
    for (int i = 0; i < 20; ++i)
        page.addBefore(page.find(characteristicsInput(4, 1)), SimPage::Role::button);
    desktop(std::move(page));
    sim().setPasteboard("user");
    focus(characteristicsInput(2, 5));

    run("1\n2\n3", PageMode::automatic);

    // The message counts copied rows, not page rows: page row 4 is the third row from the start in
    // row 2.
    EXPECT_EQ(message(), "ไม่พบช่องหัวข้อ 5 ของแถวที่ 3 บนหน้าเว็บ จึงหยุดกรอกเพื่อไม่ให้กรอกผิดช่อง");
    EXPECT_EQ(value(characteristicsInput(2, 5)), "1");
    EXPECT_EQ(value(characteristicsInput(3, 5)), "2");
    EXPECT_EQ(value(characteristicsInput(4, 5)), "");
    // After the second write: fifteen Tabs, then nothing more is typed.
    const Log log = sim().log();
    const Log expectedTail =
        replaceWith("2") + afterWrite + tabs(15) + Log{"pause 120000"} + restoreOf("user");
    // Guards the subtraction below, which would otherwise step before the start of a shorter log.
    ASSERT_GE(log.size(), expectedTail.size());
    EXPECT_EQ(Log(log.end() - static_cast<long>(expectedTail.size()), log.end()), expectedTail);
    EXPECT_EQ(sim().pasteboard(), "user");
}

TEST_F(ScoreTableRun, AValueThatLandsInAnotherFieldStopsAtItsTarget) {
    desktop(pages::characteristics({.rows = 4, .ticked = {1, 2}}));
    sim().setPasteboard("user");
    focus(characteristicsInput(2, 1));
    // The teacher clicks the next row's field between select all and the paste of the second value.
    sim().afterKey(4, [&] { focus(characteristicsInput(3, 1)); }); // Command-A, Command-V, Tab, Command-A

    run("1\t2\n3\t0", PageMode::automatic);

    // The second value went into row 3, where the focus had moved, so heading 2 of the first
    // copied row still reads empty where "2" was wanted.
    EXPECT_EQ(message(), messages::tableValueDiffers(2, 1, "2", "").toStdString());
    EXPECT_EQ(engine().statusKind(), StatusKind::failed);
    EXPECT_EQ(value(characteristicsInput(2, 2)), "");
    // No Tab follows the failed value, so the second copied line is not begun.
    EXPECT_EQ(sim().keys(), (Log{"⌘A", "⌘V", "Tab", "⌘A", "⌘V"}));
    EXPECT_EQ(sim().pasteboard(), "user");
}

TEST_F(ScoreTableRun, HeadingsThatNeverReadEndAfterTwentyAttemptsWithoutTyping) {
    auto page = pages::characteristics({.rows = 2, .ticked = {1}});
    // Without a number the checkbox of heading 4 is neither ticked nor unticked. Heading 1 can be
    // read, but a single unknown heading could shift the columns, so the run must not go ahead.
    page.node(page.find(pages::characteristicsCheckbox(4))).number.reset();
    desktop(std::move(page));
    sim().setPasteboard("user");
    focus(characteristicsInput(2, 1));

    run("1", PageMode::automatic);

    EXPECT_EQ(message(), "อ่านหัวข้อที่ติ๊กบนหน้าเว็บไม่ได้ จึงไม่กรอก กดเริ่มใหม่อีกครั้ง");
    Log expected{"pause 0"};
    for (int i = 0; i < 20; ++i)
        expected.push_back("pause 200000");
    EXPECT_EQ(sim().log(), expected + Log{"pause 120000"});
    EXPECT_EQ(sim().pasteboard(), "user");
    // Twenty waits of 0.2 s and the closing 0.12 s give 4,120,000 microseconds.
    EXPECT_EQ(sim().clock(), 20u * 200000u + 120000u);
}

TEST_F(ScoreTableRun, RowsRunningPastTheLastRowNumberAreASystemErrorWithoutTyping) {
    SimPage page("คุณลักษณะอันพึงประสงค์");
    page.addCheckbox(page.webArea(), pages::characteristicsCheckbox(1), 1);
    // The row number in this identifier is the largest signed 64-bit integer. The first copied
    // line fits, but the second would need that number plus one, so the overflow has to be noticed
    // while planning, before any key.
    const std::string last =
        "ctl00_PageContent_TblTranscriptsQTableControlRepeater_ctl9223372036854775807_Q1";
    page.addInput(page.webArea(), last);
    page.setFocus(last);
    desktop(std::move(page));
    sim().setPasteboard("user");

    run("1\n2", PageMode::automatic);

    EXPECT_EQ(message(), "ระบบผิดพลาด");
    EXPECT_TRUE(sim().keys().empty());
    EXPECT_EQ(sim().pasteboard(), "user");
}

struct RefusedPlan {
    // Ends up in the name of the generated test, so it must be unique and hold no spaces or
    // punctuation.
    const char* name;
    std::string copied;
    std::set<std::int64_t> ticked;
    // Heading whose input in page row 2 has the focus when the run starts.
    int startColumn;
    std::string expected;
};

class ScoreTablePlanRefused : public EngineFixture, public ::testing::WithParamInterface<RefusedPlan> {};

// Planning comes before typing, so a refused plan must leave both keys and clipboard untouched,
// whatever the reason for refusing it.
TEST_P(ScoreTablePlanRefused, ShowsItsMessageAndTypesNothing) {
    const RefusedPlan& c = GetParam();
    desktop(pages::characteristics({.rows = 3, .ticked = c.ticked}));
    sim().setPasteboard("user");
    focus(characteristicsInput(2, c.startColumn));

    run(c.copied, PageMode::scoreTable);

    EXPECT_EQ(message(), c.expected);
    EXPECT_EQ(engine().statusKind(), StatusKind::failed);
    EXPECT_TRUE(sim().keys().empty());
    EXPECT_EQ(sim().pasteboard(), "user");
    // Nothing was typed, so the teacher's clipboard was never touched: nothing to put back.
    for (const std::string& entry : sim().log())
        EXPECT_TRUE(entry != "clear" && entry.rfind("write", 0) != 0) << entry;
}

// The start must be the first ticked heading: with 2 and 4 ticked, a start at 3 asks for a click
// on 2. The limit is inclusive, so 3 passes and 3.01 fails, and the message names heading 4, the
// second ticked one, rather than value 2 of the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScoreTablePlanRefused,
    ::testing::Values(
        RefusedPlan{"StartRightOfFirstTicked", "1\t2", {2, 4}, 3, "คลิกช่องหัวข้อ 2 ของแถวที่จะเริ่ม แล้วกดเริ่มใหม่"},
        RefusedPlan{"NothingTicked", "1\t2", {}, 1, "กรุณาติ๊ก \"หัวข้อ\" บนหน้าเว็บให้ตรงกับคอลัมน์ที่คัดลอกมา"},
        RefusedPlan{
            "SecondRowLonger", "1\t2\n1\t2\t3", {1, 3}, 1, "ข้อมูลแถวที่ 2 มี 3 ค่า แต่ติ๊กหัวข้อบนหน้าเว็บไว้ 2 ข้อ"},
        RefusedPlan{"ValueAboveThree",
                    "1\t2\n3\t3.01",
                    {2, 4},
                    2,
                    "แถวที่ 2 หัวข้อ 4: \"3.01\" เว็บไม่รับ (ต้องเป็นตัวเลขไม่เกิน 3)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FillMessages, PlanningErrorsReadPieceByPiece) {
    using messages::message;
    // The arguments are the row, the values found in it and the number of ticked headings.
    EXPECT_EQ(message(FillPlanError::columnCountMismatch(12, 0, 10)).toStdString(),
              "ข้อมูลแถวที่ 12 มี 0 ค่า แต่ติ๊กหัวข้อบนหน้าเว็บไว้ 10 ข้อ");
    // The refused value is quoted with its spaces, so that the user can see what was copied.
    EXPECT_EQ(message(FillPlanError::invalidValue(1, 3, " 4 ")).toStdString(),
              "แถวที่ 1 หัวข้อ 3: \" 4 \" เว็บไม่รับ (ต้องเป็นตัวเลขไม่เกิน 3)");
    EXPECT_EQ(message(FillPlanError::noData()).toStdString(), "ไม่พบข้อมูลสำหรับกรอก");
    EXPECT_EQ(message(FillPlanError::noTickedColumns()).toStdString(),
              "กรุณาติ๊ก \"หัวข้อ\" บนหน้าเว็บให้ตรงกับคอลัมน์ที่คัดลอกมา");
}

} // namespace
} // namespace karvo::test
