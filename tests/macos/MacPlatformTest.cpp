// The macOS backend, called directly, on the stand-in desktop.

#include "MacPlatform.h"
#include "StandInDesktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace karvo {
namespace {

using standin::AttributeRead;
using standin::KeyEvent;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Drives the macOS backend through Platform on a simulated desktop, and checks both what each call
// returns and what the desktop recorded: attribute reads and writes, posted events, pasteboard
// steps. A test sets desktop state with standin functions, gets its elements through frontApp or
// reach so that they come from the backend itself, then acts and compares. The desktop is shared
// global state, so a test ends with finish(), which hands back the problems it found, such as
// unbalanced retains or calls off the main thread. Tests of shortcut keys call checkTrust first
// where the layout matters, because that call reads it. The MacStandInTest cases do without the
// fixture and call finish() themselves.
class MacPlatformTest : public ::testing::Test {
protected:
    // Trust is the starting state because without it reads come back absent and posted keys are
    // dropped. A test about refusal switches it off itself. The platform already exists at this
    // point, since members are initialised before SetUp runs.
    void SetUp() override { standin::setTrusted(true); }

    void TearDown() override {
        // The platform has to go before finish() counts, or whatever it still holds would be
        // reported as leaked. Elements local to the test body are gone by now, since TearDown runs
        // after the body has returned.
        platform.reset();
        // finish() gives a list of problem texts, so a failure here can also mean a thread or
        // marker problem; the printed list says which.
        EXPECT_THAT(standin::finish(), IsEmpty()) << "every retained object must be released";
    }

    // A frontmost application element as the engine gets it.
    AXElement frontApp(pid_t pid = 501) {
        // The raw reference is kept so that tests can set attributes on the application, while the
        // returned element is the backend's own view of it. Each call overwrites it, also when the
        // call comes through reach().
        app = standin::application(pid, "browser");
        standin::setFrontmost(pid);
        auto element = platform->frontmostApplication();
        // An ASSERT macro would not compile here, as it needs a function returning void. A failure
        // is recorded and the test goes on with an empty element.
        EXPECT_TRUE(element.has_value());
        return element.value_or(AXElement{});
    }

    // An element of the frontmost application, reached as the engine reaches one: its focus.
    AXElement reach(AXUIElementRef target) {
        // This makes process 501 frontmost and replaces app, so a test that needs another
        // frontmost application must set it after calling reach(). The focus is set second because
        // it belongs to the application just made.
        AXElement application = frontApp();
        standin::setFocus(app, target);
        // A failed focus read gives an empty element instead of a failure here; tests that depend
        // on it check the element with ASSERT_TRUE.
        return platform->focusedElement(application).value_or(AXElement{});
    }

