#pragma once

#include "PageMode.h"
#include "RunTicket.h"

#include <KarvoCore/FillPlan.h>

#include <QString>

#include <cstdint>
#include <optional>

namespace karvo {

// The background work of one fill run: the start delay, the choice of driver, the last
// pause, the clipboard put back, and the finish handed to the engine.
class FillRun {
public:
    FillRun(RunTicket ticket, Rows rows, PageMode mode, bool clear, std::uint32_t startDelayMicroseconds)
        : ticket_(std::move(ticket)), rows_(std::move(rows)), mode_(mode), clear_(clear),
          startDelay_(startDelayMicroseconds) {}

    void operator()();

private:
    std::optional<QString> drive();
    std::optional<QString> fillSequential();

    RunTicket ticket_;
    Rows rows_;
    PageMode mode_;
    bool clear_;
    std::uint32_t startDelay_;
};

} // namespace karvo
