#include "FillRun.h"

#include "BrowserPage.h"
#include "FillMessages.h"
#include "ScoreTableFillDriver.h"
#include "SequentialFillDriver.h"

namespace karvo {

void FillRun::operator()() {
    ticket_.pause(startDelay_);
    std::optional<QString> failure;
    if (ticket_.isRunning())
        failure = drive();
    ticket_.pauseAfterStep();
    ticket_.restoreClipboard();
    ticket_.finish(failure, clear_);
}

std::optional<QString> FillRun::fillSequential() {
    SequentialFillDriver(ticket_).fill(rows_, clear_);
    return std::nullopt;
}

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
