#pragma once

#include "AccessibilityReads.h"
#include "Clock.h"

#include <KarvoCore/FillPlan.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace karvo {

// The web page in the frontmost application, as accessibility shows it. Read from a fill
// run's worker only; its one write switches on the application's enhanced accessibility.
class BrowserPage {
public:
    // Runs a call on the main thread and waits for it; false when it cannot (called on the
    // main thread itself, or the run is over). MainThreadHandOff::runAndWait is one.
    using MainThreadCall = std::function<bool(const std::function<void()>&)>;

    static constexpr int focusAttempts = 20;
    static constexpr std::uint32_t focusRetryMicroseconds = 200000;
    static constexpr int walkBudget = 100000;

    // May block for about 4 s while the focus becomes readable.
    // The wait for the focus ends early once stillRunning says no (a stopped run must not sit
    // through a hung browser's attempts).
    static std::optional<BrowserPage> frontmost(AccessibilityReads& accessibility, Clock& clock,
                                                const MainThreadCall& onMainThread,
                                                const std::function<bool()>& stillRunning = {});

    BrowserPage(AccessibilityReads& accessibility, AXElement appElement)
        : accessibility_(&accessibility), appElement_(std::move(appElement)) {}

    const AXElement& appElement() const { return appElement_; }
    std::optional<std::pair<ScoreTable, SheetCell>> focusedCell() const;
    // The focused input with the score cell its identifier names.
    struct FocusedCell {
        AXElement input;
        ScoreTable table;
        SheetCell cell;
    };
    std::optional<FocusedCell> focusedScoreCell() const;
    std::optional<ScoreTable> windowTable() const;
    // Ticked heading columns, ascending; none when the focus or a heading checkbox's value
    // cannot be read.
    std::optional<std::vector<std::int64_t>> readTickedHeadings(const ScoreTable& table) const;

private:
    std::optional<AXElement> focusedElement() const;
    AXElement pageRoot(AXElement node) const;

    AccessibilityReads* accessibility_;
    AXElement appElement_;
};

} // namespace karvo
