#include "FillRun.h"

#include "BrowserPage.h"
#include "FillMessages.h"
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
    RunGuard guard(ticket_.desktop(), [this] { return ticket_.isRunning(); });
    if (auto refused = guard.takeTarget())
        return ticket_.isRunning() ? refused : std::nullopt; // a stop meanwhile keeps its own message
    // Asked once the target is known (the desktop's way in may depend on it), before any key.
    if (auto refused = valueRefused())
        return refused;

    std::optional<BrowserPage> page;
    if (mode_ != PageMode::sequential)
        page = BrowserPage::frontmost(ticket_.desktop(), ticket_.mainThreadCall(),
                                      [this] { return ticket_.isRunning(); });
    // The browser's own accessibility setting goes back as it was, whatever the outcome.
    struct EnhancedUiBack {
        Platform& desktop;
        const std::optional<BrowserPage>& page;
        ~EnhancedUiBack() {
            if (page)
                desktop.restoreEnhancedAccessibility(page->appElement());
        }
    } enhancedUiBack{ticket_.desktop(), page};
    if (!ticket_.isRunning())
        return std::nullopt;
    // The sequential driver reads the page only to read values back: no attribute changes.
    std::optional<AXElement> app;
    if (page)
        app = page->appElement();
    else if (mode_ == PageMode::sequential)
        ticket_.mainThreadCall()([&] { app = ticket_.desktop().frontmostApplication(); });
    ValueReadBack readBack(ticket_.desktop(), app);

    const auto outcome = [&]() -> std::optional<QString> {
        const auto fillSequential = [&] {
            return SequentialFillDriver(ticket_, guard, readBack).fill(rows_, clear_);
        };
        if (mode_ == PageMode::sequential)
            return fillSequential();
        if (!page)
            return mode_ == PageMode::scoreTable ? std::optional(messages::noScoreCell()) : fillSequential();
        if (const auto cell = page->focusedCell())
            return ScoreTableFillDriver(ticket_, *page, guard, readBack)
                .fill(rows_, cell->first, cell->second, clear_);
        if (mode_ == PageMode::scoreTable || page->windowTable())
            return messages::noScoreCell();
        return fillSequential();
    }();
    unreadable = readBack.unreadable();
    return outcome;
}

std::optional<QString> FillRun::valueRefused() {
    if (clear_)
        return std::nullopt; // a clear types nothing
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        const Row cells = rows_[row];
        for (std::size_t cell = 0; cell < cells.size(); ++cell) {
            const std::string value(cells[cell]);
            if (ticket_.desktop().textRefusal(value) != Refusal::none)
                return messages::textCannotBeEntered(static_cast<std::int64_t>(row) + 1,
                                                     static_cast<std::int64_t>(cell) + 1, value);
        }
    }
    return std::nullopt;
}

} // namespace karvo
