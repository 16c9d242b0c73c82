#pragma once

#include "PagePacer.h"
#include "PageWatch.h"
#include "RunGuard.h"
#include "RunTicket.h"
#include "ValueReadBack.h"

#include <KarvoCore/FillPlan.h>

#include <QString>

#include <optional>

namespace karvo {

// Types the rows into whatever field has the focus, trusting the page's Tab order, and
// reads each value back; stops when the page moves or speaks.
class SequentialFillDriver {
public:
    SequentialFillDriver(RunTicket& run, RunGuard& guard, ValueReadBack& readBack, PageWatch& watch,
                         PagePacer& pacer)
        : run_(run), guard_(guard), readBack_(readBack), watch_(watch), pacer_(pacer) {}

    // None when every step was made or the run was stopped; a failure message otherwise.
    std::optional<QString> fill(const Rows& rows, bool clear);

private:
    RunTicket& run_;
    RunGuard& guard_;
    ValueReadBack& readBack_;
    PageWatch& watch_;
    PagePacer& pacer_;
};

} // namespace karvo
