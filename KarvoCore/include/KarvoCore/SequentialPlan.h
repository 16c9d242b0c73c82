#pragma once

#include "KarvoCore/Rows.h"

#include <string>
#include <utility>
#include <vector>

namespace karvo {

struct FillStep {
    enum class Kind { paste, clear, tab };
    Kind kind = Kind::tab;
    std::string text; // paste only

    static FillStep paste(std::string text) { return {Kind::paste, std::move(text)}; }
    static FillStep clear() { return {Kind::clear, {}}; }
    static FillStep tab() { return {Kind::tab, {}}; }
    friend bool operator==(const FillStep&, const FillStep&) = default;
};

// Every cell in order, each followed by a tab: a paste for a cell with text (nothing for an empty
// one), or a clear. Throws FillPlanError::noData for no rows.
std::vector<FillStep> makeSequentialPlan(const Rows& rows, bool clear);

} // namespace karvo
