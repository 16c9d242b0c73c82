#include "FillRun.h"

#include "BrowserPage.h"
#include "FillMessages.h"
#include "PagePacer.h"
#include "PageWatch.h"
#include "RunGuard.h"
#include "ScoreTableFillDriver.h"
#include "SequentialFillDriver.h"
#include "ValueReadBack.h"

namespace karvo {

void FillRun::work() {
    ticket_.pause(startDelay_);
    std::optional<QString> failure;
    int unreadable = 0;
    if (ticket_.isRunning())
        failure = drive(unreadable);
    ticket_.pauseAfterStep();
    // The engine puts the user's clipboard back with the finish, on the main thread.
    ticket_.finish(failure, clear_, unreadable);
    emit ended();
}

std::optional<QString> FillRun::drive(int& unreadable) {
    const Desktop desktop = ticket_.desktop();
    RunGuard guard(desktop.keyboard, desktop.clock, [this] { return ticket_.isRunning(); });
    if (auto refused = guard.takeTarget())
        return ticket_.isRunning() ? refused : std::nullopt; // a stop meanwhile keeps its own message
    // Asked once the target is known (the desktop's way in may depend on it), before any key.
    if (auto refused = valueRefused())
        return refused;

    std::optional<BrowserPage> page;
    if (mode_ != PageMode::sequential)
        page = BrowserPage::frontmost(desktop.accessibility, desktop.clock, ticket_.mainThreadCall(),
                                      [this] { return ticket_.isRunning(); });
    // The browser's own accessibility setting goes back as it was, whatever the outcome.
    struct EnhancedUiBack {
        AccessibilityReads& accessibility;
        const std::optional<BrowserPage>& page;
        ~EnhancedUiBack() {
            if (page)
                accessibility.restoreEnhancedAccessibility(page->appElement());
        }
    } enhancedUiBack{desktop.accessibility, page};
    if (!ticket_.isRunning())
        return std::nullopt;
    // The sequential driver reads the page only to read values back: no attribute changes.
    std::optional<AXElement> app;
    if (page)
        app = page->appElement();
    else if (mode_ == PageMode::sequential)
        ticket_.mainThreadCall()([&] { app = desktop.accessibility.frontmostApplication(); });
    ValueReadBack readBack(desktop.accessibility, desktop.clock, app);
    PageWatch watch(desktop.accessibility, app);
    PagePacer pacer(desktop.accessibility, desktop.clock, app, pacing_);

    const DriverChoice choice = chooseDriver(mode_, page);
    std::optional<QString> outcome;
    switch (choice.driver) {
    case DriverChoice::Driver::sequential:
        outcome = SequentialFillDriver(ticket_, guard, readBack, watch, pacer).fill(rows_, clear_);
        break;
    case DriverChoice::Driver::scoreTable:
        outcome = ScoreTableFillDriver(ticket_, *page, guard, readBack, watch, pacer)
                      .fill(rows_, choice.cell->first, choice.cell->second, clear_);
        break;
    case DriverChoice::Driver::none:
        outcome = messages::noScoreCell();
        break;
    }
    unreadable = readBack.unreadable();
    return outcome;
}

DriverChoice chooseDriver(PageMode mode, const std::optional<BrowserPage>& page) {
    using Driver = DriverChoice::Driver;
    if (mode == PageMode::sequential)
        return {Driver::sequential, {}};
    if (!page)
        return {mode == PageMode::scoreTable ? Driver::none : Driver::sequential, {}};
    if (auto cell = page->focusedCell())
        return {Driver::scoreTable, std::move(cell)};
    // A score table without a focused score cell is not typed into blindly.
    if (mode == PageMode::scoreTable || page->windowTable())
        return {Driver::none, {}};
    return {Driver::sequential, {}};
}

std::optional<QString> FillRun::valueRefused() {
    if (clear_)
        return std::nullopt; // a clear types nothing
    Keyboard& keyboard = ticket_.desktop();
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        const Row cells = rows_[row];
        for (std::size_t cell = 0; cell < cells.size(); ++cell) {
            const std::string value(cells[cell]);
            if (keyboard.textRefusal(value) != Refusal::none)
                return messages::textCannotBeEntered(static_cast<std::int64_t>(row) + 1,
                                                     static_cast<std::int64_t>(cell) + 1, value);
        }
    }
    return std::nullopt;
}

} // namespace karvo
