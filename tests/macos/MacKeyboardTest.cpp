// The keys of the macOS backend: trust, key events, the window in front and the stop key.

#include "MacPlatformFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace karvo {
namespace {

using standin::KeyEvent;
using ::testing::Not;

TEST_F(MacPlatformTest, TrustAsksWithThePromptOptionAndGivesTheSystemsAnswer) {
    standin::setTrusted(false);
    const TrustAnswer first = platform->checkTrust(true);
    EXPECT_FALSE(first.trusted);
    EXPECT_EQ(first.refusal, Refusal::notTrusted);
    standin::setTrusted(true);
    const TrustAnswer granted = platform->checkTrust(false);
    EXPECT_TRUE(granted.trusted);
    EXPECT_EQ(granted.refusal, Refusal::none);

    const auto queries = standin::trustQueries();
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_TRUE(queries[0].hadOptions);
    EXPECT_EQ(queries[0].prompt, true);
    EXPECT_EQ(queries[1].prompt, false);
}

// The teacher switched the permission on for an earlier build; this one is refused again,
// and is told to remove the entry and add it anew.
TEST_F(MacPlatformTest, TrustRefusedAgainInTheSameProcessIsNotRecognised) {
    standin::setTrusted(false);
    EXPECT_EQ(platform->checkTrust(true).refusal, Refusal::notTrusted);
    EXPECT_EQ(platform->checkTrust(true).refusal, Refusal::trustNotRecognised);
    EXPECT_EQ(platform->checkTrust(true).refusal, Refusal::trustNotRecognised);
}

// Trusted for accessibility, yet not allowed to post: every key would be dropped without a
// word, so the run is refused with what to allow, and the system asked (with the prompt only).
TEST_F(MacPlatformTest, TrustWithoutPostAccessIsRefusedAndAsks) {
    standin::setPostEventAccess(false);
    const TrustAnswer asked = platform->checkTrust(true);
    EXPECT_FALSE(asked.trusted);
    EXPECT_EQ(asked.refusal, Refusal::noPostEventAccess);
    EXPECT_EQ(platform->checkTrust(false).refusal, Refusal::noPostEventAccess);
    EXPECT_EQ(standin::accessRequests().post, 1) << "asked only with the prompt";
    EXPECT_EQ(standin::accessRequests().postPrompts, 1);

    platform->postKey(Key::tab);
    EXPECT_THAT(standin::postedEvents(), IsEmpty()) << "the system drops them";
    EXPECT_EQ(standin::droppedEvents(), 2);

    standin::setPostEventAccess(true);
    EXPECT_TRUE(platform->checkTrust(true).trusted);
    EXPECT_EQ(standin::accessRequests().post, 1);
}

// A shortcut presses Command as a key of its own around the letter, so that the browser
// never takes Command as still held afterwards; Tab and Delete go bare.
TEST_F(MacPlatformTest, KeyPressIsDownThenUpWithTheSameFlagsFromAPrivateSourceToTheHIDTap) {
    struct Event {
        std::uint16_t code;
        bool keyDown;
        std::uint64_t flags;
        bool flagsChanged;
    };
    const Event command{55, true, 0x100000, true};
    const Event commandUp{55, false, 0, true};
    const std::pair<Key, std::vector<Event>> cases[] = {
        {Key::selectAll, {command, {0, true, 0x100000, false}, {0, false, 0x100000, false}, commandUp}},
        {Key::paste, {command, {9, true, 0x100000, false}, {9, false, 0x100000, false}, commandUp}},
        {Key::tab, {{48, true, 0, false}, {48, false, 0, false}}},
        {Key::deleteBackward, {{51, true, 0, false}, {51, false, 0, false}}},
    };
    platform->checkTrust(false);
    for (const auto& [key, expected] : cases) {
        const auto before = standin::postedEvents().size();
        platform->postKey(key);
        const auto events = standin::postedEvents();
        ASSERT_EQ(events.size(), before + expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(before + i);
            const KeyEvent& event = events[before + i];
            EXPECT_EQ(event.code, expected[i].code);
            EXPECT_EQ(event.keyDown, expected[i].keyDown);
            EXPECT_EQ(event.flags, expected[i].flags);
            EXPECT_EQ(event.flagsChanged, expected[i].flagsChanged);
            EXPECT_EQ(event.tap, kCGHIDEventTap);
            EXPECT_EQ(event.sourceState, kCGEventSourceStatePrivate);
        }
    }
}

TEST_F(MacPlatformTest, KeyPressWithoutSourceIsSkippedAndAnEventNotMadeOnlyItself) {
    standin::failEventSources(true);
    platform->postKey(Key::tab);
    EXPECT_THAT(standin::postedEvents(), IsEmpty());

    standin::failEventSources(false);
    standin::failKeyboardEvents(1);
    platform->postKey(Key::tab);
    ASSERT_EQ(standin::postedEvents().size(), 1u);
    EXPECT_FALSE(standin::postedEvents()[0].keyDown);
    EXPECT_EQ(standin::postedEvents()[0].code, 48);

    // A shortcut is all or nothing: half of one could leave Command held in the browser.
    for (int made = 0; made < 4; ++made) {
        SCOPED_TRACE(made);
        standin::failKeyboardEvents(1, made);
        platform->postKey(Key::paste);
    }
    EXPECT_EQ(standin::postedEvents().size(), 1u);
}

// The shortcut keys are the codes that type "a" and "v" in the layout in use, read again
// before each run; a layout without Latin letters borrows the ASCII-capable one's.
TEST_F(MacPlatformTest, SelectAllAndPasteTypeAAndVInEveryLayout) {
    using standin::Layout;
    struct Case {
        const char* name;
        Layout current;
        Layout asciiCapable;
        CGKeyCode selectAll;
        CGKeyCode paste;
    };
    const Case cases[] = {
        {"U.S.", Layout::us, Layout::us, 0, 9},
        {"French AZERTY", Layout::azerty, Layout::azerty, 12, 9},
        {"Dvorak", Layout::dvorak, Layout::dvorak, 0, 47},
        // Command switches this one to U.S. letters: 47 would give Command-period (cancel).
        {"Dvorak - QWERTY Command", Layout::dvorakQwertyCommand, Layout::dvorakQwertyCommand, 0, 9},
        {"Thai over U.S.", Layout::thai, Layout::us, 0, 9},
        {"Thai over Dvorak", Layout::thai, Layout::dvorak, 0, 47},
    };
    AXUIElementRef field = standin::element("field");
    standin::makeTextField(field, "old");
    AXElement application = frontApp();
    standin::setFocus(app, field);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::setKeyboardLayout(c.current, c.asciiCapable);
        ASSERT_TRUE(platform->checkTrust(false).trusted); // the main thread's look before a run
        const auto before = standin::postedEvents().size();
        platform->postKey(Key::selectAll);
        standin::setPasteboardText(c.name);
        platform->postKey(Key::paste);

        const auto events = standin::postedEvents();
        ASSERT_EQ(events.size(), before + 8);
        EXPECT_EQ(events[before + 1].code, c.selectAll);
        EXPECT_EQ(events[before + 1].character, "a");
        EXPECT_EQ(events[before + 5].code, c.paste);
        EXPECT_EQ(events[before + 5].character, "v");
        EXPECT_EQ(standin::text(field), c.name);
    }
    EXPECT_THAT(standin::shortcutsTaken(), Each(::testing::AnyOf("⌘A", "⌘V")));
}

