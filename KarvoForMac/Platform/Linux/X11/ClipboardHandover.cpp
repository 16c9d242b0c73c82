/*
 * Spawns a helper process joined to this one by a socket pair, sends it the encoded clipboard
 * formats and waits for its "owned" line. One absolute deadline is fixed before the spawn and
 * shared by sending and listening, so time spent on one leaves less for the other. Success returns
 * the process id of the helper, still running; failure after the spawn kills and reaps it first.
 */
#include "ClipboardHandover.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace karvo::linux_desktop {

namespace {

using Clock = std::chrono::steady_clock;

// Closes its descriptor at the end of the scope; copying is barred because two owners would close
// the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A passed deadline gives 0, since poll would take a negative timeout as waiting without
    // limit.
    return left > 0 ? static_cast<int>(left) : 0;
}

bool waitFor(int fd, short events, Clock::time_point deadline) {
    pollfd watched{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&watched, 1, msLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        // A hang-up or error also counts as ready, so the send or recv that follows is what finds
        // the failure.
        return ready > 0;
    }
}

bool sendAll(int fd, const std::string& bytes, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(fd, POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL makes a vanished reader an error return instead of a SIGPIPE; MSG_DONTWAIT
        // leaves all waiting to poll, where the deadline holds.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool heardOwned(int fd, Clock::time_point deadline) {
    std::string heard;
    // Six is the length of "owned\n"; a stream may deliver it in pieces, such as "own" and then
    // "ed\n".
    while (heard.size() < 6) {
        if (!waitFor(fd, POLLIN, deadline))
            return false;
        char buffer[16];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        heard.append(buffer, static_cast<std::size_t>(n));
    }
    return heard.starts_with("owned\n");
}

// Its own session (a closing terminal does not end it), every signal as by default, the
// socket as its stdin and stdout.
std::optional<pid_t> spawnKeeper(const std::string& path, int socket) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The copies made by dup2 do not inherit close-on-exec, so they outlive the exec while the
    // original pair does not.
    posix_spawn_file_actions_adddup2(&actions, socket, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, socket, STDOUT_FILENO);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const int failed = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return std::nullopt;
    return pid;
}

} // namespace

std::optional<pid_t> startClipboardKeeper(const std::string& keeperPath,
                                          const std::vector<KeptFormat>& formats,
                                          std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return std::nullopt;
    Fd ours(pair[0]);
    std::optional<pid_t> pid;
    {
        // Our copy of the keeper's end must close right after the spawn: while it stayed open, a
        // keeper that exits would not show as end of stream, and heardOwned would wait out the
        // deadline.
        Fd theirs(pair[1]);
        pid = spawnKeeper(keeperPath, theirs.get());
    }
    if (!pid)
        return std::nullopt;
    if (sendAll(ours.get(), encodeKeptFormats(formats), until) && heardOwned(ours.get(), until))
        return pid;
    ::kill(*pid, SIGKILL);
    ::waitpid(*pid, nullptr, 0);
    return std::nullopt;
}

} // namespace karvo::linux_desktop
