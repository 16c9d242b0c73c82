#include "SequentialFillDriver.h"

#include "FillMessages.h"
#include "KeyPresser.h"
#include "Pause.h"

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
        std::optional<std::string> written;
        bool sent = false;
        switch (step.kind) {
        case FillStep::Kind::paste:
            written = std::string(step.text);
            sent = keys.replace(*written);
            break;
        case FillStep::Kind::clear:
            written = std::string();
            sent = keys.replace(*written);
            break;
        case FillStep::Kind::tab:
            sent = keys.pressTab();
            break;
        }
        if (!sent)
            return RunGuard::refusalMessage(keys.refusal(), valuesEntered);
        // By the end of the pause: the value read back, and the guard's check for the next key.
        Pause pause(run_.desktop(), run_.delayPerField());
        if (!written) {
            afterTab.run(pause, [&] { keys.checkAhead(); });
        } else {
            ++valuesEntered;
            // A value inserted after the pause is waited for.
            bool holds = false;
            afterValue.run(pause, [&] {
                holds = readBack_.holds(*written);
                if (holds)
                    keys.checkAhead();
            });
            if (const auto found = holds ? std::nullopt : readBack_.awaitValue(*written)) {
                const auto& [row, cell] = places[static_cast<std::size_t>(cellsDone)];
                return messages::cellValueDiffers(row, cell, *written, *found);
            }
        }
        if (step.kind == FillStep::Kind::tab)
            run_.setProgress(++cellsDone, cells);
    }
    return std::nullopt;
}

} // namespace karvo
