#pragma once

#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

namespace karvo {

// How a run goes from one key to the next: after the fixed pauses (the field delay), or as
// soon as the page shows it has taken the key (each wait bounded). The raw values are what
// the window stores as the user's preference.
enum class Pacing { fixedPauses, pageConfirmed };

inline constexpr std::array<Pacing, 2> allPacings{Pacing::fixedPauses, Pacing::pageConfirmed};

QString rawValue(Pacing pacing);
std::optional<Pacing> pacingFromRaw(const QString& raw);

} // namespace karvo

Q_DECLARE_METATYPE(karvo::Pacing)
