#include "ScoreTableFillDriver.h"

#include "FillMessages.h"
#include "KeyPresser.h"
#include "ValueEntry.h"

namespace karvo {

std::optional<std::vector<std::int64_t>> ScoreTableFillDriver::readTickedHeadings(const ScoreTable& table) {
    for (int attempt = 0; attempt < headingReadAttempts; ++attempt) {
        if (auto ticked = page_.readTickedHeadings(table))
            return ticked;
        run_.pause(headingRetryMicroseconds);
    }
    return std::nullopt;
}

ScoreTableFillDriver::Search ScoreTableFillDriver::tabTo(SheetCell target, KeyPresser& keys, Focus& focus,
                                                         PauseTail& afterTab, PageChange& change) {
    for (int tabs = 0;; ++tabs) {
        if (focus && focus->cell == target)
            return Search::found;
        if (tabs == tabsPerWrite || !run_.isRunning())
            return Search::missed;
        if (!keys.pressTab())
            return Search::keyRefused;
        Pause pause(run_.desktop(), run_.delayPerField());
        // Tab or select all comes next: the guard's check for it ends the reads.
        afterTab.run(pause, [&] {
            change = watch_.afterKey();
            if (change)
                return;
            focus = page_.focusedScoreCell();
            keys.checkAhead();
        });
        if (change)
            return Search::pageChanged;
    }
}

std::optional<QString> ScoreTableFillDriver::fill(const Rows& rows, const ScoreTable& table, SheetCell start,
                                                  bool clear) {
    const auto ticked = readTickedHeadings(table);
    if (!ticked)
        return messages::headingsUnreadable();

    std::vector<CellWrite> writes;
    try {
        writes = makeTableWrites(rows, *ticked, start.row, clear);
    } catch (const FillPlanError& error) {
        return messages::message(error);
    } catch (...) {
        return messages::systemError();
    }

    // A plan always has writes, the first in the smallest ticked heading.
    if (writes.front().cell.column < start.column)
        return messages::clickStartColumn(writes.front().cell.column);

    run_.setStatus(messages::headingsProgress(*ticked, clear));
    const int total = static_cast<int>(writes.size());
    run_.setProgress(0, total);

    // Every copied row gives the same number of writes; the copied row of a write follows
    // from its index, without arithmetic on page row numbers.
    const std::size_t writesPerRow = writes.size() / rows.size();
    const Desktop desktop = run_.desktop();
    KeyPresser keys(desktop.keyboard, desktop.clipboard, desktop.clock, guard_);
    PauseTail afterTab(run_.desktop());
    PauseTail afterPaste(run_.desktop());
    Focus focus = page_.focusedScoreCell();
    for (std::size_t index = 0; index < writes.size(); ++index) {
        const CellWrite& write = writes[index];
        const int valuesEntered = static_cast<int>(index);
        const auto copiedRow = static_cast<std::int64_t>(index / writesPerRow) + 1;
        if (!run_.isRunning())
            return std::nullopt;
        const bool keyFollows = index + 1 < writes.size();
        PageChange change;
        switch (tabTo(write.cell, keys, focus, afterTab, change)) {
        case Search::found:
            break;
        case Search::pageChanged:
            return messages::pageChanged(change, copiedRow, write.cell.column, true);
        case Search::keyRefused:
            return RunGuard::refusalMessage(keys.refusal(), valuesEntered);
        case Search::missed:
            if (!run_.isRunning())
                return std::nullopt;
            return messages::targetNotFound(write.cell.column, copiedRow);
        }
        const std::string value(write.value);
        const AXElement input = focus->input;
        // Read back from the input found as the target (a value that went elsewhere shows), then
        // what the page did and the focus for the next target once the value shows (a page may
        // move on by itself).
        const ValueEntry entry = enterValue(run_, keys, readBack_, afterPaste, value, input, [&] {
            change = watch_.afterKey();
            focus = page_.focusedScoreCell();
        });
        switch (entry.outcome) {
        case ValueEntry::Outcome::holds:
            break;
        case ValueEntry::Outcome::keyRefused:
            return RunGuard::refusalMessage(keys.refusal(), valuesEntered);
        case ValueEntry::Outcome::differs:
            // The input gone with its form: what was read is not its value.
            if (const PageChange moved = watch_.afterMismatch(input))
                return messages::pageChanged(moved, copiedRow, write.cell.column, true);
            return messages::tableValueDiffers(write.cell.column, copiedRow, value, entry.found);
        }
        if (change.stopsRun(keyFollows))
            return messages::pageChanged(change, copiedRow, write.cell.column, true);
        run_.setProgress(valuesEntered + 1, total);
    }
    return std::nullopt;
}

} // namespace karvo
