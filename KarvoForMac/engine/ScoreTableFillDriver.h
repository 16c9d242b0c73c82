#pragma once

#include "BrowserPage.h"
#include "KeyPresser.h"
#include "RunGuard.h"
#include "RunTicket.h"
#include "ValueReadBack.h"

#include <KarvoCore/FillPlan.h>

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace karvo {

// Fills the score inputs of a score-table page: tabs until the focused input's identifier
// names the target, then replaces its content and reads it back; never types into a field
// it has not found.
class ScoreTableFillDriver {
public:
    static constexpr int headingReadAttempts = 20;
    static constexpr std::uint32_t headingRetryMicroseconds = 200000;
    static constexpr int tabsPerWrite = 15;

    ScoreTableFillDriver(RunTicket& run, const BrowserPage& page, RunGuard& guard, ValueReadBack& readBack)
        : run_(run), page_(page), guard_(guard), readBack_(readBack) {}

    // A failure message, or none when every write was made or the run was stopped.
    std::optional<QString> fill(const Rows& rows, const ScoreTable& table, SheetCell start, bool clear);

private:
    std::optional<std::vector<std::int64_t>> readTickedHeadings(const ScoreTable& table);
    enum class Search { found, missed, keyRefused };

    // The focused input when it is the target's.
    std::optional<AXElement> focusOn(SheetCell target) const;
    // `input`: the target's input once found.
    Search tabTo(SheetCell target, KeyPresser& keys, std::optional<AXElement>& input);

    RunTicket& run_;
    const BrowserPage& page_;
    RunGuard& guard_;
    ValueReadBack& readBack_;
};

} // namespace karvo
