/*
 * Starts a program with its standard output on a pipe, so a test can follow it line by line or
 * collect it whole. Reads go through buffer_, which keeps what arrived beyond the line handed out,
 * so output after readLine returns only the rest. Each timeout becomes one deadline on the steady
 * clock, however many reads it takes.
 */
#include "ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace karvo::wayland_test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int ends[2];
    // With close-on-exec, programs started later don't inherit these ends. The copy dup2 makes
    // lacks the flag, so standard output survives execvp.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(ends[1], STDOUT_FILENO);
        execvp(args[0], args.data());
        // A program that can't be run still counts as started; it shows only as exit status 127,
        // which runProgram turns into none.
        _exit(127);
    }
    // While the parent held this end, read would never report the end of output.
    close(ends[1]);
    out_ = ends[0];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
        close(out_);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Looking here first returns lines already received even when no time is left: after
        // "a\nb\n" arrives in one read, the second call gets "b" without polling.
        if (auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{out_, POLLIN, 0};
        if (out_ < 0 || left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char chunk[4096];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0)
            return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

// Lines that don't match are dropped, so expected lines must be awaited in the order they are
// printed.
bool ChildProcess::awaitLine(const std::string& expected, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto line = readLine(std::chrono::duration_cast<std::chrono::milliseconds>(
               deadline - std::chrono::steady_clock::now()))) {
        if (*line == expected)
            return true;
    }
    return false;
}

std::optional<std::string> ChildProcess::output(std::chrono::milliseconds timeout, int* status) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{out_, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char chunk[65536];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n < 0)
            return std::nullopt;
        // End of output comes only when every holder of the write end has closed it, including
        // processes the program started itself.
        if (n == 0)
            break;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    int exitStatus = 0;
    waitpid(pid_, &exitStatus, 0);
    // The child has been reaped, so the destructor must not signal or wait for this number again.
    pid_ = -1;
    if (status)
        *status = exitStatus;
    return std::move(buffer_);
}

std::optional<std::string> runProgram(const std::vector<std::string>& argv,
                                      std::chrono::milliseconds timeout) {
    ChildProcess child(argv);
    int status = 0;
    auto out = child.output(timeout, &status);
    if (!out || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

} // namespace karvo::wayland_test
