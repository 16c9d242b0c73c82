#pragma once

#include "Platform.h"

#include <cstdint>
#include <string>

namespace karvo {

// Keys typed into the focused field of the frontmost application.
class KeyPresser {
public:
    static constexpr std::uint32_t afterSelectAllMicroseconds = 80000;
    static constexpr std::uint32_t beforePasteMicroseconds = 40000;

    explicit KeyPresser(Platform& desktop) : desktop_(desktop) {}

    void press(Key key) { desktop_.postKey(key); }
    void pressTab() { press(Key::tab); }

    // Replaces what the focused field holds with value: select all, then paste the value,
    // or delete when it is empty.
    void replace(const std::string& value);

private:
    Platform& desktop_;
};

} // namespace karvo
