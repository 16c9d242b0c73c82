/*
 * Sizes the preview's number column and shares the remaining width among the cells.
 */
#include "PreviewLayout.h"

#include "ContentLayout.h"

#include <algorithm>

namespace karvo {

double previewNumberWidth(qsizetype rowCount) {
    int digits = 1;
    for (qsizetype n = rowCount; n >= 10; n /= 10)
        ++digits;
    return digits * 10 + 14;
}

double previewCellWidth(double numberWidth, qsizetype columnCount) {
    // Counting at least one column keeps an empty table from dividing by zero.
    const double share = (contentInnerWidth - numberWidth - 8) / double(std::max<qsizetype>(columnCount, 1));
    // With 20 columns beside a 34-wide number column each share is 11.3, so the floor of 22
    // applies and the later columns run past the edge.
    return std::max(share, previewCellFloor);
}

} // namespace karvo
