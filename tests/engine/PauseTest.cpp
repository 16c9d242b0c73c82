// Pauses timed from their start, on the simulated desktop's virtual clock.
#include "Pause.h"
#include "SimDesktop.h"

#include <gtest/gtest.h>

namespace karvo::test {
namespace {

using Log = std::vector<std::string>;

TEST(Pause, WorkInsideItIsNotAddedAndItNeverEndsEarly) {
    SimDesktop sim;
    Pause pause(sim, 50000);
    sim.sleepMicroseconds(12000); // work that takes 12 ms
    pause.waitOut();
    EXPECT_EQ(sim.clock(), 50000u);
    pause.atLeast(40000);
    pause.waitOut();
    EXPECT_EQ(sim.clock(), 90000u) << "at least 40 ms after the work, however it started";
    sim.sleepMicroseconds(70000); // work longer than the pause
    pause.waitOut();
    EXPECT_EQ(sim.log(), (Log{"pause 12000", "pause 38000", "pause 40000", "pause 70000"}));
}

TEST(PauseTail, ReadsStartAsLongBeforeTheEndAsTheyTookLastTime) {
    SimDesktop sim;
    PauseTail tail(sim);
    // How long the reads take, and how long pause and reads then last together.
    const std::pair<std::uint32_t, std::uint64_t> cases[] = {
        {3000, 53000}, {2000, 50000}, {25000, 73000}, {4000, 50000}};
    for (const auto& [took, lasted] : cases) {
        const std::uint64_t start = sim.clock();
        Pause pause(sim, 50000);
        tail.run(pause, [&] { sim.sleepMicroseconds(took); });
        EXPECT_EQ(sim.clock() - start, lasted) << took;
    }
    // The first reads start at the end; the next ones as early as the last took, at most 10 ms.
    EXPECT_EQ(sim.log(), (Log{"pause 50000", "pause 3000",               //
                              "pause 47000", "pause 2000", "pause 1000", //
                              "pause 48000", "pause 25000",              //
                              "pause 40000", "pause 4000", "pause 6000"}));
}

} // namespace
} // namespace karvo::test
