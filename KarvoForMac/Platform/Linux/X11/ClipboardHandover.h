#pragma once

#include "ClipboardKeeperStream.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace karvo::linux_desktop {

// Starts the clipboard keeper at keeperPath (no shell, a session of its own), hands it
// formats and waits until it says it owns the clipboard, at most `deadline` in all. The
// keeper's process id once it owns it; otherwise absent, and a keeper that did not make it
// is ended.
std::optional<pid_t> startClipboardKeeper(const std::string& keeperPath,
                                          const std::vector<KeptFormat>& formats,
                                          std::chrono::milliseconds deadline);

} // namespace karvo::linux_desktop
