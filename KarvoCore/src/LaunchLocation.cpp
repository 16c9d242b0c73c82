/*
 * Judges a path by its text alone, without asking the file system.
 */
#include "KarvoCore/LaunchLocation.h"

namespace karvo {

bool isTemporaryLaunchLocation(std::string_view path) {
    return path.find("/AppTranslocation/") != std::string_view::npos || path.starts_with("/Volumes/");
}

} // namespace karvo
