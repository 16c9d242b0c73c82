#include "SequentialFillDriver.h"

#include "FillMessages.h"
#include "KeyPresser.h"

namespace karvo {

std::optional<QString> SequentialFillDriver::fill(const Rows& rows, bool clear) {
    std::vector<FillStep> plan;
    try {
        plan = makeSequentialPlan(rows, clear);
    } catch (const FillPlanError& error) {
        return messages::message(error); // the engine never hands over rows that fail here
    }
    run_.setStatus(messages::sequentialProgress(clear));

    int cells = 0;
    for (const FillStep& step : plan)
        cells += step.kind == FillStep::Kind::tab;
    int cellsDone = 0;
    run_.setProgress(cellsDone, cells);

    KeyPresser keys(run_.desktop());
    for (const FillStep& step : plan) {
        if (!run_.isRunning())
            return std::nullopt;
        switch (step.kind) {
        case FillStep::Kind::paste:
            keys.replace(step.text);
            break;
        case FillStep::Kind::clear:
            keys.replace({});
            break;
        case FillStep::Kind::tab:
            keys.pressTab();
            break;
        }
        run_.pauseAfterStep();
        if (step.kind == FillStep::Kind::tab)
            run_.setProgress(++cellsDone, cells);
    }
    return std::nullopt;
}

} // namespace karvo
