#pragma once

#include "Platform.h"
#include "RunGuard.h"

#include <cstdint>
#include <string>

namespace karvo {

// Keys typed into the focused field of the window the run guards; a key the guard refuses
// is not sent, and nothing after it.
class KeyPresser {
public:
    static constexpr std::uint32_t afterSelectAllMicroseconds = 80000;
    static constexpr std::uint32_t beforePasteMicroseconds = 40000;

    KeyPresser(Platform& desktop, RunGuard& guard) : desktop_(desktop), guard_(guard) {}

    // False when the guard refused the key; refusal() says why.
    bool press(Key key);
    bool pressTab() { return press(Key::tab); }

    // Replaces what the focused field holds with value: select all, then paste the value
    // (written to the pasteboard right after select all, which replaces what it held), or
    // delete when it is empty. False when the guard refused one of its keys.
    bool replace(const std::string& value);

    RunGuard::Verdict refusal() const { return refusal_; }

private:
    Platform& desktop_;
    RunGuard& guard_;
    RunGuard::Verdict refusal_ = RunGuard::Verdict::send;
};

} // namespace karvo
