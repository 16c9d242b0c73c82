#include "KarvoCore/FillPlan.h"

namespace karvo {

std::vector<FillStep> makeSequentialPlan(const Rows& rows, bool clear) {
    if (rows.empty())
        throw FillPlanError::noData();
    std::vector<FillStep> steps;
    for (const Row& row : rows) {
        for (const std::string& cell : row) {
            if (clear)
                steps.push_back(FillStep::clear());
            else if (!cell.empty())
                steps.push_back(FillStep::paste(cell));
            steps.push_back(FillStep::tab());
        }
    }
    return steps;
}

} // namespace karvo
