#include "FillRun.h"

#include "BrowserPage.h"
#include "FillMessages.h"
#include "ScoreTableFillDriver.h"
#include "SequentialFillDriver.h"

namespace karvo {

void FillRun::work() {
    ticket_.pause(startDelay_);
    std::optional<QString> failure;
    if (ticket_.isRunning())
        failure = drive();
    ticket_.pauseAfterStep();
    // The engine puts the user's clipboard back with the finish, on the main thread.
    ticket_.finish(failure, clear_);
    emit ended();
}

std::optional<QString> FillRun::fillSequential() { return SequentialFillDriver(ticket_).fill(rows_, clear_); }

std::optional<QString> FillRun::drive() {
    if (mode_ == PageMode::sequential)
        return fillSequential();

    const auto page = BrowserPage::frontmost(ticket_.desktop(), ticket_.mainThreadCall());
    if (!page)
        return mode_ == PageMode::scoreTable ? std::optional(messages::noScoreCell()) : fillSequential();
    if (const auto cell = page->focusedCell())
        return ScoreTableFillDriver(ticket_, *page).fill(rows_, cell->first, cell->second, clear_);
    if (mode_ == PageMode::scoreTable || page->windowTable())
        return messages::noScoreCell();
    return fillSequential();
}

} // namespace karvo
