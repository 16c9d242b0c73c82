#pragma once

#include "Platform.h"

#include <memory>

namespace karvo {

// The desktop of macOS: the Accessibility API, CoreGraphics key events and the general
// pasteboard. On Linux the same code runs against our stand-in of those APIs.
std::unique_ptr<Platform> makeMacPlatform();

} // namespace karvo