TEST_F(MacPlatformTest, ALayoutChangedBetweenRunsIsSeenAtTheNextStart) {
    standin::setKeyboardLayout(standin::Layout::us);
    platform->checkTrust(true);
    standin::setKeyboardLayout(standin::Layout::azerty, standin::Layout::azerty);
    // Asked from another thread the layout is not read (the platform allows it on the main
    // thread only; the stand-in reports any such call).
    std::thread([&] { platform->checkTrust(true); }).join();
    platform->checkTrust(true);
    platform->postKey(Key::selectAll);
    ASSERT_EQ(standin::postedEvents().size(), 4u);
    EXPECT_EQ(standin::postedEvents()[1].code, 12) << "code 0 types q here: Command-Q would quit the browser";
    EXPECT_THAT(standin::shortcutsTaken(), Not(Contains("⌘Q")));
}

TEST_F(MacPlatformTest, AHeldCommandDoesNotReachTab) {
    AXUIElementRef first = standin::element("first");
    AXUIElementRef second = standin::element("second");
    frontApp();
    standin::setTabOrder(app, {first, second});
    standin::setFocus(app, first);
    standin::holdModifiers(kCGEventFlagMaskCommand | kCGEventFlagMaskShift);

    platform->postKey(Key::tab);

    ASSERT_EQ(standin::postedEvents().size(), 2u);
    EXPECT_EQ(standin::postedEvents()[0].arrivedFlags, 0u);
    EXPECT_EQ(standin::focus(app), second);
    EXPECT_THAT(standin::shortcutsTaken(), IsEmpty());
}

// The stand-in's model of held keys must be able to show the fault it guards against.
TEST(MacStandInTest, AHeldCommandRidesOnEventsOfTheCombinedSessionSource) {
    standin::setTrusted(true);
    standin::holdModifiers(kCGEventFlagMaskCommand);
    CGEventSourceRef source = CGEventSourceCreate(kCGEventSourceStateCombinedSessionState);
    CGEventRef tab = CGEventCreateKeyboardEvent(source, 48, true);
    CGEventPost(kCGHIDEventTap, tab);
    CFRelease(tab);
    CFRelease(source);
    ASSERT_EQ(standin::postedEvents().size(), 1u);
    EXPECT_EQ(standin::postedEvents()[0].arrivedFlags, kCGEventFlagMaskCommand);
    EXPECT_THAT(standin::finish(), IsEmpty());
}

