/*
 * Checks the parts of the Linux backend that can be tried without a real browser: key and route
 * choice as tables of facts and answers, the window walk over maps that stand for the X tree, and
 * reference counts on a bare GObject. The timing parts take their sleep or pump as a function, so
 * a test can count the pauses and play the browser's answers in between. The accessibility loop
 * and the endless clipboard reader run on real threads, and the clipboard waits use real
 * milliseconds.
 */
#include "AtspiLoop.h"
#include "BrowserTiming.h"
#include "CallbackGuard.h"
#include "DesktopRoute.h"
#include "GRef.h"
#include "KeyMapping.h"
#include "PasteHandshake.h"
#include "Platform.h"
#include "SessionKind.h"
#include "WindowWalk.h"

#include <gtest/gtest.h>

#include <X11/X.h>

#include <atomic>
#include <chrono>
#include <map>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace karvo::linux_desktop {
namespace {

// The first argument of chooseKeycode is what the keymap answered and the second the fallback. 0
// means no key there, so it must give way, while a nonzero answer stands even when it differs from
// the fallback.
TEST(LinuxKeyMapping, ThaiOnlyKeymapFallsBackToTheUsualKeycodes) {
    // XKeysymToKeycode answers 0 for a and v when the layout has no Latin letters.
    const unsigned int a = xKeyStrokeFor(Key::selectAll).fallbackKeycode;
    EXPECT_EQ(chooseKeycode(0, a), a);
    EXPECT_EQ(chooseKeycode(0, controlFallbackKeycode), controlFallbackKeycode);
    EXPECT_EQ(chooseKeycode(a + 2, a), a + 2) << "a keymap's own code wins";
}

// The mask is judged bit by bit and not as a whole: Num Lock alone is ignored, but Num Lock with
// Shift counts as held because of the Shift bit. Were the lock keys counted, a user with Caps Lock
// on would seem to hold a modifier for ever.
TEST(LinuxKeyMapping, OnlyModifiersThatChangeOurKeysCountAsHeld) {
    struct Case {
        unsigned int mask;
        bool held;
    };
    const Case cases[] = {
        {0, false},
        {LockMask, false},            // Caps Lock on
        {Mod2Mask, false},            // Num Lock on
        {LockMask | Mod2Mask, false}, // both
        {Mod5Mask, false},            // AltGr (ISO Level 3)
        {ShiftMask, true},
        {ControlMask, true},
        {Mod1Mask, true}, // Alt
        {Mod4Mask, true}, // Super
        {Mod2Mask | ShiftMask, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(holdsTypingModifier(c.mask), c.held);
    }
}

// A variable set to the empty string counts like an unset one: "" with "x11" is no Wayland
// session. A display name alone is enough, even beside a session type of "x11".
TEST(LinuxSessionKind, AWaylandSessionIsToldByEitherVariable) {
    struct Case {
        const char* waylandDisplay;
        const char* sessionType;
        bool wayland;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},    {"", "x11", false},         {nullptr, "tty", false},
        {"wayland-0", nullptr, true}, {"wayland-0", "x11", true}, {"", "wayland", true},
    };
    for (const Case& c : cases) {
        // std::string must not be built from a null pointer, so unset variables get a readable
        // name for the trace.
        SCOPED_TRACE(std::string(c.waylandDisplay ? c.waylandDisplay : "(unset)") + " / " +
                     (c.sessionType ? c.sessionType : "(unset)"));
        EXPECT_EQ(isWaylandSession(c.waylandDisplay, c.sessionType), c.wayland);
    }
}

// The two answers are separate. In an X11 session the front window is read from X even when no
// window is named there; in a Wayland session that happens just when an X window is in front. The
// portal row for Xwayland shows the difference: the keys go through the portal while the window is
// still read from X.
TEST(LinuxRouteChoice, XWindowsTakeXTestAndWaylandWindowsTheCompositorsKeys) {
    using enum KeyRouteKind;
    struct Case {
        const char* what;
        RouteFacts facts;
        KeyRouteKind route;
        bool frontFromX;
    };
    // Fields: wayland session, X window in front, XTest, virtual keyboard, portal, a clipboard
    // we may hold (by default yes).
    const Case cases[] = {
        {"X11 session", {false, true, true, false, false}, x11, true},
        {"X11 session, no window named in front", {false, false, true, false, false}, x11, true},
        {"X11 session without XTest", {false, true, false, false, false}, none, true},
        {"X11 session: a stray Wayland socket offers nothing", {false, false, true, true, true}, x11, true},
        {"browser under Xwayland on sway", {true, true, true, true, false}, x11, true},
        {"browser under Xwayland on GNOME", {true, true, true, false, true}, x11, true},
        {"Xwayland without XTest", {true, true, false, true, false}, none, true},
        {"native Wayland browser on sway", {true, false, true, true, false}, virtualKeyboard, false},
        {"native Wayland browser on sway, no Xwayland",
         {true, false, false, true, false},
         virtualKeyboard,
         false},
        {"native Wayland browser on GNOME or KDE", {true, false, true, false, true}, portal, false},
        {"both offered: the virtual keyboard asks nothing",
         {true, false, false, true, true},
         virtualKeyboard,
         false},
        {"Wayland with neither", {true, false, true, false, false}, none, false},
        {"GNOME without a clipboard we may hold: the portal types into native windows",
         {true, false, true, false, true, false},
         portal,
         false},
        {"... and into Xwayland ones, where Ctrl+V would paste the teacher's copy",
         {true, true, true, false, true, false},
         portal,
         true},
        {"no clipboard, no portal: Xwayland keeps XTest (the read-back stops a wrong paste)",
         {true, true, true, false, false, false},
         x11,
         true},
        {"no clipboard on sway: the virtual keyboard still",
         {true, false, true, true, true, false},
         virtualKeyboard,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chooseKeyRoute(c.facts), c.route);
        EXPECT_EQ(frontWindowFromX(c.facts), c.frontFromX);
    }
}

TEST(LinuxWindowWalk, FindsTheTopLevelWithAProcessAboveTheFocus) {
    // root 1 <- frame 10 (pid 77) <- child 11 <- grandchild 12
    const std::map<std::uint64_t, std::uint64_t> parents{{10, 1}, {11, 10}, {12, 11}, {20, 1}};
    const std::map<std::uint64_t, std::int64_t> pids{{10, 77}};
    // The readers hold the maps by reference, so the maps have to outlive them. A window missing
    // from a map gives nullopt, as a failed read would.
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
    // The walk starts at 12, finds no process on it or on 11, and stops at 10, whose pid is 77.
    // Window 20 has the root as its parent and no pid, so its walk ends with nothing.
    auto found = findPidWindow(12, 1, reads);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->window, 10u);
    EXPECT_EQ(found->pid, 77);
    EXPECT_FALSE(findPidWindow(20, 1, reads)) << "a window without a process below the root";
    EXPECT_FALSE(findPidWindow(1, 1, reads)) << "the root itself";
}

