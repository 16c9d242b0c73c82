/*
 * Fills a page cell by cell in the order of the copied rows, trusting Tab to lead from one field
 * to the next. The plan is a list of value steps and Tabs: a value step enters and reads back a
 * value, and a Tab completes the cell. After either, the page watch tells whether the page moved
 * or spoke, which can end the run with a message. Waits are fixed pauses, or follow the page when
 * the pacer is on.
 */
#include "SequentialFillDriver.h"

#include "FillMessages.h"
#include "KeyPresser.h"
#include "Pause.h"
#include "ValueEntry.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace karvo {

std::optional<QString> SequentialFillDriver::fill(const Rows& rows, bool clear) {
    std::vector<FillStep> plan;
    try {
        plan = makeSequentialPlan(rows, clear);
    } catch (const FillPlanError& error) {
        return messages::message(error); // the engine never hands over rows that fail here
    }
    run_.setStatus(messages::sequentialProgress(clear));

    // The copied row and cell of each cell of the plan, in order; each ends with its Tab.
    std::vector<messages::CellPlace> places;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (std::size_t cell = 0; cell < rows[row].size(); ++cell)
            places.push_back({static_cast<std::int64_t>(row) + 1, static_cast<std::int64_t>(cell) + 1});
    }
    const int cells = static_cast<int>(places.size());
    int cellsDone = 0;
    int valuesEntered = 0;
    run_.setProgress(cellsDone, cells);

    // One presser serves the whole run, while value steps and Tabs each have their own tail, so
    // the lead learned from one kind of read does not set the other's.
    const Desktop desktop = run_.desktop();
    KeyPresser keys(desktop.keyboard, desktop.clipboard, desktop.clock, guard_);
    PauseTail afterValue(run_.desktop());
    PauseTail afterTab(run_.desktop());
    for (std::size_t index = 0; index < plan.size(); ++index) {
        const FillStep& step = plan[index];
        // A stopped run returns no message, just like a completed one.
        if (!run_.isRunning())
            return std::nullopt;
        // False on the last step: a page that moves after it no longer matters, while a box still
        // ends the run with a message.
        const bool keyFollows = index + 1 < plan.size();
        PageChange change;
        if (step.kind == FillStep::Kind::tab) {
            std::optional<AXElement> left; // paced: the field the Tab leaves
            // Has to be read before the Tab goes out, as the wait below needs the element being
            // left.
            if (pacer_.paced())
                left = pacer_.focused();
            if (!keys.pressTab())
                return RunGuard::refusalMessage(keys.refusal(), valuesEntered);
            if (pacer_.paced()) {
                const PagePacer::Wait moved = keys.awaitTabTaken(pacer_, left);
                if (moved == PagePacer::Wait::timedOut) {
                    const auto& [row, cell] = places[static_cast<std::size_t>(cellsDone)];
                    return messages::stepNotConfirmed(messages::PacedStep::tab, row, cell, false);
                }
                // With no readable focus to wait on, the fixed delay takes the place of the
                // confirmation.
                if (moved == PagePacer::Wait::unreadable)
                    Pause(run_.desktop(), run_.delayPerField()).waitOut();
                change = watch_.afterKey();
                pacer_.waitKeyFloor();
            } else {
                // By the end of the pause: what the page did, and the guard's check for the next key.
                Pause pause(run_.desktop(), run_.delayPerField());
                afterTab.run(pause, [&] {
                    change = watch_.afterKey();
                    keys.checkAhead();
                });
            }
            // `cellsDone` still points at the cell this Tab ends. With three cells, a stop after
            // the first Tab names cells 1 and 2; after the last, the index 3 is capped to 2 and
            // both places are cell 3.
            if (change.stopsRun(keyFollows)) {
                // Stopped before the next cell; a box after the last Tab is about the last one.
                return messages::pageChangedAfterValue(
                    change, places[static_cast<std::size_t>(cellsDone)],
                    places[std::min<std::size_t>(cellsDone + 1, places.size() - 1)], false);
            }
            // Raised only after the checks above, whose messages use it as the index of the
            // current cell.
            run_.setProgress(++cellsDone, cells);
            continue;
        }
        const auto& [row, cell] = places[static_cast<std::size_t>(cellsDone)];
        std::optional<messages::CellPlace> lastValue; // the cell before, when there is one
        if (cellsDone > 0)
            lastValue = places[static_cast<std::size_t>(cellsDone - 1)];
        // A step that is neither a Tab nor a paste enters an empty value.
        const std::string value = step.kind == FillStep::Kind::paste ? std::string(step.text) : std::string();
        const auto whenHeld = [&] { change = watch_.afterKey(); };
        // No input is handed over, because this driver does not know which field it is in; for the
        // same reason `afterMismatch()` below judges by the focused element.
        const ValueEntry entry = pacer_.paced()
                                     ? enterValuePaced(run_, keys, readBack_, pacer_, value, {}, whenHeld)
                                     : enterValue(run_, keys, readBack_, afterValue, value, {}, whenHeld);
        switch (entry.outcome) {
        case ValueEntry::Outcome::holds:
            break;
        case ValueEntry::Outcome::keyRefused:
            return RunGuard::refusalMessage(keys.refusal(), valuesEntered);
        // The page is asked first, so that a page that moved or spoke is reported as such and not
        // as a selection that failed.
        case ValueEntry::Outcome::selectionUnconfirmed:
            if (const PageChange moved = watch_.afterMismatch())
                return messages::pageChangedAfterValue(moved, lastValue, {row, cell}, false);
            return messages::stepNotConfirmed(messages::PacedStep::selectAll, row, cell, false);
        case ValueEntry::Outcome::differs:
        case ValueEntry::Outcome::valueUnconfirmed:
            // What was read may be the page's own text, not a field's value.
            if (const PageChange moved = watch_.afterMismatch())
                return messages::pageChangedAfterValue(moved, lastValue, {row, cell}, false);
            if (entry.outcome == ValueEntry::Outcome::valueUnconfirmed)
                return messages::stepNotConfirmed(messages::PacedStep::paste, row, cell, false, value,
                                                  entry.found);
            return messages::cellValueDiffers(row, cell, value, entry.found);
        }
        // Runs ahead of `cellsDone` until the cell's Tab is through: if the first two cells both
        // took a value and the second Tab is refused, the message gets 2 while `cellsDone` is 1.
        ++valuesEntered;
        if (change.stopsRun(keyFollows))
            return messages::pageChanged(change, row, cell, false);
    }
    return std::nullopt;
}

} // namespace karvo
