// The teacher's clipboard around a run: every item and format put back, a copy made during
// the run kept, and the run's own values never taken for the teacher's copy.
#include "ClipboardMonitor.h"
#include "EngineFixture.h"
#include "UserClipboard.h"

namespace karvo::test {
namespace {

using pages::characteristicsInput;

const std::string html = "<table><tr><td>90</td><td>85</td></tr></table>";
const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); // binary, with NUL bytes

// A spreadsheet's copy: text, HTML and a picture, and a second item (macOS has several).
ClipboardContents spreadsheetCopy() {
    return {ClipboardItem{
                {{Platform::textOnlyClipboardType, "90\t85\n"}, {"text/html", html}, {"image/png", png}}},
            ClipboardItem{{{"public.file-url", "file:///Users/kru/scores.xlsx"}}}};
}

class ClipboardRestore : public EngineFixture {};

enum class Ending { success, stop, failure, quit };

class ClipboardRestoreAfter : public EngineFixture, public ::testing::WithParamInterface<Ending> {};

TEST_P(ClipboardRestoreAfter, EveryItemAndFormatComesBackByteExact) {
    {
        const Ending ending = GetParam();
        if (ending == Ending::failure) {
            // The second row's target lies beyond the Tabs a write may take.
            auto page = pages::characteristics({.rows = 3, .ticked = {5}});
            for (int i = 0; i < 20; ++i)
                page.addBefore(page.find(characteristicsInput(3, 1)), SimPage::Role::button);
            desktop(std::move(page));
            focus(characteristicsInput(2, 5));
        } else {
            desktop(pages::form(3));
            focus("field1");
        }
        sim().setClipboard(spreadsheetCopy());
        const std::string copied = ending == Ending::failure ? "1\n2" : "1\t2\t3";

        if (ending == Ending::success || ending == Ending::failure) {
            run(copied, PageMode::automatic);
        } else {
            sim().holdSleep(fieldPause); // after the first value is in
            start(copied, PageMode::sequential);
            ASSERT_TRUE(sim().waitUntilHeld());
            if (ending == Ending::stop) {
                engine().stop();
                sim().releaseHeld();
                ASSERT_TRUE(waitForFinish(1));
            } else {
                engine().shutdown();
                sim().releaseHeld();
                ASSERT_TRUE(waitForWorkersEnded(1));
            }
        }
        ASSERT_NE(value(ending == Ending::failure ? characteristicsInput(2, 5) : "field1"), "")
            << "the run must have pasted before it ended";
        EXPECT_EQ(sim().clipboard(), spreadsheetCopy());
    }
}

std::string endingName(const ::testing::TestParamInfo<Ending>& info) {
    switch (info.param) {
    case Ending::success:
        return "Success";
    case Ending::stop:
        return "Stop";
    case Ending::failure:
        return "Failure";
    case Ending::quit:
        break;
    }
    return "Quit";
}

INSTANTIATE_TEST_SUITE_P(Endings, ClipboardRestoreAfter,
                         ::testing::Values(Ending::success, Ending::stop, Ending::failure, Ending::quit),
                         endingName);

TEST_F(ClipboardRestore, AClipboardThatHeldNoTextGetsItsPictureBack) {
    desktop(pages::form(2));
    focus("field1");
    const ClipboardContents picture{ClipboardItem{{{"image/png", png}}}};
    sim().setClipboard(picture);
    run("7", PageMode::sequential);
    EXPECT_EQ(value("field1"), "7");
    EXPECT_EQ(sim().clipboard(), picture);
}

// The teacher copies while a run holds the pasteboard: the newest copy is what comes back,
// whenever it was made.
struct CopyMoment {
    const char* name;
    std::uint32_t heldPause; // the pause during which the teacher copies
    int occurrence;
    const char* copied;
    const char* lastField;
    const char* lastValue;
};

class ClipboardNewestCopy : public EngineFixture, public ::testing::WithParamInterface<CopyMoment> {};

TEST_P(ClipboardNewestCopy, IsWhatComesBack) {
    const CopyMoment& moment = GetParam();
    desktop(pages::form(3));
    focus("field1");
    sim().setClipboard(spreadsheetCopy());
    engine().setStartDelaySeconds(1);
    sim().holdSleep(moment.heldPause, moment.occurrence);
    start(moment.copied, PageMode::sequential);
    ASSERT_TRUE(sim().waitUntilHeld());
    const ClipboardContents newer{
        ClipboardItem{{{Platform::textOnlyClipboardType, "คะแนนใหม่"}, {"text/html", html}}}};
    sim().setClipboard(newer);
    sim().releaseHeld();
    ASSERT_TRUE(waitForFinish(1));

    // The run goes on with its own values, then leaves the teacher's newest copy.
    EXPECT_EQ(value(moment.lastField), moment.lastValue);
    EXPECT_EQ(engine().lastMessage(), QStringLiteral("เสร็จสิ้น"));
    EXPECT_EQ(sim().pasteboard(), "คะแนนใหม่");
    EXPECT_EQ(sim().clipboard(), newer) << "the older spreadsheet copy is not what comes back";
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ClipboardNewestCopy,
    ::testing::Values(CopyMoment{"DuringTheCountdown", 1000000, 1, "1\t2\t3", "field3", "3"},
                      CopyMoment{"BetweenValues", fieldPause, 2, "1\t2\t3", "field3", "3"},
                      CopyMoment{"AfterTheLastValue", fieldPause, 2, "1", "field1", "1"}),
    [](const ::testing::TestParamInfo<CopyMoment>& info) { return std::string(info.param.name); });

// An owner slow to give its data keeps the run waiting, not the window: Stop is served
// meanwhile, and the run that was stopped still leaves the teacher's copy.
TEST_F(ClipboardRestore, StopIsServedWhileASlowOwnerHoldsTheSave) {
    desktop(pages::form(2));
    focus("field1");
    sim().setClipboard(spreadsheetCopy());
    sim().holdClipboardReads();
    start("1\t2", PageMode::sequential);
    ASSERT_TRUE(sim().waitUntilClipboardReadHeld()) << "the save is read on the run's thread";
    engine().stop();
    EXPECT_FALSE(engine().isRunning());
    EXPECT_EQ(engine().statusKind(), StatusKind::stopped);
    sim().releaseClipboardReads();
    ASSERT_TRUE(waitForWorkersEnded(1));

    EXPECT_EQ(value("field2"), "") << "the run goes no further than the value it was entering";
    EXPECT_EQ(sim().clipboard(), spreadsheetCopy());
}

TEST_F(ClipboardRestore, TooLargeAClipboardKeepsItsText) {
    desktop(pages::form(2));
    focus("field1");
    const std::string huge(UserClipboard::limitBytes, 'x');
    sim().setClipboard({ClipboardItem{{{Platform::textOnlyClipboardType, "90"}, {"image/png", huge}}}});
    run("7", PageMode::sequential);
    EXPECT_EQ(sim().pasteboard(), "90");
    EXPECT_EQ(sim().clipboard().size(), 1u);
    EXPECT_EQ(sim().clipboard().front().formats.size(), 1u) << "the picture is over the limit";
}

TEST_F(ClipboardRestore, TheMonitorNeverTakesARunsValueForTheTeachersCopy) {
    desktop(pages::form(3));
    focus("field1");
    sim().setPasteboard("90\t85\t70");
    ClipboardMonitor monitor(sim());
    QObject::connect(&engine(), &AutofillManager::clipboardHeldChanged, &monitor,
                     &ClipboardMonitor::setHeldByRun);
    monitor.checkClipboard();
    ASSERT_EQ(monitor.clipboardContent(), QStringLiteral("90\t85\t70"));

    std::vector<QString> published;
    QObject::connect(&monitor, &ClipboardMonitor::clipboardContentChanged,
                     [&](const QString& text) { published.push_back(text); });
    sim().holdSleep(fieldPause); // the first value is on the pasteboard
    start("90\t85\t70", PageMode::sequential);
    ASSERT_TRUE(sim().waitUntilHeld());
    ASSERT_EQ(sim().pasteboard(), "90");
    monitor.checkClipboard();
    sim().releaseHeld();
    ASSERT_TRUE(waitForFinish(1));
    monitor.checkClipboard();

    EXPECT_TRUE(published.empty()) << published.front().toStdString();
    EXPECT_EQ(monitor.clipboardContent(), QStringLiteral("90\t85\t70"));
}

} // namespace
} // namespace karvo::test
