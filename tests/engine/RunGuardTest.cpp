// Typing only where the teacher is looking: the window the run took, values read back, held
// modifiers, and Esc.
#include "RunGuard.h"
#include "EngineFixture.h"
#include "FillMessages.h"
#include "KeyPresser.h"

namespace karvo::test {
namespace {

using pages::characteristicsInput;

// Fields not set here keep FrontWindow's defaults; the pid and window id are what this window is
// given of its own.
FrontWindow otherApplication() {
    FrontWindow chat;
    chat.pid = 999;
    chat.windowId = 7;
    return chat;
}

// Plain functions, so that Trip and Mismatch can hold them as pointers and each test builds a
// fresh page. ReadBack alters its page before handing it over, which a shared one would carry into
// the next case.
SimPage formPage() { return pages::form(4); }
SimPage scorePage() { return pages::characteristics({.rows = 2, .ticked = {1, 2}}); }

// One way to lose the front window mid-run: the page, the field focused at the start, the driver
// asked for, and the window that takes over.
struct Trip {
    const char* name;
    SimPage (*page)();
    std::string focus;
    PageMode mode;
    FrontWindow comesToFront;
};

class GuardTrips : public EngineFixture, public ::testing::WithParamInterface<Trip> {};

// Another window comes to the front between select-all and paste of the second value: the
// paste is not sent, nothing after it either, and the clipboard is the teacher's again.
TEST_P(GuardTrips, MidReplaceAndSendsNoFurtherKey) {
    const Trip& c = GetParam();
    desktop(c.page());
    sim().setPasteboard("user");
    focus(c.focus);
    // The switch lands after the fourth key, so the check before the paste of "2" is the first
    // that can notice it.
    sim().afterKey(4, [&] { sim().setFrontWindow(c.comesToFront); }); // ⌘A ⌘V Tab ⌘A

    run("1\t2", c.mode);

    EXPECT_EQ(sim().keys(), (Log{"⌘A", "⌘V", "Tab", "⌘A"}));
    // The 1 goes with the single value written in full; the second was only selected when the run
    // stopped.
    EXPECT_EQ(engine().lastMessage(), messages::otherWindowInFront(1));
    EXPECT_EQ(engine().statusKind(), StatusKind::failed);
    EXPECT_FALSE(engine().isRunning());
    EXPECT_EQ(sim().pasteboard(), "user");
    // The clipboard write must be the very last entry, so neither a pause nor a key may follow it.
    EXPECT_EQ(sim().log().back(), "write user (user)");
}

// Each page mode gets a different intruder: another application for the form, another browser
// window for the score table.
INSTANTIATE_TEST_SUITE_P(Cases, GuardTrips,
                         ::testing::Values(Trip{"SequentialOtherApplication", formPage, "field1",
                                                PageMode::sequential, otherApplication()},
                                           Trip{"ScoreTableOtherBrowserWindow", scorePage,
                                                characteristicsInput(2, 1), PageMode::automatic,
                                                SimDesktop::browserWindow(2)}),
                         [](const auto& info) { return std::string(info.param.name); });

// A check made ahead, at the end of a pause, stands for the one key that follows at once;
// a key that comes later is checked again.
TEST(CheckAhead, StandsForTheNextKeyOnlyAndOnlyRightAway) {
    SimDesktop sim;
    RunGuard guard(sim, sim, [] { return true; });
    // A false result means the window was accepted. This must precede the first press, because the
    // later verdicts are measured against the window taken here.
    ASSERT_FALSE(guard.takeTarget());
    KeyPresser keys(sim, sim, sim, guard);

    keys.checkAhead();
    EXPECT_TRUE(keys.press(Key::tab));
    sim.setFrontWindow(otherApplication());
    EXPECT_FALSE(keys.press(Key::tab)) << "the check ahead served the key before";
    EXPECT_EQ(keys.refusal(), RunGuard::Verdict::otherWindow);

    // The browser is brought back so that this check ahead passes. The other window then appears
    // unseen, and the clock moves one microsecond past the limit, so the press has to look again
    // and refuse.
    sim.setFrontWindow(SimDesktop::browserWindow());
    keys.checkAhead();
    sim.setFrontWindow(otherApplication());
    sim.sleepMicroseconds(KeyPresser::checkAheadMicroseconds + 1);
    EXPECT_FALSE(keys.press(Key::tab)) << "checked again, too long after";
    // A refused press sends nothing: of the three presses only the first reaches the log.
    EXPECT_EQ(sim.keys(), (Log{"Tab"}));
}

// The window in front when the run starts, and the refusal expected for it; nullopt stands for no
// window at all.
struct TakeOver {
    const char* name;
    std::optional<FrontWindow> inFront;
    QString message;
};

class TakingThePage : public EngineFixture, public ::testing::WithParamInterface<TakeOver> {};

TEST_P(TakingThePage, RefusesWindowsKeysMustNotGoTo) {
    const TakeOver& c = GetParam();
    desktop(formPage());
    sim().setPasteboard("user");
    sim().setFrontWindow(c.inFront);
    focus("field1");

    run("1\t2", PageMode::automatic);

    EXPECT_EQ(engine().lastMessage(), c.message);
    EXPECT_EQ(engine().statusKind(), StatusKind::failed);
    EXPECT_TRUE(sim().keys().empty());
    // Both counters must be zero: the window is judged before anything is read from it or switched
    // on in it.
    EXPECT_EQ(sim().accessibilityReads() + sim().enhancedSwitches(), 0);
    EXPECT_EQ(sim().pasteboard(), "user");
}

FrontWindow ourOwnWindow() {
    FrontWindow window;
    // The engine runs inside the test process, so this process's own pid makes the window count as
    // the application's own.
    window.pid = QCoreApplication::applicationPid();
    window.windowId = 3;
    return window;
}

FrontWindow waylandBrowser() {
    FrontWindow window = SimDesktop::browserWindow();
    // Everything else equals the accepted browser window, so this flag alone must cause the
    // refusal.
    window.keysReach = false;
    return window;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakingThePage,
    ::testing::Values(TakeOver{"NoWindow", std::nullopt, messages::noWindowInFront()},
                      TakeOver{"OurOwnWindow", ourOwnWindow(), messages::ownWindowInFront()},
                      TakeOver{"WaylandWindow", waylandBrowser(), messages::keysCannotReachWindow()}),
    [](const auto& info) { return std::string(info.param.name); });

// A field that stores something other than what it was given. The keys listed end with the paste
// or Delete into that field, since no Tab may follow a value that differs.
struct Mismatch {
    const char* name;
    SimPage (*page)();
    std::string focus;
    std::string fieldThatDiffers;
    // Maps the value written to the value the field then holds.
    std::function<std::string(const std::string&)> keeps;
    std::string copied;
    bool clear;
    Log keys;
    QString message;
};

class ReadBack : public EngineFixture, public ::testing::WithParamInterface<Mismatch> {};

TEST_P(ReadBack, ValueThatDiffersStopsAtThatField) {
    const Mismatch& c = GetParam();
    SimPage page = c.page();
    // Set before the page is moved into the desktop; after the move this local page is no longer
    // the one the run sees.
    page.node(page.find(c.fieldThatDiffers)).keeps = c.keeps;
    desktop(std::move(page));
    sim().setPasteboard("user");
    focus(c.focus);

    // Automatic mode serves every case: the plain form is filled cell by cell, the score page by
    // heading, as the differing messages show.
    run(c.copied, PageMode::automatic, c.clear);

    EXPECT_EQ(sim().keys(), c.keys);
    EXPECT_EQ(engine().lastMessage(), c.message);
    EXPECT_EQ(engine().statusKind(), StatusKind::failed);
    EXPECT_EQ(sim().pasteboard(), "user");
    // Read again every 5 ms for half a second before calling it different.
    const Log log = sim().log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "pause 5000"), 100);
}