    // GoogleTest builds a new fixture object for each test, so each one starts with a new platform
    // that remembers no refusal, layout or pasteboard write from the test before.
    std::unique_ptr<Platform> platform = makeMacPlatform();
    // Null until frontApp() or reach() has run. The tests only borrow this reference and never
    // release it.
    AXUIElementRef app = nullptr;
};

TEST_F(MacPlatformTest, TrustAsksWithThePromptOptionAndGivesTheSystemsAnswer) {
    standin::setTrusted(false);
    const TrustAnswer first = platform->checkTrust(true);
    EXPECT_FALSE(first.trusted);
    EXPECT_EQ(first.refusal, Refusal::notTrusted);
    standin::setTrusted(true);
    const TrustAnswer granted = platform->checkTrust(false);
    EXPECT_TRUE(granted.trusted);
    EXPECT_EQ(granted.refusal, Refusal::none);

    // Exactly two queries also shows that making the platform asks the system nothing: the two
    // checkTrust calls account for both, in order, and the argument of each arrives as the prompt
    // option.
    const auto queries = standin::trustQueries();
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_TRUE(queries[0].hadOptions);
    EXPECT_EQ(queries[0].prompt, true);
    EXPECT_EQ(queries[1].prompt, false);
}

// The teacher switched the permission on for an earlier build; this one is refused again,
// and is told to remove the entry and add it anew.
TEST_F(MacPlatformTest, TrustRefusedAgainInTheSameProcessIsNotRecognised) {
    // The answer depends on the platform's memory, not on the desktop, which refuses the same way
    // three times. Only the first refusal is notTrusted; the later ones stay at
    // trustNotRecognised.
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
    // Unlike a repeated trust refusal, this reason does not change the second time. The call
    // passes no prompt, so the request counts below stay at one.
    EXPECT_EQ(platform->checkTrust(false).refusal, Refusal::noPostEventAccess);
    EXPECT_EQ(standin::accessRequests().post, 1) << "asked only with the prompt";
    EXPECT_EQ(standin::accessRequests().postPrompts, 1);

    platform->postKey(Key::tab);
    EXPECT_THAT(standin::postedEvents(), IsEmpty()) << "the system drops them";
    // One Tab is two events, key down and key up, and both are dropped.
    EXPECT_EQ(standin::droppedEvents(), 2);

    standin::setPostEventAccess(true);
    EXPECT_TRUE(platform->checkTrust(true).trusted);
    // The prompt was allowed this time too, but access is present, so no second request is made.
    EXPECT_EQ(standin::accessRequests().post, 1);
}

TEST_F(MacPlatformTest, NoFrontmostApplicationCreatesNoElement) {
    standin::setFrontmost(std::nullopt);
    EXPECT_FALSE(platform->frontmostApplication().has_value());
    // With no frontmost process there must be no application element at all, not one made for some
    // default process and found empty later.
    EXPECT_THAT(standin::applicationsCreated(), IsEmpty());
    EXPECT_THAT(standin::attributeWrites(), IsEmpty());
}

TEST_F(MacPlatformTest, FrontmostApplicationIsTheElementOfItsProcessAndEnhancedAccessibilityIsSwitchedOn) {
    AXElement application = frontApp(777);
    // One creation, for the process reported as frontmost. The element made by the test through
    // standin::application is not counted in this list.
    EXPECT_THAT(standin::applicationsCreated(), ElementsAre(777));

    platform->enableEnhancedAccessibility(application);
    EXPECT_TRUE(standin::enhancedUserInterface(app));
    // A single write in the whole list means that fetching the frontmost application changed
    // nothing in it; only the explicit call did.
    EXPECT_THAT(standin::attributeWrites(),
                ElementsAre(standin::AttributeWrite{"browser", "AXEnhancedUserInterface", "kCFBooleanTrue"}));
}

// Each read of the interface: the attribute it asks for, its required type, and whether it
// found something. Every other type, a failed call and a success without value are absent.
enum class Kind { element, string, number, array, boolean };

// One row of the table below. present reduces a Platform call to yes or no, so that calls with
// different return types can run through one loop. alsoTaken names a second type the read accepts
// and stays empty for those that accept just one.
struct Read {
    const char* name;
    const char* attribute;
    Kind required;
    std::function<bool(Platform&, const AXElement&)> present;
    std::optional<Kind> alsoTaken = std::nullopt;
};

// Makes a value of the given type that a read of that type would accept. The string has to be
// AXWebArea, since isPageRoot is true for that role alone, and the array has to hold an element,
// since a list with anything else in it counts as absent.
CFTypeRef valueOf(Kind kind, AXUIElementRef other) {
    switch (kind) {
    case Kind::element:
        return other;
    case Kind::string:
        return standin::string("AXWebArea");
    case Kind::number:
        return standin::integer(1);
    case Kind::array:
        return standin::array({other});
    case Kind::boolean:
        return standin::boolean(true);
    }
    // The cases above cover each Kind, so this is reached only by a value outside the enum.
    return nullptr;
}

TEST_F(MacPlatformTest, EachReadAsksItsAttributeAndTakesOnlyItsType) {
    const std::vector<Read> reads = {
        {"focusedElement", "AXFocusedUIElement", Kind::element,
         [](Platform& p, const AXElement& e) { return p.focusedElement(e).has_value(); }},
        {"domIdentifier", "AXDOMIdentifier", Kind::string,
         [](Platform& p, const AXElement& e) { return p.domIdentifier(e).has_value(); }},
        {"isPageRoot", "AXRole", Kind::string,
         [](Platform& p, const AXElement& e) { return p.isPageRoot(e); }},
        {"parent", "AXParent", Kind::element,
         [](Platform& p, const AXElement& e) { return p.parent(e).has_value(); }},
        {"children", "AXChildren", Kind::array,
         [](Platform& p, const AXElement& e) { return p.children(e).has_value(); }},
        {"numberValue", "AXValue", Kind::number,
         [](Platform& p, const AXElement& e) { return p.numberValue(e).has_value(); }, Kind::boolean},
        {"textValue", "AXValue", Kind::string,
         [](Platform& p, const AXElement& e) { return p.textValue(e).has_value(); }},
    };
    // One subject serves all the rows, and the attribute is set anew for each check. numberValue
    // and textValue both read AXValue, so setAttribute must also lift the failure that the row
    // before left on it.
    AXUIElementRef subject = standin::element("subject");
    AXUIElementRef other = standin::element("other");
    AXElement element = reach(subject);
    ASSERT_TRUE(element);

    for (const Read& read : reads) {
        // Each read meets each of the five types. For domIdentifier only the string passes; for
        // numberValue both the number and the boolean do.
        for (Kind kind : {Kind::element, Kind::string, Kind::number, Kind::array, Kind::boolean}) {
            SCOPED_TRACE(std::string(read.name) + " given kind " + std::to_string(static_cast<int>(kind)));
            standin::setAttribute(subject, read.attribute, valueOf(kind, other));
            // An empty alsoTaken equals no kind, so for the rows without one the second comparison
            // is false and only the required type counts.
            EXPECT_EQ(read.present(*platform, element), kind == read.required || kind == read.alsoTaken);
            // The last recorded read is checked even when the value was refused, so a read that
            // comes back absent because it asked for the wrong attribute does not pass unnoticed.
            EXPECT_EQ(standin::attributeReads().back(), (AttributeRead{"subject", read.attribute}));
        }
        SCOPED_TRACE(read.name);
        // A null value here means that the call succeeds and hands back nothing, which differs
        // from the failing codes below. Code that looked only at the error would go on to ask a
        // null reference for its type.
        standin::setAttribute(subject, read.attribute, nullptr);
        EXPECT_FALSE(read.present(*platform, element)) << "success without a value";
        for (AXError code : {kAXErrorCannotComplete, kAXErrorNoValue, kAXErrorAttributeUnsupported}) {
            standin::failAttribute(subject, read.attribute, code);
            EXPECT_FALSE(read.present(*platform, element)) << "error " << code;
        }
    }
}

TEST_F(MacPlatformTest, FocusedWindowTitleReadsTheWindowThenItsTitleAndKeepsThaiText) {
    AXElement application = frontApp();
    AXUIElementRef window = standin::element("window");
    // The title mixes Thai letters, a long dash and an emoji, which take three, three and four
    // bytes in UTF-8, so a conversion that counts characters as bytes would cut it.
    const std::string title = "บันทึกผลการประเมินคุณลักษณะอันพึงประสงค์ – Chromium 😀";
    standin::setAttribute(window, "AXTitle", standin::string(title));
    standin::setAttribute(app, "AXFocusedWindow", window);

    EXPECT_EQ(platform->focusedWindowTitle(application), title);
    // The list is exact and in order: the window is read from the application, then the title from
    // that window, and nothing else is asked. It is checked before the failing cases add reads of
    // their own.
    EXPECT_THAT(standin::attributeReads(),
                ElementsAre(AttributeRead{"browser", "AXFocusedWindow"}, AttributeRead{"window", "AXTitle"}));

    // The chain is broken one link further up each time: a title that is no string, then a window
    // that is no element, then a window read that fails. Each ends in an absent title.
    standin::setAttribute(window, "AXTitle", standin::integer(3));
    EXPECT_FALSE(platform->focusedWindowTitle(application).has_value());
    standin::setAttribute(app, "AXFocusedWindow", standin::string("not a window"));
    EXPECT_FALSE(platform->focusedWindowTitle(application).has_value());
    standin::failAttribute(app, "AXFocusedWindow", kAXErrorNoValue);
    EXPECT_FALSE(platform->focusedWindowTitle(application).has_value());
}

TEST_F(MacPlatformTest, StringsComeBackAsUTF8Exactly) {
    AXUIElementRef field = standin::element("field");
    AXElement element = reach(field);
    // The empty string must come back as a present, empty value and not as absent. The others test
    // the size of the conversion: ไทย is 3 UTF-16 units but 9 UTF-8 bytes, and 😀 is 2 units but 4
    // bytes.
    for (const std::string& text :
         {std::string(), std::string("ctl00_PageContent_rptCharacteristics_ctl03_txtScore1"),
          std::string("ช่องคะแนน ๑"), std::string("𝟙 emoji 😀 and ไทย")}) {
        standin::setAttribute(field, "AXDOMIdentifier", standin::string(text));
        EXPECT_EQ(platform->domIdentifier(element), text);
    }
}

TEST_F(MacPlatformTest, PageRootIsTheWebAreaRoleOnly) {
    AXUIElementRef node = standin::element("node");
    AXElement element = reach(node);
    standin::setAttribute(node, "AXRole", standin::string("AXWebArea"));
    EXPECT_TRUE(platform->isPageRoot(element));
    // Near misses: another role, the right letters in the wrong case, and one trailing space. The
    // role is compared whole and exactly.
    for (const char* role : {"AXGroup", "axwebarea", "AXWebArea "}) {
        standin::setAttribute(node, "AXRole", standin::string(role));
        EXPECT_FALSE(platform->isPageRoot(element)) << role;
    }
}

TEST_F(MacPlatformTest, ElementKindTellsTextFieldsThePageAndTheRest) {
    AXUIElementRef node = standin::element("node");
    AXElement element = reach(node);
    const std::vector<std::pair<const char*, ElementKind>> cases = {
        {"AXTextField", ElementKind::editableText},
        {"AXTextArea", ElementKind::editableText},
        {"AXComboBox", ElementKind::editableText},
        {"AXWebArea", ElementKind::page},
        {"AXButton", ElementKind::other},
        {"AXCheckBox", ElementKind::other},
        {"AXGroup", ElementKind::other},
    };
    for (auto [role, kind] : cases) {
        standin::setAttribute(node, "AXRole", standin::string(role));
        EXPECT_EQ(platform->elementKind(element), kind) << role;
    }
    // An element gone with its page answers kAXErrorInvalidUIElement: nothing is told.
    standin::failAttribute(node, "AXRole", kAXErrorInvalidUIElement);
    // Absent is kept apart from ElementKind::other: a caller can tell an element that answered
    // with an unlisted role from one that gave no answer.
    EXPECT_FALSE(platform->elementKind(element).has_value());
}

// The web area above the focus says whether its page is loading; an element outside any
// page, or a web area that does not say, is not loading.
TEST_F(MacPlatformTest, PageLoadingIsReadOnTheWebAreaAboveTheElement) {
    AXUIElementRef area = standin::element("web area");
    AXUIElementRef group = standin::element("group");
    AXUIElementRef field = standin::element("field");
    standin::setAttribute(area, "AXRole", standin::string("AXWebArea"));
    standin::setAttribute(group, "AXRole", standin::string("AXGroup"));
    standin::setAttribute(field, "AXRole", standin::string("AXTextField"));
    // setChildren also gives each child its AXParent, which is what the backend follows here: from
    // field to group to area. Setting AXChildren with setAttribute would not show that link.
    standin::setChildren(area, {group});
    standin::setChildren(group, {field});
    AXElement element = reach(field);

    // The area has neither attribute yet, and silence counts as not loading.
    EXPECT_FALSE(platform->pageLoading(element));
    standin::setAttribute(area, "AXLoaded", standin::boolean(true));
    standin::setAttribute(area, "AXElementBusy", standin::boolean(false));
    EXPECT_FALSE(platform->pageLoading(element));
    // Either sign is enough alone. Here the page is not loaded but not busy; below it is loaded
    // but busy. Only loaded and not busy together, as above, give false.
    standin::setAttribute(area, "AXLoaded", standin::boolean(false));
    EXPECT_TRUE(platform->pageLoading(element));
    standin::setAttribute(area, "AXLoaded", standin::boolean(true));
    standin::setAttribute(area, "AXElementBusy", standin::boolean(true));
    EXPECT_TRUE(platform->pageLoading(element));
    // The area still says it is busy, but the way up from the field now ends at the group. The
    // area is never reached, so the answer is the one for an element outside any page.
    standin::failAttribute(group, "AXParent", kAXErrorCannotComplete);
    EXPECT_FALSE(platform->pageLoading(element));
}

TEST_F(MacPlatformTest, PageDialogIsTheFocusedWindowsSheetOrDialogWithItsText) {
    AXElement application = frontApp();
    AXUIElementRef window = standin::element("window");
    AXUIElementRef area = standin::element("web area");
    standin::setAttribute(window, "AXRole", standin::string("AXWindow"));
    standin::setAttribute(window, "AXSubrole", standin::string("AXStandardWindow"));
    standin::setAttribute(area, "AXRole", standin::string("AXWebArea"));
    standin::setChildren(window, {area});
    standin::setAttribute(app, "AXFocusedWindow", window);
    // An ordinary window with only a web area in it is no dialog. This is the base that the sheet
    // is added to below.
    EXPECT_FALSE(platform->pageDialog(application).has_value());

    // A sheet on the window: its static texts, in order.
    AXUIElementRef sheet = standin::element("sheet");
    AXUIElementRef origin = standin::element("origin");
    AXUIElementRef message = standin::element("message");
    AXUIElementRef ok = standin::element("OK");
    standin::setAttribute(sheet, "AXRole", standin::string("AXSheet"));
    for (AXUIElementRef text : {origin, message})
        standin::setAttribute(text, "AXRole", standin::string("AXStaticText"));
    standin::setAttribute(origin, "AXValue", standin::string("127.0.0.1 บอกว่า"));
    standin::setAttribute(message, "AXValue", standin::string("คะแนนต้องไม่เป็น 0"));
    standin::setAttribute(ok, "AXRole", standin::string("AXButton"));
    standin::setAttribute(ok, "AXTitle", standin::string("OK"));
    // The button sits among the texts to show that it is left out: the result joins the two static
    // texts with one space and does not end in OK.
    standin::setChildren(sheet, {origin, message, ok});
    // The sheet comes after the web area, so the search must look past the window's first child.
    standin::setChildren(window, {area, sheet});
    EXPECT_EQ(platform->pageDialog(application), "127.0.0.1 บอกว่า คะแนนต้องไม่เป็น 0");

    // A window of its own that takes the focus, saying nothing but its description.
    AXUIElementRef box = standin::element("dialog window");
    standin::setAttribute(box, "AXRole", standin::string("AXWindow"));
    // The role is the same AXWindow as that of the ordinary window above; the subrole alone makes
    // this one a dialog. It has no children to take text from, so the description is used.
    standin::setAttribute(box, "AXSubrole", standin::string("AXDialog"));
    standin::setAttribute(box, "AXDescription", standin::string("ยืนยันการบันทึก?"));
    standin::setAttribute(app, "AXFocusedWindow", box);
    EXPECT_EQ(platform->pageDialog(application), "ยืนยันการบันทึก?");

    standin::failAttribute(app, "AXFocusedWindow", kAXErrorCannotComplete);
    EXPECT_FALSE(platform->pageDialog(application).has_value());
}

TEST_F(MacPlatformTest, NumberValueIsTheIntegerValue) {
    AXUIElementRef box = standin::element("checkbox");
    AXElement element = reach(box);
    // Fractions are cut, not rounded: 1.5 gives 1 and 0.99 gives 0. A 2 stays 2 instead of being
    // folded into true. Core Foundation booleans are a type apart from numbers, and are taken as 1
    // and 0.
    const std::vector<std::pair<CFTypeRef, std::int64_t>> cases = {
        {standin::integer(1), 1},   {standin::integer(0), 0},    {standin::integer(2), 2},
        {standin::real(1.0), 1},    {standin::real(1.5), 1},     {standin::real(0.99), 0},
        {standin::integer(-1), -1}, {standin::boolean(true), 1}, {standin::boolean(false), 0},
    };
    for (auto [value, expected] : cases) {
        standin::setAttribute(box, "AXValue", value);
        EXPECT_EQ(platform->numberValue(element), expected);
    }
}

TEST_F(MacPlatformTest, ChildrenAreTheElementsInOrderAndOutliveTheirList) {
    AXUIElementRef parent = standin::element("parent");
    AXUIElementRef first = standin::element("first");
    AXUIElementRef second = standin::element("second");
    standin::setAttribute(first, "AXDOMIdentifier", standin::string("a"));
    standin::setAttribute(second, "AXDOMIdentifier", standin::string("b"));
    standin::setAttribute(parent, "AXChildren", standin::array({first, second}));
    AXElement element = reach(parent);

    auto children = platform->children(element);
    // Replacing the list lets go of the array the children came from. An array gives out borrowed
    // references, so the elements returned must hold retains of their own to be readable below.
    standin::setAttribute(parent, "AXChildren", standin::array({}));
    ASSERT_TRUE(children.has_value());
    ASSERT_EQ(children->size(), 2u);
    EXPECT_EQ(platform->domIdentifier(children->at(0)), "a");
    EXPECT_EQ(platform->domIdentifier(children->at(1)), "b");
    // A list without entries is present and empty, which differs from the absent result of a
    // failed or mistyped read.
    EXPECT_THAT(platform->children(element).value(), IsEmpty());
}

// A list holding anything but elements is not a list of elements: absent, like any other
// value of the wrong type, and nothing of it is kept.
TEST_F(MacPlatformTest, ChildrenWithAnEntryOfAnotherTypeAreAbsent) {
    AXUIElementRef parent = standin::element("parent");
    AXUIElementRef child = standin::element("child");
    AXElement element = reach(parent);
    // The stranger comes second, after a proper element, so an element may already have been taken
    // when the list is refused. If it were not let go, TearDown would report the leak.
    for (CFTypeRef stranger : {CFTypeRef(standin::string("text node")), CFTypeRef(standin::integer(4)),
                               CFTypeRef(standin::array({child}))}) {
        standin::setAttribute(parent, "AXChildren", standin::array({child, stranger}));
        EXPECT_FALSE(platform->children(element).has_value());
    }
}

TEST_F(MacPlatformTest, ParentAndCopiesOfAnElementShareIt) {
    AXUIElementRef root = standin::element("root");
    AXUIElementRef leaf = standin::element("leaf");
    standin::setChildren(root, {leaf});
    standin::setAttribute(root, "AXRole", standin::string("AXWebArea"));
    std::optional<AXElement> up;
    {
        // Copies share one reference under retain counting. Resetting copy must leave same usable,
        // and the parent read through same must stay valid after both have gone out of scope. An
        // unbalanced retain or release would show in TearDown.
        AXElement copy = reach(leaf);
        AXElement same = copy;
        copy = AXElement{};
        up = platform->parent(same);
    }
    ASSERT_TRUE(up.has_value());
    EXPECT_TRUE(platform->isPageRoot(*up));
    // The root has no parent, which is how a walk upwards finds its end.
    EXPECT_FALSE(platform->parent(*up).has_value());
}

// A shortcut presses Command as a key of its own around the letter, so that the browser
// never takes Command as still held afterwards; Tab and Delete go bare.
TEST_F(MacPlatformTest, KeyPressIsDownThenUpWithTheSameFlagsFromAPrivateSourceToTheHIDTap) {
    // The fields of a posted event that differ between keys; the tap and the source are the same
    // for all of them and are checked in the loop. flagsChanged marks the press or release of a
    // modifier, as opposed to an ordinary key.
    struct Event {
        std::uint16_t code;
        bool keyDown;
        std::uint64_t flags;
        bool flagsChanged;
    };
    const Event command{55, true, 0x100000, true};
    // The release carries no flags, since Command is no longer down once it has happened. The
    // letter's own key up still carries the flag, because it comes before this one.
    const Event commandUp{55, false, 0, true};
    const std::pair<Key, std::vector<Event>> cases[] = {
        {Key::selectAll, {command, {0, true, 0x100000, false}, {0, false, 0x100000, false}, commandUp}},
        {Key::paste, {command, {9, true, 0x100000, false}, {9, false, 0x100000, false}, commandUp}},
        {Key::tab, {{48, true, 0, false}, {48, false, 0, false}}},
        {Key::deleteBackward, {{51, true, 0, false}, {51, false, 0, false}}},
    };
    // This reads the keyboard layout that the codes for the two letters, 0 and 9 here, are taken
    // from.
    platform->checkTrust(false);
    for (const auto& [key, expected] : cases) {
        // The record grows over the cases, so each compares from its own offset: 0, 4, 8 and 10,
        // as a shortcut makes four events and a bare key two.
        const auto before = standin::postedEvents().size();
        platform->postKey(key);
        const auto events = standin::postedEvents();
        // Must stop the test on a mismatch, because the loop below indexes by the expected count.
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
    // Fails the next event creation only. That is Tab's key down, so the key up is still made and
    // posted alone: a bare key has no modifier that could stay held.
    standin::failKeyboardEvents(1);
    platform->postKey(Key::tab);
    ASSERT_EQ(standin::postedEvents().size(), 1u);
    EXPECT_FALSE(standin::postedEvents()[0].keyDown);
    EXPECT_EQ(standin::postedEvents()[0].code, 48);

    // A shortcut is all or nothing: half of one could leave Command held in the browser.
    for (int made = 0; made < 4; ++made) {
        SCOPED_TRACE(made);
        // Lets as many events as made be created and then fails one. A shortcut has four, so 0 to
        // 3 puts the failure at each of them. Nothing may be posted before all four exist, and
        // those already made must still be released.
        standin::failKeyboardEvents(1, made);
        platform->postKey(Key::paste);
    }
    // The one event is still the Tab key up from above.
    EXPECT_EQ(standin::postedEvents().size(), 1u);
}

// The shortcut keys are the codes that type "a" and "v" in the layout in use, read again
// before each run; a layout without Latin letters borrows the ASCII-capable one's.
TEST_F(MacPlatformTest, SelectAllAndPasteTypeAAndVInEveryLayout) {
    using standin::Layout;
    // asciiCapable matters only where the current layout has no Latin letters, as in the two Thai
    // rows; elsewhere both are the same.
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
        // The pasteboard gets the name of the case, different on each pass, so the text found
        // afterwards must come from this paste.
        standin::setPasteboardText(c.name);
        platform->postKey(Key::paste);

        const auto events = standin::postedEvents();
        // Two shortcuts of four events each. In each group the first is Command going down, so the
        // letters go down at offsets 1 and 5.
        ASSERT_EQ(events.size(), before + 8);
        EXPECT_EQ(events[before + 1].code, c.selectAll);
        EXPECT_EQ(events[before + 1].character, "a");
        EXPECT_EQ(events[before + 5].code, c.paste);
        EXPECT_EQ(events[before + 5].character, "v");
        // Equal to the new text alone: had select all not worked, the paste would have joined the
        // text of the pass before instead of replacing it.
        EXPECT_EQ(standin::text(field), c.name);
    }
    EXPECT_THAT(standin::shortcutsTaken(), Each(::testing::AnyOf("⌘A", "⌘V")));
}

// After select all the range covers the text, counted in UTF-16 units like the length (a
// character outside the basic plane counts two in both); the caret alone selects nothing.
TEST_F(MacPlatformTest, TextSelectionIsTheSelectedRangeAgainstTheCharacterCount) {
    AXUIElementRef field = standin::element("field");
    standin::makeTextField(field, "๑😀x");
    AXElement application = frontApp();
    standin::setFocus(app, field);
    AXElement input = platform->focusedElement(application).value_or(AXElement{});
    auto caret = platform->textSelection(input);
    ASSERT_TRUE(caret.has_value());
    // The three characters count 1, 2 and 1 units, which makes 4. The caret stands at the end, so
    // its range is 4 to 4, and it covers nothing.
    EXPECT_EQ(caret->length, 4);
    EXPECT_EQ(caret->start, 4);
    EXPECT_FALSE(caret->wholeText());
    EXPECT_THAT(standin::attributeReads(), Contains(AttributeRead{"field", "AXSelectedTextRange"}));

    // The layout must have been read before the shortcut, or the letter's code would not follow
    // the layout in use.
    ASSERT_TRUE(platform->checkTrust(false).trusted);
    platform->postKey(Key::selectAll);
    auto selected = platform->textSelection(input);
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(selected->start, 0);
    // The range 0 to 4 reaches from the start to the length of 4, which is what wholeText asks
    // for.
    EXPECT_EQ(selected->end, 4);
    EXPECT_TRUE(selected->wholeText());

    // A range of another type, a count that is no number, or a failed read: absent.
    standin::setAttribute(field, "AXSelectedTextRange", standin::integer(0));
    EXPECT_FALSE(platform->textSelection(input).has_value());
    standin::setAttribute(field, "AXSelectedTextRange", nullptr);
    EXPECT_FALSE(platform->textSelection(input).has_value());
    AXUIElementRef plain = standin::element("plain");
    standin::setAttribute(plain, "AXNumberOfCharacters", standin::string("4"));
    EXPECT_FALSE(platform->textSelection(reach(plain)).has_value());
}

TEST_F(MacPlatformTest, SameElementComparesWhatTwoReferencesStandFor) {
    AXUIElementRef first = standin::element("first");
    AXUIElementRef second = standin::element("second");
    AXElement application = frontApp();
    standin::setFocus(app, first);
    // Two reads of one focus give two elements, and they must compare equal by what they refer to,
    // not by address.
    const AXElement before = platform->focusedElement(application).value_or(AXElement{});
    const AXElement again = platform->focusedElement(application).value_or(AXElement{});
    standin::setFocus(app, second);
    const AXElement after = platform->focusedElement(application).value_or(AXElement{});
    EXPECT_EQ(platform->sameElement(before, again), true);
    EXPECT_EQ(platform->sameElement(before, after), false);
    // An empty element gives no answer at all, instead of false, so a caller can tell a different
    // element from one it could not compare.
    EXPECT_EQ(platform->sameElement(before, AXElement{}), std::nullopt);
}

TEST_F(MacPlatformTest, ALayoutChangedBetweenRunsIsSeenAtTheNextStart) {
    standin::setKeyboardLayout(standin::Layout::us);
    platform->checkTrust(true);
    standin::setKeyboardLayout(standin::Layout::azerty, standin::Layout::azerty);
    // Asked from another thread the layout is not read (the platform allows it on the main
    // thread only; the stand-in reports any such call).
    std::thread([&] { platform->checkTrust(true); }).join();
    // Only this call, back on the main thread, picks up the new layout. In it the letter a is at
    // code 12, where the U.S. layout has q.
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
    // Stands for a user who is still holding Command and Shift while the run sends its own key.
    standin::holdModifiers(kCGEventFlagMaskCommand | kCGEventFlagMaskShift);

    platform->postKey(Key::tab);

    ASSERT_EQ(standin::postedEvents().size(), 2u);
    // arrivedFlags is what reaches the application, held modifiers included. The private source
    // keeps them out, so Tab arrives bare and moves the focus instead of acting as a shortcut.
    EXPECT_EQ(standin::postedEvents()[0].arrivedFlags, 0u);
    EXPECT_EQ(standin::focus(app), second);
    EXPECT_THAT(standin::shortcutsTaken(), IsEmpty());
}

// The stand-in's model of held keys must be able to show the fault it guards against.
TEST(MacStandInTest, AHeldCommandRidesOnEventsOfTheCombinedSessionSource) {
    // There is no fixture here, so the test grants the trust itself; without it the event would be
    // dropped and nothing would be recorded.
    standin::setTrusted(true);
    standin::holdModifiers(kCGEventFlagMaskCommand);
    // The same key as in the test above, from a source that shares the session's modifier state.
    // The flag then arrives although the test never set it on the event.
    CGEventSourceRef source = CGEventSourceCreate(kCGEventSourceStateCombinedSessionState);
    CGEventRef tab = CGEventCreateKeyboardEvent(source, 48, true);
    CGEventPost(kCGHIDEventTap, tab);
    // Both objects come from Create functions, so the test owns them and must release them for the
    // finish() below to be empty.
    CFRelease(tab);
    CFRelease(source);
    ASSERT_EQ(standin::postedEvents().size(), 1u);
    EXPECT_EQ(standin::postedEvents()[0].arrivedFlags, kCGEventFlagMaskCommand);
    EXPECT_THAT(standin::finish(), IsEmpty());
}

TEST_F(MacPlatformTest, WithoutTrustReadsAreAbsentAndKeysAreDropped) {
    AXUIElementRef field = standin::element("field");
    standin::setAttribute(field, "AXDOMIdentifier", standin::string("id"));
    // The element is fetched while trust is still there. What fails afterwards is the read itself,
    // not the lack of an element.
    AXElement element = reach(field);
    ASSERT_TRUE(element);
    standin::setTrusted(false);

    EXPECT_FALSE(platform->domIdentifier(element).has_value());
    EXPECT_FALSE(platform->frontWindow().has_value());
    platform->postKey(Key::tab);
    EXPECT_THAT(standin::postedEvents(), IsEmpty());
    EXPECT_EQ(standin::droppedEvents(), 2);
}

TEST_F(MacPlatformTest, EveryApplicationElementAndTheSystemWideOneWaitAtMostOneSecond) {
    platform->checkTrust(false);
    AXUIElementRef field = standin::element("field");
    AXElement application = frontApp();
    standin::setFocus(app, field);
    const auto timeouts = standin::messagingTimeoutsSet();
    EXPECT_THAT(timeouts, Contains(standin::TimeoutSet{"system-wide element", 1.0F}));
    EXPECT_THAT(timeouts, Contains(standin::TimeoutSet{"browser", 1.0F}));
    // The two checks above find the expected entries; this loop makes sure that no element was
    // also given a different time.
    for (const auto& set : timeouts) {
        EXPECT_EQ(set.seconds, 1.0F) << set.element;
    }

    standin::hangApplications(true);
    EXPECT_FALSE(platform->focusedElement(application).has_value());
    // Answers are let through for one read, to get an element that is not the application's own,
    // and are then blocked again to see how long a read on it waits.
    standin::hangApplications(false);
    AXElement focused = platform->focusedElement(application).value_or(AXElement{});
    standin::hangApplications(true);
    EXPECT_FALSE(platform->domIdentifier(focused).has_value()) << "an element read from the application";
    EXPECT_FALSE(platform->frontWindow().has_value());
    EXPECT_THAT(standin::blockedCalls(), Each(1.0F));
    // One blocked call for each of the three reads made while hanging, so a read gives up after
    // its first timeout instead of trying again and adding another second.
    EXPECT_EQ(standin::blockedCalls().size(), 3u);
}

TEST_F(MacPlatformTest, TheWindowInFrontIsTheFocusedApplicationsFocusedWindow) {
    platform->checkTrust(false);
    AXUIElementRef window = standin::element("window");
    AXUIElementRef other = standin::element("other window");
    frontApp(501);
    standin::setAttribute(app, "AXFocusedWindow", window);

    // From a worker thread, as the run guard asks.
    std::optional<FrontWindow> first;
    // join() orders the thread's write to first before the reads below. A thread problem in the
    // backend would be reported in TearDown.
    std::thread([&] { first = platform->frontWindow(); }).join();
    const auto second = platform->frontWindow();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->pid, 501);
    EXPECT_TRUE(platform->sameWindow(*first, *second)) << "two references to one window";

