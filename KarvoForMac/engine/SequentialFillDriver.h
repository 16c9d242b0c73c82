#pragma once

#include "RunTicket.h"

#include <KarvoCore/FillPlan.h>

namespace karvo {

// Types the rows into whatever field has the focus, trusting the page's Tab order.
class SequentialFillDriver {
public:
    explicit SequentialFillDriver(RunTicket& run) : run_(run) {}

    void fill(const Rows& rows, bool clear);

private:
    RunTicket& run_;
};

} // namespace karvo
