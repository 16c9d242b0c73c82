// Fill runs against a real Chromium showing the fixture site (see run-e2e.sh). Each case
// runs once with the stand-in (engine and backend without the window) and, when it is
// built, once with the application, its buttons pressed over accessibility.
#include "FillMessages.h"
#include "FillRoads.h"
#include "PageExpectations.h"
#include "SecondBrowser.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace karvo::e2e {
namespace {

// Fixture for cases that take a runner name as parameter. Most cases only call a scenario
// inherited from FillRoads; the others set up a page with prepare, take the input values, run, and
// compare the values afterwards.
class FillEndToEnd : public FillRoads {
protected:
    FillEndToEnd() : FillRoads(true) {}

    // An empty result means the session is there; otherwise the text says what is lacking.
    std::optional<std::string> missingSession() const override {
        if (E2eSession::available())
            return std::nullopt;
        return "needs the session of tests/e2e/run-e2e.sh";
    }
};

TEST_P(FillEndToEnd, TickedHeadingsOfTwoRowsThenClearTheSameCells) {
    tickedHeadingsOfTwoRowsThenClearTheSameCells();
}

TEST_P(FillEndToEnd, ReadingPageFromTheSecondTickedHeading) { readingPageFromTheSecondTickedHeading(); }

TEST_P(FillEndToEnd, OrdinaryFormInTabOrderKeepsTextAsCopied) { ordinaryFormInTabOrderKeepsTextAsCopied(); }

TEST_P(FillEndToEnd, ThaiOnlyLayoutStillSelectsAndPastes) { thaiOnlyLayoutStillSelectsAndPastes(); }

// This case and the next share one scenario and differ only in how the form changes under the run:
// "rerender" here, "reload" there.
TEST_P(FillEndToEnd, AFormRenderedAnewStopsTheRunBeforeItsNextKey) {
    aFormThatMovesStopsTheRunBeforeItsNextKey("rerender");
}

TEST_P(FillEndToEnd, AFormPostedBackStopsTheRunBeforeItsNextKey) {
    aFormThatMovesStopsTheRunBeforeItsNextKey("reload");
}

TEST_P(FillEndToEnd, AFormPostedBackSlowlyTakesNothingMeanwhile) {
    aFormPostedBackSlowlyTakesNothingMeanwhile();
}

TEST_P(FillEndToEnd, ASlowPageIsFilledRight) { aSlowPageIsFilledRight(); }

TEST_P(FillEndToEnd, AScorePageThatSpeaksStopsTheRunAndLeavesItsBox) {
    aScorePageThatSpeaksStopsTheRunAndLeavesItsBox();
}

// Focus starts on a checkbox of the score page. The empty change list demands that every input
// keeps its value, and the final focus check would also show a Tab that had moved on.
TEST_P(FillEndToEnd, FocusOutsideTheScoreCellsOfAScorePageTypesNothing) {
    prepare("table.html?kind=characteristics&rows=3&ticked=1", characteristicsTitle, 30,
            "ctl00_PageContent_CheckBox3", "1\t2\n");
    const auto before = page_->inputValues();
    auto outcome = run();
    EXPECT_TRUE(outcome.shows(noScoreCell)) << outcome.shownTexts.join(" | ").toStdString();
    expectChanges(before, page_->inputValues(), {});
    EXPECT_EQ(page_->focusedId(), "ctl00_PageContent_CheckBox3");
}

// The fill starts at row item 2, so the three copied rows belong to items 2, 3 and 4, and the
// message counts the last one as row 3. Its twenty links are more than the fifteen Tabs allowed,
// so the run stops there. The four values of the first two rows must stay.
TEST_P(FillEndToEnd, TargetBeyondFifteenTabsStopsAndKeepsEarlierRows) {
    // Row item 4 has twenty links in front of its inputs.
    prepare("table.html?kind=characteristics&rows=4&ticked=1,2&blocked=4", characteristicsTitle, 40, q(2, 1),
            "1\t2\n2\t1\n3\t3\n");
    const auto before = page_->inputValues();
    auto outcome = run();
    EXPECT_TRUE(outcome.shows(QStringLiteral("ไม่พบช่องหัวข้อ 1 ของแถวที่ 3 บนหน้าเว็บ จึงหยุดกรอกเพื่อไม่ให้กรอกผิดช่อง")))
        << outcome.shownTexts.join(" | ").toStdString();
    expectChanges(before, page_->inputValues(),
                  {{q(2, 1), "1"}, {q(2, 2), "2"}, {q(3, 1), "2"}, {q(3, 2), "1"}});
}

TEST_P(FillEndToEnd, EveryFormatOfTheTeachersClipboardComesBackByteExact) {
    if (GetParam() != "app")
        GTEST_SKIP() << "the stand-in's clipboard ends with its process";
    prepare("form.html", "แบบบันทึกข้อมูลนักเรียน", 9, "r1c1", "90\t85\n");
    // The colour is half transparent, so the picture carries an alpha channel as well.
    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 90, 128));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const std::map<QString, QByteArray> held{
        {QStringLiteral("text/plain"), QByteArrayLiteral("90\t85\n")},
        {QStringLiteral("text/html"), QByteArrayLiteral("<table><tr><td>90</td><td>85</td></tr></table>")},
        {QStringLiteral("image/png"), png},
    };
    // Set after prepare, so that these three formats are what the clipboard holds when the run
    // starts. The plain text is the same as the one given to prepare.
    E2eSession::setClipboardFormats(held);

    auto outcome = runner_->run(false);
    EXPECT_TRUE(outcome.finished) << outcome.log.toStdString();
    EXPECT_TRUE(outcome.shows(done)) << outcome.shownTexts.join(" | ").toStdString();
    const auto after = E2eSession::clipboardFormats();
    // Looks only for the formats that were put there; additional ones do not fail the case. Bytes
    // are compared, so a picture encoded anew with equal pixels could still fail.
    for (const auto& [type, bytes] : held) {
        SCOPED_TRACE(type.toStdString());
        const auto found = after.find(type);
        ASSERT_NE(found, after.end()) << "format lost";
        EXPECT_EQ(found->second, bytes);
    }
}

