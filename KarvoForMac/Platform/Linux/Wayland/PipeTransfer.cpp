/*
 * Moves whole strings through pipes whose other end another process holds. Reading blocks the
 * calling thread, polling against a fixed deadline and gathering chunks until end of file. Writing
 * first pushes what the pipe takes at once; the rest goes through a watch on the connection, which
 * calls back when there is room. Both take over the descriptor and close it when done.
 */
#include "PipeTransfer.h"

#include "WaylandConnection.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace karvo::linux_desktop::wayland {

std::optional<std::string> readPipe(int fd, std::size_t limitBytes, std::chrono::milliseconds timeout,
                                    bool* overLimit) {
    // Fixed once for the whole transfer, so a writer that trickles bytes cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string data;
    char buffer[65536];
    std::optional<std::string> result;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            break;
        // End of file is the one way to a result; after a timeout or an error the part already
        // gathered is dropped.
        if (n == 0) {
            result = std::move(data);
            break;
        }
        // Tested before appending: with a limit of 100 and 90 held, 10 more bytes pass and 11
        // fail.
        if (data.size() + static_cast<std::size_t>(n) > limitBytes) {
            if (overLimit)
                *overLimit = true;
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return result;
}

namespace {

// Writes what it can now; true while more is left to write.
bool writeSome(int fd, const std::string& data, std::size_t& offset) {
    while (offset < data.size()) {
        const ssize_t n = write(fd, data.data() + offset, data.size() - offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno == EAGAIN; // EPIPE: the reader went away
        offset += static_cast<std::size_t>(n);
    }
    return false;
}

} // namespace

void writePipe(WaylandConnection& connection, int fd, std::shared_ptr<const std::string> data) {
    // Must come before the first write: a full pipe would otherwise stall the event thread.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto offset = std::make_shared<std::size_t>(0);
    if (!writeSome(fd, *data, *offset)) {
        close(fd);
        return;
    }
    connection.watch(fd, POLLOUT, [fd, data, offset](short revents) {
        // True keeps the watch. An error without POLLOUT, or the 0 that watch passes once the
        // connection no longer works, goes straight to the close.
        if (revents & POLLOUT && writeSome(fd, *data, *offset))
            return true;
        close(fd);
        return false;
    });
}

} // namespace karvo::linux_desktop::wayland
