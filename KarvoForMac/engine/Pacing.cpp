/*
 * Converts pacings to their stored texts and back; reading searches allPacings through rawValue,
 * so an unknown text gives none rather than a default.
 */
#include "Pacing.h"

namespace karvo {

QString rawValue(Pacing pacing) {
    switch (pacing) {
    case Pacing::fixedPauses:
        return QStringLiteral("fixed");
    case Pacing::pageConfirmed:
        return QStringLiteral("page");
    }
    return {};
}

std::optional<Pacing> pacingFromRaw(const QString& raw) {
    for (Pacing pacing : allPacings) {
        if (rawValue(pacing) == raw)
            return pacing;
    }
    return std::nullopt;
}

} // namespace karvo