    standin::setAttribute(app, "AXFocusedWindow", other);
    EXPECT_FALSE(platform->sameWindow(*first, platform->frontWindow().value()));

    AXUIElementRef chat = standin::application(777, "chat");
    // The second application is given the very same window element, so only the process differs.
    // sameWindow must therefore compare the process as well as the window.
    standin::setAttribute(chat, "AXFocusedWindow", window);
    standin::setFrontmost(777);
    const auto elsewhere = platform->frontWindow();
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->pid, 777);
    EXPECT_FALSE(platform->sameWindow(*first, *elsewhere));

    // An application without a focused window and, below, no frontmost application both give an
    // absent result, never a FrontWindow with a process alone.
    standin::failAttribute(chat, "AXFocusedWindow", kAXErrorNoValue);
    EXPECT_FALSE(platform->frontWindow().has_value());
    standin::setFrontmost(std::nullopt);
    EXPECT_FALSE(platform->frontWindow().has_value());
}

// Whatever the application had before the run, it has after.
TEST_F(MacPlatformTest, EnhancedUserInterfaceIsOnForTheRunAndPutBackAfter) {
    const std::optional<bool> cases[] = {std::nullopt, false, true};
    for (const auto before : cases) {
        SCOPED_TRACE(before ? (*before ? "on before" : "off before") : "absent before");
        AXElement application = frontApp();
        standin::setEnhancedUserInterface(app, before);
        platform->enableEnhancedAccessibility(application);
        // The second call finds the value already true. It must not take that as the state from
        // before the run, or the restore would leave it on in the first two cases.
        platform->enableEnhancedAccessibility(application); // a second look in the same run
        EXPECT_EQ(standin::enhancedUserInterfaceValue(app), true);

        // Restored through another reference to the same application.
        AXElement again = platform->frontmostApplication().value_or(AXElement{});
        platform->restoreEnhancedAccessibility(again);
        // Absent and off both read as false here, so either is accepted after the run for an
        // application that had no value.
        EXPECT_EQ(standin::enhancedUserInterface(app), before.value_or(false));
        // The remembered state is used up by the first restore; another one changes nothing.
        platform->restoreEnhancedAccessibility(again);
        EXPECT_EQ(standin::enhancedUserInterface(app), before.value_or(false)) << "once only";
    }
}