// The parents go 5, 6, 5, 6 without reaching root 1 and no window has a pid, so nothing in the
// tree ends the walk: findPidWindow needs a limit of its own.
TEST(LinuxWindowWalk, ABrokenTreeCannotLoopForever) {
    WindowTreeReads reads{
        [](std::uint64_t w) -> std::optional<std::uint64_t> { return w == 5 ? 6 : 5; },
        [](std::uint64_t) -> std::optional<std::int64_t> { return std::nullopt; },
    };
    EXPECT_FALSE(findPidWindow(5, 1, reads));
}

// Code that C calls back: an exception unwinding into GLib or libwayland ends the process.
int listenerCalls = 0;
// Counts before it throws, so the test can tell a call that was cut short from one that was not
// made.
void throwingListener(void*, int bogus) {
    ++listenerCalls;
    if (bogus)
        throw std::length_error("a child count no page has");
}

TEST(LinuxCallbackBoundary, AThrowingListenerReturnsToItsCaller) {
    // guarded gives a plain function pointer with the listener's own signature, which is the form
    // a C library can store and call.
    void (*fromC)(void*, int) = guarded<throwingListener>;
    fromC(nullptr, 1);
    // The second call shows that the boundary still passes calls through after it has swallowed an
    // exception.
    fromC(nullptr, 0);
    EXPECT_EQ(listenerCalls, 2);
}