// The backend's reads for the run guard, read-back and stop key, on the real desktop.
class LinuxBackend : public ::testing::Test {
protected:
    void SetUp() override {
        KARVO_SKIP_OUTSIDE_SESSION(E2eSession::available(), "needs the session of tests/e2e/run-e2e.sh");
        page_ = std::make_unique<AtspiPage>(platform->atspiLoop());
    }

    // Empty when there is no application in front, no focused element or no text value. An input
    // without text gives an empty string instead, and the tests rely on that difference.
    std::optional<std::string> focusedText() {
        auto app = platform->frontmostApplication();
        auto focused = app ? platform->focusedElement(*app) : std::nullopt;
        return focused ? platform->textValue(*focused) : std::nullopt;
    }

    std::unique_ptr<AtspiPage> page_;
};

// Goes from the test browser to a second one and back. The window read first is kept and compared
// with both later reads, so sameWindow has to tell two browser windows apart and also recognise
// one window across separate reads.
TEST_F(LinuxBackend, TheWindowInFrontIsTheBrowserTheUserLastBroughtForward) {
    ASSERT_TRUE(page_->open(E2eSession::siteUrl("form.html"), "แบบบันทึกข้อมูลนักเรียน", 9));
    ASSERT_TRUE(E2eSession::focusTestBrowser());
    const auto browser = platform->frontWindow();
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->pid, qEnvironmentVariableIntValue("KARVO_E2E_CHROMIUM_PID"));
    EXPECT_NE(browser->windowId, 0u);
    EXPECT_TRUE(browser->keysReach);

    SecondBrowser chat(E2eSession::siteUrl("chat.html"));
    ASSERT_TRUE(chat.shows("ห้องแชท"));
    ASSERT_TRUE(chat.toFront());
    const auto other = platform->frontWindow();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->pid, chat.pid());
    EXPECT_FALSE(platform->sameWindow(*browser, *other));

    ASSERT_TRUE(E2eSession::focusTestBrowser());
    const auto again = platform->frontWindow();
    ASSERT_TRUE(again);
    EXPECT_TRUE(platform->sameWindow(*browser, *again));
}

// Covers an input with text and one without. The expected values are wrapped in optional so that
// an empty text cannot be mistaken for a failed read.
TEST_F(LinuxBackend, TheFocusedInputsTextReadsAsThePageHoldsIt) {
    ASSERT_TRUE(page_->open(E2eSession::siteUrl("form.html"), "แบบบันทึกข้อมูลนักเรียน", 9));
    ASSERT_TRUE(E2eSession::focusTestBrowser());
    ASSERT_TRUE(page_->focus("r2c2"));
    EXPECT_EQ(focusedText(), std::optional<std::string>("เดิม"));
    ASSERT_TRUE(page_->focus("r1c1"));
    EXPECT_EQ(focusedText(), std::optional<std::string>("")) << "an empty input reads as empty, not absent";
}

