#pragma once

#include "GRef.h"

#include <atspi/atspi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace karvo::linux_desktop {

// Reads of an application's accessibility tree, each asked of the application itself (no
// cached answer) and none on any failure. Loop thread only.

using Accessible = GRef<AtspiAccessible>;

// More children than any element of a page has (a score table's body holds a few hundred).
inline constexpr int maxChildCount = 10000;

// The children in order; none when their count cannot be read or passes maxChildCount. A
// child that cannot be fetched is left out.
std::optional<std::vector<Accessible>> childrenOf(AtspiAccessible* object);

Accessible parentOf(AtspiAccessible* object);

// The applications on the accessibility bus whose process is pid.
std::vector<Accessible> applicationsOfProcess(std::int64_t pid);

// The application's top-level window that is active.
Accessible activeFrameOf(AtspiAccessible* app);

// The focused element below root, searched by the application itself.
Accessible searchFocused(AtspiAccessible* root);

// A checkbox-like element's checked state as 1 or 0; none for other roles.
std::optional<std::int64_t> checkedValueOf(AtspiAccessible* object);

// Longer than any field's value that a run writes or reads back.
inline constexpr int maxTextLength = 1 << 20;

// The whole text of an element with the Text interface (an emptied input reads as ""); none
// past maxTextLength characters.
std::optional<std::string> textOf(AtspiAccessible* object);

} // namespace karvo::linux_desktop
