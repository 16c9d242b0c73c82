#include "SequentialFillDriver.h"

#include "FillMessages.h"
#include "KeyPresser.h"
#include "Pause.h"
#include "ValueEntry.h"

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
    std::vector<std::pair<std::int64_t, std::int64_t>> places;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (std::size_t cell = 0; cell < rows[row].size(); ++cell)
            places.emplace_back(static_cast<std::int64_t>(row) + 1, static_cast<std::int64_t>(cell) + 1);
    }
    const int cells = static_cast<int>(places.size());
    int cellsDone = 0;
    int valuesEntered = 0;
    run_.setProgress(cellsDone, cells);

    KeyPresser keys(run_.desktop(), guard_);
    PauseTail afterValue(run_.desktop());
    PauseTail afterTab(run_.desktop());
    for (const FillStep& step : plan) {
        if (!run_.isRunning())
            return std::nullopt;
        if (step.kind == FillStep::Kind::tab) {
            if (!keys.pressTab())
                return RunGuard::refusalMessage(keys.refusal(), valuesEntered);
            // By the end of the pause: the guard's check for the next key.
            Pause pause(run_.desktop(), run_.delayPerField());
            afterTab.run(pause, [&] { keys.checkAhead(); });
            run_.setProgress(++cellsDone, cells);
            continue;
        }
        const std::string value = step.kind == FillStep::Kind::paste ? std::string(step.text) : std::string();
        const ValueEntry entry = enterValue(run_, keys, readBack_, afterValue, value);
        switch (entry.outcome) {
        case ValueEntry::Outcome::holds:
            break;
        case ValueEntry::Outcome::keyRefused:
            return RunGuard::refusalMessage(keys.refusal(), valuesEntered);
        case ValueEntry::Outcome::differs: {
            const auto& [row, cell] = places[static_cast<std::size_t>(cellsDone)];
            return messages::cellValueDiffers(row, cell, value, entry.found);
        }
        }
        ++valuesEntered;
    }
    return std::nullopt;
}

} // namespace karvo
