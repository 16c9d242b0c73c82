/*
 * Checks the key and window decisions of the Linux backend with literal inputs: keys and keycodes
 * are passed in directly, and the window walk gets its parent and pid reads as lambdas over
 * made-up trees. No case here opens a window itself, so each expectation depends on the numbers
 * written beside it.
 */
#include "KeyMapping.h"
#include "Platform.h"
#include "WindowWalk.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <map>

namespace karvo::linux_desktop {
namespace {

TEST(LinuxKeyMapping, EngineKeysBecomeXKeysWithControlForShortcuts) {
    struct Case {
        Key key;
        unsigned long keysym;
        unsigned int fallback;
        bool control;
    };
    const Case cases[] = {
        {Key::selectAll, XK_a, 38, true},
        {Key::paste, XK_v, 55, true},
        {Key::tab, XK_Tab, 23, false},
        {Key::deleteBackward, XK_BackSpace, 22, false},
    };
    for (const Case& c : cases) {
        // The rows share the same expectation lines, so the trace is what tells which key failed.
        SCOPED_TRACE(static_cast<int>(c.key));
        const XKeyStroke stroke = xKeyStrokeFor(c.key);
        EXPECT_EQ(stroke.keysym, c.keysym);
        EXPECT_EQ(stroke.fallbackKeycode, c.fallback);
        EXPECT_EQ(stroke.control, c.control);
    }
}

TEST(LinuxKeyMapping, ThaiOnlyKeymapFallsBackToTheUsualKeycodes) {
    // XKeysymToKeycode answers 0 for a and v when the layout has no Latin letters.
    EXPECT_EQ(chooseKeycode(0, 38), 38u);
    // Control goes through the same choice as the letters: with 0 from the keymap, its own
    // fallback must come out as 37.
    EXPECT_EQ(chooseKeycode(0, controlFallbackKeycode), 37u);
    EXPECT_EQ(chooseKeycode(40, 38), 40u) << "a keymap's own code wins";
}

TEST(LinuxWindowWalk, FindsTheTopLevelWithAProcessAboveTheFocus) {
    // root 1 <- frame 10 (pid 77) <- child 11 <- grandchild 12
    const std::map<std::uint64_t, std::uint64_t> parents{{10, 1}, {11, 10}, {12, 11}, {20, 1}};
    // Only frame 10 has a pid, so a walk from 12 has to climb 12, 11, 10 before it can answer.
    // Window 20 hangs directly below the root without one.
    const std::map<std::uint64_t, std::int64_t> pids{{10, 77}};
    WindowTreeReads reads{
        [&](std::uint64_t w) -> std::optional<std::uint64_t> {
            auto it = parents.find(w);
            return it == parents.end() ? std::nullopt : std::optional(it->second);
        },
        [&](std::uint64_t w) -> std::optional<std::int64_t> {
            auto it = pids.find(w);
            return it == pids.end() ? std::nullopt : std::optional(it->second);
        },
    };
    auto found = findPidWindow(12, 1, reads);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->window, 10u);
    EXPECT_EQ(found->pid, 77);
    EXPECT_FALSE(findPidWindow(20, 1, reads)) << "a window without a process below the root";
    EXPECT_FALSE(findPidWindow(1, 1, reads)) << "the root itself";
}

TEST(LinuxWindowWalk, ABrokenTreeCannotLoopForever) {
    // The parent of 5 is 6 and the parent of 6 is 5, so root 1 is never reached and no pid turns
    // up. The case ends only because findPidWindow gives up by itself.
    WindowTreeReads reads{
        [](std::uint64_t w) -> std::optional<std::uint64_t> { return w == 5 ? 6 : 5; },
        [](std::uint64_t) -> std::optional<std::int64_t> { return std::nullopt; },
    };
    EXPECT_FALSE(findPidWindow(5, 1, reads));
}

} // namespace
} // namespace karvo::linux_desktop
