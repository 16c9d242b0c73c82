// Stopping a run, starting anew while an old worker still sleeps, and closing the window
// during a run.
#include "EngineFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace karvo::test {
namespace {

using pages::characteristicsInput;

constexpr std::uint32_t longDelay = 100000000; // 100 s start delay

class StopRun : public EngineFixture {};

TEST_F(StopRun, DuringTheCountdownSkipsTheDriverAndLeavesTheClipboardAlone) {
    desktop(pages::form(2));
    engine().setStartDelaySeconds(100);
    sim().setPasteboard("user");
    sim().holdSleep(longDelay);
    focus("field1");
    start("1\t2", PageMode::automatic);
    ASSERT_TRUE(sim().waitUntilHeld());

    engine().stop();
    EXPECT_FALSE(engine().isRunning());
    EXPECT_EQ(message(), "หยุดแล้ว");
    EXPECT_EQ(engine().statusKind(), StatusKind::stopped);
    EXPECT_EQ(engine().countdown(), 0);

    sim().releaseHeld();
    ASSERT_TRUE(waitForFinish(1));
    EXPECT_EQ(sim().log(), (Log{"pause 100000000", "pause 120000"}));
    EXPECT_EQ(sim().pasteboard(), "user") << "never touched, so left as it was";
    EXPECT_EQ(message(), "หยุดแล้ว");
    EXPECT_EQ(sim().accessibilityReads() + sim().enhancedSwitches(), 0);
}

TEST_F(StopRun, DuringAPasteFinishesThatPasteThenReturns) {
    desktop(pages::form(3));
    sim().setPasteboard("user");
    sim().holdSleep(40000);
    focus("field1");
    start("1\t2\t3", PageMode::sequential);
    ASSERT_TRUE(sim().waitUntilHeld());

    engine().stop();
    sim().releaseHeld();
    ASSERT_TRUE(waitForFinish(1));

    EXPECT_EQ(sim().log(),
              (Log{"pause 0"} + replaceWith("1") + Log{"pause 120000", "pause 120000"} + restoreOf("user")));
    EXPECT_EQ(value("field1"), "1");
    EXPECT_EQ(value("field2"), "");
    EXPECT_EQ(message(), "หยุดแล้ว");
}

TEST_F(StopRun, DuringAFocusSearchPressesNoFurtherTab) {
    desktop(pages::characteristics({.rows = 2, .ticked = {1, 5}}));
    sim().setPasteboard("user");
    focus(characteristicsInput(2, 1));
    // The second pause of a field delay follows the first Tab of the search for heading 5.
    sim().holdSleep(120000, 2);
    start("1\t2", PageMode::automatic);
    ASSERT_TRUE(sim().waitUntilHeld()) << testing::PrintToString(sim().log()) << message();

    engine().stop();
    sim().releaseHeld();
    ASSERT_TRUE(waitForFinish(1));

    EXPECT_EQ(sim().keys(), (Log{"⌘A", "⌘V", "Tab"}));
    EXPECT_EQ(value(characteristicsInput(2, 5)), "");
    EXPECT_EQ(message(), "หยุดแล้ว");
    EXPECT_EQ(sim().pasteboard(), "user");
}

TEST_F(StopRun, NewStartAfterStopIsNeverJoinedByTheOldWorker) {
    desktop(pages::form(2));
    engine().setStartDelaySeconds(100);
    sim().setPasteboard("user");
    sim().holdSleep(longDelay);
    focus("field1");
    start("old", PageMode::sequential);
    ASSERT_TRUE(sim().waitUntilHeld());
    engine().stop();

    engine().setStartDelaySeconds(0);
    run("new", PageMode::sequential);
    EXPECT_EQ(message(), "เสร็จสิ้น");
    const std::size_t logged = sim().log().size();

    // The first run wakes only now: it must neither type, nor pause, nor touch the clipboard.
    sim().releaseHeld();
    ASSERT_TRUE(waitForWorkersEnded(2));
    EXPECT_EQ(sim().log().size(), logged);
    EXPECT_EQ(value("field1"), "new");
    EXPECT_EQ(message(), "เสร็จสิ้น");
    EXPECT_EQ(finishedRuns(), 1);
    EXPECT_EQ(sim().pasteboard(), "user");
}

TEST_F(StopRun, NewStartWhileTheStoppedRunHoldsAValueKeepsTheUsersText) {
    desktop(pages::form(3));
    sim().setPasteboard("user");
    sim().holdSleep(40000); // the old run's value is on the pasteboard
    focus("field1");
    start("old", PageMode::sequential);
    ASSERT_TRUE(sim().waitUntilHeld());
    engine().stop();

    sim().withPage([](SimPage& page) { page.setFocus("field3"); });
    run("new", PageMode::sequential);
    EXPECT_EQ(sim().pasteboard(), "user");
    sim().releaseHeld();
    ASSERT_TRUE(waitForWorkersEnded(2));

    // The old run's paste never happened: its field keeps nothing, the new one its value.
    EXPECT_EQ(value("field1"), "");
    EXPECT_EQ(value("field3"), "new");
    EXPECT_EQ(sim().pasteboard(), "user");
    EXPECT_EQ(sim().pasteboardKind(), PasteboardContent::userText);
}

class Shutdown : public EngineFixture {};

TEST_F(Shutdown, DuringTheCountdownEndsAtOnceAndLeavesTheClipboardAlone) {
    desktop(pages::form(2));
    engine().setStartDelaySeconds(100);
    sim().setPasteboard("user");
    sim().holdSleep(longDelay);
    start("1", PageMode::automatic);
    ASSERT_TRUE(sim().waitUntilHeld());
    sim().clearLog();
    sim().withPage([](SimPage& page) { page.setFocus("field1"); });

    // Close the window while the worker still sleeps: nothing was written, nothing to put back.
    engine().shutdown();
    EXPECT_TRUE(sim().log().empty());
    EXPECT_EQ(sim().pasteboard(), "user");
    EXPECT_FALSE(engine().isRunning());
    EXPECT_EQ(engine().countdown(), 0);

    sim().releaseHeld();
    ASSERT_TRUE(waitForWorkersEnded(1));
    EXPECT_TRUE(sim().log().empty());
    EXPECT_EQ(value("field1"), "");
    EXPECT_EQ(finishedRuns(), 0);
}

TEST_F(Shutdown, MidReplaceNeverPastesTheUsersText) {
    desktop(pages::form(2));
    sim().setPasteboard("the teacher's own text");
    sim().holdSleep(40000); // the value is on the pasteboard, Command-V still to come
    focus("field1");
    start("2", PageMode::sequential);
    ASSERT_TRUE(sim().waitUntilHeld());

    engine().shutdown();
    EXPECT_EQ(sim().pasteboard(), "the teacher's own text");

    sim().releaseHeld();
    ASSERT_TRUE(waitForWorkersEnded(1));
    EXPECT_EQ(sim().keys(), Log{"⌘A"});
    EXPECT_EQ(value("field1"), "");
    EXPECT_EQ(sim().pasteboard(), "the teacher's own text");
}

TEST_F(Shutdown, DestroyingTheEngineDuringTheCountdownLeavesAnEmptyClipboardEmpty) {
    desktop(pages::form(2));
    engine().setStartDelaySeconds(100);
    sim().setPasteboard(std::nullopt);
    sim().holdSleep(longDelay);
    start("1", PageMode::sequential);
    ASSERT_TRUE(sim().waitUntilHeld());

    TearDown(); // destroys the engine first, then releases the worker
    EXPECT_EQ(sim().log(), Log{"pause 100000000"});
    EXPECT_EQ(sim().pasteboard(), std::nullopt);
    EXPECT_TRUE(sim().keys().empty());
}

TEST_F(Shutdown, WhileTheWorkerWaitsForTheMainThreadDoesNotDeadlock) {
    desktop(pages::form(2));
    sim().setPasteboard("user");
    sim().holdSleep(fieldPause); // after the Tab; next come Command-A and the write through the main thread
    focus("field1");
    start("\t2", PageMode::sequential);
    ASSERT_TRUE(sim().waitUntilHeld());
    sim().releaseHeld();
    // Events not served: the worker now waits on this thread for its pasteboard write.
    ASSERT_TRUE(sim().waitUntilIdle(10000, /*serveEvents=*/false));

    engine().shutdown();
    // Whether the paste slipped in before the gate was taken or not, nothing follows it.
    const Log keys = sim().keys();
    EXPECT_EQ(sim().pasteboard(), "user");
    ASSERT_TRUE(waitForWorkersEnded(1));
    EXPECT_EQ(sim().keys(), keys);
    EXPECT_EQ(sim().pasteboard(), "user");
    EXPECT_NE(value("field2"), "user");
}

TEST_F(Shutdown, WhileTheWorkerWaitsForTheFrontmostApplication) {
    desktop(pages::characteristics({.rows = 2, .ticked = {1}}));
    sim().setPasteboard("user");
    focus(characteristicsInput(2, 1));
    sim().holdSleep(0); // the start delay; next the worker asks this thread for the frontmost application
    start("1", PageMode::automatic);
    ASSERT_TRUE(sim().waitUntilHeld());
    sim().releaseHeld();
    ASSERT_TRUE(sim().waitUntilIdle(10000, /*serveEvents=*/false));

    TearDown();
    EXPECT_TRUE(sim().keys().empty());
    EXPECT_EQ(sim().pasteboard(), "user");
    EXPECT_EQ(value(characteristicsInput(2, 1)), "");
}

// Quitting: the window and its engine go, then the platform. No worker may be left inside
// the platform by then, whether it sleeps or waits in a read no stop can end.
TEST_F(Shutdown, DestroyingTheEngineWakesASleepingWorkerAndWaitsForIt) {
    desktop(pages::form(2));
    engine().setStartDelaySeconds(100);
    sim().setPasteboard("user");
    sim().holdSleep(longDelay); // never released: only the engine going can end it
    start("1", PageMode::sequential);
    ASSERT_TRUE(sim().waitUntilHeld());

    destroyEngine();
    EXPECT_EQ(AutofillManager::workersAlive(), 0);
    EXPECT_TRUE(sim().waitUntilIdle(0, /*serveEvents=*/false)) << "a worker is still inside the desktop";
    EXPECT_EQ(sim().log(), Log{"pause 100000000"});
    EXPECT_EQ(sim().pasteboard(), "user");
}

TEST_F(Shutdown, DestroyingTheEngineWaitsForAWorkerInsideABlockedRead) {
    desktop(pages::form(2));
    sim().setPasteboard("user");
    focus("field1");
    sim().holdFrontWindowRead(); // the run guard's first read of the window in front
    start("1", PageMode::sequential);
    ASSERT_TRUE(sim().waitUntilHeld());

    std::atomic<bool> released{false};
    std::thread platformAnswers([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        released = true;
        sim().releaseHeld();
    });
    destroyEngine();
    const bool releasedFirst = released;
    const bool idle = sim().waitUntilIdle(0, /*serveEvents=*/false);
    platformAnswers.join();

    EXPECT_TRUE(releasedFirst) << "the engine was gone while its worker was still inside the desktop";
    EXPECT_TRUE(idle);
    EXPECT_EQ(AutofillManager::workersAlive(), 0);
    EXPECT_TRUE(sim().keys().empty());
    EXPECT_EQ(value("field1"), "");
    EXPECT_EQ(sim().pasteboard(), "user");
}

TEST_F(Shutdown, PasteboardIsUsedOnTheMainThreadOnly) {
    desktop(pages::form(2));
    sim().setPasteboard("user");
    focus("field1");
    run("1\t2", PageMode::sequential);
    EXPECT_EQ(value("field1"), "1");
    EXPECT_EQ(value("field2"), "2");
    EXPECT_EQ(sim().pasteboard(), "user");
    EXPECT_EQ(sim().pasteboardCallsOffMainThread(), 0);
}

} // namespace
} // namespace karvo::test
