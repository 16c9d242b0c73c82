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
        std::optional<AXElement> left; // paced: the element the Tab leaves
        if (pacer_.paced())
            left = focus ? std::optional(focus->input) : pacer_.focused();
        if (!keys.pressTab())
            return Search::keyRefused;
        if (pacer_.paced()) {
            if (const Search after = afterPacedTab(left, focus, change, keys); after != Search::found)
                return after;
            continue;
        }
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

ScoreTableFillDriver::Search ScoreTableFillDriver::afterPacedTab(const std::optional<AXElement>& left,
                                                                 Focus& focus, PageChange& change,
                                                                 KeyPresser& keys) {
    const PagePacer::Wait moved = keys.awaitTabTaken(pacer_, left);
    if (moved == PagePacer::Wait::timedOut)
        return Search::tabUnconfirmed;
    if (moved == PagePacer::Wait::unreadable)
        Pause(run_.desktop(), run_.delayPerField()).waitOut();
    change = watch_.afterKey();
    if (change)
        return Search::pageChanged;
    // An input's id may read a moment after the focus (the next Tab would pass it by); an
    // element that takes no text, or one whose id reads, is not waited for. An id that
    // never reads leaves the element taken as no target, as in the fixed pauses.
    pacer_.await([&]() -> std::optional<bool> {
        focus = page_.focusedScoreCell();
        if (focus)
            return true;
        const auto now = pacer_.focused();
        if (!now)
            return std::nullopt;
        return run_.desktop().elementKind(*now) != ElementKind::editableText ||
               run_.desktop().domIdentifier(*now).has_value();
    });
    pacer_.waitKeyFloor();
    return Search::found; // the Tab was taken; the caller checks where it led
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
    const auto placeOf = [&](std::size_t index) {
        return messages::CellPlace{static_cast<std::int64_t>(index / writesPerRow) + 1,
                                   writes[index].cell.column};
    };
    const Desktop desktop = run_.desktop();
    KeyPresser keys(desktop.keyboard, desktop.clipboard, desktop.clock, guard_);
    PauseTail afterTab(run_.desktop());
    PauseTail afterPaste(run_.desktop());
    Focus focus = page_.focusedScoreCell();
    for (std::size_t index = 0; index < writes.size(); ++index) {
        const CellWrite& write = writes[index];
        const int valuesEntered = static_cast<int>(index);
        const messages::CellPlace place = placeOf(index);
        const auto copiedRow = place.copiedRow;
        if (!run_.isRunning())
            return std::nullopt;
        const bool keyFollows = index + 1 < writes.size();
        std::optional<messages::CellPlace> lastValue; // the write before, when there is one
        if (index > 0)
            lastValue = placeOf(index - 1);
        PageChange change;
        switch (tabTo(write.cell, keys, focus, afterTab, change)) {
        case Search::found:
            break;
        case Search::pageChanged:
            return messages::pageChangedAfterValue(change, lastValue, place, true);
        case Search::tabUnconfirmed:
            return messages::stepNotConfirmed(messages::PacedStep::tab, copiedRow, write.cell.column, true);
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
        const auto whenHeld = [&] {
            change = watch_.afterKey();
            focus = page_.focusedScoreCell();
        };
        const ValueEntry entry = pacer_.paced()
                                     ? enterValuePaced(run_, keys, readBack_, pacer_, value, input, whenHeld)
                                     : enterValue(run_, keys, readBack_, afterPaste, value, input, whenHeld);
        switch (entry.outcome) {
        case ValueEntry::Outcome::holds:
            break;
        case ValueEntry::Outcome::keyRefused:
            return RunGuard::refusalMessage(keys.refusal(), valuesEntered);
        case ValueEntry::Outcome::selectionUnconfirmed:
            if (const PageChange moved = watch_.afterMismatch(input))
                return messages::pageChangedAfterValue(moved, lastValue, place, true);
            return messages::stepNotConfirmed(messages::PacedStep::selectAll, copiedRow, write.cell.column,
                                              true);
        case ValueEntry::Outcome::differs:
        case ValueEntry::Outcome::valueUnconfirmed:
            // The input gone with its form: what was read is not its value.
            if (const PageChange moved = watch_.afterMismatch(input))
                return messages::pageChangedAfterValue(moved, lastValue, place, true);
            if (entry.outcome == ValueEntry::Outcome::valueUnconfirmed)
                return messages::stepNotConfirmed(messages::PacedStep::paste, copiedRow, write.cell.column,
                                                  true, value, entry.found);
            return messages::tableValueDiffers(write.cell.column, copiedRow, value, entry.found);
        }
        if (change.stopsRun(keyFollows))
            return messages::pageChanged(change, copiedRow, write.cell.column, true);
        run_.setProgress(valuesEntered + 1, total);
    }
    return std::nullopt;
}

} // namespace karvo
