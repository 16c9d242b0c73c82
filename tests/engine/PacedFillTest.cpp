// A run paced by the page: each step waits (bounded) for the page to show it took the key.
// Pages that take their keys at once, late, or never; both drivers; both pacings.
#include "EngineFixture.h"
#include "FillMessages.h"
#include "PagePacer.h"

#include <set>

namespace karvo::test {
namespace {

using messages::PacedStep;
using pages::characteristicsInput;

constexpr std::uint64_t late = 300000; // longer than every fixed pause after the key

struct Case {
    const char* name;
    bool scoreTable;
    Pacing pacing;
    std::optional<Key> slowKey; // this key is handled late (or never) by the page
    std::uint64_t delay = 0;    // how late
    QString message;            // empty: the run fills every field and finishes
    Log keys = {};              // every key pressed, when it matters
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PacedFill : public EngineFixture, public ::testing::WithParamInterface<Case> {
protected:
    void runWith(const std::string& text, PageMode mode, Pacing pacing) {
        const int before = finishedRuns();
        engine().startAutofill(QString::fromStdString(text), mode, false, pacing);
        ASSERT_TRUE(engine().isRunning()) << message();
        ASSERT_TRUE(waitForFinish(before + 1));
    }
};

const Log firstCell{"⌘A", "⌘V", "Tab"};
const Log firstValue{"⌘A", "⌘V"};

// Sequential: one row 1..3 into field1..field3 (field1 holding "old"). Score table: two rows
// of headings 1 and 2 from row ctl02, its first input holding "old".
TEST_P(PacedFill, WaitsForThePageAndStopsWhenItNeverAnswers) {
    const Case& c = GetParam();
    auto page = c.scoreTable ? pages::characteristics({.rows = 4, .ticked = {1, 2}}) : pages::form(3);
    const std::string first = c.scoreTable ? characteristicsInput(2, 1) : "field1";
    page.setValue(first, "old"); // select all has something to select
    desktop(std::move(page));
    sim().setPasteboard("user");
    focus(first);
    if (c.slowKey)
        sim().delayKeys(*c.slowKey, c.delay);

    runWith(c.scoreTable ? "1\t2\n3\t0" : "1\t2\t3",
            c.scoreTable ? PageMode::automatic : PageMode::sequential, c.pacing);

    EXPECT_EQ(sim().pasteboard(), "user");
    // Told only once a Tab after the paste was answered, so never before the paste was handled.
    EXPECT_EQ(sim().pastesAnsweredUnhandled(), 0);
    if (!c.keys.empty()) {
        EXPECT_EQ(sim().keys(), c.keys);
    }
    if (!c.message.isEmpty()) {
        EXPECT_EQ(engine().lastMessage(), c.message);
        EXPECT_EQ(engine().statusKind(), StatusKind::failed);
        return;
    }
    EXPECT_EQ(engine().lastMessage(), messages::finished(false));
    if (c.scoreTable) {
        EXPECT_EQ(value(characteristicsInput(2, 1)), "1");
        EXPECT_EQ(value(characteristicsInput(2, 2)), "2");
        EXPECT_EQ(value(characteristicsInput(3, 1)), "3");
        EXPECT_EQ(value(characteristicsInput(3, 2)), "0");
    } else {
        EXPECT_EQ(value("field1"), "1");
        EXPECT_EQ(value("field2"), "2");
        EXPECT_EQ(value("field3"), "3");
    }
    // Paced, the field delay is taken once only: before the teacher's clipboard goes back.
    const Log log = sim().log();
    const auto fieldPauses = std::count(log.begin(), log.end(), "pause 120000");
    if (c.pacing == Pacing::pageConfirmed) {
        EXPECT_EQ(fieldPauses, 1);
        EXPECT_GT(sim().pastesAnswered(), 0);
    } else {
        EXPECT_GT(fieldPauses, 5);
        EXPECT_EQ(sim().pastesAnswered(), 0);
    }
}

constexpr auto never = SimDesktop::neverHandled;
constexpr auto fixed = Pacing::fixedPauses;
constexpr auto paced = Pacing::pageConfirmed;

INSTANTIATE_TEST_SUITE_P(
    Runs, PacedFill,
    ::testing::Values(Case{"FixedAtOnce", false, fixed, {}, 0, {}, {}},
                      Case{"PacedAtOnce", false, paced, {}, 0, {}, {}},
                      Case{"PacedLateSelectAll", false, paced, Key::selectAll, late, {}, {}},
                      Case{"PacedLatePaste", false, paced, Key::paste, late, {}, {}},
                      Case{"PacedLateTab", false, paced, Key::tab, late, {}, {}},
                      Case{"PacedSelectAllNever",
                           false,
                           paced,
                           Key::selectAll,
                           never,
                           messages::stepNotConfirmed(PacedStep::selectAll, 1, 1, false),
                           {"⌘A"}},
                      Case{"PacedPasteNever", false, paced, Key::paste, never,
                           messages::stepNotConfirmed(PacedStep::paste, 1, 1, false, "1", "old"), firstValue},
                      Case{"PacedTabNever", false, paced, Key::tab, never,
                           messages::stepNotConfirmed(PacedStep::tab, 1, 1, false), firstCell},
                      // The fixed pauses never ask: a paste the page never takes is found by the read-back.
                      Case{"FixedPasteNever", false, fixed, Key::paste, never,
                           messages::cellValueDiffers(1, 1, "1", "old"), firstValue},
                      Case{"TableFixedAtOnce", true, fixed, {}, 0, {}, {}},
                      Case{"TablePacedAtOnce", true, paced, {}, 0, {}, {}},
                      Case{"TablePacedLateSelectAll", true, paced, Key::selectAll, late, {}, {}},
                      Case{"TablePacedLatePaste", true, paced, Key::paste, late, {}, {}},
                      Case{"TablePacedLateTab", true, paced, Key::tab, late, {}, {}},
                      Case{"TablePacedSelectAllNever",
                           true,
                           paced,
                           Key::selectAll,
                           never,
                           messages::stepNotConfirmed(PacedStep::selectAll, 1, 1, true),
                           {"⌘A"}},
                      Case{"TablePacedPasteNever", true, paced, Key::paste, never,
                           messages::stepNotConfirmed(PacedStep::paste, 1, 1, true, "1", "old"), firstValue},
                      // Heading 2 of the first row is one Tab away.
                      Case{"TablePacedTabNever", true, paced, Key::tab, never,
                           messages::stepNotConfirmed(PacedStep::tab, 1, 2, true), firstCell}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The page's own changes are watched as in the fixed pauses, and the run guard still checks
// before every key.
TEST_F(EngineFixture, PacedRunStillStopsForThePageAndTheWindowInFront) {
    struct Change {
        const char* name;
        int afterKeys;
        std::function<void(SimDesktop&)> change;
        Log keys;
        QString message;
    };
    const Change changes[] = {
        {"DocumentFocusedAfterATab", 3,
         [](SimDesktop& d) { d.withPage([](SimPage& page) { page.setFocus(page.webArea()); }); }, firstCell,
         messages::pageMoved(1, 1, false)},
        {"AlertAfterAPaste", 2,
         [](SimDesktop& d) { d.withPage([](SimPage& page) { page.showDialog("ห้ามเว้นว่าง"); }); }, firstValue,
         messages::pageSpoke("ห้ามเว้นว่าง", 1, 1, false)},
        {"OtherWindowAfterATab", 3, [](SimDesktop& d) { d.setFrontWindow(SimDesktop::browserWindow(2)); },
         firstCell, messages::otherWindowInFront(1)},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        desktop(pages::form(3));
        focus("field1");
        sim().afterKey(c.afterKeys, [&] { c.change(sim()); });
        const int before = finishedRuns();
        engine().startAutofill(QStringLiteral("1\t2\t3"), PageMode::sequential, false, Pacing::pageConfirmed);
        ASSERT_TRUE(waitForFinish(before + 1));
        EXPECT_EQ(engine().lastMessage(), c.message);
        EXPECT_EQ(sim().keys(), c.keys);
        destroyEngine();
    }
}

// A page that answers no read (no text interface) cannot confirm: each step takes its fixed
// pause instead, and the values are counted as unread, as in the fixed pauses.
TEST_F(EngineFixture, PacedRunOnAPageThatCannotAnswerTakesTheFixedPauses) {
    desktop(pages::form(2));
    focus("field1");
    sim().setValuesReadable(false);
    engine().startAutofill(QStringLiteral("1\t2"), PageMode::sequential, false, Pacing::pageConfirmed);
    ASSERT_TRUE(waitForFinish(1));
    EXPECT_EQ(engine().lastMessage(), messages::finished(false, 2));
    EXPECT_EQ(value("field1"), "1");
    EXPECT_EQ(value("field2"), "2");
    const Log log = sim().log();
    EXPECT_NE(std::find(log.begin(), log.end(), "pause 120000"), log.end());
}

TEST(FillMessages, StepNotConfirmedNamesTheStepAndThePlace) {
    EXPECT_EQ(messages::stepNotConfirmed(PacedStep::selectAll, 3, 2, false),
              QStringLiteral("หน้าเว็บไม่ยืนยันการเลือกข้อความทั้งช่อง (เลือกทั้งหมด) ที่แถว 3 ช่อง 2 "
                             "จึงหยุดกรอกโดยไม่วางค่า กรุณาตรวจค่าที่กรอกแล้ว แล้วเริ่มใหม่"));
    EXPECT_EQ(messages::stepNotConfirmed(PacedStep::paste, 1, 4, true, "3", "2"),
              QStringLiteral("หน้าเว็บไม่ยืนยันการวางค่า \"3\" ที่แถว 1 หัวข้อ 4 (ช่องมีค่า \"2\") จึงหยุดกรอก "
                             "กรุณาตรวจค่าที่กรอกแล้ว แล้วเริ่มใหม่"));
    EXPECT_EQ(messages::stepNotConfirmed(PacedStep::tab, 2, 1, false),
              QStringLiteral("หน้าเว็บไม่ยืนยันการกด Tab ที่แถว 2 ช่อง 1 (เคอร์เซอร์ไม่ย้ายไปช่องถัดไป) จึงหยุดกรอก "
                             "กรุณาตรวจค่าที่กรอกแล้ว แล้วเริ่มใหม่"));
}

} // namespace
} // namespace karvo::test
