#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace karvo::wayland_test {

// A program the test starts, with its standard output on a pipe; killed when the test
// lets go of it.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line it prints; none when it prints none within timeout.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Reads lines until one equals expected; false when none did within timeout.
    bool awaitLine(const std::string& expected, std::chrono::milliseconds timeout);
    // Everything it prints until it exits, and its exit status; none past timeout.
    std::optional<std::string> output(std::chrono::milliseconds timeout, int* status = nullptr);

private:
    int pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// Runs a program to its end; its output, none when it fails or takes longer than timeout.
std::optional<std::string> runProgram(const std::vector<std::string>& argv,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace karvo::wayland_test