// The exception is thrown on the loop's side and has to come back as an empty result. If it were
// lost instead, the caller would sit out the ten minutes.
TEST(LinuxCallbackBoundary, AnAccessibilityJobThatThrowsIsAFailedRead) {
    const auto loop = AtspiLoop::start();
    // The timeout is the test's; the failed job answers at once.
    const auto failed = loop->call<int>([]() -> int { throw std::bad_alloc(); }, std::chrono::minutes(10));
    EXPECT_FALSE(failed);
    EXPECT_EQ(loop->call<int>([] { return 7; }), 7) << "the loop goes on serving";
}

// The expected counts follow from GObject's rule that a new object starts with one reference. With
// the test's own that makes 2, and retained and copy raise it to 4. Leaving the inner block drops
// two again, as the moved-from copy holds nothing.
TEST(LinuxGRef, EveryReferenceTakenIsDroppedOnce) {
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    // Reads the counter in the object itself, so the count does not depend on GRef, which is under
    // test.
    auto count = [object] { return g_atomic_int_get(&object->ref_count); };
    g_object_ref(object); // the test's own, so the object outlives the holders
    {
        auto adopted = GRef<GObject>::adopt(object); // takes the first reference
        EXPECT_EQ(count(), 2u);
        {
            auto retained = GRef<GObject>::retain(object);
            GRef<GObject> copy = retained;
            EXPECT_EQ(count(), 4u);
            GRef<GObject> moved = std::move(copy);
            EXPECT_EQ(count(), 4u) << "a move takes no reference";
            // Both sides hold the same object here: one reference is taken and one dropped, which
            // leaves 4. Losing either half would show as 3 or 5.
            moved = retained; // drops its own, takes one of retained's object
            EXPECT_EQ(count(), 4u);
        }
        EXPECT_EQ(count(), 2u);
        GObject* handed = adopted.release();
        EXPECT_FALSE(adopted);
        EXPECT_EQ(count(), 2u) << "release hands the reference over";
        // After release the caller owns the reference and must drop it by hand. The emptied
        // adopted must then drop nothing, or the count below would be 0 and the object already
        // freed.
        g_object_unref(handed);
    }
    EXPECT_EQ(count(), 1u);
    g_object_unref(object);
}

// A sleep that records its pauses and lets the test act in between, as the browser would.
struct FakeSleep {
    std::vector<std::uint32_t> pauses;
    std::function<void()> during;
    // The function keeps a pointer to this object, so the FakeSleep must outlive it and stay where
    // it is. No real time passes in a pause.
    std::function<void(std::uint32_t)> fn() {
        return [this](std::uint32_t microseconds) {
            pauses.push_back(microseconds);
            if (during)
                during();
        };
    }
};

// Runs through the count of owed answers: it stays at 0 when an answer comes unasked, instead of
// going to -1 and hiding the next Tab.
TEST(LinuxBrowserTiming, AFocusReadWaitsForEveryTabToBeAnswered) {
    UnansweredTabs tabs;
    FakeSleep sleep;
    tabs.await(sleep.fn());
    EXPECT_TRUE(sleep.pauses.empty()) << "nothing sent, nothing to wait for";

    tabs.answered();
    EXPECT_EQ(tabs.count(), 0) << "an answer to a Tab we did not send is not owed later";

    tabs.sent();
    tabs.sent();
    // Each pause brings one answer, so the count goes 2, 1, 0 and await returns after the second
    // pause.
    sleep.during = [&] { tabs.answered(); };
    tabs.await(sleep.fn());
    EXPECT_EQ(sleep.pauses.size(), 2u) << "both answers, one per pause";
    EXPECT_EQ(tabs.count(), 0);
    EXPECT_FALSE(tabs.gaveUp());
}

// A browser leaving its page answers no Tab: the wait gives up, and says so until the
// browser speaks again or another Tab goes out.
TEST(LinuxBrowserTiming, ATabNeverAnsweredIsGivenUpAndSaidSo) {
    UnansweredTabs tabs;
    FakeSleep sleep;
    tabs.sent();
    // No answer is set up for the pauses, so await has to end by its own limit. It also writes the
    // Tab off: the count is back to 0, or the next wait would be spent on it again.
    tabs.await(sleep.fn());
    EXPECT_TRUE(tabs.gaveUp());
    EXPECT_EQ(tabs.count(), 0);
    // Nothing is owed now, and a wait with nothing to do must not clear the flag.
    tabs.await(sleep.fn());
    EXPECT_TRUE(tabs.gaveUp()) << "no word since";
    tabs.answered();
    EXPECT_FALSE(tabs.gaveUp());

    tabs.sent();
    tabs.await(sleep.fn());
    tabs.sent();
    EXPECT_FALSE(tabs.gaveUp()) << "a new Tab is waited for afresh";
}

