#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace karvo::linux_desktop::wayland {

class WaylandConnection;

// Reads fd to its end, then closes it. Absent when more than limitBytes come, or the
// writer neither finishes nor closes within timeout (a hung client must not hang us);
// `overLimit`, when given, tells the first from the second.
std::optional<std::string> readPipe(int fd, std::size_t limitBytes, std::chrono::milliseconds timeout,
                                    bool* overLimit = nullptr);

// Event thread only. Writes data to fd without blocking the thread, then closes fd; gives
// up when the reader closes its end. data stays alive until then.
void writePipe(WaylandConnection& connection, int fd, std::shared_ptr<const std::string> data);

} // namespace karvo::linux_desktop::wayland
