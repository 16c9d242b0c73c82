#pragma once

#include <QtGlobal>

namespace karvo {

// Row-number column: ten points a digit of the row count, plus 14.
double previewNumberWidth(qsizetype rowCount);
// Cell column: what is left of the 268 inside the window (less 8) shared by the columns,
// never narrower than 22.
double previewCellWidth(double numberWidth, qsizetype columnCount);

inline constexpr double previewCellFloor = 22;
inline constexpr int previewRowsMaxHeight = 84;
inline constexpr int previewRowSpacing = 2;
inline constexpr int previewRowsPadding = 4;
inline constexpr int previewCellPadding = 6;
inline constexpr int previewNumberPadding = 8;

} // namespace karvo
