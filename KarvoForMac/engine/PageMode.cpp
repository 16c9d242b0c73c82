/*
 * Converts page modes to their stored texts and back; reading compares against rawValue for each
 * entry of allPageModes, so both directions share one spelling and unknown text gives none.
 */
#include "PageMode.h"

namespace karvo {

QString rawValue(PageMode mode) {
    switch (mode) {
    case PageMode::automatic:
        return QStringLiteral("auto");
    case PageMode::sequential:
        return QStringLiteral("sequential");
    case PageMode::scoreTable:
        // Not the case name: saved preferences hold this text.
        return QStringLiteral("characteristics");
    }
    return {};
}

std::optional<PageMode> pageModeFromRaw(const QString& raw) {
    for (PageMode mode : allPageModes) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

} // namespace karvo
