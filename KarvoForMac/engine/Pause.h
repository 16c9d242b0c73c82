#pragma once

#include "Clock.h"

#include <cstdint>

namespace karvo {

// A pause timed from the moment it begins: work done meanwhile (a read, a clipboard write)
// counts towards it instead of being added to it, and it never ends sooner than asked.
class Pause {
public:
    Pause(Clock& clock, std::uint32_t microseconds)
        : clock_(clock), end_(clock.monotonicMicroseconds() + microseconds) {}

    // Lasts at least this long from now too.
    void atLeast(std::uint32_t microseconds);
    // Microseconds still to wait; 0 once over.
    std::uint32_t left();
    // Sleeps what is left.
    void waitOut();
    // Sleeps until `lead` microseconds before the end (not at all once that has passed).
    void waitOutBut(std::uint32_t lead);

private:
    Clock& clock_;
    std::uint64_t end_;
};

// Reads that belong at the end of a pause (the focus after a Tab, a value after its paste),
// begun as long before the end as they took the last time, so that the pause hides them;
// the pause is still waited out whole before the next key.
class PauseTail {
public:
    // A read that once took long (a busy browser) moves the next ones no further ahead.
    static constexpr std::uint32_t mostLeadMicroseconds = 10000;

    explicit PauseTail(Clock& clock) : clock_(clock) {}

    template <typename Reads>
    void run(Pause& pause, Reads reads) {
        pause.waitOutBut(lead_);
        const std::uint64_t start = clock_.monotonicMicroseconds();
        reads();
        const std::uint64_t took = clock_.monotonicMicroseconds() - start;
        lead_ = static_cast<std::uint32_t>(took < mostLeadMicroseconds ? took : mostLeadMicroseconds);
        pause.waitOut();
    }

private:
    Clock& clock_;
    std::uint32_t lead_ = 0;
};

} // namespace karvo