// What a run paced by the page waits for: select all showing as the whole text selected (in
// characters: "เดิม" is four), and the focus read again naming the same element until a Tab.
TEST_F(LinuxBackend, SelectAllShowsInTheSelectionAndTabInTheFocusedElement) {
    ASSERT_TRUE(page_->open(E2eSession::siteUrl("form.html"), "แบบบันทึกข้อมูลนักเรียน", 9));
    ASSERT_TRUE(E2eSession::focusTestBrowser());
    ASSERT_TRUE(page_->focus("r2c2"));
    const auto app = platform->frontmostApplication();
    ASSERT_TRUE(app);
    const auto input = platform->focusedElement(*app);
    ASSERT_TRUE(input);
    const auto before = platform->textSelection(*input);
    ASSERT_TRUE(before);
    // Counted in characters: the same text takes 12 bytes in UTF-8, so a length in bytes would
    // fail here and in the selection check below.
    EXPECT_EQ(before->length, 4);

    ASSERT_TRUE(platform->frontWindow());
    platform->postKey(Key::selectAll);
    // The browser handles the posted key in its own time, so the selection is polled for up to two
    // seconds instead of being read once.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto selection = platform->textSelection(*input);
            return selection && selection->start == 0 && selection->end == 4;
        },
        2000));
    const auto again = platform->focusedElement(*app);
    ASSERT_TRUE(again);
    // Selecting must leave the focus where it was. This is also the baseline for the Tab check,
    // which waits for a different element.
    EXPECT_EQ(platform->sameElement(*input, *again), true);

    platform->postKey(Key::tab);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto next = platform->focusedElement(*app);
            // A moment in which no element has the focus does not count as having moved on.
            return next && platform->sameElement(*input, *next) == false;
        },
        2000));
}

