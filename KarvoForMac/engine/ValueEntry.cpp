#include "ValueEntry.h"

namespace karvo {

ValueEntry enterValue(RunTicket& run, KeyPresser& keys, ValueReadBack& readBack, PauseTail& tail,
                      const std::string& value, const std::optional<AXElement>& input,
                      const std::function<void()>& whenHeld) {
    if (!keys.replace(value))
        return {ValueEntry::Outcome::keyRefused, {}};
    Pause pause(run.desktop(), run.delayPerField());
    bool holds = false;
    tail.run(pause, [&] {
        holds = readBack.holds(value, input);
        if (holds) {
            if (whenHeld)
                whenHeld();
            keys.checkAhead();
        }
    });
    if (holds)
        return {};
    if (auto found = readBack.awaitValue(value, input))
        return {ValueEntry::Outcome::differs, std::move(*found)};
    if (whenHeld)
        whenHeld();
    return {};
}

} // namespace karvo