// Leaves one-character values alone, so in "1\t23\t4" only "23" can differ: it is kept as "2".
const auto firstCharacterOnly = [](const std::string& value) { return value.substr(0, 1); };
const auto rejectsEverything = [](const std::string&) { return std::string(); };
// Puts "0" where the field would become empty, so a clear reads back "0" against the expected "".
const auto neverEmpty = [](const std::string& value) { return value.empty() ? std::string("0") : value; };

// The score-table message carries 2 and 1 for heading 2 of the first copied row. Its second row,
// "3\t3", is never reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBack,
    ::testing::Values(Mismatch{"SequentialMaxLengthOne", formPage, "field1", "field2", firstCharacterOnly,
                               "1\t23\t4", false, Log{"⌘A", "⌘V", "Tab", "⌘A", "⌘V"},
                               messages::cellValueDiffers(1, 2, "23", "2")},
                      Mismatch{"SequentialClearThatKeepsAValue", formPage, "field1", "field1", neverEmpty,
                               "1\t2", true, Log{"⌘A", "Delete"}, messages::cellValueDiffers(1, 1, "", "0")},
                      Mismatch{"ScoreTableRejected", scorePage, characteristicsInput(2, 1),
                               characteristicsInput(2, 2), rejectsEverything, "1\t2\n3\t3", false,
                               Log{"⌘A", "⌘V", "Tab", "⌘A", "⌘V"},
                               messages::tableValueDiffers(2, 1, "2", "")}),
    [](const auto& info) { return std::string(info.param.name); });