// The first check makes sure that nothing is held at the start. Each key is released and checked
// before the next is pressed, so a positive answer can only come from the key named in the trace.
TEST_F(LinuxBackend, AModifierCountsAsHeldOnlyWhileTheUserHoldsIt) {
    EXPECT_FALSE(platform->modifiersHeld());
    for (const char* key : {"shift", "ctrl", "alt", "super"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(E2eSession::xdotool({"keydown", key}));
        // EXPECT and not ASSERT: the case must go on to the keyup, or the key would stay pressed
        // for whatever runs next.
        EXPECT_TRUE(platform->modifiersHeld());
        ASSERT_TRUE(E2eSession::xdotool({"keyup", key}));
        EXPECT_FALSE(platform->modifiersHeld());
    }
    platform->postKey(Key::tab);
    EXPECT_FALSE(platform->modifiersHeld()) << "our own keys leave nothing held";
}

TEST_F(LinuxBackend, EscIsHeardWhileWatchedAndStillReachesThePage) {
    ASSERT_TRUE(page_->open(E2eSession::siteUrl("form.html"), "แบบบันทึกข้อมูลนักเรียน", 9));
    ASSERT_TRUE(E2eSession::focusTestBrowser());
    ASSERT_TRUE(page_->focus("r1c1"));
    std::atomic<int> heard{0};
    platform->watchStopKey([&] { ++heard; });
    // An ordinary key first: the count must be exactly 1 after both presses, so hearing the "a" as
    // well would fail.
    ASSERT_TRUE(E2eSession::xdotool({"key", "a"}));
    ASSERT_TRUE(E2eSession::xdotool({"key", "Escape"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.load() == 1; }, 3000));
    // The page's title tells that the Esc arrived. A title that cannot be read counts as empty,
    // and polling goes on.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return E2eSession::testBrowserTitle().value_or("").contains(" (Esc) - Chromium"); }, 3000))
        << "the page never got the Esc: it was taken";

    platform->unwatchStopKey();
    ASSERT_TRUE(E2eSession::xdotool({"key", "Escape"}));
    // There is no event to wait for when nothing should happen, so a fixed pause gives a late call
    // time to show up before the count is checked.
    QTest::qWait(300);
    EXPECT_EQ(heard.load(), 1) << "heard after unwatching";
}

// Has to fall inside a running fill. The window case below needs at least one cell filled and at
// least one left, so a much faster or slower run, or a shorter form, calls for another value.
const auto midRunDelay = std::chrono::milliseconds(1500);

// The values must form an unbroken beginning of the copied data with nothing changed after it. The
// length of that beginning is also the number the message has to name, so a cell filled but not
// counted, or the reverse, fails the case. The second window's title shows whether its draft was
// touched.
TEST_P(FillEndToEnd, AnotherWindowBroughtForwardMidRunStopsItAndKeepsItsDraft) {
    SecondBrowser chat(E2eSession::siteUrl("chat.html"));
    ASSERT_TRUE(chat.shows("ห้องแชท"));
    prepare(QString("form.html?rows=%1").arg(longFormRows), "แบบบันทึกข้อมูลนักเรียน", 3 * longFormRows, "r1c1",
            longFormData());
    const auto before = page_->inputValues();
    // The action runs once the delay has passed, while the fill is under way.
    auto outcome = run(false, {midRunDelay, [&] { chat.toFront(); }});
    EXPECT_EQ(chat.title().toStdString(), "ห้องแชท - Chromium") << "the draft in the other window was changed";
    EXPECT_FALSE(outcome.shows(done)) << outcome.shownTexts.join(" | ").toStdString();
    const std::size_t filled = filledInOrderThenNothing(before, page_->inputValues(), longFormValues());
    EXPECT_GT(filled, 0u);
    EXPECT_LT(filled, longFormValues().size());
    EXPECT_TRUE(outcome.shows(messages::otherWindowInFront(static_cast<int>(filled))))
        << outcome.shownTexts.join(" | ").toStdString();
}

// The input r1c2 keeps only "3" of the pasted "34". The run must name row 1, column 2 with both
// texts and stop: the "3" stays as it is, and neither "56" nor the second row is entered.
TEST_P(FillEndToEnd, AnInputKeepingPartOfAPasteStopsTheRunThere) {
    prepare("form.html?short=r1c2", "แบบบันทึกข้อมูลนักเรียน", 9, "r1c1", "12\t34\t56\n78\t90\t11\n");
    const auto before = page_->inputValues();
    auto outcome = run();
    EXPECT_FALSE(outcome.shows(done)) << outcome.shownTexts.join(" | ").toStdString();
    EXPECT_TRUE(outcome.shows(messages::cellValueDiffers(1, 2, "34", "3")))
        << outcome.shownTexts.join(" | ").toStdString();
    expectChanges(before, page_->inputValues(), {{"r1c1", "12"}, {"r1c2", "3"}});
}

TEST_P(FillEndToEnd, EscPressedMidRunStopsIt) {
    prepare(QString("form.html?rows=%1").arg(longFormRows), "แบบบันทึกข้อมูลนักเรียน", 3 * longFormRows, "r1c1",
            longFormData());
    const auto before = page_->inputValues();
    auto outcome = run(false, {midRunDelay, [] { E2eSession::xdotool({"key", "Escape"}); }});
    EXPECT_TRUE(outcome.shows(messages::stopped())) << outcome.shownTexts.join(" | ").toStdString();
    // Unlike the window case, no lower bound is set: stopping before the first cell would pass
    // too, as long as the form is not filled completely.
    const std::size_t filled = filledInOrderThenNothing(before, page_->inputValues(), longFormValues());
    EXPECT_LT(filled, longFormValues().size());
}

// Runs each case once for every name in runnerNames(). The name becomes part of the test name, so
// googletest allows only letters, digits and underscores in it.
INSTANTIATE_TEST_SUITE_P(Runners, FillEndToEnd, ::testing::ValuesIn(runnerNames()),
                         [](const auto& info) { return info.param; });

// The roads again, paced by the page's confirmations in place of the fixed pauses.
class PacedFillEndToEnd : public FillEndToEnd {};

// TEST_P registers a case for the fixture it names, and a derived fixture does not take over its
// base's cases. The scenarios to be run paced are therefore listed again, and a new one has to be
// added here as well.
TEST_P(PacedFillEndToEnd, TickedHeadingsOfTwoRowsThenClearTheSameCells) {
    tickedHeadingsOfTwoRowsThenClearTheSameCells();
}

TEST_P(PacedFillEndToEnd, ReadingPageFromTheSecondTickedHeading) { readingPageFromTheSecondTickedHeading(); }

TEST_P(PacedFillEndToEnd, OrdinaryFormInTabOrderKeepsTextAsCopied) {
    ordinaryFormInTabOrderKeepsTextAsCopied();
}

TEST_P(PacedFillEndToEnd, ThaiOnlyLayoutStillSelectsAndPastes) { thaiOnlyLayoutStillSelectsAndPastes(); }

TEST_P(PacedFillEndToEnd, AFormRenderedAnewStopsTheRunBeforeItsNextKey) {
    aFormThatMovesStopsTheRunBeforeItsNextKey("rerender");
}

TEST_P(PacedFillEndToEnd, AFormPostedBackStopsTheRunBeforeItsNextKey) {
    aFormThatMovesStopsTheRunBeforeItsNextKey("reload");
}

TEST_P(PacedFillEndToEnd, AFormPostedBackSlowlyTakesNothingMeanwhile) {
    aFormPostedBackSlowlyTakesNothingMeanwhile();
}

TEST_P(PacedFillEndToEnd, ASlowPageIsFilledRight) { aSlowPageIsFilledRight(); }

TEST_P(PacedFillEndToEnd, AScorePageThatSpeaksStopsTheRunAndLeavesItsBox) {
    aScorePageThatSpeaksStopsTheRunAndLeavesItsBox();
}

// This suite has a single parameter, pacedRunner, so each paced case runs once.
INSTANTIATE_TEST_SUITE_P(Runners, PacedFillEndToEnd, ::testing::Values(pacedRunner),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace karvo::e2e

// Startup goes through the shared runFillTests, so this program must not be linked with a main
// from googletest.
int main(int argc, char** argv) { return karvo::e2e::runFillTests(argc, argv); }