TEST_F(MacPlatformTest, WithoutTrustReadsAreAbsentAndKeysAreDropped) {
    AXUIElementRef field = standin::element("field");
    standin::setAttribute(field, "AXDOMIdentifier", standin::string("id"));
    AXElement element = reach(field);
    ASSERT_TRUE(element);
    standin::setTrusted(false);

    EXPECT_FALSE(platform->domIdentifier(element).has_value());
    EXPECT_FALSE(platform->frontWindow().has_value());
    platform->postKey(Key::tab);
    EXPECT_THAT(standin::postedEvents(), IsEmpty());
    EXPECT_EQ(standin::droppedEvents(), 2);
}

TEST_F(MacPlatformTest, TheWindowInFrontIsTheFocusedApplicationsFocusedWindow) {
    platform->checkTrust(false);
    AXUIElementRef window = standin::element("window");
    AXUIElementRef other = standin::element("other window");
    frontApp(501);
    standin::setAttribute(app, "AXFocusedWindow", window);

    // From a worker thread, as the run guard asks.
    std::optional<FrontWindow> first;
    std::thread([&] { first = platform->frontWindow(); }).join();
    const auto second = platform->frontWindow();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->pid, 501);
    EXPECT_TRUE(platform->sameWindow(*first, *second)) << "two references to one window";

    standin::setAttribute(app, "AXFocusedWindow", other);
    EXPECT_FALSE(platform->sameWindow(*first, platform->frontWindow().value()));

    AXUIElementRef chat = standin::application(777, "chat");
    standin::setAttribute(chat, "AXFocusedWindow", window);
    standin::setFrontmost(777);
    const auto elsewhere = platform->frontWindow();
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->pid, 777);
    EXPECT_FALSE(platform->sameWindow(*first, *elsewhere));

    standin::failAttribute(chat, "AXFocusedWindow", kAXErrorNoValue);
    EXPECT_FALSE(platform->frontWindow().has_value());
    standin::setFrontmost(std::nullopt);
    EXPECT_FALSE(platform->frontWindow().has_value());
}

TEST_F(MacPlatformTest, EscPressedAnywhereIsHeardByAListenOnlyTapUntilUnwatched) {
    std::atomic<int> heard{0};
    EXPECT_TRUE(platform->watchStopKey([&] { ++heard; }));
    ASSERT_EQ(standin::tapsListening(), 1);
    EXPECT_THAT(standin::tapsCreated(), ElementsAre(standin::TapCreated{
                                            kCGSessionEventTap, kCGHeadInsertEventTap,
                                            kCGEventTapOptionListenOnly, CGEventMaskBit(kCGEventKeyDown)}));

    const auto waitHeard = [&](int count) {
        for (int i = 0; i < 2000 && heard < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return heard.load();
    };
    standin::pressKey(48);
    platform->postKey(Key::tab); // our own keys are never Esc
    standin::pressKey(53);
    EXPECT_EQ(waitHeard(1), 1);
    standin::timeOutTaps();
    for (int i = 0; i < 2000 && standin::tapsListening() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    standin::pressKey(53);
    EXPECT_EQ(waitHeard(2), 2) << "taken up again after the system switched it off";

    platform->unwatchStopKey();
    EXPECT_EQ(standin::tapsListening(), 0);
    standin::pressKey(53);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(heard, 2);
    platform->unwatchStopKey(); // twice is harmless
}

// Where Esc cannot be heard, watching says so (the window then points at the stop button)
// instead of failing quietly.
TEST_F(MacPlatformTest, EscThatCannotBeHeardIsSaidSo) {
    enum class Why { noInputMonitoring, secureInput, nullTap };
    const std::pair<const char*, Why> cases[] = {{"no Input Monitoring", Why::noInputMonitoring},
                                                 {"secure input", Why::secureInput},
                                                 {"NULL tap", Why::nullTap}};
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        standin::setListenEventAccess(why != Why::noInputMonitoring);
        standin::setSecureEventInput(why == Why::secureInput);
        standin::failEventTaps(why == Why::nullTap);
        std::atomic<int> heard{0};
        EXPECT_FALSE(platform->watchStopKey([&] { ++heard; }));
        standin::pressKey(53);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(heard, 0);
        // Under secure input the tap stays, for the moment it ends; otherwise there is none.
        EXPECT_EQ(standin::tapsListening(), why == Why::secureInput ? 1 : 0);
        platform->unwatchStopKey();
        EXPECT_EQ(standin::tapsListening(), 0);
    }
    // The system's request for Input Monitoring, asked for when it was missing.
    EXPECT_EQ(standin::accessRequests().listen, 1);
    EXPECT_EQ(standin::accessRequests().listenPrompts, 1);

    // Input Monitoring alone is what a listen-only tap needs: not the accessibility trust.
    standin::setListenEventAccess(true);
    standin::setSecureEventInput(false);
    standin::failEventTaps(false);
    standin::setTrusted(false);
    EXPECT_TRUE(platform->watchStopKey([] {}));
    platform->unwatchStopKey();
}

} // namespace
} // namespace karvo