class ReadBackRun : public EngineFixture {};

TEST_F(ReadBackRun, APasteInsertedLateIsReadAgainUntilItShows) {
    desktop(formPage());
    focus("field1");
    // Two reads still miss the new value, which costs two 5 ms pauses before the third agrees and
    // the run goes on.
    sim().lagValueReads(2);
    run("1", PageMode::sequential);
    EXPECT_EQ(message(), "เสร็จสิ้น");
    const Log log = sim().log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "pause 5000"), 2);
}

TEST_F(ReadBackRun, UnreadableValuesAreCountedInTheFinish) {
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear);
        desktop(formPage());
        focus("field1");
        sim().setValuesReadable(false);
        run("1\t2\n3", PageMode::sequential, clear);
        // Three cells are copied, two in the first row and one in the second, and each counts as
        // unread. A clear counts them the same way, and the run still ends as finished, not
        // failed.
        EXPECT_EQ(engine().lastMessage(), messages::finished(clear, 3));
        EXPECT_EQ(engine().statusKind(), StatusKind::finished);
        // Called by hand so that the second pass starts with a new desktop and engine. The
        // framework calls it once more after the test, so it has to bear being repeated.
        TearDown();
    }
    EXPECT_EQ(messages::finished(false, 3), QStringLiteral("เสร็จสิ้น (ตรวจค่าไม่ได้ 3 ช่อง)"));
    EXPECT_EQ(messages::finished(true, 3), QStringLiteral("ล้างข้อมูลเสร็จสิ้น (ตรวจค่าไม่ได้ 3 ช่อง)"));
}

class HeldModifiers : public EngineFixture {};

TEST_F(HeldModifiers, ReleasedWithinTwoSecondsAreWaitedFor) {
    desktop(formPage());
    focus("field1");
    // Three looks find the keys still held, giving three 20 ms waits, 60 ms in all, before the
    // first ⌘A.
    sim().holdModifiers(3);
    run("1", PageMode::sequential);
    EXPECT_EQ(message(), "เสร็จสิ้น");
    const Log log = sim().log();
    EXPECT_EQ(Log(log.begin(), log.begin() + 5),
              (Log{"pause 0", "pause 20000", "pause 20000", "pause 20000", "⌘A"}));
}

