#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace karvo::linux_desktop {

// How a save of the teacher's clipboard is bounded, on every Linux route: one deadline for
// all of it, and no more formats than this (a real copy offers a dozen at most).
inline constexpr std::chrono::milliseconds clipboardSaveDeadline{3000};
inline constexpr std::size_t clipboardMostFormats = 64;

// Whether a format an owner lists is data worth keeping: not a request of the selection
// protocols (TARGETS, MULTIPLE, SAVE_TARGETS…), not a handle that dies with its owner
// (PIXMAP), not one of the legacy names a toolkit derives from the text again on offering it.
bool isKeptClipboardFormat(std::string_view type);

} // namespace karvo::linux_desktop
