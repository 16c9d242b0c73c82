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

// The order a save reads formats in: the UTF-8 text (0), other text (1), the rest (2). Text
// first, so that a slow picture cannot cost the teacher the text when the deadline comes.
int clipboardReadRank(std::string_view type);
inline bool isClipboardText(std::string_view type) { return clipboardReadRank(type) < 2; }

} // namespace karvo::linux_desktop
