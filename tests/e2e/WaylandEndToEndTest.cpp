// Fill runs on a headless sway (tests/wayland/sway-session.sh runs wayland-e2e.sh, which
// brings up the fixture site and Chromium as a native Wayland client): keys through the
// compositor's virtual keyboard, values through its data-control clipboard, the window in
// front from the accessibility tree. Each case runs with the stand-in and the application.
#include "FillMessages.h"
#include "FillRoads.h"
#include "PageExpectations.h"
#include "SecondBrowser.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <map>
#include <memory>
#include <string>

namespace karvo::e2e {
namespace {

bool onSwayWithBrowser() { return E2eSession::available() && E2eSession::onSway(); }

class WaylandFill : public FillRoads {
protected:
    WaylandFill() : FillRoads(false) {}

    std::optional<std::string> missingSession() const override {
        if (onSwayWithBrowser())
            return std::nullopt;
        return "needs tests/e2e/wayland-e2e.sh inside tests/wayland/sway-session.sh";
    }

    void answerPageDialog() override {
        QProcess wtype;
        wtype.start(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("Return")});
        wtype.waitForFinished(5000);
    }
};

TEST_P(WaylandFill, ScoreTableFillsTheTickedHeadingsThenClearsThem) {
    tickedHeadingsOfTwoRowsThenClearTheSameCells();
}

TEST_P(WaylandFill, ReadingPageFromTheSecondTickedHeading) { readingPageFromTheSecondTickedHeading(); }

TEST_P(WaylandFill, SequentialFormKeepsThaiTextAsCopied) { ordinaryFormInTabOrderKeepsTextAsCopied(); }

TEST_P(WaylandFill, AFormRenderedAnewStopsTheRunBeforeItsNextKey) {
    aFormThatMovesStopsTheRunBeforeItsNextKey("rerender");
}

TEST_P(WaylandFill, AFormPostedBackStopsTheRunBeforeItsNextKey) {
    aFormThatMovesStopsTheRunBeforeItsNextKey("reload");
}

TEST_P(WaylandFill, ASlowPageIsFilledRight) { aSlowPageIsFilledRight(); }

TEST_P(WaylandFill, AScorePageThatSpeaksStopsTheRunAndLeavesItsBox) {
    aScorePageThatSpeaksStopsTheRunAndLeavesItsBox();
}

TEST_P(WaylandFill, AnotherWindowTakingTheKeyboardMidRunStopsItAndKeepsItsDraft) {
    SecondBrowser chat(E2eSession::siteUrl("chat.html"));
    ASSERT_TRUE(chat.shows("ห้องแชท"));
    prepare(QString("form.html?rows=%1").arg(longFormRows), "แบบบันทึกข้อมูลนักเรียน", 3 * longFormRows, "r1c1",
            longFormData());
    const auto before = page_->inputValues();
    auto outcome = run(false, {std::chrono::milliseconds(1500), [&] { chat.toFront(); }});
    EXPECT_EQ(chat.title().toStdString(), "ห้องแชท - Chromium") << "the draft in the other window was changed";
    EXPECT_FALSE(outcome.shows(done)) << outcome.shownTexts.join(" | ").toStdString();
    const std::size_t filled = filledInOrderThenNothing(before, page_->inputValues(), longFormValues());
    EXPECT_GT(filled, 0u);
    EXPECT_LT(filled, longFormValues().size());
    // The guard stops the run before the next key; or, when the focus moved while the
    // browser was still reading a value pasted just before, the browser drops that paste and
    // the read-back stops the run at that field. Either way nothing reaches the other window.
    const auto& [next, value] = longFormValues().at(filled);
    const int row = static_cast<int>(filled / 3) + 1, column = static_cast<int>(filled % 3) + 1;
    EXPECT_TRUE(outcome.shows(messages::otherWindowInFront(static_cast<int>(filled))) ||
                outcome.shows(messages::cellValueDiffers(row, column, value, "")))
        << next << ": " << outcome.shownTexts.join(" | ").toStdString();
}

// The run guard's read on Wayland: the accessibility tree's active frame.
TEST(WaylandBackend, TheWindowInFrontIsTheBrowserWindowHoldingTheKeyboard) {
    KARVO_SKIP_OUTSIDE_SESSION(onSwayWithBrowser(),
                               "needs tests/e2e/wayland-e2e.sh inside tests/wayland/sway-session.sh");
    AtspiPage page(platform->atspiLoop());
    ASSERT_TRUE(page.open(E2eSession::siteUrl("form.html"), "แบบบันทึกข้อมูลนักเรียน", 9));
    ASSERT_TRUE(E2eSession::focusTestBrowser());
    const auto settled = [](qint64 pid) {
        return QTest::qWaitFor(
            [&] {
                auto front = platform->frontWindow();
                return front && front->pid == pid;
            },
            3000);
    };
    ASSERT_TRUE(settled(qEnvironmentVariableIntValue("KARVO_E2E_CHROMIUM_PID")));
    const auto browser = platform->frontWindow();
    ASSERT_TRUE(browser);
    EXPECT_NE(browser->windowId, 0u);
    EXPECT_TRUE(browser->keysReach) << "the virtual keyboard reaches a native Wayland window";

    SecondBrowser chat(E2eSession::siteUrl("chat.html"));
    ASSERT_TRUE(chat.shows("ห้องแชท"));
    ASSERT_TRUE(chat.toFront());
    ASSERT_TRUE(settled(chat.pid()));
    const auto other = platform->frontWindow();
    ASSERT_TRUE(other);
    EXPECT_FALSE(platform->sameWindow(*browser, *other));

    ASSERT_TRUE(E2eSession::focusTestBrowser());
    ASSERT_TRUE(settled(browser->pid));
    const auto again = platform->frontWindow();
    ASSERT_TRUE(again);
    EXPECT_TRUE(platform->sameWindow(*browser, *again));
}

INSTANTIATE_TEST_SUITE_P(Runners, WaylandFill, ::testing::ValuesIn(runnerNames()),
                         [](const auto& info) { return info.param; });

// The roads again, paced by the page's confirmations in place of the fixed pauses.
class PacedWaylandFill : public WaylandFill {};

TEST_P(PacedWaylandFill, ScoreTableFillsTheTickedHeadingsThenClearsThem) {
    tickedHeadingsOfTwoRowsThenClearTheSameCells();
}

TEST_P(PacedWaylandFill, SequentialFormKeepsThaiTextAsCopied) { ordinaryFormInTabOrderKeepsTextAsCopied(); }

TEST_P(PacedWaylandFill, AFormRenderedAnewStopsTheRunBeforeItsNextKey) {
    aFormThatMovesStopsTheRunBeforeItsNextKey("rerender");
}

TEST_P(PacedWaylandFill, ASlowPageIsFilledRight) { aSlowPageIsFilledRight(); }

TEST_P(PacedWaylandFill, AScorePageThatSpeaksStopsTheRunAndLeavesItsBox) {
    aScorePageThatSpeaksStopsTheRunAndLeavesItsBox();
}

INSTANTIATE_TEST_SUITE_P(Runners, PacedWaylandFill, ::testing::Values(pacedRunner),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace karvo::e2e

int main(int argc, char** argv) { return karvo::e2e::runFillTests(argc, argv); }
