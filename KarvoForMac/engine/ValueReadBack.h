#pragma once

#include "AccessibilityReads.h"
#include "Clock.h"

#include <cstdint>
#include <optional>
#include <string>

namespace karvo {

// Reads back what an input holds after a value was written into it. Browsers insert a
// pasted text a little later (on a busy machine, half a second after the paste key), so a
// value that differs is read again every 5 ms for up to 500 ms before it counts as
// different. A value that cannot be read at all is counted.
class ValueReadBack {
public:
    static constexpr std::uint32_t rereadMicroseconds = 5000;
    static constexpr std::uint32_t rereadForMicroseconds = 500000;

    // `app`: the application whose focused input is read; none reads nothing.
    ValueReadBack(AccessibilityReads& accessibility, Clock& clock, std::optional<AXElement> app)
        : accessibility_(accessibility), clock_(clock), app_(std::move(app)) {}

    // One read: whether the input holds `written` (one that cannot be read is counted, and
    // taken as holding it). `input`: the element written into, when known (a value pasted
    // into another field then shows); else, or when it no longer reads, the focused input.
    bool holds(const std::string& written, const std::optional<AXElement>& input = {});
    // After holds said no: none once the input holds `written`; else, when the time is up,
    // what it holds.
    std::optional<std::string> awaitValue(const std::string& written,
                                          const std::optional<AXElement>& input = {});
    int unreadable() const { return unreadable_; }
    // A value that could not be read back at all, counted (a run paced by the page reads
    // with read()).
    void countUnreadable() { ++unreadable_; }

    // What the input holds now, nothing counted; none when it cannot be read.
    std::optional<std::string> read(const std::optional<AXElement>& input);

private:
    AccessibilityReads& accessibility_;
    Clock& clock_;
    std::optional<AXElement> app_;
    int unreadable_ = 0;
    std::string lastRead_; // what holds last found
};

} // namespace karvo
