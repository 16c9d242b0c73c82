#pragma once

#include <string_view>

namespace karvo {

// A bundle run from a disk image or a translocated copy loses its Accessibility
// permission when it closes.
bool isTemporaryLaunchLocation(std::string_view path);

} // namespace karvo
