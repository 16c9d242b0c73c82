#pragma once

#include "BrowserPage.h"
#include "KeyPresser.h"
#include "PagePacer.h"
#include "PageWatch.h"
#include "Pause.h"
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

    ScoreTableFillDriver(RunTicket& run, const BrowserPage& page, RunGuard& guard, ValueReadBack& readBack,
                         PageWatch& watch, PagePacer& pacer)
        : run_(run), page_(page), guard_(guard), readBack_(readBack), watch_(watch), pacer_(pacer) {}

    // A failure message, or none when every write was made or the run was stopped.
    std::optional<QString> fill(const Rows& rows, const ScoreTable& table, SheetCell start, bool clear);

private:
    std::optional<std::vector<std::int64_t>> readTickedHeadings(const ScoreTable& table);
    enum class Search { found, missed, keyRefused, pageChanged, tabUnconfirmed };

    // Where the focus was last read.
    using Focus = std::optional<BrowserPage::FocusedCell>;
    // Tabs until `focus` is on the target, reading it and what the page did at the end of each
    // Tab's pause.
    Search tabTo(SheetCell target, KeyPresser& keys, Focus& focus, PauseTail& afterTab, PageChange& change);
    // Paced by the page, after a Tab: on once the focus left `left`, then once the id of an
    // input it landed on reads. Sets `focus`, or `change` when the page moved or spoke.
    Search afterPacedTab(const std::optional<AXElement>& left, Focus& focus, PageChange& change,
                         KeyPresser& keys);

    RunTicket& run_;
    const BrowserPage& page_;
    RunGuard& guard_;
    ValueReadBack& readBack_;
    PageWatch& watch_;
    PagePacer& pacer_;
};

} // namespace karvo
