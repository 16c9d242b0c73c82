#pragma once

#include "Platform.h"

#include <cstdint>
#include <optional>
#include <string>

namespace karvo {

// Reads back what the focused input holds after a value was written into it. Browsers
// insert a pasted text a little later, so a value that differs is read again for up to
// 200 ms before it counts as different. A value that cannot be read at all is counted.
class ValueReadBack {
public:
    static constexpr int rereads = 4;
    static constexpr std::uint32_t rereadMicroseconds = 50000;

    // `app`: the application whose focused input is read; none reads nothing.
    ValueReadBack(Platform& desktop, std::optional<AXElement> app)
        : desktop_(desktop), app_(std::move(app)) {}

    // None when the input holds `written` or cannot be read; else what it holds.
    std::optional<std::string> differs(const std::string& written);
    int unreadable() const { return unreadable_; }

private:
    std::optional<std::string> read();

    Platform& desktop_;
    std::optional<AXElement> app_;
    int unreadable_ = 0;
};

} // namespace karvo
