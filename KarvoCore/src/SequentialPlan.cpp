/*
 * Flattens rows into one list of steps in reading order, each cell ending in a tab, the last
 * included.
 */
#include "KarvoCore/SequentialPlan.h"

#include "KarvoCore/FillPlanError.h"

namespace karvo {

std::vector<FillStep> makeSequentialPlan(const Rows& rows, bool clear) {
    if (rows.empty())
        throw FillPlanError::noData();
    std::vector<FillStep> steps;
    for (const Row row : rows) {
        for (const std::string_view cell : row) {
            // Without clear, an empty cell gives only its tab: "5" then "" becomes paste, tab,
            // tab.
            if (clear)
                steps.push_back(FillStep::clear());
            else if (!cell.empty())
                steps.push_back(FillStep::paste(std::string(cell)));
            steps.push_back(FillStep::tab());
        }
    }
    return steps;
}

} // namespace karvo
