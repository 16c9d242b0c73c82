/*
 * Makes the macOS backend the one that makeNativePlatform returns.
 */
#include "MacPlatform.h"

namespace karvo {

std::unique_ptr<Platform> makeNativePlatform() { return makeMacPlatform(); }

} // namespace karvo
