#pragma once

#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

namespace karvo {

// How a page is driven. The raw values are what the window stores as the user's preference.
enum class PageMode { automatic, sequential, scoreTable };

inline constexpr std::array<PageMode, 3> allPageModes{PageMode::automatic, PageMode::sequential,
                                                      PageMode::scoreTable};

QString rawValue(PageMode mode);
std::optional<PageMode> pageModeFromRaw(const QString& raw);

} // namespace karvo

Q_DECLARE_METATYPE(karvo::PageMode)
