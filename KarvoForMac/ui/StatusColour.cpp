/*
 * Picks a translucent tint from the palette's system colours by status kind; idle leaves the
 * switch and gets gray at 0.1, half the opacity of the others.
 */
#include "StatusColour.h"

#include "Theme.h"

namespace karvo {

QColor statusBackground(StatusKind kind, const QPalette& palette) {
    const SystemColours colours = systemColours(palette);
    switch (kind) {
    case StatusKind::finished:
        return withOpacity(colours.green, 0.2);
    case StatusKind::countdown:
        return withOpacity(colours.orange, 0.2);
    case StatusKind::progress:
        return withOpacity(colours.blue, 0.2);
    case StatusKind::stopped:
    case StatusKind::failed:
        return withOpacity(colours.red, 0.2);
    case StatusKind::idle:
        break;
    }
    return withOpacity(colours.gray, 0.1);
}

} // namespace karvo