// The first number names a browser process, and settle remembers those it has met. The read comes
// before the pause: no, pause, no, pause, yes makes three reads and two pauses of 50'000
// microseconds.
TEST(LinuxBrowserTiming, ABrowserSettlesOnceUntilItsFocusHasAnId) {
    FirstReadSettle settle;
    FakeSleep sleep;
    int reads = 0;
    auto focusHasIdOnThirdRead = [&] { return ++reads >= 3; };
    settle.settle(100, focusHasIdOnThirdRead, sleep.fn());
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(sleep.pauses, (std::vector<std::uint32_t>{50'000, 50'000}));

    reads = 0;
    settle.settle(100, focusHasIdOnThirdRead, sleep.fn());
    EXPECT_EQ(reads, 0) << "a process met before is not waited for again";
    // reads is still 0 from the skipped call, so the three reads counted here are process 200's
    // own.
    settle.settle(200, focusHasIdOnThirdRead, sleep.fn());
    EXPECT_EQ(reads, 3) << "another browser process settles on its own";
}

// Once a key after the paste was answered the browser has read the value: neither its reads
// nor an owed paste hold the next offer back, and a read after that is waited for as before.
TEST(LinuxPasteHandshake, AnAnsweredPasteHoldsNothingBack) {
    PasteHandshake<OfferReads> handshake;
    int pumps = 0;
    // These waits are measured in real time, so the pump sleeps a millisecond to let it pass
    // instead of spinning.
    const OfferReads::Pump pump = [&] {
        ++pumps;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Tells whether a wait waited at all: one that finds nothing to wait for returns without
    // calling the pump. The count starts again for each wait.
    const auto waitedFor = [&](auto&& wait) {
        pumps = 0;
        wait();
        return pumps > 0;
    };
    const auto offer = std::make_shared<OfferReads>();
    // The offer is shared, so the test can mark reads on the same object the handshake watches.
    handshake.replace(offer);

    handshake.arm();
    // No read and no answer arrives here, so the 30 milliseconds are what ends this wait.
    EXPECT_TRUE(waitedFor([&] { handshake.settle(std::chrono::milliseconds(30), pump); }))
        << "an owed paste is waited for";
    handshake.arm();
    handshake.answered();
    EXPECT_FALSE(waitedFor([&] { handshake.settle(std::chrono::milliseconds(30), pump); }));

    offer->markRead();
    EXPECT_TRUE(waitedFor([&] { handshake.awaitReadsDone(pump); })) << "reads go quiet first";
    offer->markRead();
    // The order matters: the answer covers the read marked before it, while the read marked
    // further down comes after it and is waited for again.
    handshake.answered();
    EXPECT_FALSE(waitedFor([&] { handshake.awaitReadsDone(pump); }));
    offer->markRead();
    EXPECT_TRUE(waitedFor([&] { handshake.awaitReadsDone(pump); })) << "a read after the answer counts";
}

// A reader that never stops (a tool polling the clipboard) must not hold the next offer, the
// teacher's clipboard put back after a run, back for ever: without a bound this test hangs.
TEST(LinuxPasteHandshake, TheQuietWaitEndsWhileReadsGoOn) {
    // An empty Pump is allowed too, so the bound is checked both with and without one.
    for (const bool pumped : {false, true}) {
        OfferReads reads;
        // Marked before the thread starts, so there is a read to wait out even if the reader gets
        // going late.
        reads.markRead();
        std::atomic<bool> done{false};
        std::thread reader([&] {
            while (!done.load()) {
                reads.markRead();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        int pumps = 0;
        OfferReads::Pump pump;
        if (pumped)
            pump = [&] {
                ++pumps;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            };
        reads.awaitQuiet(pump);
        // The flag has to be set before the join, since the reader loops until it sees it.
        const bool stillReading = !done.exchange(true);
        reader.join();
        EXPECT_TRUE(stillReading);
        EXPECT_EQ(pumped, pumps > 0);
    }
}

} // namespace
} // namespace karvo::linux_desktop
