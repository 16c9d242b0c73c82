#pragma once

#include "BrowserPage.h"
#include "RunTicket.h"

#include <KarvoCore/FillPlan.h>

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace karvo {

// Fills the score inputs of a score-table page: tabs until the focused input's identifier
// names the target, then replaces its content; never types into a field it has not found.
class ScoreTableFillDriver {
public:
    static constexpr int headingReadAttempts = 20;
    static constexpr std::uint32_t headingRetryMicroseconds = 200000;
    static constexpr int tabsPerWrite = 15;

    ScoreTableFillDriver(RunTicket& run, const BrowserPage& page) : run_(run), page_(page) {}

    // A failure message, or none when every write was made or the run was stopped.
    std::optional<QString> fill(const Rows& rows, const ScoreTable& table, SheetCell start, bool clear);

private:
    std::optional<std::vector<std::int64_t>> readTickedHeadings(const ScoreTable& table);
    bool focusOn(SheetCell target) const;
    bool tabTo(SheetCell target);

    RunTicket& run_;
    const BrowserPage& page_;
};

} // namespace karvo
