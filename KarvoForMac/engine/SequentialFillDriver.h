#pragma once

#include "RunTicket.h"

#include <KarvoCore/FillPlan.h>

#include <QString>

#include <optional>

namespace karvo {

// Types the rows into whatever field has the focus, trusting the page's Tab order.
class SequentialFillDriver {
public:
    explicit SequentialFillDriver(RunTicket& run) : run_(run) {}

    // None when every step was made or the run was stopped; a failure message otherwise.
    std::optional<QString> fill(const Rows& rows, bool clear);

private:
    RunTicket& run_;
};

} // namespace karvo