TEST_F(MacPlatformTest, EscPressedAnywhereIsHeardByAListenOnlyTapUntilUnwatched) {
    // Atomic because the callback may run on another thread while this one polls the count.
    std::atomic<int> heard{0};
    EXPECT_TRUE(platform->watchStopKey([&] { ++heard; }));
    ASSERT_EQ(standin::tapsListening(), 1);
    EXPECT_THAT(standin::tapsCreated(), ElementsAre(standin::TapCreated{
                                            kCGSessionEventTap, kCGHeadInsertEventTap,
                                            kCGEventTapOptionListenOnly, CGEventMaskBit(kCGEventKeyDown)}));

    const auto waitHeard = [&](int count) {
        // Gives up after about two seconds (2000 waits of 1 ms), so a key that is never heard
        // fails the comparison instead of hanging the test.
        for (int i = 0; i < 2000 && heard < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return heard.load();
    };
    // Both Tab presses come before Esc, so a count of exactly 1 after it shows that neither was
    // taken for the stop key. Codes 48 and 53 are Tab and Esc.
    standin::pressKey(48);
    platform->postKey(Key::tab); // our own keys are never Esc
    standin::pressKey(53);
    EXPECT_EQ(waitHeard(1), 1);
    standin::timeOutTaps();
    // The tap is taken up again by the backend in its own time. An Esc pressed before that would
    // be lost, so the test waits until a tap listens.
    for (int i = 0; i < 2000 && standin::tapsListening() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    standin::pressKey(53);
    EXPECT_EQ(waitHeard(2), 2) << "taken up again after the system switched it off";

    platform->unwatchStopKey();
    // Checked without waiting: once unwatchStopKey() has returned, the tap must be gone. The
    // callback refers to a local variable, so a later call would touch a dead object.
    EXPECT_EQ(standin::tapsListening(), 0);
    standin::pressKey(53);
    // A short pause gives a stray callback time to arrive, as an immediate check would pass even
    // if one were on its way.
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
        // All three switches are set on each pass, so only the one cause under test is active and
        // nothing is left over from the pass before.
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
        // Needed even though watching returned false: under secure input a tap is still there,
        // holding a callback that refers to this pass's counter.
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

// The length is given because the bytes contain zeros; without it the string would end at the
// first one, after 8 bytes of the 16.
const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
// Two items, with text in both, formats in a fixed order and data that is not text, so that a save
// which flattens items, reorders formats or stops at a zero byte is noticed.
const std::vector<standin::PasteboardItem> spreadsheetCopy = {
    {{"public.utf8-plain-text", "8\t9"},
     {"public.html", "<table><tr><td>8</td><td>9</td></tr></table>"},
     {"public.png", png}},
    {{"public.utf8-plain-text", "second item"}, {"com.example.private", std::string("\0\xff", 2)}}};

TEST_F(MacPlatformTest, EveryItemAndFormatComesBackByteExactMarkedTransient) {
    standin::setPasteboardItems(spreadsheetCopy);
    const auto saved = platform->clipboardContents(1 << 20);
    ASSERT_TRUE(saved.has_value());

    // The value replaces the whole pasteboard, so what is found after the restore can only come
    // from saved.
    platform->writePasteboardString("5", PasteboardContent::transientValue);
    platform->restoreClipboardContents(*saved);

    // The marker is expected last in each item, after the formats that were saved, and with no
    // data.
    auto expected = spreadsheetCopy;
    for (auto& item : expected) {
        item.emplace_back("org.nspasteboard.TransientType", "");
    }
    EXPECT_EQ(standin::pasteboardItems(), expected);
    // The value and the restore each clear once and write once. Both items therefore go back in a
    // single write, not one write per item.
    EXPECT_EQ(standin::pasteboardLog().size(), 4u) << "one clear and one write each";
    EXPECT_TRUE(platform->clipboardStillOurs());
}

TEST_F(MacPlatformTest, ClipboardPastTheLimitIsNotSavedAndAnEmptyOneComesBackEmpty) {
    standin::setPasteboardItems(spreadsheetCopy);
    // The limit is 16 bytes. The two texts take 3 and 11, together 14, and the HTML's 44 pass the
    // limit, so neither the image nor the private format is asked for.
    EXPECT_FALSE(platform->clipboardContents(png.size()).has_value());
    EXPECT_THAT(standin::pasteboardDataReads(),
                ElementsAre("public.utf8-plain-text", "public.utf8-plain-text", "public.html"))
        << "the texts first; nothing read once the limit is passed";

    standin::setPasteboardItems({});
    // An empty pasteboard is a present, empty list, kept apart from the absent result above.
    // Restoring it clears away the value written in between.
    const auto empty = platform->clipboardContents(1 << 20);
    ASSERT_TRUE(empty.has_value());
    EXPECT_THAT(*empty, IsEmpty());
    platform->writePasteboardString("5", PasteboardContent::transientValue);
    platform->restoreClipboardContents(*empty);
    EXPECT_THAT(standin::pasteboardItems(), IsEmpty());
    EXPECT_TRUE(platform->clipboardStillOurs());
}

TEST_F(MacPlatformTest, ValueAndBothMarkersGoInOneWriteAndTheUsersTextCarriesNone) {
    // This call gives the first clear in the log below; the second belongs to the write, which
    // clears for itself.
    platform->clearPasteboard();
    platform->writePasteboardString("๘.๕ คะแนน", PasteboardContent::transientValue);
    EXPECT_EQ(platform->pasteboardString(), "๘.๕ คะแนน");
    platform->writePasteboardString("the teacher's own text", PasteboardContent::userText);
    EXPECT_THAT(standin::pasteboardLog(),
                ElementsAre("clear", "clear",
                            "write [public.utf8-plain-text=๘.๕ คะแนน, org.nspasteboard.TransientType=, "
                            "org.nspasteboard.ConcealedType=]",
                            "clear", "write [public.utf8-plain-text=the teacher's own text]"));

    // Invalid UTF-8 makes no string: nothing is written, and the pasteboard is left as it was.
    platform->writePasteboardString(std::string("\xff\xfe"), PasteboardContent::transientValue);
    EXPECT_EQ(platform->pasteboardString(), "the teacher's own text");
}

// Numbers and Excel promise their types and render them when asked; a read waits on the main
// thread for as long as the owner takes. The save keeps within its 3 s on the stand-in's clock.
TEST_F(MacPlatformTest, PromisedTypesAreNotWaitedForButTheTextIs) {
    // reads lists the formats asked for, in that order; kept lists what is saved, in the order the
    // pasteboard offered them.
    struct Case {
        const char* name;
        double textRender; // < 0: rendered already
        std::vector<std::string> reads;
        standin::PasteboardItem kept;
    };
    const std::string html = "<table><tr><td>8</td></tr></table>";
    const std::vector<Case> cases = {
        {"an image slower than the deadline",
         0.5,
         {"public.utf8-plain-text", "public.html"},
         {{"public.html", html}, {"public.utf8-plain-text", "8"}}},
        {"text rendered past the deadline: the rest left out",
         4.0,
         {"public.utf8-plain-text"},
         {{"public.utf8-plain-text", "8"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::setPasteboardItems(
            {{{"public.html", html}, {"public.utf8-plain-text", "8"}, {"public.png", png}}});
        // The image would take 10 s, far past the deadline, and is in neither list of expected
        // reads.
        standin::promisePasteboardType(0, "public.png", 10.0);
        if (c.textRender >= 0)
            standin::promisePasteboardType(0, "public.utf8-plain-text", c.textRender);
        // The record of reads runs on over the cases, so only the part after this count belongs to
        // the current one.
        const auto readsBefore = standin::pasteboardDataReads().size();
        const double start = standin::systemUptimeNow();

        const auto saved = platform->clipboardContents(64u << 20);

        // The text is the one format allowed to pass the deadline. The first case is held to 3 s;
        // in the second the text alone takes 4 s, so the bound is 4.
        EXPECT_LE(standin::systemUptimeNow() - start, std::max(3.0, c.textRender));
        const auto reads = standin::pasteboardDataReads();
        EXPECT_EQ(std::vector<std::string>(reads.begin() + static_cast<long>(readsBefore), reads.end()),
                  c.reads);
        ASSERT_TRUE(saved.has_value());
        ClipboardContents kept(1);
        for (const auto& [type, data] : c.kept)
            kept[0].formats.push_back({type, data});
        // The text is read first but was offered after the HTML, so the saved formats must be put
        // back in the offered order.
        EXPECT_EQ(*saved, kept) << "left out, never kept empty; in the order offered";

        platform->writePasteboardString("95", PasteboardContent::transientValue);
        platform->restoreClipboardContents(*saved);
        EXPECT_EQ(platform->pasteboardString(), "8");
    }
}

// The teacher copies again while Excel renders: the types read no longer belong together.
TEST_F(MacPlatformTest, ACopyDuringTheSaveGivesNoContents) {
    standin::setPasteboardItems({{{"public.utf8-plain-text", "8"}, {"public.html", "<b>8</b>"}}});
    standin::promisePasteboardType(0, "public.utf8-plain-text", 0.5);
    // The new copy lands while the text is being rendered, that is, in the middle of the save,
    // after the old items were listed.
    standin::copyDuringNextRender({{{"public.utf8-plain-text", "9"}}});
    // The whole save is given up instead of returning the formats read so far, and the new copy
    // stays on the pasteboard untouched.
    EXPECT_FALSE(platform->clipboardContents(64u << 20).has_value());
    EXPECT_EQ(platform->pasteboardString(), "9");
}

// A restore AppKit refuses in part: what it cannot rebuild is dropped, never the run's value left.
TEST_F(MacPlatformTest, ARestoreThatCannotBeRebuiltWholeStillReplacesTheValue) {
    const std::string notUtf8("8\xff\xfe", 3);
    const std::string badType("com.example.\xff", 13);
    struct Case {
        const char* name;
        std::vector<standin::PasteboardItem> saved;
        std::vector<standin::PasteboardItem> back; // less the transient marker
    };
    // Three steps down: bad text is left out and the HTML kept; a refused type costs the item its
    // other formats except the text; with nothing left to write, the pasteboard ends up empty.
    const std::vector<Case> cases = {
        {"text not UTF-8: the other types",
         {{{"public.utf8-plain-text", notUtf8}, {"public.html", "<b>8</b>"}}},
         {{{"public.html", "<b>8</b>"}}}},
        {"a type AppKit refuses: the text alone",
         {{{"public.utf8-plain-text", "8"}, {badType, "x"}}},
         {{{"public.utf8-plain-text", "8"}}}},
        {"nothing rebuilds: empty", {{{"public.utf8-plain-text", notUtf8}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardContents saved;
        for (const auto& item : c.saved) {
            ClipboardItem& back = saved.emplace_back();
            for (const auto& [type, data] : item)
                back.formats.push_back({type, data});
        }
        // Puts the run's value on the pasteboard first, so that a restore which gave up early
        // would leave 95 to be found below.
        platform->writePasteboardString("95", PasteboardContent::transientValue);
        platform->restoreClipboardContents(saved);

        auto expected = c.back;
        // With no items expected, as in the last case, no marker is added either: an empty result
        // is truly empty.
        for (auto& item : expected)
            item.emplace_back("org.nspasteboard.TransientType", "");
        EXPECT_EQ(standin::pasteboardItems(), expected);
        EXPECT_NE(platform->pasteboardString(), "95");
        // Still counted as the platform's own write, even where the restore only emptied the
        // pasteboard.
        EXPECT_TRUE(platform->clipboardStillOurs());
    }
}

// What the clipboard monitor asks before it reads: the change count, and whether a password
// manager's copy is on show (a transient one alone is shown).
TEST_F(MacPlatformTest, ChangeCountAndConcealedCopiesAreToldWithoutReadingData) {
    standin::setPasteboardText("90");
    const auto first = platform->clipboardGeneration();
    ASSERT_TRUE(first.has_value());
    // Asking twice gives the same number, so asking does not itself count as a change.
    EXPECT_EQ(platform->clipboardGeneration(), first) << "unchanged";
    EXPECT_FALSE(platform->clipboardConcealed());

    standin::setPasteboardItems({{{"public.utf8-plain-text", "s3cret"},
                                  {"org.nspasteboard.TransientType", ""},
                                  {"org.nspasteboard.ConcealedType", ""}}});
    EXPECT_NE(platform->clipboardGeneration(), first);
    EXPECT_TRUE(platform->clipboardConcealed());

    // The concealed marker alone decides. This copy has lost it and kept the transient one, and is
    // no longer held back.
    standin::setPasteboardItems({{{"public.utf8-plain-text", "85"}, {"org.nspasteboard.TransientType", ""}}});
    EXPECT_FALSE(platform->clipboardConcealed());
    EXPECT_FALSE(platform->clipboardReadableAnyThread()) << "AppKit's pasteboard is the main thread's";
}

TEST_F(MacPlatformTest, ClipboardIsNoLongerOursOnceAnotherApplicationWrites) {
    EXPECT_FALSE(platform->clipboardStillOurs()) << "nothing written yet";
    platform->writePasteboardString("5", PasteboardContent::transientValue);
    EXPECT_TRUE(platform->clipboardStillOurs());
    standin::setPasteboardText("the teacher copied this");
    EXPECT_FALSE(platform->clipboardStillOurs());
    // Restoring an empty list writes no item but still takes the pasteboard over, so it counts as
    // the platform's own again.
    platform->restoreClipboardContents({});
    EXPECT_TRUE(platform->clipboardStillOurs());
}

// The stand-in's own checks must be able to fail.
TEST(MacStandInTest, PasteboardCallOffTheMainThreadIsReported) {
    auto platform = makeMacPlatform();
    std::thread([&] { platform->clipboardContents(1 << 20); }).join();
    // The platform goes before finish(), as in the fixture, so that the problems listed are about
    // the thread alone, as the last check requires.
    platform.reset();
    const auto problems = standin::finish();
    EXPECT_THAT(problems, Contains(::testing::HasSubstr("pasteboardItems called off the main thread")));
    EXPECT_THAT(problems, Each(::testing::HasSubstr("called off the main thread")));
}

TEST(MacStandInTest, ValueOnShowBeforeItsMarkersIsReported) {
    // Three separate steps leave the value visible without markers after the first. Adding them
    // afterwards does not undo that, and it is reported once.
    standin::setStringOnFirstItem("5", "public.utf8-plain-text");
    standin::setStringOnFirstItem("", "org.nspasteboard.TransientType");
    standin::setStringOnFirstItem("", "org.nspasteboard.ConcealedType");
    EXPECT_THAT(standin::finish(), ElementsAre(::testing::HasSubstr("without both of its markers")));

    // A restore marked transient only is the teacher's text, not a value.
    standin::setPasteboardItems({{{"public.utf8-plain-text", "8"}, {"org.nspasteboard.TransientType", ""}}});
    // The item before passes with the transient marker alone, while this one has only the
    // concealed marker and is reported. The single entry below also shows that finish() had
    // cleared the earlier problem.
    standin::setPasteboardItems({{{"public.utf8-plain-text", "5"}, {"org.nspasteboard.ConcealedType", ""}}});
    EXPECT_THAT(standin::finish(), ElementsAre(::testing::HasSubstr("without both of its markers")));
}

// The balance check itself must be able to fail.
TEST(MacStandInTest, FinishReportsALeakAndAReleaseTooMany) {
    CFStringRef kept = standin::string("kept");
    // One retain with no release to match it. The string as made needs none from the test, so this
    // alone is the leak.
    CFRetain(kept);
    auto problems = standin::finish();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_THAT(problems[0], ::testing::HasSubstr("leaked: CFString \"kept\""));

    CFStringRef once = standin::string("once");
    // The test never retained this one, so the release takes away a reference that was not its
    // own. Exactly one problem is expected, so the leak reported above must not come up again.
    CFRelease(once);
    problems = standin::finish();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_THAT(problems[0], ::testing::HasSubstr("used after its last release"));
}

} // namespace
} // namespace karvo
