// The run controller: refusals, the choice of driver, the sequential driver, delays and the
// clipboard put back after every outcome.
#include "Delay.h"
#include "EngineFixture.h"
#include "FillMessages.h"

#include <cmath>
#include <limits>

namespace karvo::test {
namespace {

using pages::characteristicsInput;

const QString noScoreCell = messages::noScoreCell();

class FillRun : public EngineFixture {};

TEST_F(FillRun, UntrustedStartIsRefusedWithTheStandardOrThePlatformsText) {
    desktop();
    // A delay that would give a countdown of 3 if the start were accepted; the zero checked below
    // shows that the refusal comes first.
    engine().setStartDelaySeconds(3);
    sim().setTrusted(false);
    start("1", PageMode::automatic);
    EXPECT_EQ(message(), "กรุณาอนุญาต Accessibility ใน System Settings > Privacy & Security");
    EXPECT_EQ(engine().statusKind(), StatusKind::failed);
    EXPECT_FALSE(engine().isRunning());
    EXPECT_EQ(engine().countdown(), 0);

    // The refusal reason selects the text, while the engine's handling of the refusal stays the
    // same.
    sim().setTrusted(false, Refusal::accessibilityTurnedOn);
    start("1", PageMode::automatic);
    EXPECT_EQ(message(), "เปิด Accessibility ของระบบให้แล้ว กรุณาปิดเบราว์เซอร์แล้วเปิดใหม่ จากนั้นกดเริ่มใหม่ "
                         "(สวิตช์นี้จะเปิดค้างไว้ แม้ออกจากระบบแล้วเข้าใหม่ หากต้องการปิดภายหลัง ให้พิมพ์คำสั่ง "
                         "gsettings set org.gnome.desktop.interface toolkit-accessibility false ในเทอร์มินัล)");
    // Neither attempt got as far as a pause, a key or a pasteboard write.
    EXPECT_TRUE(sim().log().empty());
}

TEST_F(FillRun, TextWithoutRowsStartsNothing) {
    desktop();
    // A lone tab separates two empty cells and still does not count as a row to fill.
    for (const char* text : {"", "   ", "\n", "\t"}) {
        start(text, PageMode::sequential);
        EXPECT_EQ(message(), "ไม่พบข้อมูลสำหรับกรอก") << '"' << text << '"';
        EXPECT_EQ(engine().statusKind(), StatusKind::failed);
        EXPECT_FALSE(engine().isRunning());
    }
    EXPECT_TRUE(sim().log().empty());
}

TEST_F(FillRun, StartWhileRunningChangesNothing) {
    desktop(pages::form(2));
    focus("field1");
    // The fixture's start delay is zero, yet it is still slept as a pause of 0. Holding it keeps
    // the run active before it enters anything.
    sim().holdSleep(0); // the start delay
    start("1", PageMode::sequential);
    ASSERT_TRUE(sim().waitUntilHeld());
    const auto before = messages_.size();
    // An empty text would normally bring the no-data message. No new message shows that the
    // running check comes before the text is looked at.
    start("", PageMode::sequential);
    EXPECT_EQ(messages_.size(), before);
    EXPECT_TRUE(engine().isRunning());
    sim().releaseHeld();
    ASSERT_TRUE(waitForFinish(1));
    EXPECT_EQ(message(), "เสร็จสิ้น");
}

TEST_F(FillRun, SequentialFillSkipsEmptyCellsAndReadsThePageOnlyForValues) {
    // With no other focusable elements between the fields, one Tab moves exactly one field on.
    desktop(pages::form(5, /*focusablesBetween=*/0));
    sim().withPage([](SimPage& page) { page.setValue("field2", "keep"); });
    sim().setPasteboard(std::nullopt); // an image was on the clipboard
    focus("field1");

    // Four cells: 90, an empty one, 85 and a name. The end of a row is crossed with one Tab like
    // any other cell boundary, and the empty cell gets only its Tab, so field2 keeps its value.
    run("90\t\t85\nสมชาย ใจดี", PageMode::sequential);

    const Log step{"pause 120000"};
    // The two adjacent tabs(1) are the step out of field1 and the step over the empty cell. One
    // more field pause comes after the last Tab, before the clipboard is put back.
    EXPECT_EQ(sim().log(), Log{"pause 0"} + replaceWith("90") + step + tabs(1) + tabs(1) + replaceWith("85") +
                               step + tabs(1) + replaceWith("สมชาย ใจดี") + step + tabs(1) +
                               Log{"pause 120000"} + restoreOf(std::nullopt));
    EXPECT_EQ(value("field1"), "90");
    EXPECT_EQ(value("field2"), "keep");
    EXPECT_EQ(value("field3"), "85");
    EXPECT_EQ(value("field4"), "สมชาย ใจดี");
    EXPECT_EQ(sim().withPage([](SimPage& page) { return page.focusedId(); }), "field5");
    // The page is read for the focus, to read each value back, and after each of the seven
    // steps for what it did: a box of its own, the focus, the focus's kind, whether it loads.
    EXPECT_EQ(sim().valueReads(), 3);
    // The seven steps are three pastes and four Tabs. Four reads for each, plus the three values
    // read back, make 3 + 28 = 31.
    EXPECT_EQ(sim().accessibilityReads(), 3 + 7 * 4);
    EXPECT_EQ(sim().enhancedSwitches(), 0);
    EXPECT_TRUE(showed(QStringLiteral("กำลังกรอกข้อมูล...")));
    EXPECT_EQ(message(), "เสร็จสิ้น");
    // Nothing was on the clipboard before: it is left empty.
    EXPECT_EQ(sim().pasteboard(), std::nullopt);
    // The second to last entry, because one more progress change follows the last cell. The empty
    // cell counts as done, hence 4 of 4.
    EXPECT_EQ(progress_[progress_.size() - 2], std::make_pair(4, 4));
}

TEST_F(FillRun, SequentialClearDeletesEveryCell) {
    desktop(pages::form(3));
    for (const char* id : {"field1", "field2"})
        sim().withPage([&](SimPage& page) { page.setValue(id, "9"); });
    sim().setPasteboard("a\tb");
    focus("field1");

    // In a clear the text only says how many cells to go through; its two cells empty two fields,
    // and neither "a" nor "b" is entered.
    run("a\tb", PageMode::sequential, /*clear=*/true);

    const Log step{"pause 120000"};
    // No write and no restore appear, unlike in a fill.
    EXPECT_EQ(sim().log(), Log{"pause 0"} + replaceWith("") + step + tabs(1) + replaceWith("") + step +
                               tabs(1) + Log{"pause 120000"});
    EXPECT_EQ(sim().pasteboard(), "a\tb") << "a clear never touches the clipboard, so nothing is put back";
    EXPECT_EQ(value("field1"), "");
    EXPECT_EQ(value("field2"), "");
    EXPECT_TRUE(showed(QStringLiteral("กำลังล้างข้อมูล...")));
    EXPECT_EQ(message(), "ล้างข้อมูลเสร็จสิ้น");
}

TEST_F(FillRun, ValuesOnThePasteboardAreMarkedTransient) {
    desktop(pages::form(1));
    sim().setPasteboard("user");
    // Of the two pauses between write and paste this is the second, so the value is certain to be
    // on the pasteboard while it is held.
    sim().holdSleep(40000); // between the write and the paste
    focus("field1");
    start("2", PageMode::sequential);
    ASSERT_TRUE(sim().waitUntilHeld());
    EXPECT_EQ(sim().pasteboard(), "2");
    EXPECT_EQ(sim().pasteboardKind(), PasteboardContent::transientValue);
    sim().releaseHeld();
    ASSERT_TRUE(waitForFinish(1));
    // Putting the text back also drops the transient mark, so it counts as the user's own copy
    // again.
    EXPECT_EQ(sim().pasteboardKind(), PasteboardContent::userText);
}

// Which driver a page gets, by mode.
struct Decision {
    const char* name;
    PageMode mode;
    bool frontmost;
    bool scorePage;
    // Needs scorePage as well, since the ordinary form has no score cell to focus.
    bool focusOnCell;
    enum { sequential, table, refused } outcome;
};

class DriverChoice : public EngineFixture, public ::testing::WithParamInterface<Decision> {};

TEST_P(DriverChoice, FollowsModeAndPage) {
    const Decision& c = GetParam();
    desktop(c.scorePage ? pages::characteristics({.rows = 2, .ticked = {1}}) : pages::form(2));
    sim().setFrontmost(c.frontmost);
    sim().setPasteboard("user");
    // Off the cell, the focus still rests on something real: a heading checkbox on the score page,
    // or the first field of the form.
    focus(c.focusOnCell ? characteristicsInput(2, 1)
                        : (c.scorePage ? pages::characteristicsCheckbox(1) : std::string("field1")));

    // run() asserts that the start was accepted, so the refusals below come from the run itself,
    // once it has looked at the page, and still pass through the finish step.
    run("1", c.mode);

    switch (c.outcome) {
    case Decision::sequential:
        // The sequential driver tabs on even after its last value; the table driver, in the next
        // case, stays on the cell it filled.
        EXPECT_EQ(sim().keys(), (Log{"⌘A", "⌘V", "Tab"}));
        // Without an application to read, the value could not be checked.
        EXPECT_EQ(message(), c.frontmost ? "เสร็จสิ้น" : "เสร็จสิ้น (ตรวจค่าไม่ได้ 1 ช่อง)");
        EXPECT_EQ(engine().statusKind(), StatusKind::finished);
        break;
    case Decision::table:
        EXPECT_EQ(sim().keys(), (Log{"⌘A", "⌘V"}));
        EXPECT_EQ(value(characteristicsInput(2, 1)), "1");
        EXPECT_EQ(message(), "เสร็จสิ้น");
        break;
    case Decision::refused:
        EXPECT_TRUE(sim().keys().empty());
        EXPECT_EQ(engine().lastMessage(), noScoreCell);
        EXPECT_EQ(engine().statusKind(), StatusKind::failed);
        break;
    }
    // Holds for the refused runs too: whatever the outcome, the user's text is on the clipboard at
    // the end.
    EXPECT_EQ(sim().pasteboard(), "user");
    EXPECT_FALSE(engine().isRunning());
    if (!c.frontmost) {
        EXPECT_EQ(sim().accessibilityReads() + sim().enhancedSwitches(), 0);
    }
}

// Without a frontmost application, automatic mode falls back to the sequential driver while score
// table mode refuses. On a score page with the focus off the cells, automatic mode also refuses
// instead of typing in Tab order. Sequential mode does not look for a table, even on a score cell.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverChoice,
    ::testing::Values(
        Decision{"AutoNoFrontmost", PageMode::automatic, false, false, false, Decision::sequential},
        Decision{"AutoOrdinaryPage", PageMode::automatic, true, false, false, Decision::sequential},
        Decision{"AutoScorePageFocusOffCell", PageMode::automatic, true, true, false, Decision::refused},
        Decision{"AutoFocusOnCell", PageMode::automatic, true, true, true, Decision::table},
        Decision{"ScoreTableNoFrontmost", PageMode::scoreTable, false, true, true, Decision::refused},
        Decision{"ScoreTableFocusOffCell", PageMode::scoreTable, true, false, false, Decision::refused},
        Decision{"ScoreTableFocusOnCell", PageMode::scoreTable, true, true, true, Decision::table},
        Decision{"SequentialOnScoreCell", PageMode::sequential, true, true, true, Decision::sequential}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FillRun, ScoreTableModeWithFocusInTheAddressBarIsRefused) {
    desktop(pages::characteristics({.rows = 2, .ticked = {1}}));
    // The score page is open, but the mode and the page are not enough: the focus must be on a
    // cell to tell where filling starts.
    sim().withPage([](SimPage& page) { page.setFocus(page.addressBar()); });
    run("1", PageMode::scoreTable);
    EXPECT_EQ(engine().lastMessage(), noScoreCell);
    EXPECT_TRUE(sim().keys().empty());
}

TEST_F(FillRun, ZeroStartDelayShowsNoCountdown) {
    desktop(pages::form(1));
    focus("field1");
    start("1", PageMode::sequential);
    EXPECT_EQ(engine().countdown(), 0);
    ASSERT_TRUE(waitForFinish(1));
    // A zero delay is still passed to the desktop as a pause; only the countdown messages are left
    // out.
    EXPECT_EQ(sim().log().front(), "pause 0");
    for (const QString& shown : messages_)
        EXPECT_FALSE(shown.startsWith(QStringLiteral("เริ่มใน")));
}

TEST_F(FillRun, CountdownOfTwoAndAHalfSecondsShowsOneThenZero) {
    desktop(pages::form(1));
    // The countdown takes the whole seconds, 2, while the worker sleeps the full 2.5 seconds in a
    // single pause.
    engine().setStartDelaySeconds(2.5);
    sim().holdSleep(2500000);
    focus("field1");
    start("1", PageMode::sequential);
    EXPECT_EQ(engine().countdown(), 2);
    // The seconds of the countdown, while the worker sleeps out the start delay.
    ASSERT_TRUE(sim().waitUntilHeld());
    // Ticks by hand: the first goes from 2 to 1 and the second from 1 to 0, each with a message.
    // The third only ends the countdown and shows nothing new.
    for (int tick = 0; tick < 3; ++tick)
        engine().countdownTick();
    sim().releaseHeld();
    ASSERT_TRUE(waitForFinish(1));
    EXPECT_EQ(sim().log().front(), "pause 2500000");
    const std::vector<QString> countdown(messages_.begin(), messages_.begin() + 2);
    EXPECT_EQ(countdown,
              (std::vector<QString>{QStringLiteral("เริ่มใน 1 วินาที..."), QStringLiteral("เริ่มใน 0 วินาที...")}));
    EXPECT_EQ(message(), "เสร็จสิ้น");
    EXPECT_EQ(engine().countdown(), 0);
}

TEST_F(FillRun, CountdownTickEndsBelowOne) {
    desktop(pages::form(1));
    engine().setStartDelaySeconds(1.9);
    sim().holdSleep(1900000);
    start("1", PageMode::sequential);
    ASSERT_TRUE(sim().waitUntilHeld());
    EXPECT_EQ(engine().countdown(), 1);
    // 1.9 seconds start at 1, so the first tick already shows 0. The next finds less than one
    // second left and ends the countdown, leaving the last message in place.
    engine().countdownTick();
    EXPECT_EQ(message(), "เริ่มใน 0 วินาที...");
    EXPECT_EQ(engine().statusKind(), StatusKind::countdown);
    engine().countdownTick();
    EXPECT_EQ(engine().countdown(), 0);
    EXPECT_EQ(message(), "เริ่มใน 0 วินาที...");
}

TEST(Delay, SecondsBecomeWholeMicrosecondsWithinThirtyTwoBits) {
    struct Case {
        double seconds;
        std::uint32_t microseconds;
    };
    // Fractions of a microsecond are dropped: 0.0000019 seconds are 1.9 microseconds and give 1.
    // Negative numbers and NaN give 0, and anything past 4294967295, the largest 32-bit value,
    // stays at it. The limits have to be handled before the conversion, as turning NaN or an
    // out-of-range double into an integer is undefined in C++.
    const Case cases[] = {{0.12, 120000},
                          {5.0, 5000000},
                          {2.5, 2500000},
                          {0.0000019, 1},
                          {0, 0},
                          {-1, 0},
                          {std::nan(""), 0},
                          {4294.967295, 4294967295u},
                          {4294.967296, 4294967295u},
                          {1e300, 4294967295u},
                          {std::numeric_limits<double>::infinity(), 4294967295u}};
    for (const Case& c : cases)
        EXPECT_EQ(microsecondsFromSeconds(c.seconds), c.microseconds) << c.seconds;
}

TEST_F(FillRun, DelaysOutsideWhatAPauseCanSleepAreClamped) {
    desktop();
    engine().setStartDelaySeconds(-3);
    EXPECT_EQ(engine().startDelaySeconds(), 0);
    // Too long a delay is lowered to the maximum, not rejected, and the getter returns the clamped
    // value.
    engine().setFieldDelaySeconds(1e12);
    EXPECT_EQ(engine().fieldDelaySeconds(), maxDelaySeconds);
    engine().setFieldDelaySeconds(std::nan(""));
    EXPECT_EQ(engine().fieldDelaySeconds(), 0);
}

TEST(PageModeRaw, RawValuesRoundTrip) {
    EXPECT_EQ(rawValue(PageMode::automatic), "auto");
    EXPECT_EQ(rawValue(PageMode::sequential), "sequential");
    // This raw value differs from the enumerator's name, so the name itself is not accepted when
    // read back, as checked below.
    EXPECT_EQ(rawValue(PageMode::scoreTable), "characteristics");
    // Catches a listed mode whose raw text cannot be read back, or is shared with another mode.
    for (PageMode mode : allPageModes)
        EXPECT_EQ(pageModeFromRaw(rawValue(mode)), mode);
    EXPECT_EQ(pageModeFromRaw("scoreTable"), std::nullopt);
    EXPECT_EQ(pageModeFromRaw(""), std::nullopt);
}

} // namespace
} // namespace karvo::test