TEST_F(HeldModifiers, StillHeldAfterTwoSecondsStopsBeforeAnyKey) {
    desktop(formPage());
    sim().setPasteboard("user");
    focus("field1");
    // Far more looks than the wait allows: 100 pauses of 20 ms make the two seconds, so the limit
    // ends the wait, not the release.
    sim().holdModifiers(1000);
    run("1", PageMode::sequential);
    EXPECT_EQ(engine().lastMessage(), messages::modifiersStillHeld(0));
    EXPECT_EQ(engine().statusKind(), StatusKind::failed);
    EXPECT_TRUE(sim().keys().empty());
    const Log log = sim().log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "pause 20000"), 100);
    EXPECT_EQ(sim().pasteboard(), "user");
}

class StopKey : public EngineFixture {};

TEST_F(StopKey, EscDuringTheCountdownStopsAsTheStopButtonDoes) {
    desktop(formPage());
    engine().setStartDelaySeconds(100);
    sim().setPasteboard("user");
    // The 100 second countdown in microseconds. The worker is held in that sleep, so Esc surely
    // arrives during the countdown.
    sim().holdSleep(100000000);
    focus("field1");
    EXPECT_FALSE(sim().watchingStopKey());
    start("1\t2", PageMode::automatic);
    ASSERT_TRUE(sim().waitUntilHeld());
    EXPECT_TRUE(sim().watchingStopKey());

    sim().pressStopKey();
    // The engine reports itself stopped while the worker is still held; the finish awaited further
    // down comes only after the release.
    ASSERT_TRUE(waitFor([&] { return !engine().isRunning(); }));
    EXPECT_EQ(message(), "หยุดแล้ว");
    EXPECT_EQ(engine().statusKind(), StatusKind::stopped);
    EXPECT_EQ(engine().countdown(), 0);
    EXPECT_FALSE(sim().watchingStopKey());

    sim().releaseHeld();
    ASSERT_TRUE(waitForFinish(1));
    EXPECT_TRUE(sim().keys().empty());
    // Checked again because the worker's own end must not replace the message already shown.
    EXPECT_EQ(message(), "หยุดแล้ว");
    EXPECT_EQ(sim().pasteboard(), "user");
}

TEST_F(StopKey, EscMidRunHeardOnAnotherThreadStopsAfterTheValueInHand) {
    desktop(formPage());
    sim().setPasteboard("user");
    focus("field1");
    sim().afterKey(1, [&] { sim().pressStopKey(); }); // heard on the worker's thread
    // Holding this pause keeps the worker between select-all and paste until the main thread has
    // seen the stop. Released earlier, the worker could run on before the stop took effect.
    sim().holdSleep(80000);                           // right after that select-all
    start("1\t2", PageMode::sequential);
    ASSERT_TRUE(sim().waitUntilHeld());
    ASSERT_TRUE(waitFor([&] { return !engine().isRunning(); }));
    sim().releaseHeld();
    ASSERT_TRUE(waitForFinish(1));

    // The paste still goes out after the stop, so the selected field ends with its whole value;
    // the Tab that would follow does not.
    EXPECT_EQ(sim().keys(), (Log{"⌘A", "⌘V"}));
    EXPECT_EQ(value("field1"), "1");
    EXPECT_EQ(message(), "หยุดแล้ว");
    EXPECT_EQ(sim().pasteboard(), "user");
    EXPECT_FALSE(sim().watchingStopKey());
}

TEST_F(StopKey, WatchedOnlyWhileARunIsActive) {
    desktop(formPage());
    focus("field1");
    run("1", PageMode::sequential);
    // A run that ends by itself must also give up the watch, not only one that was stopped.
    EXPECT_FALSE(sim().watchingStopKey());
    sim().pressStopKey(); // nobody listens: nothing changes
    EXPECT_EQ(message(), "เสร็จสิ้น");
}

} // namespace
} // namespace karvo::test
