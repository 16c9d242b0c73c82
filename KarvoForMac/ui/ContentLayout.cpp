/*
 * Caps the column's height: 700 available gives 640, 900 gives 840 and so 680.
 */
#include "ContentLayout.h"

namespace karvo {

int contentHeightLimit(std::optional<QRect> availableGeometry) {
    constexpr int limit = 680;
    if (!availableGeometry)
        return limit;
    const int height = availableGeometry->height() - 60;
    return height < limit ? height : limit;
}

} // namespace karvo
