#pragma once

#include <QRect>

#include <optional>

namespace karvo {

// The main window's column: 300 wide, 16 of padding, so 268 inside.
inline constexpr int contentWidth = 300;
inline constexpr int contentPadding = 16;
inline constexpr int contentInnerWidth = contentWidth - 2 * contentPadding;
inline constexpr int sectionSpacing = 10;

// The tallest the column grows before it scrolls: the screen's available height less 60,
// at most 680; 680 when there is no screen.
int contentHeightLimit(std::optional<QRect> availableGeometry);

} // namespace karvo
