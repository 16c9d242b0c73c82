// The fill roads in Firefox ESR on X11 (see run-e2e.sh): each case starts a Firefox of its
// own on a fresh profile, which is the browser in front for that case.
#include "FillRoads.h"
#include "FirefoxBrowser.h"

#include <gtest/gtest.h>

#include <memory>

namespace karvo::e2e {
namespace {

class FirefoxFill : public FillRoads {
protected:
    FirefoxFill() : FillRoads(true) {}

    std::optional<std::string> missingSession() const override {
        if (!E2eSession::available())
            return "needs the session of tests/e2e/run-e2e.sh";
        if (!FirefoxBrowser::installed())
            return "needs firefox-esr";
        return std::nullopt;
    }

    bool openPage(const QString& url) override {
        firefox_.reset(); // one page, one browser
        firefox_ = std::make_unique<FirefoxBrowser>(url);
        return firefox_->started();
    }

    void TearDown() override { firefox_.reset(); }

    // Firefox's box sits in the page's window, which may not hold the keyboard when the box
    // came after the run.
    void answerPageDialog() override {
        E2eSession::focusTestBrowser();
        FillRoads::answerPageDialog();
    }

    std::unique_ptr<FirefoxBrowser> firefox_;
};

TEST_P(FirefoxFill, TickedHeadingsOfTwoRowsThenClearTheSameCells) {
    tickedHeadingsOfTwoRowsThenClearTheSameCells();
}

TEST_P(FirefoxFill, ReadingPageFromTheSecondTickedHeading) { readingPageFromTheSecondTickedHeading(); }

TEST_P(FirefoxFill, OrdinaryFormInTabOrderKeepsTextAsCopied) { ordinaryFormInTabOrderKeepsTextAsCopied(); }

TEST_P(FirefoxFill, ThaiOnlyLayoutStillSelectsAndPastes) { thaiOnlyLayoutStillSelectsAndPastes(); }

TEST_P(FirefoxFill, ASlowPageIsFilledRight) { aSlowPageIsFilledRight(); }

TEST_P(FirefoxFill, AFormRenderedAnewStopsTheRunBeforeItsNextKey) {
    aFormThatMovesStopsTheRunBeforeItsNextKey("rerender");
}

TEST_P(FirefoxFill, AFormPostedBackStopsTheRunBeforeItsNextKey) {
    aFormThatMovesStopsTheRunBeforeItsNextKey("reload");
}

TEST_P(FirefoxFill, AFormPostedBackSlowlyTakesNothingMeanwhile) {
    aFormPostedBackSlowlyTakesNothingMeanwhile();
}

// Firefox builds its box in the browser process after the page asks for it; until then its
// focus rests on the page's document.
TEST_P(FirefoxFill, AScorePageThatSpeaksStopsTheRunAndLeavesItsBox) {
    aScorePageThatSpeaksStopsTheRunAndLeavesItsBox(true);
}

INSTANTIATE_TEST_SUITE_P(Runners, FirefoxFill, ::testing::ValuesIn(runnerNames()),
                         [](const auto& info) { return info.param; });

// The roads again, paced by the page's confirmations in place of the fixed pauses.
class PacedFirefoxFill : public FirefoxFill {};

TEST_P(PacedFirefoxFill, TickedHeadingsOfTwoRowsThenClearTheSameCells) {
    tickedHeadingsOfTwoRowsThenClearTheSameCells();
}

TEST_P(PacedFirefoxFill, ReadingPageFromTheSecondTickedHeading) { readingPageFromTheSecondTickedHeading(); }

TEST_P(PacedFirefoxFill, OrdinaryFormInTabOrderKeepsTextAsCopied) {
    ordinaryFormInTabOrderKeepsTextAsCopied();
}

TEST_P(PacedFirefoxFill, ThaiOnlyLayoutStillSelectsAndPastes) { thaiOnlyLayoutStillSelectsAndPastes(); }

TEST_P(PacedFirefoxFill, ASlowPageIsFilledRight) { aSlowPageIsFilledRight(); }

TEST_P(PacedFirefoxFill, AFormRenderedAnewStopsTheRunBeforeItsNextKey) {
    aFormThatMovesStopsTheRunBeforeItsNextKey("rerender");
}

// Firefox may show a quick post-back only once its next page comes (its focus events go on
// meanwhile), and a run paced by the page may get to the next cells before that.
TEST_P(PacedFirefoxFill, AFormPostedBackStopsTheRunBeforeItsNextKey) {
    aFormThatMovesStopsTheRunBeforeItsNextKey("reload", true);
}

TEST_P(PacedFirefoxFill, AFormPostedBackSlowlyTakesNothingMeanwhile) {
    aFormPostedBackSlowlyTakesNothingMeanwhile();
}

TEST_P(PacedFirefoxFill, AScorePageThatSpeaksStopsTheRunAndLeavesItsBox) {
    aScorePageThatSpeaksStopsTheRunAndLeavesItsBox(true);
}

INSTANTIATE_TEST_SUITE_P(Runners, PacedFirefoxFill, ::testing::Values(pacedRunner),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace karvo::e2e

int main(int argc, char** argv) { return karvo::e2e::runFillTests(argc, argv); }
